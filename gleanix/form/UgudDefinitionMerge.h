#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

// Puts the block of TVX_ definitions at the top of a user GUD definition file
// (UGUD.DEF) and drops the old TVX_ definitions, as a line-by-line comparison of
// the current file with the new one. Running it on its own result gives the same
// file again, so activating UGUD twice changes nothing.
class CUgudDefinitionMerge final
{
public:
    enum class ELineKind { Added, Removed, Kept };

    // One line of the comparison. Numbers count from 1; 0 where the line is not in
    // that file (no old number for an added line, no new number for a removed one).
    struct SLine {
        int nOldNumber = 0;
        int nNewNumber = 0;
        ELineKind kind = ELineKind::Kept;
        QString text;
    };

    // The definitions Gleanix needs, comment line first.
    static const QStringList &definitionBlock();
    // "+" for added lines, "-" for removed ones, empty for kept ones.
    static QString marker(ELineKind kind);

    // The comparison of the current file (lines without terminators, as read) with
    // the new one: the block, then the current lines, each either removed or kept,
    // then "M30" when no kept line ends the program.
    static QVector<SLine> compare(const QStringList &currentLines);
    // Text of the new file: every line that is not removed, each followed by "\n".
    static QString newFileText(const QVector<SLine> &lines);

private:
    static bool isOldDefinition(const QString &upperLine, const QString &upperCode);
    static bool isProgramEnd(const QString &upperCode);
};
