/*
 * Drives a running host through its control commands and checks the JSON answers as well as the
 * state read back afterwards. One host is started before the first test and shared by all of them,
 * so settings changed in one test are still there in the next; cleanup() brings back the settings
 * screen in between. Commands expected to work go through ctl(), while refuse() runs a command
 * expected to fail between two snapshots of the screen and its widgets. After a command, widget()
 * and isSoftkeyEnabled() ask the host again, which shows that the form itself has reacted.
 */
#include "HostFixture.h"

#include <QJsonArray>
#include <QtTest>

namespace {

// Splits at single spaces and drops empty parts, so "pick comboServerIP 99" becomes three
// arguments. There is no quoting: an argument that itself contains a space needs a hand-built
// list.
QStringList words(const char* text)
{
    return QString::fromUtf8(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

// The operator's widget commands of the host's control socket (widgets, click, type,
// tick, pick, cell, expand, select) on the real plug-in's screens: the form sees the
// operator's input with its signals, and every refused command changes nothing.
class TestOperatorCommands : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls these three by their names: initTestCase() once before the tests,
    // cleanupTestCase() once after them, and cleanup() after each test and each data row. The
    // other slots run in the order of declaration.
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void listsTheFormsWidgets();
    void buttonsAndFieldsTakeTheOperatorsInput();
    void gridCellsTakeTicksAndPicks();
    void cellsAndTreeItemsAreReachedAsByTheOperator();
    void refusesBadInputAndChangesNothing_data();
    void refusesBadInputAndChangesNothing();
    void refusesInputWhileTheMachineAreaIsShown();

private:
    bool ctl(const QStringList& args, QJsonObject& answer);
    QJsonArray widgets();
    QJsonObject widget(const QString& address);
    bool isSoftkeyEnabled(int nIndex);
    void refuse(const QStringList& args, const QString& error);

    // Shared by all tests. A test that changes stored settings or leaves a check box ticked would
    // change what the later ones find.
    CHostFixture m_host;
};

void TestOperatorCommands::initTestCase()
{
    QString errInfo;
    // The steps build on each other: prepare the installation, start the host in it, then wait for
    // its log. QVERIFY2 leaves the function at the first failure, and QtTest then skips the tests.
    QVERIFY2(m_host.prepare(errInfo), qPrintable(errInfo));
    QVERIFY2(m_host.start(errInfo), qPrintable(errInfo));
    // The log export screen lists the log file once the log writer has created it.
    QVERIFY2(m_host.waitForLog(QStringLiteral("Starting Gleanix"), errInfo), qPrintable(errInfo));
    // The tests take this screen as their starting point, and cleanup() returns to it.
    QCOMPARE(m_host.show().value(QStringLiteral("screen")).toString(), QStringLiteral("screenSettings"));
}

// Every case starts on the settings screen, also after a failed one.
void TestOperatorCommands::cleanup()
{
    QJsonObject answer;
    QString errInfo;
    // The key toggles the machine area, so it is pressed only while that area is shown; pressed
    // otherwise it would switch to the area instead of leaving it.
    if (m_host.show().value(QStringLiteral("area")).toString() == QLatin1String("AreaMachine")) {
        m_host.ctl(words("softkey myHu 8"), answer, errInfo);
    }
    // Closes the modal screens one at a time, asking for the state again after each key. A failing
    // command ends the loop too, so a host that no longer answers cannot keep it running forever.
    while (!m_host.show().value(QStringLiteral("modalScreens")).toArray().isEmpty()
           && m_host.ctl(words("softkey myVr 7"), answer, errInfo)) {
    }
    m_host.ctl(words("screen screenSettings"), answer, errInfo);
}

void TestOperatorCommands::cleanupTestCase()
{
    QString errInfo;
    // This also runs when initTestCase() has failed, possibly before there was a host to stop.
    if (m_host.isRunning()) {
        QVERIFY2(m_host.stop(errInfo), qPrintable(errInfo));
    }
    m_host.setKeepInstallation(QTest::currentTestFailed());
}

// For commands that are expected to succeed. The error text does not come back to the caller, so
// the checks of a refusal call m_host.ctl() directly.
bool TestOperatorCommands::ctl(const QStringList& args, QJsonObject& answer)
{
    return m_host.ctlStep(args, &answer);
}

// Asks the host anew on each call, so the result is the state after the last command. A failed
// command gives an empty array.
QJsonArray TestOperatorCommands::widgets()
{
    QJsonObject answer;
    return ctl({QStringLiteral("widgets")}, answer) ? answer.value(QStringLiteral("widgets")).toArray() : QJsonArray();
}

// Finds a widget by the address under which it is listed, which for a named widget is its name:
// "radioFine" is found, "SlGfwRadioButton#0" is not, although click accepts both. Without a match
// the object is empty, and its fields then read as empty text, false or 0.
QJsonObject TestOperatorCommands::widget(const QString& address)
{
    for (const QJsonValue& value : widgets()) {
        if (value.toObject().value(QStringLiteral("address")).toString() == address) {
            return value.toObject();
        }
    }
    return QJsonObject();
}

// Looks at the myVr keys alone, in a freshly read state, because the form may switch a key on or
// off after any input.
bool TestOperatorCommands::isSoftkeyEnabled(int nIndex)
{
    return CHostFixture::softkey(m_host.show(), QStringLiteral("myVr"), nIndex).value(QStringLiteral("enabled")).toBool();
}

// The command fails with the error, and neither the screen nor a widget has changed.
void TestOperatorCommands::refuse(const QStringList& args, const QString& error)
{
    // Both snapshots are taken before the command, and compared as a whole afterwards: a changed
    // text, tick, focus-dependent key or current entry that the host reports makes the test fail.
    const QJsonObject stateBefore = m_host.show();
    const QJsonArray widgetsBefore = widgets();
    QJsonObject answer;
    QString errInfo;
    // A failed check in here leaves just this function; the calling test is marked as failed but
    // goes on with its next line.
    QVERIFY2(!m_host.ctl(args, answer, errInfo), qPrintable(args.join(QLatin1Char(' '))));
    QCOMPARE(errInfo, error);
    QCOMPARE(m_host.show(), stateBefore);
    QCOMPARE(widgets(), widgetsBefore);
}

void TestOperatorCommands::listsTheFormsWidgets()
{
    QJsonObject answer;
    QVERIFY(ctl({QStringLiteral("widgets")}, answer));
    QCOMPARE(answer.value(QStringLiteral("form")).toString(), QStringLiteral("formSettings"));
    QCOMPARE(answer.value(QStringLiteral("screen")).toString(), QStringLiteral("screenSettings"));

    QStringList addresses;
    for (const QJsonValue& value : answer.value(QStringLiteral("widgets")).toArray()) {
        addresses.append(value.toObject().value(QStringLiteral("address")).toString());
    }
    // removeDuplicates() returns how many entries it removed, so 0 means that each address names a
    // single widget.
    QCOMPARE(addresses.removeDuplicates(), 0);
    // Named widgets go by their name, the labels without one by class and index.
    QVERIFY(addresses.contains(QStringLiteral("editServerPort")));
    QVERIFY(addresses.contains(QStringLiteral("SlGfwLabel#0")));
    // The screen does have a combo box, but it is named comboServerIP and is therefore not listed
    // by class and index.
    QVERIFY(!addresses.contains(QStringLiteral("SlGfwComboBox#0")));

    const QJsonObject port = widget(QStringLiteral("editServerPort"));
    QCOMPARE(port.value(QStringLiteral("class")).toString(), QStringLiteral("SlGfwLineEdit"));
    // The stored port. The next test types another one and expects this value again after
    // discarding its input.
    QCOMPARE(port.value(QStringLiteral("text")).toString(), QStringLiteral("8510"));
    QCOMPARE(port.value(QStringLiteral("readOnly")).toBool(), false);
    QCOMPARE(widget(QStringLiteral("editResultFile")).value(QStringLiteral("readOnly")).toBool(), true);
    QCOMPARE(widget(QStringLiteral("radioFine")).value(QStringLiteral("checked")).toBool(), true);
    QCOMPARE(widget(QStringLiteral("SlGfwLabel#0")).value(QStringLiteral("text")).toString(),
             QStringLiteral("ORLO Net Server Enable: "));
    // A widget with a name may also be addressed by class and index.
    QJsonObject clicked;
    // The radio button is already checked, as tested above, so this click leaves the settings as
    // they are.
    QVERIFY(ctl({QStringLiteral("click"), QStringLiteral("SlGfwRadioButton#0")}, clicked));
    QCOMPARE(clicked.value(QStringLiteral("widget")).toObject().value(QStringLiteral("address")).toString(),
             QStringLiteral("radioFine"));
}

void TestOperatorCommands::buttonsAndFieldsTakeTheOperatorsInput()
{
    QJsonObject answer;
    QVERIFY(ctl({QStringLiteral("click"), QStringLiteral("radioCoarse")}, answer));
    QCOMPARE(answer.value(QStringLiteral("widget")).toObject().value(QStringLiteral("checked")).toBool(), true);
    // The answer describes just the clicked widget, so the effect on the other radio button has to
    // be read separately.
    QCOMPARE(widget(QStringLiteral("radioFine")).value(QStringLiteral("checked")).toBool(), false);

    // Ticking the server on shows its address and port.
    QCOMPARE(widget(QStringLiteral("checkServerEnable")).value(QStringLiteral("checked")).toBool(), false);
    QCOMPARE(widget(QStringLiteral("editServerPort")).value(QStringLiteral("visible")).toBool(), false);
    QVERIFY(ctl({QStringLiteral("click"), QStringLiteral("checkServerEnable")}, answer));
    QCOMPARE(answer.value(QStringLiteral("widget")).toObject().value(QStringLiteral("checked")).toBool(), true);
    QCOMPARE(widget(QStringLiteral("editServerPort")).value(QStringLiteral("visible")).toBool(), true);

    // Typing replaces the text; the field has the focus as after the operator's touch,
    // so the settings screen offers Browse for a folder field and not for the port.
    QVERIFY(ctl({QStringLiteral("type"), QStringLiteral("editProgramDir"), QStringLiteral("//NC/MPF.DIR")}, answer));
    QCOMPARE(answer.value(QStringLiteral("widget")).toObject().value(QStringLiteral("text")).toString(),
             QStringLiteral("//NC/MPF.DIR"));
    QVERIFY(isSoftkeyEnabled(3));
    QVERIFY(ctl({QStringLiteral("type"), QStringLiteral("editServerPort"), QStringLiteral("8600"), QStringLiteral("--enter")},
                answer));
    QCOMPARE(answer.value(QStringLiteral("widget")).toObject().value(QStringLiteral("text")).toString(),
             QStringLiteral("8600"));
    QVERIFY(!isSoftkeyEnabled(3));

    const QJsonObject combo = widget(QStringLiteral("comboServerIP"));
    // The number of addresses in the list is not fixed, so the last index and the expected error
    // are worked out from it. With 3 entries nLast is 2, and the refusal of 99 must say "has 3
    // entries".
    const int nLast = combo.value(QStringLiteral("entries")).toArray().size() - 1;
    QVERIFY(ctl({QStringLiteral("pick"), QStringLiteral("comboServerIP"), QString::number(nLast)}, answer));
    QCOMPARE(answer.value(QStringLiteral("widget")).toObject().value(QStringLiteral("current")).toInt(), nLast);
    refuse(words("pick comboServerIP 99"),
           QStringLiteral("comboServerIP has %1 entries; there is no entry 99").arg(nLast + 1));

    // Leave the settings as they were stored.
    QVERIFY(ctl(words("softkey myVr 1"), answer));
    // The key has dropped the typed port and the tick. Later tests depend on this: with the server
    // on, the port field would be visible and the refusals expecting "is hidden" would no longer
    // fit.
    QCOMPARE(widget(QStringLiteral("editServerPort")).value(QStringLiteral("text")).toString(), QStringLiteral("8510"));
    QCOMPARE(widget(QStringLiteral("checkServerEnable")).value(QStringLiteral("checked")).toBool(), false);
}

void TestOperatorCommands::gridCellsTakeTicksAndPicks()
{
    QJsonObject answer;
    // The axes map: the form fills in number and type of the axis picked in a row.
    QVERIFY(ctl(words("softkey myVr 5"), answer));
    QCOMPARE(answer.value(QStringLiteral("screen")).toString(), QStringLiteral("screenWofsMap"));
    // Row 0, column 3, entry 1. The pick itself sets column 3 to "X"; the "Linear" checked below
    // in column 2 was filled in by the form, which proves that it received the change signal.
    QVERIFY(ctl(words("pick SlGrGrid#0 0 3 1"), answer));
    const QJsonArray row = answer.value(QStringLiteral("widget")).toObject().value(QStringLiteral("cells")).toArray().at(0).toArray();
    QCOMPARE(row.at(3).toObject().value(QStringLiteral("current")).toInt(), 1);
    QCOMPARE(row.at(3).toObject().value(QStringLiteral("text")).toString(), QStringLiteral("X"));
    QCOMPARE(row.at(2).toObject().value(QStringLiteral("text")).toString(), QStringLiteral("Linear"));
    refuse(words("tick SlGrGrid#0 0 3"), QStringLiteral("cell 0,3 of SlGrGrid#0 is not a check cell"));
    refuse(words("pick SlGrGrid#0 0 1 0"), QStringLiteral("cell 0,1 of SlGrGrid#0 is not a selection cell"));
    // Indexes count from 0, so 7 entries end at index 6 and 7 is the first one refused. The same
    // holds for row 6 of 6 below.
    refuse(words("pick SlGrGrid#0 0 3 7"), QStringLiteral("cell 0,3 of SlGrGrid#0 has 7 entries; there is no entry 7"));
    refuse(words("pick SlGrGrid#0 6 3 0"), QStringLiteral("there is no cell 6,3 of SlGrGrid#0 (rows 6, columns 4)"));
    QVERIFY(ctl(words("softkey myVr 7"), answer));

    // The log export: the operator's tick reaches the form, which updates OK.
    QVERIFY(ctl(words("softkey myHu 2"), answer));
    QVERIFY(ctl(words("softkey myVr 2"), answer));
    QCOMPARE(answer.value(QStringLiteral("screen")).toString(), QStringLiteral("screenLogExport"));
    // A tick toggles the cell. The log file starts out ticked, so the first tick clears it and the
    // second sets it again, which also leaves the screen as it was found.
    QVERIFY(ctl(words("tick gridLogFiles 0 0"), answer));
    QCOMPARE(answer.value(QStringLiteral("widget")).toObject().value(QStringLiteral("cells")).toArray().at(0).toArray().at(0)
                 .toObject().value(QStringLiteral("checked")).toBool(),
             false);
    QVERIFY(ctl(words("tick gridLogFiles 0 0"), answer));
    // This time the state comes from a new listing instead of the command's answer, so both ways
    // of reading a check cell are covered.
    QCOMPARE(widget(QStringLiteral("gridLogFiles")).value(QStringLiteral("cells")).toArray().at(0).toArray().at(0)
                 .toObject().value(QStringLiteral("checked")).toBool(),
             true);
    // A hidden column cannot be reached but still counts: the grid reports 3 columns below
    // although column 2 is hidden.
    refuse(words("tick gridLogFiles 0 2"), QStringLiteral("column 2 of gridLogFiles is hidden"));
    refuse(words("tick gridLogFiles 0 1"), QStringLiteral("cell 0,1 of gridLogFiles is not a check cell"));
    // The single row is the log file that initTestCase() waited for; without that wait the list
    // could still be empty here.
    refuse(words("tick gridLogFiles 1 0"), QStringLiteral("there is no cell 1,0 of gridLogFiles (rows 1, columns 3)"));
    // The server is not running: the network choice and its grid are out of reach.
    refuse(words("click radioOrloNet"), QStringLiteral("radioOrloNet is disabled"));
    refuse(words("tick gridClients 0 0"), QStringLiteral("gridClients is hidden"));
}

void TestOperatorCommands::cellsAndTreeItemsAreReachedAsByTheOperator()
{
    QJsonObject answer;
    // The UGUD comparison shows the line of the cell the operator moves to.
    QVERIFY(ctl(words("softkey myVr 4"), answer));
    QCOMPARE(answer.value(QStringLiteral("screen")).toString(), QStringLiteral("screenUGUD"));
    // Moves to row 1, column 0. The text is read from the status in the answer, not from the grid,
    // since the form writes it there in reaction to the move.
    QVERIFY(ctl(words("cell SlGrGrid#0 1 0"), answer));
    QCOMPARE(answer.value(QStringLiteral("status")).toObject().value(QStringLiteral("texts")).toArray().at(0).toString(),
             QStringLiteral("DEF NCK INT TVX_FILE"));
    refuse(words("cell SlGrGrid#0 99 0"), QStringLiteral("there is no cell 99,0 of SlGrGrid#0 (rows 17, columns 4)"));
    QVERIFY(ctl(words("softkey myVr 7"), answer));

    // The USB stick of the log export: opened, then a folder on it chosen.
    QVERIFY(QDir().mkpath(m_host.installDir() + QStringLiteral("/media/usb/LOGS")));
    QVERIFY(ctl(words("softkey myHu 2"), answer));
    QVERIFY(ctl(words("softkey myVr 2"), answer));
    QCOMPARE(answer.value(QStringLiteral("screen")).toString(), QStringLiteral("screenLogExport"));
    // select does not open closed items on its way, just as an operator could not touch an item
    // that is not shown. The same command succeeds further down, once USB is expanded.
    refuse(words("select treeDrives USB LOGS"), QStringLiteral("USB of treeDrives is closed; expand it first"));
    QVERIFY(ctl(words("expand treeDrives USB"), answer));
    const QJsonObject usb = answer.value(QStringLiteral("widget")).toObject().value(QStringLiteral("items")).toArray()
                                .at(0).toObject();
    QCOMPARE(usb.value(QStringLiteral("text")).toString(), QStringLiteral("USB"));
    QVERIFY(usb.value(QStringLiteral("expanded")).toBool());
    QCOMPARE(usb.value(QStringLiteral("children")).toArray().at(0).toObject().value(QStringLiteral("text")).toString(),
             QStringLiteral("LOGS"));
    // Expanding the drive is not enough to enable the key; it takes a chosen folder, as the check
    // after select shows.
    QVERIFY(!isSoftkeyEnabled(8));
    QVERIFY(ctl(words("select treeDrives USB LOGS"), answer));
    QVERIFY(answer.value(QStringLiteral("widget")).toObject().value(QStringLiteral("items")).toArray().at(0).toObject()
                .value(QStringLiteral("children")).toArray().at(0).toObject().value(QStringLiteral("current")).toBool());
    QVERIFY(isSoftkeyEnabled(8));
    // The error gives the whole path that was asked for, its levels joined by " > ".
    refuse(words("select treeDrives USB NONE"), QStringLiteral("treeDrives has no item USB > NONE"));
    refuse(words("expand gridLogFiles USB"), QStringLiteral("gridLogFiles is a SlGrGrid, not a tree"));
}

void TestOperatorCommands::refusesBadInputAndChangesNothing_data()
{
    // The rows also pin down the order of the checks: first the number and form of the arguments,
    // then whether the widget exists, then its class, and last whether it is hidden. They run on
    // the settings screen with the server off, so editServerPort and comboServerIP are hidden
    // throughout.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("error");

    const QString clickUsage = QStringLiteral("usage: click WIDGET (an object name or CLASS#N)");
    const QString typeUsage = QStringLiteral(
        "usage: type WIDGET TEXT [--enter] (replaces the field's text; --enter confirms it with the Return key)");
    const QString tickUsage = QStringLiteral("usage: tick GRID ROW COL (row and column from 0)");
    const QString pickUsage = QStringLiteral("usage: pick GRID ROW COL INDEX | pick COMBO INDEX (all from 0)");

    // A label is no grid, yet the usage is the expected error, because the arguments are checked
    // before the widget.
    QTest::newRow("cell without a column") << words("cell SlGfwLabel#0 0")
                                           << QStringLiteral("usage: cell GRID ROW COL (row and column from 0)");
    QTest::newRow("cell of a field") << words("cell editServerPort 0 0")
                                     << QStringLiteral("editServerPort is a SlGfwLineEdit, not a grid");
    QTest::newRow("expand without an item")
        << words("expand editServerPort")
        << QStringLiteral("usage: expand TREE ITEM [ITEM ...] (the item's text on each level, from the top)");
    QTest::newRow("select in a field") << words("select editTarget NC")
                                       << QStringLiteral("editTarget is a SlGfwLineEdit, not a tree");
    QTest::newRow("widgets with an argument") << words("widgets x") << QStringLiteral("usage: widgets");
    QTest::newRow("click without a widget") << words("click") << clickUsage;
    QTest::newRow("click two widgets") << words("click radioFine radioCoarse") << clickUsage;
    QTest::newRow("unknown name") << words("click nothing") << QStringLiteral("formSettings has no widget nothing");
    QTest::newRow("class index too high") << words("click SlGfwLabel#99")
                                          << QStringLiteral("formSettings has no widget SlGfwLabel#99");
    // The field is hidden as well, but the wrong class is reported first.
    QTest::newRow("click a field") << words("click editServerPort")
                                   << QStringLiteral("editServerPort is a SlGfwLineEdit, not a button");
    QTest::newRow("click a label") << words("click SlGfwLabel#1")
                                   << QStringLiteral("SlGfwLabel#1 is a SlGfwLabel, not a button");
    QTest::newRow("type without text") << words("type editServerPort") << typeUsage;
    QTest::newRow("type with a bad flag") << words("type editServerPort 1 --now") << typeUsage;
    QTest::newRow("type into a read-only field") << words("type editResultFile x")
                                                 << QStringLiteral("editResultFile is read-only");
    QTest::newRow("type into a hidden field") << words("type editServerPort 1")
                                              << QStringLiteral("editServerPort is hidden");
    QTest::newRow("type into a selection field")
        << words("type comboServerIP x") << QStringLiteral("comboServerIP is a SlGfwComboBox, not an input field");
    QTest::newRow("tick without a column") << words("tick editServerPort 0") << tickUsage;
    // A negative number counts as a malformed argument, so it gives the usage and not "there is no
    // cell".
    QTest::newRow("tick a negative row") << words("tick editServerPort -1 0") << tickUsage;
    QTest::newRow("tick a field") << words("tick editServerPort 0 0")
                                  << QStringLiteral("editServerPort is a SlGfwLineEdit, not a grid");
    // One number picks from a combo box and three pick from a grid cell; two fit neither form, so
    // the usage is expected.
    QTest::newRow("pick with three numbers") << words("pick comboServerIP 0 0") << pickUsage;
    QTest::newRow("pick a word") << words("pick comboServerIP first") << pickUsage;
    QTest::newRow("pick from a hidden field") << words("pick comboServerIP 0")
                                              << QStringLiteral("comboServerIP is hidden");
    QTest::newRow("pick from a check box")
        << words("pick checkServerEnable 0") << QStringLiteral("checkServerEnable is a SlGfwCheckBox, not a selection field");
    // Three numbers select the grid form, so the combo box is refused for its class and not for
    // being hidden as in the row with one number.
    QTest::newRow("pick a cell of a field") << words("pick comboServerIP 0 0 0")
                                            << QStringLiteral("comboServerIP is a SlGfwComboBox, not a grid");
}

void TestOperatorCommands::refusesBadInputAndChangesNothing()
{
    QFETCH(QStringList, args);
    QFETCH(QString, error);
    // Runs for each data row. The expected errors name formSettings and its widgets, so a row
    // started on another screen would fail for the wrong reason; this check makes that visible.
    QCOMPARE(m_host.show().value(QStringLiteral("screen")).toString(), QStringLiteral("screenSettings"));
    refuse(args, error);
}

void TestOperatorCommands::refusesInputWhileTheMachineAreaIsShown()
{
    QJsonObject answer;
    QVERIFY(ctl(words("softkey myHu 8"), answer));
    QCOMPARE(answer.value(QStringLiteral("area")).toString(), QStringLiteral("AreaMachine"));
    const QString error = QStringLiteral("the machine area is shown; no form takes input");
    QString errInfo;
    // The area is checked before the widget: gridLogFiles does not belong to the settings screen
    // and editServerPort is hidden there, yet all of these commands give the same error. refuse()
    // is no help here, since the widgets command it takes its snapshots with is itself refused.
    for (const char* command : {"widgets", "click checkServerEnable", "type editServerPort 1", "tick gridLogFiles 0 0",
                                "pick comboServerIP 0"}) {
        QVERIFY2(!m_host.ctl(words(command), answer, errInfo), command);
        QCOMPARE(errInfo, error);
    }
    // The second press of the same key leads back to the screen that was shown before, and the
    // commands refused in between have not changed it.
    QVERIFY(ctl(words("softkey myHu 8"), answer));
    QCOMPARE(answer.value(QStringLiteral("screen")).toString(), QStringLiteral("screenSettings"));
}

// Runs the tests with a QCoreApplication, so the test program itself needs no display. The moc
// file has to be included below because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestOperatorCommands)
#include "tst_operatorcommands.moc"
