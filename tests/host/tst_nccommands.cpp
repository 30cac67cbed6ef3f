/*
 * Sends "nc" commands to a running host and checks the machine's state in the JSON answers. One
 * host and one installation serve nearly all tests, so the machine's files, variables and mode
 * pass from one test to the next, and each test must leave the machine usable. The helpers ctl()
 * and get() cover commands that should succeed; tests that need the error text or the exit code
 * call the fixture directly. The restart test stops and starts the shared host, while the test
 * with the broken machine model has a host of its own.
 */
#include "HostFixture.h"

#include <QJsonDocument>
#include <QtTest>

namespace {

// No other test here writes element 7, so its value after the restart can only come from the
// restart test.
const QString RParameter = QStringLiteral("/Channel/Parameter/r[u1,7]");
// This address is unknown until the definitions below are activated.
const QString TvxVar = QStringLiteral("/NC/_N_NC_GD3_ACX/TVX_VAR[5]");
const QString Program = QStringLiteral("//NC/MPF.DIR/MAIN.MPF");
// The definition file declares TVX_VAR with 1000 elements, of which the restart test writes number
// 5 and reads numbers 5 and 6.
const QByteArray Definitions = "DEF NCK INT TVX_FILE\n"
                               "DEF NCK REAL TVX_VAR[1000]\n"
                               "M30\n";

// Puts the command group in front, so the tests list only what follows "nc": {"move", "Y", "0"}
// becomes nc move Y 0.
QStringList nc(const QStringList& args)
{
    return QStringList{QStringLiteral("nc")} + args;
}

} // namespace

// The virtual NC inside the real host, played through gleanix-ctl: program
// control, axes, alarms, files and variables, refusals that change nothing, and
// the retentive memory across a restart.
class TestNcCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void runsProgramsWithTheOperatingMode();
    void movesAxes();
    void raisesAndClearsAlarms();
    void writesAndListsNcFiles();
    void getsAndSetsVariables_data();
    void getsAndSetsVariables();
    void refusesBadInputAndChangesNothing_data();
    void refusesBadInputAndChangesNothing();
    void playsAPartProgramsStepsInsideTheWrite();
    void keepsRetentiveDataAcrossARestart();
    void stopsOnABrokenMachineModel();

private:
    bool ctl(const QStringList& args, QJsonObject& answer);
    QJsonValue get(const QString& address);
    QString localFile(const QString& name, const QByteArray& content);

    // Started once in initTestCase() and shared by the tests, so a change one of them makes is
    // seen by those after it.
    CHostFixture m_host;
    // Holds the local files that the write commands read; the folder is deleted together with the
    // test object.
    QTemporaryDir m_files;
};

// Runs once before the tests. When a check fails here, Qt Test runs none of them, so they can rely
// on a running host.
void TestNcCommands::initTestCase()
{
    QVERIFY2(QFileInfo::exists(CHostFixture::testPlugin()), qPrintable(CHostFixture::testPlugin()));
    QVERIFY(m_files.isValid());
    QString errInfo;
    // A new machine: its NC has no TVX_ variables until a definition file is activated.
    QVERIFY2(m_host.prepare(errInfo, CHostFixture::testPlugin(), {QStringLiteral("--new-machine")}),
             qPrintable(errInfo));
    QVERIFY2(m_host.start(errInfo), qPrintable(errInfo));
}

void TestNcCommands::cleanupTestCase()
{
    QString errInfo;
    // The host may be down already, for example when the restart test failed between its stop and
    // its start.
    if (m_host.isRunning()) {
        QVERIFY2(m_host.stop(errInfo), qPrintable(errInfo));
    }
    m_host.setKeepInstallation(QTest::currentTestFailed());
}

// Sends one nc command and leaves the host's answer in the answer object. A refusal prints a
// warning and gives false, so a refusal that a test expects also shows up in the output.
bool TestNcCommands::ctl(const QStringList& args, QJsonObject& answer)
{
    QString errInfo;
    const bool bOk = m_host.ctl(nc(args), answer, errInfo);
    if (!bOk) {
        qWarning().noquote() << args.join(QLatin1Char(' ')) << "->" << errInfo;
    }
    return bOk;
}

// A failed read gives a null value, which is not equal to any number. Comparing the QJsonValue
// itself therefore also checks that the read succeeded.
QJsonValue TestNcCommands::get(const QString& address)
{
    QJsonObject answer;
    return ctl({QStringLiteral("get"), address}, answer) ? answer.value(QStringLiteral("value")) : QJsonValue();
}

// The file object ends with the function, which closes the file, so the content is on the disk
// before a command reads it. A write error only prints a warning; the path is returned in either
// case.
QString TestNcCommands::localFile(const QString& name, const QByteArray& content)
{
    const QString path = m_files.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
        qWarning("cannot write %s", qPrintable(path));
    }
    return path;
}

// Takes a program through start, stop, continue and end, then starts again and resets. After a
// start chanStatus and acProg are both 2, after a stop both 1, and after the end both 0.
void TestNcCommands::runsProgramsWithTheOperatingMode()
{
    QJsonObject answer;
    // The program has to be on the NC before it can be selected, since selecting a missing file is
    // refused.
    QVERIFY(ctl({QStringLiteral("write"), Program, localFile(QStringLiteral("main.mpf"), "G0 X0\nM30\n")}, answer));
    QVERIFY(ctl({QStringLiteral("select"), Program}, answer));
    // The selection is answered in another notation than it was given: //NC/MPF.DIR/MAIN.MPF comes
    // back as /_N_MPF_DIR/_N_MAIN_MPF.
    QCOMPARE(answer.value(QStringLiteral("selected")).toString(), QStringLiteral("/_N_MPF_DIR/_N_MAIN_MPF"));
    QVERIFY(ctl({QStringLiteral("mode"), QStringLiteral("auto")}, answer));
    QCOMPARE(answer.value(QStringLiteral("opMode")).toInt(), 2);
    // The counter is compared with its value at this point, so programs that ended earlier do not
    // matter.
    const int nCounter = answer.value(QStringLiteral("ncProgEndCounter")).toInt();

    QVERIFY(ctl({QStringLiteral("program"), QStringLiteral("start")}, answer));
    QCOMPARE(answer.value(QStringLiteral("chanStatus")).toInt(), 2);
    QCOMPARE(answer.value(QStringLiteral("acProg")).toInt(), 2);
    QVERIFY(ctl({QStringLiteral("program"), QStringLiteral("stop")}, answer));
    QCOMPARE(answer.value(QStringLiteral("chanStatus")).toInt(), 1);
    QCOMPARE(answer.value(QStringLiteral("acProg")).toInt(), 1);
    // The stop sets a stop condition, and the continue further down must clear it to 0 again.
    QCOMPARE(answer.value(QStringLiteral("stopCond")).toInt(), 2);
    // Stopped, the machine may go to JOG and back; a program does not continue in JOG.
    QVERIFY(ctl({QStringLiteral("mode"), QStringLiteral("jog")}, answer));
    // The refusal must leave the program stopped, as it is continued after the return to auto.
    QVERIFY(!ctl({QStringLiteral("program"), QStringLiteral("continue")}, answer));
    QVERIFY(ctl({QStringLiteral("mode"), QStringLiteral("auto")}, answer));
    QVERIFY(ctl({QStringLiteral("program"), QStringLiteral("continue")}, answer));
    QCOMPARE(answer.value(QStringLiteral("acProg")).toInt(), 2);
    QCOMPARE(answer.value(QStringLiteral("stopCond")).toInt(), 0);
    QVERIFY(ctl({QStringLiteral("program"), QStringLiteral("end")}, answer));
    // An end counts as one finished program; the start and the stop before it do not count.
    QCOMPARE(answer.value(QStringLiteral("ncProgEndCounter")).toInt(), nCounter + 1);
    QCOMPARE(answer.value(QStringLiteral("chanStatus")).toInt(), 0);
    QCOMPARE(answer.value(QStringLiteral("acProg")).toInt(), 0);

    // A reset cancels: the counter stays.
    QVERIFY(ctl({QStringLiteral("mode"), QStringLiteral("mdi")}, answer));
    QCOMPARE(answer.value(QStringLiteral("opMode")).toInt(), 1);
    QVERIFY(ctl({QStringLiteral("program"), QStringLiteral("start")}, answer));
    QVERIFY(ctl({QStringLiteral("program"), QStringLiteral("reset")}, answer));
    // This run ended by a reset, so the counter is still one above the value at the beginning.
    QCOMPARE(answer.value(QStringLiteral("ncProgEndCounter")).toInt(), nCounter + 1);
    QCOMPARE(answer.value(QStringLiteral("acProg")).toInt(), 0);
    // The machine is left in auto with no program running. The refusal of a stop in reset, tested
    // later, depends on no program being active.
    QVERIFY(ctl({QStringLiteral("mode"), QStringLiteral("auto")}, answer));
}

// Moves two axes and reads them back in one array, to show that a move changes the named axis and
// no other.
void TestNcCommands::movesAxes()
{
    QJsonObject answer;
    // The position starts with a minus sign and must be taken as a number, not as an option.
    QVERIFY(ctl({QStringLiteral("move"), QStringLiteral("Y"), QStringLiteral("-12.25")}, answer));
    QCOMPARE(answer.value(QStringLiteral("position")).toDouble(), -12.25);
    // The axis name is given in lower case and still means axis B.
    QVERIFY(ctl({QStringLiteral("move"), QStringLiteral("b"), QStringLiteral("45")}, answer));
    // The five values follow the axis order X, Y, Z, B, C. Y is second with -12.25 and B is fourth
    // with 45, while 250 is the position of Z, which this test does not move.
    QCOMPARE(get(QStringLiteral("/Channel/GeometricAxis/actProgPos[u1,1,2,#5]")).toArray(),
             (QJsonArray{0.0, -12.25, 250.0, 45.0, 0.0}));
    // Both axes go back to 0, since the following tests use the same machine.
    QVERIFY(ctl({QStringLiteral("move"), QStringLiteral("Y"), QStringLiteral("0")}, answer));
    QVERIFY(ctl({QStringLiteral("move"), QStringLiteral("B"), QStringLiteral("0")}, answer));
}

// Raises one alarm of the channel and one of the whole NC and clears them one by one, watching the
// list and the channel's alarm state.
void TestNcCommands::raisesAndClearsAlarms()
{
    QJsonObject answer;
    // The words before the options are joined with a space, so "Door" and "open" become the text
    // "Door open". Without --source the alarm gets source 1.
    QVERIFY(ctl({QStringLiteral("alarm"), QStringLiteral("come"), QStringLiteral("700"), QStringLiteral("Door"),
                 QStringLiteral("open"), QStringLiteral("--attr9"), QStringLiteral("2")},
                answer));
    QCOMPARE(answer.value(QStringLiteral("alarms")).toArray(),
             (QJsonArray{QJsonObject{{"id", 700}, {"text", "Door open"}, {"sourceId", 1}, {"attr9", 2}}}));
    QCOMPARE(get(QStringLiteral("/Channel/State/chanAlarm[u1,1]")).toInt(), 1);
    // Source 0 makes this an alarm of the whole NC. It joins the list, but does not count for the
    // channel's alarm state.
    QVERIFY(ctl({QStringLiteral("alarm"), QStringLiteral("come"), QStringLiteral("2000"), QStringLiteral("NCK"),
                 QStringLiteral("--source"), QStringLiteral("0")},
                answer));
    QCOMPARE(answer.value(QStringLiteral("alarms")).toArray().size(), 2);

    QVERIFY(ctl({QStringLiteral("alarm"), QStringLiteral("go"), QStringLiteral("700")}, answer));
    // Only the NC-wide alarm is left: no channel alarm.
    QCOMPARE(get(QStringLiteral("/Channel/State/chanAlarm[u1,1]")).toInt(), 0);
    QVERIFY(ctl({QStringLiteral("alarm"), QStringLiteral("go"), QStringLiteral("2000")}, answer));
    // An empty list here means that no alarm is left for the tests that follow.
    QCOMPARE(answer.value(QStringLiteral("alarms")).toArray(), QJsonArray());
}

// Writes a file and looks for it in three places: in the answer, in the installation folder and in
// the listing of the NC folder.
void TestNcCommands::writesAndListsNcFiles()
{
    QJsonObject answer;
    const QByteArray result = "R1=1.5\nR2=2.5\n";
    // The path is given in lower case and must come back in upper case, so one file cannot exist
    // under two spellings.
    QVERIFY(ctl({QStringLiteral("write"), QStringLiteral("//nc/mpf.dir/result.mpf"),
                 localFile(QStringLiteral("result.txt"), result)},
                answer));
    QCOMPARE(answer.value(QStringLiteral("path")).toString(), QStringLiteral("//NC/MPF.DIR/RESULT.MPF"));
    QCOMPARE(answer.value(QStringLiteral("size")).toInt(), result.size());
    // The NC folder is a plain folder below the installation, so the stored bytes can be compared
    // directly.
    QFile stored(m_host.installDir() + QStringLiteral("/vnc/nc/MPF.DIR/RESULT.MPF"));
    QVERIFY(stored.open(QIODevice::ReadOnly));
    QCOMPARE(stored.readAll(), result);

    QVERIFY(ctl({QStringLiteral("files"), QStringLiteral("//NC/MPF.DIR")}, answer));
    QStringList names;
    for (const QJsonValue& entry : answer.value(QStringLiteral("entries")).toArray()) {
        names.append(entry.toObject().value(QStringLiteral("name")).toString());
    }
    // The folder may hold other programs too, such as the MAIN.MPF written by an earlier test, so
    // only the one name is looked for.
    QVERIFY2(names.contains(QStringLiteral("RESULT.MPF")), qPrintable(names.join(QLatin1Char(' '))));
}

// The setArgs are appended to "set" and the address. They cover the option after the value, the
// option before it and no option at all; "-4" shows that a negative number is not read as an
// option.
void TestNcCommands::getsAndSetsVariables_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QStringList>("setArgs");
    QTest::addColumn<QJsonValue>("expected");

    QTest::newRow("double") << "/Channel/Parameter/r[u1,3]" << QStringList{"2.5", "--type", "double"}
                            << QJsonValue(2.5);
    QTest::newRow("untyped text converted by the NC") << "/Channel/Parameter/r[u1,4]" << QStringList{"-4"}
                                                      << QJsonValue(-4.0);
    // The integer 6 is expected back as 6.0, because the variable keeps its own type whatever type
    // the value was sent with.
    QTest::newRow("int into a REAL") << "/Channel/Parameter/r[u1,5]" << QStringList{"--type", "int", "6"}
                                     << QJsonValue(6.0);
    QTest::newRow("user frame") << "/Channel/UserFrame/linShift[u1,1]" << QStringList{"1.25"} << QJsonValue(1.25);
}

// The value is checked twice: in the answer to the set command and by a separate read, so an
// answer that only repeats the input would not be enough.
void TestNcCommands::getsAndSetsVariables()
{
    QFETCH(QString, address);
    QFETCH(QStringList, setArgs);
    QFETCH(QJsonValue, expected);
    QJsonObject answer;
    QVERIFY(ctl(QStringList{QStringLiteral("set"), address} + setArgs, answer));
    QCOMPARE(answer.value(QStringLiteral("value")), expected);
    QCOMPARE(get(address), expected);
}

// The error column holds only the beginning of the expected message, so a usage line that goes on
// with more commands still fits. The rows cover bad arguments, unknown addresses and names,
// limits, and missing files.
void TestNcCommands::refusesBadInputAndChangesNothing_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("error");

    QTest::newRow("no sub-command") << QStringList() << "usage: nc activate NCPATH";
    QTest::newRow("unknown sub-command") << QStringList{"fly"} << "usage: nc activate NCPATH";
    QTest::newRow("unknown axis") << QStringList{"move", "Q", "1"} << "unknown axis 'Q' (axes: X, Y, Z, B, C, SP)";
    QTest::newRow("bad position") << QStringList{"move", "X", "1,5"} << "'1,5' is not a number";
    // Qt's own number conversion accepts "inf", so this row pins down that it is refused as a
    // position.
    QTest::newRow("infinite position") << QStringList{"move", "X", "inf"} << "'inf' is not a number";
    QTest::newRow("move without position") << QStringList{"move", "X"} << "usage: nc move AXIS POSITION";
    QTest::newRow("unknown address") << QStringList{"get", "/Channel/Parameter/q[u1,1]"}
                                     << "/Channel/Parameter/q[u1,1]: unknown address (0x80400002)";
    QTest::newRow("set unknown address") << QStringList{"set", "/Channel/Nothing[u1,1]", "1"}
                                         << "/Channel/Nothing[u1,1]: unknown address (0x80400002)";
    // With a type given, the text is refused as a bad number. The row "text into a REAL" sends the
    // same text without a type, and there the message comes with the address and an error code.
    QTest::newRow("bad number") << QStringList{"set", "/Channel/Parameter/r[u1,1]", "abc", "--type", "double"}
                                << "'abc' is not a number";
    QTest::newRow("bad int") << QStringList{"set", "/Channel/Parameter/r[u1,1]", "1.5", "--type", "int"}
                             << "'1.5' is not of type int";
    QTest::newRow("unknown type") << QStringList{"set", "/Channel/Parameter/r[u1,1]", "1", "--type", "real"}
                                  << "unknown type 'real' (int, double, string or bool)";
    QTest::newRow("missing type value") << QStringList{"set", "/Channel/Parameter/r[u1,1]", "1", "--type"}
                                        << "--type needs a value";
    QTest::newRow("text into a REAL") << QStringList{"set", "/Channel/Parameter/r[u1,1]", "abc"}
                                      << "/Channel/Parameter/r[u1,1]: the value does not fit the variable's type "
                                         "(0x80400004)";
    QTest::newRow("read-only variable") << QStringList{"set", "/Channel/State/acProg[u1,1]", "2"}
                                        << "/Channel/State/acProg[u1,1]: the variable cannot be written (0x80400005)";
    QTest::newRow("unknown mode") << QStringList{"mode", "manual"} << "usage: nc mode auto|mdi|jog";
    QTest::newRow("unknown program action") << QStringList{"program", "pause"}
                                            << "usage: nc program start|stop|continue|reset|end";
    QTest::newRow("stop in reset") << QStringList{"program", "stop"} << "no program is running (0x81504002)";
    QTest::newRow("alarm id not a number") << QStringList{"alarm", "come", "x1", "Text"}
                                           << "'x1' is not a number from 0 to 4294967295";
    // 65535 is the largest value allowed, so 65536 is the first one to be refused.
    QTest::newRow("attribute -9 too large") << QStringList{"alarm", "come", "1", "Text", "--attr9", "65536"}
                                            << "'65536' is not a number from 0 to 65535";
    QTest::newRow("alarm without text") << QStringList{"alarm", "come", "1"}
                                        << "usage: nc alarm come ID TEXT [--attr9 N] [--source 0|1] | alarm go ID";
    QTest::newRow("alarm not active") << QStringList{"alarm", "go", "4711"} << "no such alarm is active (0x81504006)";
    // The relative name is resolved against the folder the test runs in, so the expected message
    // is built from that folder. No file x.mpf may lie there.
    QTest::newRow("relative local file, none here")
        << QStringList{"write", "//NC/MPF.DIR/X.MPF", "x.mpf"}
        << "cannot read " + QDir::current().absoluteFilePath(QStringLiteral("x.mpf"));
    QTest::newRow("missing local file") << QStringList{"write", "//NC/MPF.DIR/X.MPF", "/nonexistent/x.mpf"}
                                        << "cannot read /nonexistent/x.mpf: No such file or directory";
    QTest::newRow("list outside the NC") << QStringList{"files", "/"} << "not an NC path (//NC/...): /";
    QTest::newRow("list a missing folder") << QStringList{"files", "//NC/WKS.DIR/NONE.WPD"}
                                           << "//NC/WKS.DIR/NONE.WPD: not found (0x81501002)";
    QTest::newRow("select a missing program") << QStringList{"select", "//NC/MPF.DIR/NONE.MPF"}
                                              << "//NC/MPF.DIR/NONE.MPF: not found (0x81501002)";
    QTest::newRow("hold too long") << QStringList{"sample-hold", "60001"} << "'60001' is not a number from 0 to 60000";
    QTest::newRow("script without steps") << QStringList{"play"} << "usage: nc play STEP...";
    // The first step is valid and would set the variable to 3. As the test finds the variable
    // unchanged, the whole script must be checked before its first step runs.
    QTest::newRow("unknown step") << QStringList{"play", "set /Channel/Parameter/r[u1,1] 3", "jump 5"}
                                  << "step 2 'jump 5': wait ADDRESS VALUE";
    QTest::newRow("wait without value") << QStringList{"play", "wait /Channel/Parameter/r[u1,1]"}
                                        << "step 1 'wait /Channel/Parameter/r[u1,1]'";
    QTest::newRow("pause too long") << QStringList{"play", "pause 60001"} << "step 1 'pause 60001'";
    QTest::newRow("status of no script") << QStringList{"play-status", "999999"} << "no script 999999 is kept";
    // No test writes GUD7.DEF, so there is nothing to activate.
    QTest::newRow("activate a missing file") << QStringList{"activate", "//NC/DEF.DIR/GUD7.DEF"}
                                             << "Cannot read //NC/DEF.DIR/GUD7.DEF (0x81501002)";
}

// Takes a picture of the machine, sends the bad command and compares the picture afterwards: one
// variable, the axis positions and the program state.
void TestNcCommands::refusesBadInputAndChangesNothing()
{
    QFETCH(QStringList, args);
    QFETCH(QString, error);
    QJsonObject before;
    // Many rows aim at this variable, so a refused set that still wrote something would show here.
    QVERIFY(ctl({QStringLiteral("get"), QStringLiteral("/Channel/Parameter/r[u1,1]")}, before));
    const QJsonValue positions = get(QStringLiteral("/Channel/GeometricAxis/actProgPos[u1,1,2,#6]"));
    QJsonObject state;
    // The answer to the mode command carries the channel's state, so setting auto doubles as a way
    // to read it. The first call also brings the machine into auto, so the second one changes
    // nothing by itself.
    QVERIFY(ctl({QStringLiteral("mode"), QStringLiteral("auto")}, state));

    QJsonObject answer;
    QString errInfo;
    int nExitCode = 0;
    // The fixture is called directly, because the ctl() helper does not hand out the message and
    // the exit code.
    QVERIFY(!m_host.ctl(nc(args), answer, errInfo, &nExitCode));
    QCOMPARE(nExitCode, 1);
    QVERIFY2(errInfo.startsWith(error), qPrintable(errInfo));

    QJsonObject after;
    QVERIFY(ctl({QStringLiteral("get"), QStringLiteral("/Channel/Parameter/r[u1,1]")}, after));
    QCOMPARE(after, before);
    QCOMPARE(get(QStringLiteral("/Channel/GeometricAxis/actProgPos[u1,1,2,#6]")), positions);
    QJsonObject stateAfter;
    QVERIFY(ctl({QStringLiteral("mode"), QStringLiteral("auto")}, stateAfter));
    // The whole answers are compared, so a change in any field of the state counts, not only in
    // the mode.
    QCOMPARE(stateAfter, state);
}

// Plays a script that waits for a variable, as a part program would, and checks that its steps run
// inside the write that fulfils the wait.
void TestNcCommands::playsAPartProgramsStepsInsideTheWrite()
{
    const QString trigger = QStringLiteral("/Channel/Parameter/r[u1,11]");
    const QString answer = QStringLiteral("/Channel/Parameter/r[u1,12]");
    QJsonObject state;
    // The trigger must differ from 5 before the script starts, otherwise the first wait would be
    // over at once and done would not be 0.
    QVERIFY(ctl({QStringLiteral("set"), trigger, QStringLiteral("0"), QStringLiteral("--type"), QStringLiteral("double")},
                state));
    // The script waits for 5, writes the answer and a file, holds, waits for 0 and pauses: six
    // steps, of which none is done until the trigger is written.
    QVERIFY(ctl({QStringLiteral("play"), QStringLiteral("wait %1 5").arg(trigger), QStringLiteral("set %1 6.5").arg(answer),
                 QStringLiteral("file //NC/MPF.DIR/PLAYED.MPF N10 M30"), QStringLiteral("hold 50"),
                 QStringLiteral("wait %1 0").arg(trigger), QStringLiteral("pause 10")},
                state));
    // The number identifies this script in the later status commands.
    const QString id = QString::number(state.value(QStringLiteral("id")).toInt());
    QCOMPARE(state.value(QStringLiteral("steps")).toInt(), 6);
    QCOMPARE(state.value(QStringLiteral("done")).toInt(), 0);
    QCOMPARE(state.value(QStringLiteral("finished")).toBool(), false);

    // The steps after the wait have run by the time the write that ends it returns.
    QVERIFY(ctl({QStringLiteral("set"), trigger, QStringLiteral("5"), QStringLiteral("--type"), QStringLiteral("double")},
                state));
    QCOMPARE(get(answer).toDouble(), 6.5);
    QVERIFY(ctl({QStringLiteral("play-status"), id}, state));
    // The first wait, the set, the file and the hold are done. The fifth step waits for 0 while
    // the trigger is still 5.
    QCOMPARE(state.value(QStringLiteral("done")).toInt(), 4);
    QVERIFY(ctl({QStringLiteral("files"), QStringLiteral("//NC/MPF.DIR")}, state));
    QVERIFY(QJsonDocument(state).toJson().contains("PLAYED.MPF"));

    // Writing 0 ends the second wait and leaves only the pause.
    QVERIFY(ctl({QStringLiteral("set"), trigger, QStringLiteral("0"), QStringLiteral("--type"), QStringLiteral("double")},
                state));
    // The pause takes time after the write has returned, so the status is asked for repeatedly
    // until the script is finished.
    QTRY_VERIFY(ctl({QStringLiteral("play-status"), id}, state) && state.value(QStringLiteral("finished")).toBool());
    QCOMPARE(state.value(QStringLiteral("done")).toInt(), 6);
    QCOMPARE(state.value(QStringLiteral("error")).toString(), QString());
}

// Writes one variable from a definition file and one parameter, restarts the host and reads both
// again.
void TestNcCommands::keepsRetentiveDataAcrossARestart()
{
    QJsonObject answer;
    QVERIFY(ctl({QStringLiteral("write"), QStringLiteral("//NC/DEF.DIR/UGUD.DEF"),
                 localFile(QStringLiteral("ugud.def"), Definitions)},
                answer));
    // Before activation the variable does not exist.
    QString errInfo;
    // Writing the definition file alone creates no variable; that takes the activation below.
    QVERIFY(!m_host.ctl(nc({QStringLiteral("get"), TvxVar}), answer, errInfo));
    QVERIFY(ctl({QStringLiteral("activate"), QStringLiteral("//NC/DEF.DIR/UGUD.DEF")}, answer));
    QVERIFY(ctl({QStringLiteral("set"), TvxVar, QStringLiteral("42.5"), QStringLiteral("--type"),
                 QStringLiteral("double")},
                answer));
    QVERIFY(ctl({QStringLiteral("set"), RParameter, QStringLiteral("-7.125")}, answer));

    // The same fixture is stopped and started, so the new process works on the same installation
    // folder and has only the stored data to go by.
    QVERIFY2(m_host.stop(errInfo), qPrintable(errInfo));
    QVERIFY2(m_host.start(errInfo), qPrintable(errInfo));

    QCOMPARE(get(TvxVar), QJsonValue(42.5));
    QCOMPARE(get(RParameter), QJsonValue(-7.125));
    // The neighbour was not set, so it reads 0. This shows that the definitions survived too and
    // that the value went to element 5 alone.
    QCOMPARE(get(QStringLiteral("/NC/_N_NC_GD3_ACX/TVX_VAR[6]")), QJsonValue(0.0));
}

// Uses a host of its own, because a broken model would make the shared installation unusable for
// other tests.
void TestNcCommands::stopsOnABrokenMachineModel()
{
    CHostFixture host;
    QString errInfo;
    QVERIFY2(host.prepare(errInfo, CHostFixture::testPlugin()), qPrintable(errInfo));
    const QString model = host.ncDir() + QStringLiteral("/machine.json");
    QFile file(model);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The text breaks off inside an open array, so it is not valid JSON.
    file.write("{\n  \"nckType\": 10700,\n  \"channel\": [\n");
    file.close();

    QVERIFY2(host.runToExit(errInfo), qPrintable(errInfo));
    QVERIFY(host.exitCode() != 0);
    const QString stderrText = host.standardError();
    // The message must name the service and the file. What follows the colon is left open, so the
    // wording of the parse error may change.
    QVERIFY2(stderrText.contains(QStringLiteral("cannot start the service virtual NC: %1:").arg(model)),
             qPrintable(stderrText));
    // The plug-in was never loaded.
    QVERIFY(!QFileInfo::exists(host.installDir() + QStringLiteral("/testplugin-events.log")));
}

QTEST_MAIN(TestNcCommands)
#include "tst_nccommands.moc"
