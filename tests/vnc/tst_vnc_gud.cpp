/*
 * Drives CVirtualNc through its definition file. Every test gets a new installation and a started
 * NC from init(). Most then put definition text into UGUD.DEF on disk, activate it under its NC
 * path and check the variables by reading and writing addresses in block GD3. Activation is the
 * step that matters: writing the file alone defines nothing. Tests with a _data partner run once
 * per row, each row on its own NC, so no state passes from one row to the next.
 */
#include "NcTestInstallation.h"

#include <GudDefinitionParser.h>
#include <NcErrors.h>
#include <VirtualNc.h>

#include <QtTest>

#include <memory>

namespace {

// The NC's name for the file the tests write as vnc/nc/DEF.DIR/UGUD.DEF below the installation
// folder; both must mean the same file.
const QString UgudFile = QStringLiteral("//NC/DEF.DIR/UGUD.DEF");
// Ends with a slash so that a variable name can be appended directly. It holds the NCK variables;
// CHAN variables are reached through _N_CH_GD3_ACX instead.
const QString Block = QStringLiteral("/NC/_N_NC_GD3_ACX/");

// The definitions the HMI puts into UGUD.DEF.
const QByteArray TvxBlock = "; NC Server Variables\n"
                            "DEF NCK INT TVX_FILE\n"
                            "DEF NCK INT TVX_VINT[5]\n"
                            "DEF NCK REAL TVX_VAR[1000]\n"
                            "DEF NCK BOOL TVX_PRGISMETRIC\n"
                            "DEF NCK INT TVX_DIALOG_VINT[4]\n"
                            "DEF NCK STRING[256] TVX_DIALOG_VSTR[3]\n"
                            "DEF NCK REAL TVX_FINDSPHERE[7]\n"
                            "M30\n";

} // namespace

// Global user data exist exactly as activated definition files define them.
class TestVncGud final : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls init() before and cleanup() after each test function, and for data-driven tests
    // around each row.
    void init();
    void cleanup();

    void existsOnlyAfterActivation();
    void resolvesGudAddresses_data();
    void resolvesGudAddresses();
    void refusesGudAddressesOutside_data();
    void refusesGudAddressesOutside();
    void refusesTooLongStrings();
    void redefinitionKeepsUnchangedVariables();
    void syntaxErrorActivatesNothing_data();
    void syntaxErrorActivatesNothing();
    void parsesDefinitionForms();
    void checksWithoutActivating();
    void refusesOtherFiles_data();
    void refusesOtherFiles();
    void addressesBareNamesInMappedNamespaces();
    void reportsActivation();

private:
    // Replaces the whole UGUD.DEF and activates it, returning the NcError code. The error text is
    // dropped, so tests that check it call the NC themselves.
    long activate(const QByteArray& text);
    // Gives an invalid QVariant when the read fails. Tests that expect a certain error code call
    // read() directly.
    QVariant value(const QString& name) const;

    // Declared before m_nc and so destroyed after it, because the NC is started on this
    // installation's folder.
    std::unique_ptr<CNcTestInstallation> m_installation;
    std::unique_ptr<CVirtualNc> m_nc;
};

void TestVncGud::init()
{
    m_installation = std::make_unique<CNcTestInstallation>();
    m_nc = std::make_unique<CVirtualNc>();
    QString errInfo;
    QVERIFY2(m_nc->start(m_installation->path(), CNcTestInstallation::defaultModel(), errInfo), qPrintable(errInfo));
}

void TestVncGud::cleanup()
{
    // The NC goes first, as it was started on the folder the installation object stands for.
    // keepOnFailure() must come before the reset that destroys that object.
    m_nc.reset();
    m_installation->keepOnFailure();
    m_installation.reset();
}

long TestVncGud::activate(const QByteArray& text)
{
    m_installation->writeFile(QStringLiteral("vnc/nc/DEF.DIR/UGUD.DEF"), text);
    QString errInfo;
    return m_nc->activateDefinitionFile(UgudFile, errInfo);
}

QVariant TestVncGud::value(const QString& name) const
{
    QVariant result;
    return m_nc->read(Block + name, result) == NcError::Ok ? result : QVariant();
}

void TestVncGud::existsOnlyAfterActivation()
{
    // The file is in place from the start, yet reading and writing both fail until it is
    // activated. This shows that the definitions come from the activation and not from the file's
    // presence.
    m_installation->writeFile(QStringLiteral("vnc/nc/DEF.DIR/UGUD.DEF"), TvxBlock);
    QVariant result;
    QCOMPARE(m_nc->read(Block + QStringLiteral("TVX_FILE"), result), NcError::UnknownVariable);
    QCOMPARE(m_nc->write(Block + QStringLiteral("TVX_FILE"), 1), NcError::UnknownVariable);
    QString errInfo;
    QCOMPARE(m_nc->activateDefinitionFile(UgudFile, errInfo), NcError::Ok);
    QCOMPARE(value(QStringLiteral("TVX_FILE")), QVariant(0));
    // TvxBlock has seven DEF lines; an array counts as one variable, whatever its size.
    QCOMPARE(m_nc->gudVariables(3).size(), 7);
    QCOMPARE(m_nc->read(Block + QStringLiteral("TVX_OTHER"), result), NcError::UnknownVariable);
    // The channel part of the block stays empty: only NCK variables were defined.
    QCOMPARE(m_nc->read(QStringLiteral("/NC/_N_CH_GD3_ACX/TVX_FILE"), result), NcError::UnknownVariable);
}

void TestVncGud::resolvesGudAddresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QVariant>("expected");
    // Indices start at 1. With a one-dimensional array the second number is a count, not an end
    // index: TVX_VAR[999,2] gives elements 999 and 1000. The form with # states the count
    // explicitly: TVX_FINDSPHERE[5,#3] gives elements 5, 6 and 7. One element comes as a plain
    // value, several as a list.
    QTest::newRow("INT") << "TVX_FILE" << QVariant(0);
    QTest::newRow("element 2 of INT array") << "TVX_VINT[2]" << QVariant(0);
    QTest::newRow("REAL") << "TVX_VAR[1000]" << QVariant(0.0);
    QTest::newRow("REAL range") << "TVX_VAR[999,2]" << QVariant(QVariantList{0.0, 0.0});
    QTest::newRow("BOOL") << "TVX_PRGISMETRIC" << QVariant(false);
    QTest::newRow("dialog request") << "TVX_DIALOG_VINT[1,3]" << QVariant(QVariantList{0, 0, 0});
    QTest::newRow("dialog answer") << "TVX_DIALOG_VINT[4]" << QVariant(0);
    QTest::newRow("dialog texts") << "TVX_DIALOG_VSTR[1,2]" << QVariant(QVariantList{QString(), QString()});
    QTest::newRow("find sphere") << "TVX_FINDSPHERE[1,7]" << QVariant(QVariantList{0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0});
    QTest::newRow("count form") << "TVX_FINDSPHERE[5,#3]" << QVariant(QVariantList{0.0, 0.0, 0.0});
    QTest::newRow("lower case") << "tvx_file" << QVariant(0);
}

void TestVncGud::resolvesGudAddresses()
{
    QFETCH(QString, address);
    // The row's address is read right after activation, so every expected value is the type's
    // start value: 0, 0.0, false or an empty string.
    QCOMPARE(activate(TvxBlock), NcError::Ok);
    QTEST(value(address), "expected");
}

void TestVncGud::refusesGudAddressesOutside_data()
{
    QTest::addColumn<QString>("address");
    // Each name exists in TvxBlock, so the refusal must be OutOfRange and not UnknownVariable. A
    // range is refused as a whole when only its end is outside: TVX_VAR[1000,2] would need element
    // 1001, and TVX_FINDSPHERE[5,#4] would need element 8 of 7.
    QTest::newRow("element 0") << "TVX_VINT[0]";
    QTest::newRow("element 6 of 5") << "TVX_VINT[6]";
    QTest::newRow("range past the end") << "TVX_VAR[1000,2]";
    QTest::newRow("count past the end") << "TVX_FINDSPHERE[5,#4]";
    QTest::newRow("index on a scalar") << "TVX_FILE[2]";
    QTest::newRow("channel 2") << "TVX_VINT[c2,u1,1,2]";
}

void TestVncGud::refusesGudAddressesOutside()
{
    QFETCH(QString, address);
    QCOMPARE(activate(TvxBlock), NcError::Ok);
    QVariant result;
    QCOMPARE(m_nc->read(Block + address, result), NcError::OutOfRange);
}

void TestVncGud::refusesTooLongStrings()
{
    QCOMPARE(activate(TvxBlock), NcError::Ok);
    // Exactly the declared STRING[256] length, the longest text that must still be accepted; one
    // more character makes 257 and is refused.
    const QString longest(256, QLatin1Char('a'));
    QCOMPARE(m_nc->write(Block + QStringLiteral("TVX_DIALOG_VSTR[3]"), longest), NcError::Ok);
    QCOMPARE(m_nc->write(Block + QStringLiteral("TVX_DIALOG_VSTR[3]"), longest + QLatin1Char('b')),
             NcError::StringTooLong);
    // The refused write must leave the earlier text as it was, neither cut off nor cleared.
    QCOMPARE(value(QStringLiteral("TVX_DIALOG_VSTR[3]")), QVariant(longest));
    // Only the second text is too long, but the first must not be stored either: a range write
    // takes effect completely or not at all.
    QCOMPARE(m_nc->write(Block + QStringLiteral("TVX_DIALOG_VSTR[1,2]"), QStringList{"ok", longest + "c"}),
             NcError::StringTooLong);
    QCOMPARE(value(QStringLiteral("TVX_DIALOG_VSTR[1]")), QVariant(QString()));
}

void TestVncGud::redefinitionKeepsUnchangedVariables()
{
    QCOMPARE(activate(TvxBlock), NcError::Ok);
    // Values other than the start values are written first, so that a kept variable can be told
    // from one that was started anew.
    QCOMPARE(m_nc->write(Block + QStringLiteral("TVX_FILE"), 1), NcError::Ok);
    QCOMPARE(m_nc->write(Block + QStringLiteral("TVX_VAR[5,2]"), QVariantList{1.5, 2.5}), NcError::Ok);
    QCOMPARE(m_nc->write(Block + QStringLiteral("TVX_VINT[2]"), 3), NcError::Ok);
    QCOMPARE(m_nc->write(Block + QStringLiteral("TVX_DIALOG_VSTR[1]"), QStringLiteral("Probe?")), NcError::Ok);

    // The new text replaces the whole set of definitions. A variable keeps its value only if type,
    // array size and string length are all the same as before.
    QCOMPARE(activate("DEF NCK INT TVX_FILE\n"          // unchanged
                      "DEF NCK REAL TVX_VAR[1000]\n"    // unchanged
                      "DEF NCK INT TVX_VINT[6]\n"       // other size
                      "DEF NCK STRING[64] TVX_DIALOG_VSTR[3]\n" // other length
                      "DEF NCK INT TVX_NEW=7\n"
                      "M30\n"),
             NcError::Ok);
    QCOMPARE(value(QStringLiteral("TVX_FILE")), QVariant(1));
    QCOMPARE(value(QStringLiteral("TVX_VAR[5,2]")), QVariant(QVariantList{1.5, 2.5}));
    // Element 2 held 3 and exists in both sizes, but the change from 5 to 6 elements resets the
    // whole array.
    QCOMPARE(value(QStringLiteral("TVX_VINT[2]")), QVariant(0));
    // "Probe?" would fit into 64 characters, yet the changed length alone is enough to clear it.
    QCOMPARE(value(QStringLiteral("TVX_DIALOG_VSTR[1]")), QVariant(QString()));
    QCOMPARE(value(QStringLiteral("TVX_NEW")), QVariant(7));
    QVariant result;
    // TVX_FINDSPHERE is absent from the second text, so it is gone and not merely reset.
    QCOMPARE(m_nc->read(Block + QStringLiteral("TVX_FINDSPHERE[4]"), result), NcError::UnknownVariable);

    // A type change starts the variable anew as well.
    QCOMPARE(activate("DEF NCK REAL TVX_FILE\n"), NcError::Ok);
    // The value 1 had survived the activation before, so 0.0 can only come from the type change.
    // This text also has no M30: the end of the file ends the definitions as well.
    QCOMPARE(value(QStringLiteral("TVX_FILE")), QVariant(0.0));
}

void TestVncGud::syntaxErrorActivatesNothing_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("where");
    // The texts are wrapped in QByteArray because QtTest stores a bare literal as QString, which
    // would not match the column type.
    QTest::newRow("unknown type") << QByteArray("DEF NCK INT A\nDEF NCK FLOAT B\n") << "line 2";
    QTest::newRow("unknown scope") << QByteArray("DEF PLC INT A\n") << "line 1";
    QTest::newRow("missing name") << QByteArray("DEF NCK INT\n") << "line 1";
    QTest::newRow("name starts with digit") << QByteArray("DEF NCK INT 1A\n") << "line 1";
    // A name of 32 letters is already too long.
    QTest::newRow("name too long") << QByteArray("DEF NCK INT " + QByteArray(32, 'A') + "\n") << "line 1";
    QTest::newRow("STRING without length") << QByteArray("DEF NCK STRING S\n") << "line 1";
    QTest::newRow("array size 0") << QByteArray("DEF NCK INT A[0]\n") << "line 1";
    QTest::newRow("four dimensions") << QByteArray("DEF NCK INT A[1,2,3,4]\n") << "line 1";
    QTest::newRow("unclosed array") << QByteArray("DEF NCK INT A[5\n") << "line 1";
    QTest::newRow("too many elements") << QByteArray("DEF NCK REAL A[1000,1000]\n") << "line 1";
    // The product 4294836225 does not fit into a signed 32-bit int, where it would wrap to -131071
    // and could slip below an upper limit.
    QTest::newRow("sizes whose product overflows") << QByteArray("DEF NCK INT BIG[65535,65535]\n") << "line 1";
    // 2 * 65536 * 32768 is 2^32, which wraps to 0 in 32 bits, so a limit checked only on the
    // wrapped product would not notice it.
    QTest::newRow("three sizes whose product wraps") << QByteArray("DEF NCK INT BIG[2,65536,32768]\n") << "line 1";
    QTest::newRow("array with initial value") << QByteArray("DEF NCK INT A[2]=1\n") << "line 1";
    QTest::newRow("INT initial value 1.5") << QByteArray("DEF NCK INT A=1.5\n") << "line 1";
    QTest::newRow("unquoted STRING value") << QByteArray("DEF NCK STRING[8] S=abc\n") << "line 1";
    QTest::newRow("STRING value too long") << QByteArray("DEF NCK STRING[2] S=\"abc\"\n") << "line 1";
    QTest::newRow("defined twice") << QByteArray("; block\nDEF NCK INT A\nDEF NCK REAL A\n") << "line 3";
    QTest::newRow("other statement") << QByteArray("DEF NCK INT A\nG01 X10\n") << "line 2";
    QTest::newRow("text after definition") << QByteArray("DEF NCK INT A B\n") << "line 1";
    QTest::newRow("NUL before a bad line") << QByteArray("DEF NCK INT A\n; \0\nDEF NCK FLOAT B\n", 34) << "line 2";
}

void TestVncGud::syntaxErrorActivatesNothing()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, where);
    // A valid set with a changed value comes first, so that there is something a failed activation
    // could damage.
    QCOMPARE(activate(TvxBlock), NcError::Ok);
    QCOMPARE(m_nc->write(Block + QStringLiteral("TVX_FILE"), 1), NcError::Ok);

    m_installation->writeFile(QStringLiteral("vnc/nc/DEF.DIR/UGUD.DEF"), text);
    // Created after the write above, so the spy counts only signals from the failing activation.
    QSignalSpy changed(m_nc.get(), &CVirtualNc::signalValueChanged);
    QString errInfo;
    QCOMPARE(m_nc->activateDefinitionFile(UgudFile, errInfo), NcError::DefinitionSyntax);
    QVERIFY2(errInfo.startsWith(QStringLiteral("UGUD.DEF ") + where + QLatin1Char(':')), qPrintable(errInfo));
    QCOMPARE(changed.count(), 0);
    // The earlier value and all seven variables must survive, also in rows where a valid DEF line
    // precedes the faulty one.
    QCOMPARE(value(QStringLiteral("TVX_FILE")), QVariant(1));
    QCOMPARE(m_nc->gudVariables(3).size(), 7);
}

void TestVncGud::parsesDefinitionForms()
{
    // Mixes the accepted forms: header lines, a block number, a trailing comment, CRLF, lower
    // case, several names in one DEF, and separators inside quotes. The line after M17 would be a
    // syntax error if it were read.
    const QString text = QStringLiteral("%_N_UGUD_DEF\n"
                                        ";$PATH=/_N_DEF_DIR\n"
                                        "N10 DEF NCK INT TVX_FILE ; the trigger\r\n"
                                        "def nck real first=-1.5e2, second[2,3]\n"
                                        "DEF CHAN BOOL FLAG=TRUE\n"
                                        "DEF NCK STRING[16] NOTE=\"a;b, c\"\n"
                                        "DEF NCK INT CUBE[2,2,2]\n"
                                        "\n"
                                        "M17\n"
                                        "this is never read\n");
    QVector<CGudDefinitionParser::SDefinition> definitions;
    QString errInfo;
    QCOMPARE(CGudDefinitionParser::parse(text, definitions, errInfo), NcError::Ok);
    // Six definitions from five DEF lines, as "first" and "second" share one. Names are stored in
    // upper case.
    QCOMPARE(definitions.size(), 6);
    QCOMPARE(definitions.at(0).name, QStringLiteral("TVX_FILE"));
    QCOMPARE(definitions.at(1).name, QStringLiteral("FIRST"));
    QCOMPARE(definitions.at(1).type, int(QMetaType::Double));
    QCOMPARE(definitions.at(1).initial, QVariant(-150.0));
    QCOMPARE(definitions.at(2).dims, (QVector<int>{2, 3}));
    QVERIFY(definitions.at(3).isChannel);
    QCOMPARE(definitions.at(3).initial, QVariant(true));
    QCOMPARE(definitions.at(4).maxLength, 16);
    QCOMPARE(definitions.at(4).initial, QVariant(QStringLiteral("a;b, c")));
    QCOMPARE(definitions.at(5).dims, (QVector<int>{2, 2, 2}));

    m_installation->writeFile(QStringLiteral("vnc/nc/DEF.DIR/UGUD.DEF"), text.toUtf8());
    // The NC path is accepted in lower case too.
    QCOMPARE(m_nc->activateDefinitionFile(QStringLiteral("//nc/def.dir/ugud.def"), errInfo), NcError::Ok);
    QCOMPARE(value(QStringLiteral("FIRST")), QVariant(-150.0));
    QVariant result;
    QCOMPARE(m_nc->read(QStringLiteral("/NC/_N_CH_GD3_ACX/FLAG[u1]"), result), NcError::Ok);
    QCOMPARE(result, QVariant(true));
    QCOMPARE(m_nc->write(Block + QStringLiteral("SECOND[2,3]"), 4.0), NcError::Ok);
    // The elements lie row by row with the last index running fastest: for sizes [2,3], element
    // [2,3] is number (2-1)*3+3 = 6, the last of the six read. Here the second number is an index,
    // so the count needs the #.
    QCOMPARE(value(QStringLiteral("SECOND[1,1,#6]")), QVariant(QVariantList{0.0, 0.0, 0.0, 0.0, 0.0, 4.0}));
    QCOMPARE(m_nc->write(Block + QStringLiteral("CUBE[2,1,2]"), 9), NcError::Ok);
    QCOMPARE(value(QStringLiteral("CUBE[2,1,2]")), QVariant(9));
    // In CUBE[2,2,2], element [2,1,2] has the zero-based position 1*4 + 0*2 + 1 = 5.
    QCOMPARE(value(QStringLiteral("CUBE[1,1,1,#8]")).toList().at(5), QVariant(9));
}

void TestVncGud::checksWithoutActivating()
{
    m_installation->writeFile(QStringLiteral("vnc/nc/DEF.DIR/UGUD.DEF"), TvxBlock);
    QString errInfo;
    // The check reports Ok for a valid file but defines nothing, so the read below still fails.
    QCOMPARE(m_nc->checkDefinitionFile(UgudFile, errInfo), NcError::Ok);
    QVariant result;
    QCOMPARE(m_nc->read(Block + QStringLiteral("TVX_FILE"), result), NcError::UnknownVariable);
    m_installation->writeFile(QStringLiteral("vnc/nc/DEF.DIR/UGUD.DEF"), "DEF NCK INT\n");
    QCOMPARE(m_nc->checkDefinitionFile(UgudFile, errInfo), NcError::DefinitionSyntax);
}

void TestVncGud::refusesOtherFiles_data()
{
    QTest::addColumn<QString>("path");
    // The column is long because QtTest requires the type of each streamed value, here the NcError
    // constants, to match the column exactly.
    QTest::addColumn<long>("code");
    // SGUD.DEF is an accepted name whose file does not exist, hence NotFound; the other rows are
    // refused for their path or name.
    QTest::newRow("missing file") << "//NC/DEF.DIR/SGUD.DEF" << NcError::NotFound;
    QTest::newRow("not in DEF.DIR") << "//NC/MPF.DIR/UGUD.DEF" << NcError::NotADefinitionFile;
    QTest::newRow("unknown name") << "//NC/DEF.DIR/MYGUD.DEF" << NcError::NotADefinitionFile;
    QTest::newRow("GUD10") << "//NC/DEF.DIR/GUD10.DEF" << NcError::NotADefinitionFile;
    QTest::newRow("local file") << "UGUD.DEF" << NcError::NotADefinitionFile;
}

void TestVncGud::refusesOtherFiles()
{
    QFETCH(QString, path);
    QString errInfo;
    QTEST(m_nc->activateDefinitionFile(path, errInfo), "code");
    QVERIFY(!errInfo.isEmpty());
}

void TestVncGud::addressesBareNamesInMappedNamespaces()
{
    QCOMPARE(activate(TvxBlock), NcError::Ok);
    QVariant result;
    // A bare name means nothing until a namespace is mapped, although the variable itself exists.
    QCOMPARE(m_nc->read(QStringLiteral("TVX_DIALOG_VINT[1,3]"), result), NcError::UnknownVariable);
    // GD9 holds no such variable; mapping it first shows that the name is still found in GD3,
    // mapped after it.
    QCOMPARE(m_nc->mapNamespace(QStringLiteral("/NC/_N_NC_GD9_ACX")), NcError::Ok);
    QCOMPARE(m_nc->mapNamespace(QStringLiteral("/nc/_n_nc_gd3_acx")), NcError::Ok);
    QCOMPARE(m_nc->write(QStringLiteral("TVX_DIALOG_VINT[1,3]"), QVariantList{1, 0, 3}), NcError::Ok);
    QCOMPARE(value(QStringLiteral("TVX_DIALOG_VINT[3]")), QVariant(3));
    QString key;
    QCOMPARE(m_nc->variableKey(QStringLiteral("TVX_DIALOG_VINT[1]"), key), NcError::Ok);
    // The key is in lower case and has no index, so all elements of an array share one key.
    QCOMPARE(key, QStringLiteral("/nc/_n_nc_gd3_acx/tvx_dialog_vint"));
    QCOMPARE(m_nc->mapNamespace(QStringLiteral("/NC/_N_NC_TEA_ACX")), NcError::UnknownNamespace);
    QCOMPARE(m_nc->mapNamespace(QStringLiteral("/NC/_N_NC_GD0_ACX")), NcError::UnknownNamespace);
}

void TestVncGud::reportsActivation()
{
    // Both spies must exist before the activation, or its signals would be missed.
    QSignalSpy changed(m_nc.get(), &CVirtualNc::signalValueChanged);
    QSignalSpy definitions(m_nc.get(), &CVirtualNc::signalDefinitionsChanged);
    QCOMPARE(activate(TvxBlock), NcError::Ok);
    // One signal for the whole activation, not one per variable; the value signals carry the
    // single keys.
    QCOMPARE(definitions.count(), 1);
    QStringList keys;
    for (const QList<QVariant>& signal : qAsConst(changed))
        keys.append(signal.at(0).toString());
    QVERIFY(keys.contains(QStringLiteral("/nc/_n_nc_gd3_acx/tvx_file")));
    QVERIFY(keys.contains(QStringLiteral("/nc/_n_nc_gd3_acx/tvx_findsphere")));

    // Drops the signals of the first activation, which already contained tvx_var and would satisfy
    // the last check by themselves.
    changed.clear();
    QCOMPARE(activate("DEF NCK INT TVX_FILE\n"), NcError::Ok);
    keys.clear();
    for (const QList<QVariant>& signal : qAsConst(changed))
        keys.append(signal.at(0).toString());
    // Removed variables are reported too: their subscribers learn they are gone.
    QVERIFY(keys.contains(QStringLiteral("/nc/_n_nc_gd3_acx/tvx_var")));
}

// Runs the tests with a QCoreApplication, so no display is needed. The .moc include below is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestVncGud)
#include "tst_vnc_gud.moc"
