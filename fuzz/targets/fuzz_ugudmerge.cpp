// The UGUD merge of the UGUD screen on any current UGUD.DEF. Properties: the new file begins
// with the definition block; merging the new file again only replaces that block by itself and
// gives the same file (activating twice is harmless); line numbers count without gaps.

#include "FuzzSupport.h"

#include "form/UgudDefinitionMerge.h"

#include <QStringList>

namespace {

using Merge = CUgudDefinitionMerge;

QStringList linesOf(const QString& text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

void checkNumbering(const QVector<Merge::SLine>& lines, int currentCount)
{
    int oldNumber = 0;
    int newNumber = 0;
    for (const Merge::SLine& line : lines) {
        if (line.kind != Merge::ELineKind::Added)
            FUZZ_REQUIRE(line.nOldNumber == ++oldNumber, QStringLiteral("old line number %1").arg(line.nOldNumber));
        if (line.kind != Merge::ELineKind::Removed)
            FUZZ_REQUIRE(line.nNewNumber == ++newNumber, QStringLiteral("new line number %1").arg(line.nNewNumber));
    }
    FUZZ_REQUIRE(oldNumber == currentCount, QStringLiteral("%1 of %2 current lines compared").arg(oldNumber).arg(currentCount));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QStringList current = linesOf(QString::fromUtf8(FuzzBytes(data, size)));
    const QVector<Merge::SLine> merged = Merge::compare(current);
    checkNumbering(merged, current.size());
    const QString newText = Merge::newFileText(merged);
    const QStringList newLines = linesOf(newText);
    const QStringList& block = Merge::definitionBlock();
    FUZZ_REQUIRE(newLines.mid(0, block.size()) == block, QStringLiteral("the new file does not begin with the block"));

    const QVector<Merge::SLine> again = Merge::compare(newLines);
    for (const Merge::SLine& line : again) {
        const bool inBlock = line.kind == Merge::ELineKind::Added ? line.nNewNumber <= block.size()
                                                                  : line.nOldNumber <= block.size();
        FUZZ_REQUIRE(line.kind == Merge::ELineKind::Kept || inBlock,
                     QStringLiteral("merging the merged file again changes line \"%1\"").arg(line.text));
    }
    FUZZ_REQUIRE(Merge::newFileText(again) == newText, QStringLiteral("merging twice gives another file"));
    return 0;
}
