#pragma once

#include "GudDefinitionParser.h"
#include "VncExport.h"

#include <QJsonArray>
#include <QMap>
#include <QStringList>

class CNcVariableTable;

// The NC's global user data: blocks 1 to 9 (SGUD, MGUD, UGUD, GUD4 to GUD9),
// each with an NC part "/NC/_N_NC_GD<n>_ACX" and a channel part
// "/NC/_N_CH_GD<n>_ACX". A block holds exactly the variables of the
// definition file last activated for it; they live in the variable table.
class VNC_EXPORT CGudBlocks final {
public:
    explicit CGudBlocks(CNcVariableTable& table) : m_table(table) {}

    // Block of a definition file name ("UGUD.DEF" -> 3), 0 when it is none.
    static int blockOfFile(const QString& fileName);
    // True for "/NC/_N_NC_GD<n>_ACX" and "/NC/_N_CH_GD<n>_ACX" (any case).
    static bool isBlockPath(const QString& path);
    // Path of a block part ("/NC/_N_NC_GD3_ACX").
    static QString blockPath(int block, bool isChannel);

    // Replaces the variables of `block` with `definitions`. A variable whose
    // type, sizes and string length stay the same keeps its values. `changed`
    // receives the keys of every variable removed, added or kept.
    void activate(int block, const QString& file, const QVector<CGudDefinitionParser::SDefinition>& definitions,
                  QStringList& changed);
    // Names (paths) of the variables of a block, in definition order.
    QStringList variables(int block) const;

    // Definitions and values for the retentive store, and back.
    QJsonArray toJson() const;
    void fromJson(const QJsonArray& blocks, QStringList& changed);

private:
    struct SBlock {
        QString file;
        QStringList paths;
    };

    QString pathOf(int block, const CGudDefinitionParser::SDefinition& definition) const;

    CNcVariableTable& m_table;
    QMap<int, SBlock> m_blocks;
};
