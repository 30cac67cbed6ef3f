// The first line of a request file, as the interpreter reads and checks it. Properties: a line
// read is one line within the bound; an accepted request has a known code and keeps the
// tokens after the third exactly as written, and the line rebuilt from what was understood
// is understood the same way.

#include "FuzzSupport.h"

#include "api/ReqFileParser.h"

namespace {

void checkParsed(const QString& line, const ReqFileInfo& info)
{
    FUZZ_REQUIRE(info.reqCode >= 1 && info.reqCode <= 4, QStringLiteral("code %1 accepted").arg(info.reqCode));
    FUZZ_REQUIRE(info.params == line.split(QLatin1Char(' ')).mid(3), QStringLiteral("parameters of \"%1\" changed").arg(line));
    const QString rebuilt = QStringList{QString::number(info.reqCode), QString::number(info.machineId),
                                        info.needSave ? QStringLiteral("1") : QStringLiteral("0")}
                                .join(QLatin1Char(' '))
        + QLatin1Char(' ') + info.params.join(QLatin1Char(' '));
    ReqFileInfo again;
    QString errInfo;
    FUZZ_REQUIRE(CReqFileParser::parseFirstLine(rebuilt, again, errInfo) == 0 && again.reqCode == info.reqCode
                     && again.machineId == info.machineId && again.needSave == info.needSave && again.params == info.params,
                 QStringLiteral("\"%1\" rebuilt as \"%2\" reads differently").arg(line, rebuilt));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString file = FuzzInputFile(QStringLiteral("fuzz.req"), data, size);
    QString line;
    QString errInfo;
    const int read = CReqFileParser::readFirstLine(file, line, errInfo);
    if (read != 0) {
        FUZZ_REQUIRE(read == ReqFileStatus::InvalidContent && !errInfo.isEmpty(),
                     QStringLiteral("reading gave %1 \"%2\"").arg(read).arg(errInfo));
        return 0;
    }
    FUZZ_REQUIRE(!line.isEmpty() && line.size() <= CReqFileParser::MaxLineLength && !line.contains(QLatin1Char('\n')),
                 QStringLiteral("first line of %1 characters").arg(line.size()));
    ReqFileInfo info;
    if (CReqFileParser::parseFirstLine(line, info, errInfo) == 0)
        checkParsed(line, info);
    else
        FUZZ_REQUIRE(!errInfo.isEmpty(), QStringLiteral("refusal without a reason"));
    return 0;
}
