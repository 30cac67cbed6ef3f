/*
 * Feeds address texts to CNcAddress::parse() and checks the parts it splits them into. One table
 * pairs accepted texts with their path, unit, tool, numbers, count and bare-name flag; the other
 * lists texts that must give AddressSyntax. No NC is started, so this covers the form of an
 * address and not whether a variable or an index exists. Both tests take a row's text, parse it
 * into a fresh address and compare.
 */
#include <NcAddress.h>
#include <NcErrors.h>

#include <QtTest>

// Syntax of data-service addresses.
class TestVncAddress final : public QObject {
    Q_OBJECT

private slots:
    void parsesValidAddresses_data();
    void parsesValidAddresses();
    void refusesMalformedAddresses_data();
    void refusesMalformedAddresses();
};

void TestVncAddress::parsesValidAddresses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("path");
    // In this table -1 means that the part is absent from the address; the test maps a missing
    // unit, tool or count to the same -1 before it compares.
    QTest::addColumn<int>("unit");
    QTest::addColumn<int>("tool");
    QTest::addColumn<QVector<int>>("numbers");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("bare");

    QTest::newRow("no brackets") << "/Nck/Configuration/numGlobMachAxes" << "/Nck/Configuration/numGlobMachAxes" << -1
                                 << -1 << QVector<int>{} << -1 << false;
    QTest::newRow("unit only") << "/Tool/Catalogue/numTools[u1]" << "/Tool/Catalogue/numTools" << 1 << -1
                               << QVector<int>{} << -1 << false;
    // The unit letter may be upper case, while the path keeps the spelling it was given.
    QTest::newRow("upper-case unit") << "/NC/_N_CH_TEA_ACX/$MCS_TECHNOLOGY[U1]" << "/NC/_N_CH_TEA_ACX/$MCS_TECHNOLOGY"
                                     << 1 << -1 << QVector<int>{} << -1 << false;
    QTest::newRow("unit and row") << "/Channel/State/acProg[u1,1]" << "/Channel/State/acProg" << 1 << -1
                                  << QVector<int>{1} << -1 << false;
    QTest::newRow("number without unit") << "/Nck/Configuration/nckType[1]" << "/Nck/Configuration/nckType" << -1
                                         << -1 << QVector<int>{1} << -1 << false;
    // The part with # is the count and stays out of the numbers: [u1,0,#100] gives the numbers {0}
    // and the count 100.
    QTest::newRow("range with count") << "/Channel/Parameter/r[u1,0,#100]" << "/Channel/Parameter/r" << 1 << -1
                                      << QVector<int>{0} << 100 << false;
    QTest::newRow("row, element and count") << "/Channel/GeometricAxis/name[u1,1,2,#6]"
                                            << "/Channel/GeometricAxis/name" << 1 << -1 << QVector<int>{1, 2} << 6
                                            << false;
    QTest::newRow("tool selector") << "/Tool/Compensation/edgeData[u1,c12,15]" << "/Tool/Compensation/edgeData" << 1
                                   << 12 << QVector<int>{15} << -1 << false;
    QTest::newRow("machine data count") << "/NC/_N_CH_TEA_ACX/$MC_TRAFO5_BASE_TOOL_1[U1,1,#3]"
                                        << "/NC/_N_CH_TEA_ACX/$MC_TRAFO5_BASE_TOOL_1" << 1 << -1 << QVector<int>{1}
                                        << 3 << false;
    QTest::newRow("GUD range") << "/NC/_N_NC_GD3_ACX/TVX_DIALOG_VINT[1,3]" << "/NC/_N_NC_GD3_ACX/TVX_DIALOG_VINT"
                               << -1 << -1 << QVector<int>{1, 3} << -1 << false;
    // The c part may come before the unit. It lands in tool() here as well, exactly as c12 does
    // for edgeData, so the expected tool is 1.
    QTest::newRow("GUD with channel and unit") << "/NC/_N_NC_GD3_ACX/TVX_CMDS[c1,u1,5,10]"
                                               << "/NC/_N_NC_GD3_ACX/TVX_CMDS" << 1 << 1 << QVector<int>{5, 10} << -1
                                               << false;
    // A name without any slash is accepted and flagged as bare; brackets are split as for a full
    // path.
    QTest::newRow("bare GUD name") << "TVX_DIALOG_VINT[1,3]" << "TVX_DIALOG_VINT" << -1 << -1 << QVector<int>{1, 3}
                                   << -1 << true;
    QTest::newRow("blanks around parts") << "/Channel/Parameter/r[u1, 5, #2]" << "/Channel/Parameter/r" << 1 << -1
                                         << QVector<int>{5} << 2 << false;
    QTest::newRow("three numbers") << "/NC/_N_NC_GD3_ACX/CUBE[1,2,3]" << "/NC/_N_NC_GD3_ACX/CUBE" << -1 << -1
                                   << QVector<int>{1, 2, 3} << -1 << false;
}

void TestVncAddress::parsesValidAddresses()
{
    QFETCH(QString, text);
    CNcAddress address;
    QCOMPARE(CNcAddress::parse(text, address), NcError::Ok);
    QTEST(address.path(), "path");
    // unit() is asked only after hasUnit() has confirmed it; tool and count follow the same
    // pattern.
    QTEST(address.hasUnit() ? address.unit() : -1, "unit");
    QTEST(address.hasTool() ? address.tool() : -1, "tool");
    QTEST(address.numbers(), "numbers");
    QTEST(address.hasCount() ? address.count() : -1, "count");
    QTEST(address.isBareName(), "bare");
    // The key is the path in lower case, without the brackets, so spellings that differ only in
    // case share one key.
    QCOMPARE(address.key(), address.path().toLower());
}

void TestVncAddress::refusesMalformedAddresses_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("empty segment") << "/Channel//r[u1,1]";
    QTest::newRow("trailing slash") << "/Channel/Parameter/";
    // Only a single name may lack the leading slash. With a slash inside, the text is neither a
    // full path nor a bare name.
    QTest::newRow("bare path with slash") << "Channel/Parameter/r";
    QTest::newRow("blank in path") << "/Channel/Para meter/r";
    QTest::newRow("unclosed bracket") << "/Channel/Parameter/r[u1,1";
    QTest::newRow("text after bracket") << "/Channel/Parameter/r[u1,1]x";
    QTest::newRow("empty brackets") << "/Channel/Parameter/r[]";
    QTest::newRow("empty part") << "/Channel/Parameter/r[u1,,1]";
    // A count has to close the list: [u1,2,#1] has a valid form, [u1,#2,1] has not.
    QTest::newRow("count not last") << "/Channel/Parameter/r[u1,#2,1]";
    QTest::newRow("two counts") << "/Channel/Parameter/r[#2,#3]";
    QTest::newRow("two units") << "/Channel/Parameter/r[u1,u2]";
    QTest::newRow("unit without number") << "/Channel/Parameter/r[u,1]";
    // The sign already fails as syntax, so a negative index is not left to a later range check.
    QTest::newRow("negative number") << "/Channel/Parameter/r[u1,-1]";
    QTest::newRow("letters in number") << "/Channel/Parameter/r[u1,1a]";
    // Three numbers are the most an address takes; CUBE[1,2,3] in the table above is still
    // accepted.
    QTest::newRow("four numbers") << "/NC/_N_NC_GD3_ACX/X[1,2,3,4]";
    // 1234567890 would still fit a 32-bit int, whose limit is 2147483647, so the parser has to
    // refuse it by a bound of its own and not by overflow.
    QTest::newRow("number too big") << "/Channel/Parameter/r[u1,1234567890]";
    QTest::newRow("nested bracket") << "/Channel/Parameter/r[u1,[1]]";
}

void TestVncAddress::refusesMalformedAddresses()
{
    QFETCH(QString, text);
    CNcAddress address;
    // Whatever the defect, the caller sees the one code AddressSyntax.
    QCOMPARE(CNcAddress::parse(text, address), NcError::AddressSyntax);
}

QTEST_APPLESS_MAIN(TestVncAddress)
#include "tst_vnc_address.moc"
