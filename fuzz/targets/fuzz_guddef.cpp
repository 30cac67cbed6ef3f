// GUD definition files (UGUD.DEF and the like) as the NC reads them on activation. Properties:
// a rejected file yields no definitions and names its line; every accepted definition fits the
// NC's limits (name length, one to three dimensions, element count, string length), so that
// the block built from it can be addressed without overflow.

#include "FuzzSupport.h"

#include "GudDefinitionParser.h"
#include "NcErrors.h"

#include <QMetaType>


namespace {

void checkDefinition(const CGudDefinitionParser::SDefinition& definition)
{
    const QString& name = definition.name;
    FUZZ_REQUIRE(!name.isEmpty() && name.size() <= CGudDefinitionParser::MaxNameLength && name == name.toUpper(),
                 QStringLiteral("accepted name \"%1\"").arg(name));
    FUZZ_REQUIRE(definition.type == QMetaType::Int || definition.type == QMetaType::Double
                     || definition.type == QMetaType::Bool || definition.type == QMetaType::QString,
                 QStringLiteral("%1: type %2").arg(name).arg(definition.type));
    FUZZ_REQUIRE(!definition.dims.isEmpty() && definition.dims.size() <= 3,
                 QStringLiteral("%1: %2 dimensions").arg(name).arg(definition.dims.size()));
    qint64 elements = 1;
    for (int dim : definition.dims) {
        FUZZ_REQUIRE(dim >= 1, QStringLiteral("%1: dimension %2").arg(name).arg(dim));
        elements *= dim; // at most three factors below 2^31: fits 64 bits
    }
    FUZZ_REQUIRE(elements <= CGudDefinitionParser::MaxElements,
                 QStringLiteral("%1: %2 elements accepted").arg(name).arg(elements));
    if (definition.type == QMetaType::QString)
        FUZZ_REQUIRE(definition.maxLength >= 1 && definition.maxLength <= CGudDefinitionParser::MaxStringLength,
                     QStringLiteral("%1: STRING[%2]").arg(name).arg(definition.maxLength));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(FuzzBytes(data, size));
    QVector<CGudDefinitionParser::SDefinition> definitions;
    QString errInfo;
    const long result = CGudDefinitionParser::parse(text, definitions, errInfo);
    if (result != NcError::Ok) {
        FUZZ_REQUIRE(result == NcError::DefinitionSyntax, QStringLiteral("result 0x%1").arg(result, 0, 16));
        FUZZ_REQUIRE(definitions.isEmpty(), QStringLiteral("definitions kept from a refused file"));
        FUZZ_REQUIRE(errInfo.startsWith(QLatin1String("line ")), QStringLiteral("error \"%1\"").arg(errInfo));
        return 0;
    }
    for (const auto& definition : qAsConst(definitions))
        checkDefinition(definition);
    return 0;
}
