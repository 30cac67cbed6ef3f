/*
 * Compares a definition file with its replacement line by line and then turns that comparison into
 * the new text. compare() puts the fixed block first, sorts each current line through
 * isOldDefinition() and isProgramEnd(), and newFileText() joins what was not marked as removed.
 * Matching uses a trimmed, upper-cased copy of a line, while the stored text stays as it was read.
 * The functions are static and share no state that changes.
 */
#include "form/UgudDefinitionMerge.h"

#include <QRegularExpression>

namespace {

const QStringList &programEnds()
{
    static const QStringList ends{QStringLiteral("M30"), QStringLiteral("RET"), QStringLiteral("M17"),
                                  QStringLiteral("M2")};
    return ends;
}

// The part of a line before its comment, trimmed, as the NC reads it: a ";" inside a quoted
// string is text, not the start of a comment.
QString codePart(const QString &line)
{
    // Each quote flips the state, so A="x;y" ; note yields A="x;y". A string left open runs to the
    // end of the line.
    bool bInQuotes = false;
    for (int i = 0; i < line.size(); ++i) {
        if (line.at(i) == QLatin1Char('"'))
            bInQuotes = !bInQuotes;
        else if (line.at(i) == QLatin1Char(';') && !bInQuotes)
            return line.left(i).trimmed();
    }
    return line.trimmed();
}

// The code with the contents of its quoted strings removed: a name in a string value
// ("A=\"TVX_FILE\"") defines nothing.
QString withoutStrings(const QString &code)
{
    // The "|$" branch also matches a string that is never closed. An empty pair of quotes stays
    // behind, so the code on both sides cannot join into a new word.
    static const QRegularExpression quoted(QStringLiteral("\"[^\"]*(\"|$)"));
    return QString(code).replace(quoted, QStringLiteral("\"\""));
}

} // namespace

const QStringList &CUgudDefinitionMerge::definitionBlock()
{
    static const QStringList block{
        QStringLiteral("; NC Server Variables"),
        QStringLiteral("DEF NCK INT TVX_FILE"),
        QStringLiteral("DEF NCK INT TVX_VINT[5]"),
        QStringLiteral("DEF NCK REAL TVX_VAR[1000]"),
        QStringLiteral("DEF NCK BOOL TVX_PRGISMETRIC"),
        QStringLiteral("DEF NCK INT TVX_DIALOG_VINT[4]"),
        QStringLiteral("DEF NCK STRING[256] TVX_DIALOG_VSTR[3]"),
        QStringLiteral("DEF NCK REAL TVX_FINDSPHERE[7]"),
    };
    return block;
}

QString CUgudDefinitionMerge::marker(ELineKind kind)
{
    switch (kind) {
    case ELineKind::Added:
        return QStringLiteral("+");
    case ELineKind::Removed:
        return QStringLiteral("-");
    case ELineKind::Kept:
        break;
    }
    return QString();
}

QVector<CUgudDefinitionMerge::SLine> CUgudDefinitionMerge::compare(const QStringList &currentLines)
{
    QVector<SLine> lines;
    int nNewNumber = 0;
    // The block has eight lines, so the first kept line gets new number 9.
    for (const QString &definition : definitionBlock())
        lines.append({0, ++nNewNumber, ELineKind::Added, definition});

    bool bHasEnd = false;
    int nOldNumber = 0;
    for (const QString &line : currentLines) {
        ++nOldNumber;
        const QString upperLine = line.trimmed().toUpper();
        const QString upperCode = codePart(upperLine);
        if (isOldDefinition(upperLine, upperCode)) {
            lines.append({nOldNumber, 0, ELineKind::Removed, line});
            // Leaving here means a removed line uses up no new number and cannot count as the
            // program end.
            continue;
        }
        lines.append({nOldNumber, ++nNewNumber, ELineKind::Kept, line});
        bHasEnd = bHasEnd || isProgramEnd(upperCode);
    }
    if (!bHasEnd)
        lines.append({0, ++nNewNumber, ELineKind::Added, QStringLiteral("M30")});
    return lines;
}

QString CUgudDefinitionMerge::newFileText(const QVector<SLine> &lines)
{
    QString text;
    for (const SLine &line : lines) {
        if (line.kind != ELineKind::Removed)
            text += line.text + QLatin1Char('\n');
    }
    return text;
}

bool CUgudDefinitionMerge::isOldDefinition(const QString &upperLine, const QString &upperCode)
{
    static const QRegularExpression names(QStringLiteral(
        "\\b(TVX_FILE|TVX_VINT|TVX_VAR|TVX_PRGISMETRIC|TVX_DIALOG_VINT|TVX_DIALOG_VSTR|TVX_FINDSPHERE)\\b"));
    // The block's heading is a comment, which codePart() reduces to nothing, so it is compared as
    // a whole line. The names need word boundaries: TVX_VAR[1000] matches, TVX_VAR2 does not.
    return upperLine == definitionBlock().first().toUpper() || names.match(withoutStrings(upperCode)).hasMatch();
}

bool CUgudDefinitionMerge::isProgramEnd(const QString &upperCode)
{
    // The whole code part must equal an entry: "m30 ; end" counts once upper-cased and stripped of
    // its comment, "M300" does not.
    return programEnds().contains(upperCode);
}
