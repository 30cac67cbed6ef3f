/*
 * Keeps the variables of the global user data blocks in step with the definition files activated
 * for them. The values live in the shared variable table, while m_blocks remembers for each block
 * its file and the paths it owns there. activate() swaps the variables of a block and carries over
 * values whose layout is unchanged. toJson() writes definitions and values out, and fromJson()
 * rebuilds them by going through activate() first and setting the values afterwards. Both rely on
 * each path in m_blocks being present in the table.
 */
#include "GudBlocks.h"

#include "NcErrors.h"
#include "NcVariableTable.h"

#include <QJsonObject>
#include <QRegularExpression>

namespace {

// Keys of a stored definition, used for writing and reading alike; data stored under a changed key
// would no longer be found.
const QString ScopeKey = QStringLiteral("scope");
const QString NameKey = QStringLiteral("name");
const QString TypeKey = QStringLiteral("type");
const QString DimsKey = QStringLiteral("dims");
const QString LengthKey = QStringLiteral("maxLength");
const QString ValuesKey = QStringLiteral("values");

// Without an initial value the variable keeps the contents its constructor gave it.
CNcVariable variableOf(const CGudDefinitionParser::SDefinition& definition)
{
    CNcVariable variable(definition.type, definition.dims, CNcVariable::EAccess::ReadWrite);
    variable.setSelect(CNcVariable::ESelect::GudArray);
    variable.setMaxLength(definition.maxLength);
    if (definition.initial.isValid())
        variable.fill(definition.initial);
    return variable;
}

// Scope and name are taken from the path: "/NC/_N_CH_GD3_ACX/FLAG" gives CHAN and FLAG.
QJsonObject definitionToJson(const QString& path, const CNcVariable& variable)
{
    QJsonArray dims;
    for (int size : variable.dims())
        dims.append(size);
    QJsonArray values;
    for (int i = 0; i < variable.elementCount(); ++i)
        values.append(QJsonValue::fromVariant(variable.at(i)));
    const bool isChannel = path.contains(QLatin1String("_N_CH_"), Qt::CaseInsensitive);
    return QJsonObject{{ScopeKey, isChannel ? QStringLiteral("CHAN") : QStringLiteral("NCK")},
                       {NameKey, path.section(QLatin1Char('/'), -1)},
                       {TypeKey, CNcVariable::typeName(variable.type())},
                       {DimsKey, dims},
                       {LengthKey, variable.maxLength()},
                       {ValuesKey, values}};
}

// A stored definition, or false when the entry does not describe one.
bool definitionFromJson(const QJsonObject& object, CGudDefinitionParser::SDefinition& definition)
{
    // A scope other than CHAN, or none, is read as NCK. The initial value is not touched, since
    // fromJson() sets the stored values itself.
    definition.isChannel = object.value(ScopeKey).toString() == QLatin1String("CHAN");
    definition.name = object.value(NameKey).toString().toUpper();
    definition.type = CNcVariable::typeFromName(object.value(TypeKey).toString());
    definition.maxLength = object.value(LengthKey).toInt();
    definition.dims.clear();
    int elements = 1;
    for (const QJsonValue& size : object.value(DimsKey).toArray()) {
        definition.dims.append(size.toInt());
        // Negative sizes count as 0, so the product becomes 0 and the entry is refused. Otherwise
        // -2 and -3 would multiply to a plausible 6.
        elements *= qMax(0, size.toInt());
    }
    return !definition.name.isEmpty() && definition.type != QMetaType::UnknownType && !definition.dims.isEmpty()
        && definition.dims.size() <= 3 && elements >= 1 && elements <= CGudDefinitionParser::MaxElements;
}

} // namespace

int CGudBlocks::blockOfFile(const QString& fileName)
{
    const QString name = fileName.toUpper();
    if (name == QLatin1String("SGUD.DEF"))
        return 1;
    if (name == QLatin1String("MGUD.DEF"))
        return 2;
    if (name == QLatin1String("UGUD.DEF"))
        return 3;
    // Blocks 1 to 3 are known by their letter names alone, so "GUD2.DEF" gives 0 while "gud7.def"
    // gives 7.
    static const QRegularExpression numbered(QStringLiteral("^GUD([4-9])\\.DEF$"));
    const QRegularExpressionMatch match = numbered.match(name);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

bool CGudBlocks::isBlockPath(const QString& path)
{
    // Anchored at both ends: the path of a variable below a block part does not match.
    static const QRegularExpression pattern(QStringLiteral("^/NC/_N_(NC|CH)_GD[1-9]_ACX$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern.match(path).hasMatch();
}

QString CGudBlocks::blockPath(int block, bool isChannel)
{
    return QStringLiteral("/NC/_N_%1_GD%2_ACX").arg(isChannel ? QStringLiteral("CH") : QStringLiteral("NC")).arg(block);
}

// Key of a variable in the table. NCK and CHAN variables of the same name stay apart because their
// block parts differ.
QString CGudBlocks::pathOf(int block, const CGudDefinitionParser::SDefinition& definition) const
{
    return blockPath(block, definition.isChannel) + QLatin1Char('/') + definition.name;
}

void CGudBlocks::activate(int block, const QString& file,
                          const QVector<CGudDefinitionParser::SDefinition>& definitions, QStringList& changed)
{
    // Creates the entry when the block is new; the last step removes it again if no variables
    // result.
    SBlock& current = m_blocks[block];
    QHash<QString, CNcVariable> previous;
    // The old variables are copied out before they leave the table, because the loop below may
    // need their values.
    for (const QString& path : qAsConst(current.paths)) {
        previous.insert(path, *m_table.find(path));
        m_table.remove(path);
        changed.append(path.toLower());
    }
    current.file = file;
    current.paths.clear();
    for (const CGudDefinitionParser::SDefinition& definition : definitions) {
        const QString path = pathOf(block, definition);
        CNcVariable variable = variableOf(definition);
        // With an unchanged layout the old variable replaces the new one, values included, so an
        // initial value in the file does not reset it. With a changed layout the new variable
        // stays as defined.
        const auto kept = previous.constFind(path);
        if (kept != previous.constEnd() && kept->hasSameLayout(variable))
            variable = *kept;
        m_table.insert(path, variable);
        current.paths.append(path);
        // Paths that existed before were already reported during removal.
        if (!changed.contains(path.toLower()))
            changed.append(path.toLower());
    }
    if (current.paths.isEmpty())
        m_blocks.remove(block);
}

// An unknown block gives an empty list and is not added to the map.
QStringList CGudBlocks::variables(int block) const
{
    return m_blocks.value(block).paths;
}

QJsonArray CGudBlocks::toJson() const
{
    QJsonArray blocks;
    for (auto it = m_blocks.constBegin(); it != m_blocks.constEnd(); ++it) {
        QJsonArray definitions;
        for (const QString& path : it->paths)
            definitions.append(definitionToJson(path, *m_table.find(path)));
        blocks.append(QJsonObject{{QStringLiteral("block"), it.key()},
                                  {QStringLiteral("file"), it->file},
                                  {QStringLiteral("definitions"), definitions}});
    }
    return blocks;
}

void CGudBlocks::fromJson(const QJsonArray& blocks, QStringList& changed)
{
    for (const QJsonValue& entry : blocks) {
        const QJsonObject object = entry.toObject();
        const int block = object.value(QStringLiteral("block")).toInt();
        // A missing or non-numeric block number reads as 0 and is skipped here as well.
        if (block < 1 || block > 9)
            continue;
        QVector<CGudDefinitionParser::SDefinition> definitions;
        // Runs parallel to definitions: both grow only for accepted entries, so the same index
        // belongs to the same variable.
        QVector<QJsonArray> values;
        for (const QJsonValue& item : object.value(QStringLiteral("definitions")).toArray()) {
            CGudDefinitionParser::SDefinition definition;
            if (definitionFromJson(item.toObject(), definition)) {
                definitions.append(definition);
                values.append(item.toObject().value(ValuesKey).toArray());
            }
        }
        activate(block, object.value(QStringLiteral("file")).toString(), definitions, changed);
        for (int i = 0; i < definitions.size(); ++i) {
            // The lookup finds the variable because activate() has just inserted it under the same
            // path.
            CNcVariable* variable = m_table.find(pathOf(block, definitions.at(i)));
            // Surplus stored values are ignored, and elements without a stored value keep what
            // activate() left in them.
            for (int e = 0; e < qMin(values.at(i).size(), variable->elementCount()); ++e) {
                QVariant converted;
                // A value that does not convert to the type is passed over and the element stays
                // unchanged.
                if (variable->convert(values.at(i).at(e).toVariant(), converted) == NcError::Ok)
                    variable->set(e, converted);
            }
        }
    }
}
