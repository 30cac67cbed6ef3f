// The comparison behind the UGUD screen: where the TVX_ block goes, which old
// lines go and which stay, and when "M30" is added.

#include "form/UgudDefinitionMerge.h"

#include <QtTest>

namespace {

// One comparison line as "old|new|marker|text", numbers empty where absent.
QString describe(const CUgudDefinitionMerge::SLine &line)
{
    const auto number = [](int n) { return n < 1 ? QString() : QString::number(n); };
    return QStringLiteral("%1|%2|%3|%4")
        .arg(number(line.nOldNumber), number(line.nNewNumber), CUgudDefinitionMerge::marker(line.kind), line.text);
}

QStringList describe(const QVector<CUgudDefinitionMerge::SLine> &lines)
{
    QStringList texts;
    for (const CUgudDefinitionMerge::SLine &line : lines)
        texts.append(describe(line));
    return texts;
}

// The eight added block lines every comparison starts with.
QStringList blockRows()
{
    // Block lines have only a new number, 1 to 8, and the marker "+".
    QStringList rows;
    int nNew = 0;
    for (const QString &line : CUgudDefinitionMerge::definitionBlock())
        rows.append(QStringLiteral("|%1|+|%2").arg(++nNew).arg(line));
    return rows;
}

} // namespace

class TestUgudMerge : public QObject
{
    Q_OBJECT

private slots:
    void blockIsTheDefinitionsOfTheTvxVariables();
    void compare_data();
    void compare();
    void secondActivationGivesTheSameFile_data();
    void secondActivationGivesTheSameFile();
    void newFileTextSkipsRemovedLines();
};

// The other tests take the block from definitionBlock() itself, so this is the one place where its
// wording and order are fixed.
void TestUgudMerge::blockIsTheDefinitionsOfTheTvxVariables()
{
    const QStringList expected{
        "; NC Server Variables",          "DEF NCK INT TVX_FILE",
        "DEF NCK INT TVX_VINT[5]",        "DEF NCK REAL TVX_VAR[1000]",
        "DEF NCK BOOL TVX_PRGISMETRIC",   "DEF NCK INT TVX_DIALOG_VINT[4]",
        "DEF NCK STRING[256] TVX_DIALOG_VSTR[3]", "DEF NCK REAL TVX_FINDSPHERE[7]",
    };
    QCOMPARE(CUgudDefinitionMerge::definitionBlock(), expected);
}

void TestUgudMerge::compare_data()
{
    QTest::addColumn<QStringList>("current");
    // The eight block lines come first, so the first kept or added line here has the new number 9.
    // Removed lines use up no new number.
    QTest::addColumn<QStringList>("tail");  // the rows after the block

    QTest::newRow("four-line example")
        << QStringList{"; NC Server Variables", "DEF NCK INT TVX_FILE", "DEF NCK REAL MY_R[10]", "M17"}
        << QStringList{"1||-|; NC Server Variables", "2||-|DEF NCK INT TVX_FILE",
                       "3|9||DEF NCK REAL MY_R[10]", "4|10||M17"};
    QTest::newRow("empty file") << QStringList{} << QStringList{"|9|+|M30"};
    QTest::newRow("lower-case definition removed")
        << QStringList{"def nck int tvx_file", "M30"} << QStringList{"1||-|def nck int tvx_file", "2|9||M30"};
    QTest::newRow("use in a comment kept")
        << QStringList{"DEF NCK INT MY_I ; copy of TVX_FILE", "M30"}
        << QStringList{"1|9||DEF NCK INT MY_I ; copy of TVX_FILE", "2|10||M30"};
    // If the quoted semicolon began a comment, TVX_FILE would be hidden behind it and the old
    // definition would stay beside the new one.
    QTest::newRow("semicolon in a string is no comment")
        << QStringList{"DEF NCK STRING[9] A=\";\", TVX_FILE", "M30"}
        << QStringList{"1||-|DEF NCK STRING[9] A=\";\", TVX_FILE", "2|9||M30"};
    QTest::newRow("name in a string value defines nothing")
        << QStringList{"DEF NCK STRING[9] A=\"TVX_FILE\" ; TVX_VAR", "M30"}
        << QStringList{"1|9||DEF NCK STRING[9] A=\"TVX_FILE\" ; TVX_VAR", "2|10||M30"};
    // The quote after the semicolon is part of the comment and opens no string, so this M30 counts
    // as the end and no second one is added.
    QTest::newRow("end after a quoted semicolon")
        << QStringList{"MSG(\"a;b\")", "M30 ; \"x"} << QStringList{"1|9||MSG(\"a;b\")", "2|10||M30 ; \"x"};
    // With a block number in front, M30 is not recognised as the end. The line stays as 9 and a
    // new "M30" follows as 10.
    QTest::newRow("N10 M30 is no end")
        << QStringList{"N10 M30"} << QStringList{"1|9||N10 M30", "|10|+|M30"};
    // Case, leading blanks and a comment behind it do not matter for the end line.
    QTest::newRow("end with comment and blanks")
        << QStringList{"  ret ; back"} << QStringList{"1|9||  ret ; back"};
    // The heading is compared without regard to case and outer blanks, but the blank after the
    // semicolon counts. So the first line stays and the second goes.
    QTest::newRow("comment line with other spacing stays")
        << QStringList{";NC Server Variables", "  ; nc server variables  ", "M2"}
        << QStringList{"1|9||;NC Server Variables", "2||-|  ; nc server variables  ", "3|10||M2"};
    QTest::newRow("longer names are other variables")
        << QStringList{"DEF NCK INT TVX_FILE2", "DEF NCK REAL MY_TVX_VAR[3]", "M30"}
        << QStringList{"1|9||DEF NCK INT TVX_FILE2", "2|10||DEF NCK REAL MY_TVX_VAR[3]", "3|11||M30"};
    // Definitions go by their name, even with another array size or string length, such as
    // TVX_VINT[3] against the block's TVX_VINT[5]. All six go, so the added M30 gets number 9.
    QTest::newRow("every old definition")
        << QStringList{"DEF NCK INT TVX_VINT[3]", "DEF NCK REAL TVX_VAR[10]", "DEF NCK BOOL TVX_PRGISMETRIC",
                       "DEF NCK INT TVX_DIALOG_VINT[4]", "DEF NCK STRING[20] TVX_DIALOG_VSTR[3]",
                       "DEF NCK REAL TVX_FINDSPHERE[7]"}
        << QStringList{"1||-|DEF NCK INT TVX_VINT[3]", "2||-|DEF NCK REAL TVX_VAR[10]",
                       "3||-|DEF NCK BOOL TVX_PRGISMETRIC", "4||-|DEF NCK INT TVX_DIALOG_VINT[4]",
                       "5||-|DEF NCK STRING[20] TVX_DIALOG_VSTR[3]", "6||-|DEF NCK REAL TVX_FINDSPHERE[7]",
                       "|9|+|M30"};
}

void TestUgudMerge::compare()
{
    QFETCH(QStringList, current);
    QFETCH(QStringList, tail);
    QCOMPARE(describe(CUgudDefinitionMerge::compare(current)), blockRows() + tail);
}

// The result of the first run is the input of the second. Unless the block's own lines are found
// and removed again, each activation would add another copy.
void TestUgudMerge::secondActivationGivesTheSameFile_data()
{
    QTest::addColumn<QStringList>("current");
    QTest::newRow("missing file") << QStringList{};
    QTest::newRow("other definitions after an old block")
        << QStringList{"DEF NCK REAL MY_R[10]", "; NC Server Variables", "DEF NCK INT TVX_FILE", "M17"};
}

void TestUgudMerge::secondActivationGivesTheSameFile()
{
    QFETCH(QStringList, current);
    const QString first = CUgudDefinitionMerge::newFileText(CUgudDefinitionMerge::compare(current));
    // Splitting a text that ends with a line feed gives an empty last element. takeLast() drops
    // it, or the second comparison would see an extra blank line.
    QStringList firstLines = first.split(QLatin1Char('\n'));
    QCOMPARE(firstLines.takeLast(), QString());  // every line ends with "\n"
    const QString second = CUgudDefinitionMerge::newFileText(CUgudDefinitionMerge::compare(firstLines));
    QCOMPARE(second, first);
    QVERIFY(first.startsWith(CUgudDefinitionMerge::definitionBlock().join(QLatin1Char('\n'))));
}

// The kept line has blanks on both sides, which must come through unchanged: trimming is for
// comparing only, never for the text written.
void TestUgudMerge::newFileTextSkipsRemovedLines()
{
    const QStringList current{"DEF NCK INT TVX_FILE", "  DEF NCK REAL MY_R[10]  ", "M17"};
    const QString expected = CUgudDefinitionMerge::definitionBlock().join(QLatin1Char('\n'))
                             + QStringLiteral("\n  DEF NCK REAL MY_R[10]  \nM17\n");
    QCOMPARE(CUgudDefinitionMerge::newFileText(CUgudDefinitionMerge::compare(current)), expected);
}

// The comparison needs no widgets, so this test runs without a GUI application or a display.
QTEST_GUILESS_MAIN(TestUgudMerge)
#include "tst_ugudmerge.moc"
