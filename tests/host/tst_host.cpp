/*
 * Starts the host as a process of its own with the test plug-in and drives it from outside, by
 * commands whose JSON answers describe the visible screen. A CHostFixture prepares an
 * installation, starts the host, sends it commands through ctl() and stops it; the tests compare
 * the answers, the exit codes and the host's output. What happened inside the plug-in is read from
 * the event log in the installation folder. The later tests break something on purpose, such as
 * the socket, the plug-in or the configuration, and expect one clear message. The test functions
 * share no state, as each makes its own fixture.
 */
#include "HostFixture.h"

#include <QtTest>

namespace {

// A file that cannot be opened gives an empty list, which the failure tests take as the sign that
// no dialog was constructed. Skipping empty parts drops the piece after the final newline, so
// "a\nb\n" gives two entries and the last entry is the last event.
QStringList readEvents(const CHostFixture& host)
{
    QFile file(host.installDir() + QStringLiteral("/testplugin-events.log"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return {};
    }
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The list has eight entries whatever the state holds, as a softkey without a text gives an empty
// string. Entry 0 is softkey 1, so mid(6) leaves softkeys 7 and 8.
QStringList softkeyTexts(const QJsonObject& state, const QString& menuName)
{
    QStringList texts;
    for (int nIndex = 1; nIndex <= 8; ++nIndex) {
        texts.append(CHostFixture::softkey(state, menuName, nIndex).value(QStringLiteral("text")).toString());
    }
    return texts;
}

// A bar that is not in the state gives an empty list, since a missing key turns into an empty
// object and then an empty array. That differs from a bar with empty texts: the status bar at
// start gives two empty strings.
QStringList texts(const QJsonObject& state, const QString& bar)
{
    QStringList result;
    for (const QJsonValue& value : state.value(bar).toObject().value(QStringLiteral("texts")).toArray()) {
        result.append(value.toString());
    }
    return result;
}

// A final newline adds no entry, so one message on standard error counts as exactly one line.
QStringList lines(const QString& text)
{
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

// Qt Test runs the private slots in the order of their declaration. A slot ending in _data fills
// the table for the slot of the same name, which then runs once per row.
class TestHost : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void startShowQuit();
    void navigationAndMachineArea();
    void modalQuestion_data();
    void modalQuestion();
    void disabledAndUndeclaredSoftkeys();
    void screenCommand();
    void screenshot();
    void relativeLocalFiles_data();
    void relativeLocalFiles();
    void commandErrors();
    void lagProbeWhenAsked();
    void terminateStopsCleanly();
    void staleSocketReplaced();
    void secondHostRefused();
    void pluginFailures_data();
    void pluginFailures();
    void brokenDialogConfiguration();

private:
    bool startHost(CHostFixture& host);
};

// Runs before each test function and before each row of a table. When the check fails, Qt Test
// skips the function, so an unbuilt plug-in is reported by its path and not by a host that fails
// to start.
void TestHost::init()
{
    QVERIFY2(QFileInfo::exists(CHostFixture::testPlugin()), qPrintable(CHostFixture::testPlugin()));
}

// The host is started only when the installation could be prepared, and errInfo holds the message
// of whichever step failed. The result is returned because QVERIFY leaves only the function it
// stands in; callers must wrap the call in QVERIFY to end the test.
bool TestHost::startHost(CHostFixture& host)
{
    QString errInfo;
    if (!host.prepare(errInfo, CHostFixture::testPlugin()) || !host.start(errInfo)) {
        qWarning().noquote() << errInfo;
        return false;
    }
    return true;
}

// Follows one whole run: the first screen after the start, then the traces of an orderly stop in
// the log, the file system and the output.
void TestHost::startShowQuit()
{
    CHostFixture host;
    QVERIFY(startHost(host));
    QVERIFY(host.standardOutput().contains(QStringLiteral("version 09.09.09.09")));

    QJsonObject state;
    QString errInfo;
    QVERIFY2(host.ctl({QStringLiteral("show")}, state, errInfo), qPrintable(errInfo));
    QCOMPARE(state.value(QStringLiteral("area")).toString(), QStringLiteral("Vorlane"));
    QCOMPARE(state.value(QStringLiteral("dialog")).toString(), QStringLiteral("Gleanix"));
    QCOMPARE(state.value(QStringLiteral("screen")).toString(), QStringLiteral("screenSettings"));
    QCOMPARE(state.value(QStringLiteral("form")).toString(), QStringLiteral("formSettings"));
    QCOMPARE(texts(state, QStringLiteral("caption")), QStringList{"Test formSettings"});
    // Both status texts exist from the start and are empty. Later tests read entry 0 as the answer
    // to the question and entry 1 as the note on the last function.
    QCOMPARE(texts(state, QStringLiteral("status")), (QStringList{"", ""}));
    QCOMPARE(softkeyTexts(state, QStringLiteral("myHu")),
             (QStringList{"Settings", "Log", "Report", "Sphere Center", "Test", "", "", "Machine"}));
    QCOMPARE(softkeyTexts(state, QStringLiteral("myVr")),
             (QStringList{"Read", "Save", "Browse", "UGUD", "Map Axes", "", "", ""}));
    QVERIFY(CHostFixture::softkey(state, QStringLiteral("myVr"), 5).value(QStringLiteral("enabled")).toBool());

    QVERIFY2(host.stop(errInfo), qPrintable(errInfo));
    // The log is read after the stop, because "destroyed" is written only when the dialog goes.
    const QStringList events = readEvents(host);
    QCOMPARE(events.value(0), QStringLiteral("constructed Gleanix"));
    // The form is left before the dialog is destroyed, and the dialog's destructor runs.
    QCOMPARE(events.mid(events.size() - 3),
             (QStringList{"onHideMenu myVr formSettings", "onHideMenu myHu formSettings", "destroyed"}));
    // An orderly stop removes the socket file. A killed host leaves it behind, which
    // staleSocketReplaced() builds on.
    QVERIFY(!QFileInfo::exists(host.installDir() + QStringLiteral("/gleanix-host.sock")));
    // The message must be the last output, so nothing may be printed after the threads have ended.
    QVERIFY(host.standardOutput().endsWith(QStringLiteral("gleanix-host: stopped; every thread has ended\n")));
}

// Goes from the settings to the log screen, over to the machine area and back, to show that an
// area comes back on the screen it was left on.
void TestHost::navigationAndMachineArea()
{
    CHostFixture host;
    QVERIFY(startHost(host));
    QJsonObject state;
    QString errInfo;
    QVERIFY2(host.ctl({QStringLiteral("softkey"), QStringLiteral("myHu"), QStringLiteral("2")}, state, errInfo),
             qPrintable(errInfo));
    QCOMPARE(state.value(QStringLiteral("screen")).toString(), QStringLiteral("screenLog"));
    QCOMPARE(texts(state, QStringLiteral("caption")), QStringList{"Test formLog"});

    QVERIFY2(host.ctl({QStringLiteral("softkey"), QStringLiteral("myHu"), QStringLiteral("8")}, state, errInfo),
             qPrintable(errInfo));
    QCOMPARE(state.value(QStringLiteral("area")).toString(), QStringLiteral("AreaMachine"));
    QCOMPARE(texts(state, QStringLiteral("caption")), QStringList{"Machine"});
    // The machine area fills only softkey 8 of this bar, and that softkey leads back to the
    // plug-in's area.
    QCOMPARE(softkeyTexts(state, QStringLiteral("myHu")), (QStringList{"", "", "", "", "", "", "", "Vorlane"}));
    // A vector of eight default strings becomes a list of eight empty texts: the bar is there, but
    // blank.
    QCOMPARE(softkeyTexts(state, QStringLiteral("myVr")), QVector<QString>(8).toList());

    int nExitCode = 0;
    // A blank softkey is refused with exit code 1 and a message that names the bar and the number.
    QVERIFY(!host.ctl({QStringLiteral("softkey"), QStringLiteral("myVr"), QStringLiteral("1")}, state, errInfo,
                      &nExitCode));
    QCOMPARE(nExitCode, 1);
    QCOMPARE(errInfo, QStringLiteral("softkey myVr 1 of the machine area has no function"));

    QVERIFY2(host.ctl({QStringLiteral("softkey"), QStringLiteral("myHu"), QStringLiteral("8")}, state, errInfo),
             qPrintable(errInfo));
    QCOMPARE(state.value(QStringLiteral("area")).toString(), QStringLiteral("Vorlane"));
    // The area returns to screenLog, which was open when it was left, and not to its first screen,
    // screenSettings.
    QCOMPARE(state.value(QStringLiteral("screen")).toString(), QStringLiteral("screenLog"));
    // The host still runs here, so the plug-in must have written its lines to the file by the time
    // the commands were answered.
    const QStringList events = readEvents(host);
    QVERIFY(events.contains(QStringLiteral("onSwitchToArea AreaMachine")));
    QVERIFY(events.contains(QStringLiteral("onSwitchToArea Vorlane")));
    QVERIFY2(host.stop(errInfo), qPrintable(errInfo));
}

// Softkey 8 is "Yes" and softkey 7 is "No" on the question screen. The status column holds the
// text that the form shows once the question has returned.
void TestHost::modalQuestion_data()
{
    QTest::addColumn<QString>("softkey");
    QTest::addColumn<QString>("status");

    QTest::newRow("yes") << "8" << "answer=OK";
    QTest::newRow("no") << "7" << "answer=";
}

// Opens the question with softkey 1, checks the modal screen, answers it with the row's softkey
// and checks that the form below received the answer.
void TestHost::modalQuestion()
{
    QFETCH(QString, softkey);
    QFETCH(QString, status);
    CHostFixture host;
    QVERIFY(startHost(host));
    QJsonObject state;
    QString errInfo;
    // The question waits for the operator in a nested event loop; the answer to the
    // press comes back all the same.
    QVERIFY2(host.ctl({QStringLiteral("softkey"), QStringLiteral("myVr"), QStringLiteral("1")}, state, errInfo),
             qPrintable(errInfo));
    QCOMPARE(state.value(QStringLiteral("screen")).toString(), QStringLiteral("screenMessage"));
    // The list names the open modal screens, so it has one entry while the question waits and none
    // after the answer.
    QCOMPARE(state.value(QStringLiteral("modalScreens")).toArray(), QJsonArray{"screenMessage"});
    QCOMPARE(texts(state, QStringLiteral("caption")), QStringList{"Query"});
    QCOMPARE(softkeyTexts(state, QStringLiteral("myVr")).mid(6), (QStringList{"No", "Yes"}));
    // While the question is open the other bar is blank, so the operator cannot navigate away from
    // it.
    QCOMPARE(softkeyTexts(state, QStringLiteral("myHu")), QVector<QString>(8).toList());

    QVERIFY2(host.ctl({QStringLiteral("softkey"), QStringLiteral("myVr"), softkey}, state, errInfo),
             qPrintable(errInfo));
    // The answer describes the screen after the question has returned to its caller.
    QCOMPARE(state.value(QStringLiteral("screen")).toString(), QStringLiteral("screenSettings"));
    QVERIFY(state.value(QStringLiteral("modalScreens")).toArray().isEmpty());
    // value(0) gives an empty string when the bar has no texts, so a missing bar fails the
    // comparison instead of ending the test program.
    QCOMPARE(texts(state, QStringLiteral("status")).value(0), status);
    QVERIFY2(host.stop(errInfo), qPrintable(errInfo));
}

// Tells apart two reasons for refusing a softkey: it is declared but disabled, or it has no
// function at all. Each has its own message.
void TestHost::disabledAndUndeclaredSoftkeys()
{
    CHostFixture host;
    QVERIFY(startHost(host));
    QJsonObject state;
    QString errInfo;
    // Softkey 2 runs saveSettings, whose form disables softkey 3. The answer to this very press
    // must already show softkey 3 as disabled.
    QVERIFY2(host.ctl({QStringLiteral("softkey"), QStringLiteral("myVr"), QStringLiteral("2")}, state, errInfo),
             qPrintable(errInfo));
    QCOMPARE(CHostFixture::softkey(state, QStringLiteral("myVr"), 3).value(QStringLiteral("enabled")).toBool(), false);

    int nExitCode = 0;
    QVERIFY(!host.ctl({QStringLiteral("softkey"), QStringLiteral("myVr"), QStringLiteral("3")}, state, errInfo,
                      &nExitCode));
    QCOMPARE(nExitCode, 1);
    QCOMPARE(errInfo, QStringLiteral("softkey myVr 3 of screenSettings is disabled"));
    // Softkey 6 has no text on this screen, and the message says "has no function" instead of "is
    // disabled".
    QVERIFY(!host.ctl({QStringLiteral("softkey"), QStringLiteral("myVr"), QStringLiteral("6")}, state, errInfo));
    QCOMPARE(errInfo, QStringLiteral("softkey myVr 6 of screenSettings has no function"));
    // The second status text still names saveSettings, so neither refused press ran a function
    // after it.
    QCOMPARE(texts(host.show(), QStringLiteral("status")).value(1), QStringLiteral("function saveSettings"));
    QVERIFY2(host.stop(errInfo), qPrintable(errInfo));
}

// Switches screens by name and checks the refusals: an unknown name, a modal screen, and any
// switch while a question waits.
void TestHost::screenCommand()
{
    CHostFixture host;
    QVERIFY(startHost(host));
    QJsonObject state;
    QString errInfo;
    QVERIFY2(host.ctl({QStringLiteral("screen"), QStringLiteral("screenTest")}, state, errInfo), qPrintable(errInfo));
    QCOMPARE(state.value(QStringLiteral("screen")).toString(), QStringLiteral("screenTest"));
    QCOMPARE(softkeyTexts(state, QStringLiteral("myVr")).value(0), QStringLiteral("File Collect"));

    int nExitCode = 0;
    QVERIFY(!host.ctl({QStringLiteral("screen"), QStringLiteral("screenNone")}, state, errInfo, &nExitCode));
    QCOMPARE(nExitCode, 1);
    QCOMPARE(errInfo, QStringLiteral("cannot switch to screen screenNone (code -2)"));
    // The state is asked for anew, to show that the failed switch left screenTest in place.
    QCOMPARE(host.show().value(QStringLiteral("screen")).toString(), QStringLiteral("screenTest"));

    // Only the plug-in opens a modal screen, and while one waits for its answer the
    // operator can only answer it: the command does what the operator could.
    QVERIFY(!host.ctl({QStringLiteral("screen"), QStringLiteral("screenMessage")}, state, errInfo));
    QCOMPARE(errInfo, QStringLiteral("screenMessage is a modal screen; only the plug-in opens it"));
    QVERIFY2(host.ctl({QStringLiteral("screen"), QStringLiteral("screenSettings")}, state, errInfo), qPrintable(errInfo));
    // Two rounds show that a refused switch and the answer after it leave nothing behind that
    // would block the next question.
    for (int nQuestion = 0; nQuestion < 2; ++nQuestion) {
        QVERIFY2(host.ctl({QStringLiteral("softkey"), QStringLiteral("myVr"), QStringLiteral("1")}, state, errInfo),
                 qPrintable(errInfo));
        QCOMPARE(state.value(QStringLiteral("screen")).toString(), QStringLiteral("screenMessage"));
        QVERIFY(!host.ctl({QStringLiteral("screen"), QStringLiteral("screenTest")}, state, errInfo, &nExitCode));
        QCOMPARE(nExitCode, 1);
        QCOMPARE(errInfo, QStringLiteral("screenMessage waits for the operator's answer; answer it with its softkeys first"));
        // The refusal must leave the question open and unanswered, so the state is read again
        // before it is answered.
        state = host.show();
        QCOMPARE(state.value(QStringLiteral("screen")).toString(), QStringLiteral("screenMessage"));
        QCOMPARE(state.value(QStringLiteral("modalScreens")).toArray(), QJsonArray{"screenMessage"});
        QVERIFY2(host.ctl({QStringLiteral("softkey"), QStringLiteral("myVr"), QStringLiteral("8")}, state, errInfo),
                 qPrintable(errInfo));
        QCOMPARE(texts(state, QStringLiteral("status")).value(0), QStringLiteral("answer=OK"));
        QVERIFY(state.value(QStringLiteral("modalScreens")).toArray().isEmpty());
    }
    QVERIFY2(host.stop(errInfo), qPrintable(errInfo));
}

// Has the host write its screen to a file and loads that file again. The folder is temporary and
// is deleted when the test ends.
void TestHost::screenshot()
{
    CHostFixture host;
    QVERIFY(startHost(host));
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("screen.png"));
    QJsonObject answer;
    QString errInfo;
    QVERIFY2(host.ctl({QStringLiteral("screenshot"), fileName}, answer, errInfo), qPrintable(errInfo));
    QCOMPARE(answer.value(QStringLiteral("file")).toString(), fileName);
    QImage image;
    // Naming the format makes Qt read the file as PNG, so an image in another format would not
    // pass.
    QVERIFY(image.load(fileName, "PNG"));
    // Only a lower bound is set, so a larger screen does not break the test.
    QVERIFY(image.width() >= 640 && image.height() >= 480);

    // The folder "missing" does not exist and the host does not create it, so the command fails
    // with a message.
    QVERIFY(!host.ctl({QStringLiteral("screenshot"), dir.filePath(QStringLiteral("missing/screen.png"))}, answer,
                      errInfo));
    QVERIFY2(errInfo.startsWith(QStringLiteral("cannot write the screenshot")), qPrintable(errInfo));
    QVERIFY2(host.stop(errInfo), qPrintable(errInfo));
}

// The installedFile column selects the check: when it is empty, the command's last argument is a
// picture written to the local folder, otherwise it is the place in the installation where the
// local file must arrive.
void TestHost::relativeLocalFiles_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("installedFile");
    QTest::newRow("screenshot") << QStringList{"screenshot", "shot.png"} << QString();
    QTest::newRow("nc write") << QStringList{"nc", "write", "//NC/MPF.DIR/RESULT.MPF", "result.txt"}
                              << QStringLiteral("vnc/nc/MPF.DIR/RESULT.MPF");
}

// gleanix-ctl run in a folder of its own: a relative local file name is that folder's file,
// not one of the host's working folder.
void TestHost::relativeLocalFiles()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, installedFile);
    CHostFixture host;
    QVERIFY(startHost(host));
    QTemporaryDir dir;
    QFile local(dir.filePath(QStringLiteral("result.txt")));
    // The text is seven bytes long, newline included. Both rows get this file, though only the
    // write command reads it.
    QVERIFY(local.open(QIODevice::WriteOnly) && local.write("R1=2.5\n") == 7);
    // Closing flushes the text to the disk before the other process opens the file.
    local.close();
    // A process is started directly here, since the test has to choose its working directory.
    QProcess ctl;
    ctl.setWorkingDirectory(dir.path());
    ctl.start(CHostFixture::executable(QStringLiteral("gleanix-ctl")),
              QStringList{QStringLiteral("--install"), host.installDir()} + arguments);
    QVERIFY(ctl.waitForFinished(CHostFixture::DefaultTimeoutMs));
    QVERIFY2(ctl.exitCode() == 0, ctl.readAllStandardOutput().constData());
    if (installedFile.isEmpty()) {
        QImage image;
        // The relative name from the command is looked up in the temporary folder, so a picture
        // written to the host's own folder would not be found.
        QVERIFY(image.load(dir.filePath(arguments.last()), "PNG"));
    } else {
        QFile stored(host.installDir() + QLatin1Char('/') + installedFile);
        QVERIFY(stored.open(QIODevice::ReadOnly));
        QCOMPARE(stored.readAll(), QByteArray("R1=2.5\n"));
    }
    QString errInfo;
    QVERIFY2(host.stop(errInfo), qPrintable(errInfo));
}

// Checks what a caller gets for wrong commands. Exit code 2 means that no host could be reached,
// exit code 1 that a running host refused the command.
void TestHost::commandErrors()
{
    CHostFixture host;
    QString errInfo;
    QVERIFY2(host.prepare(errInfo, CHostFixture::testPlugin()), qPrintable(errInfo));
    QJsonObject answer;
    int nExitCode = 0;
    // The installation is prepared but its host is not started yet, which gives the exit code 2.
    QVERIFY(!host.ctl({QStringLiteral("show")}, answer, errInfo, &nExitCode));
    QCOMPARE(nExitCode, 2);
    QVERIFY2(errInfo.contains(QStringLiteral("no host runs for the installation")), qPrintable(errInfo));

    QVERIFY2(host.start(errInfo), qPrintable(errInfo));
    QVERIFY(!host.ctl({QStringLiteral("nope")}, answer, errInfo, &nExitCode));
    QCOMPARE(nExitCode, 1);
    QCOMPARE(errInfo, QStringLiteral("unknown command 'nope' (try help)"));
    // The lag probe is the benchmarks' alone.
    QVERIFY(!host.ctl({QStringLiteral("lag")}, answer, errInfo));
    QCOMPARE(errInfo, QStringLiteral("unknown command 'lag' (try help)"));
    // A missing number, an unknown bar, the number 9 just past the range and a word in place of a
    // number all get the same usage line.
    for (const QStringList& args : {QStringList{"softkey", "myVr"}, QStringList{"softkey", "myXy", "1"},
                                    QStringList{"softkey", "myVr", "9"}, QStringList{"softkey", "myVr", "one"}}) {
        QVERIFY(!host.ctl(args, answer, errInfo));
        QCOMPARE(errInfo, QStringLiteral("usage: softkey myVr|myHu 1-8"));
    }
    QVERIFY(!host.ctl({QStringLiteral("screen")}, answer, errInfo));
    QCOMPARE(errInfo, QStringLiteral("usage: screen NAME"));

    QVERIFY2(host.ctl({QStringLiteral("help")}, answer, errInfo), qPrintable(errInfo));
    QStringList commands;
    for (const QJsonValue& command : answer.value(QStringLiteral("commands")).toArray()) {
        commands.append(command.toObject().value(QStringLiteral("command")).toString());
    }
    // Only these commands are required, so a further command in the help does not break the test.
    for (const char* pCommand : {"show", "softkey", "screen", "screenshot", "quit"}) {
        QVERIFY2(commands.contains(QLatin1String(pCommand)), pCommand);
    }
    QVERIFY2(host.stop(errInfo), qPrintable(errInfo));
}

// The probe is turned on by an environment variable that the host inherits when it starts.
void TestHost::lagProbeWhenAsked()
{
    CHostFixture host;
    qputenv("GLEANIX_HOST_LAG_PROBE", "1");
    // The result is kept and checked only after the variable is removed. A QVERIFY here would
    // leave the function on failure with the variable still set, and the hosts of later tests
    // would inherit it.
    const bool started = startHost(host);
    qunsetenv("GLEANIX_HOST_LAG_PROBE");
    QVERIFY(started);
    QJsonObject answer;
    QString errInfo;
    // Reads whatever answer holds at the time of the call, so it must follow the command whose
    // figures are wanted. An answer without that kind counts as 0.
    const auto count = [&](const char* kind) {
        return answer.value(QLatin1String(kind)).toObject().value(QStringLiteral("count")).toInt();
    };
    // Samples gather only with time, so the command is repeated until both kinds have more than 50
    // or QTRY_VERIFY gives up.
    QTRY_VERIFY(host.ctl({QStringLiteral("lag")}, answer, errInfo) && count("timer") > 50 && count("posted") > 50);
    for (const char* kind : {"timer", "posted"}) {
        const QJsonObject figures = answer.value(QLatin1String(kind)).toObject();
        const double median = figures.value(QStringLiteral("medianMs")).toDouble();
        const double p99 = figures.value(QStringLiteral("p99Ms")).toDouble();
        // The three figures come from one set of samples, so the median cannot exceed the 99th
        // percentile, nor that the maximum.
        QVERIFY2(median >= 0 && median <= p99 && p99 <= figures.value(QStringLiteral("maxMs")).toDouble(), kind);
    }
    // A reset answers the figures so far and starts the next measure from nothing.
    QVERIFY2(host.ctl({QStringLiteral("lag"), QStringLiteral("reset")}, answer, errInfo), qPrintable(errInfo));
    // The answer to the reset still holds the old figures, so this is the count up to the reset.
    const int before = count("timer");
    QVERIFY2(host.ctl({QStringLiteral("lag")}, answer, errInfo), qPrintable(errInfo));
    // Only samples taken since the reset may count now. With 60 before, 2 or 3 would be usual and
    // 60 or more would mean that nothing was cleared.
    QVERIFY2(count("timer") < before, qPrintable(QStringLiteral("%1 after %2").arg(count("timer")).arg(before)));
    QVERIFY2(host.stop(errInfo), qPrintable(errInfo));
}

// Ends the host by terminate() and expects the same orderly end as after a stop: a normal exit
// with code 0 and the dialog's destructor run.
void TestHost::terminateStopsCleanly()
{
    CHostFixture host;
    QVERIFY(startHost(host));
    QString errInfo;
    QVERIFY2(host.terminate(errInfo), qPrintable(errInfo));
    QCOMPARE(host.exitStatus(), QProcess::NormalExit);
    QCOMPARE(host.exitCode(), 0);
    // With an empty log the index is -1, for which value() gives an empty string, so the
    // comparison fails without reading outside the list.
    QCOMPARE(readEvents(host).value(readEvents(host).size() - 1), QStringLiteral("destroyed"));
}

// A killed host cannot remove its socket file. The next start for the same installation must
// replace it and serve as usual.
void TestHost::staleSocketReplaced()
{
    CHostFixture host;
    QVERIFY(startHost(host));
    host.kill();
    // Without the left-over file the start below would prove nothing.
    QVERIFY(QFileInfo::exists(host.installDir() + QStringLiteral("/gleanix-host.sock")));
    QString errInfo;
    QVERIFY2(host.start(errInfo), qPrintable(errInfo));
    QCOMPARE(host.show().value(QStringLiteral("screen")).toString(), QStringLiteral("screenSettings"));
    QVERIFY2(host.stop(errInfo), qPrintable(errInfo));
}

// Two hosts for one installation would compete for the same socket, so the second must give up
// with exit code 4 and a message.
void TestHost::secondHostRefused()
{
    CHostFixture host;
    QVERIFY(startHost(host));
    QProcess second;
    second.start(CHostFixture::executable(QStringLiteral("gleanix-host")),
                 {QStringLiteral("--install"), host.installDir(), QStringLiteral("--headless")});
    QVERIFY(second.waitForFinished(CHostFixture::DefaultTimeoutMs));
    QCOMPARE(second.exitCode(), 4);
    QVERIFY(QString::fromLocal8Bit(second.readAllStandardError()).contains(QStringLiteral("another host already serves")));
    // The first host goes on undisturbed.
    QCOMPARE(host.show().value(QStringLiteral("screen")).toString(), QStringLiteral("screenSettings"));
    QString errInfo;
    QVERIFY2(host.stop(errInfo), qPrintable(errInfo));
}

// The replacement is put in the place of the plug-in: an empty one leaves the file away, "text"
// writes a text file, anything else is a library below the build folder. The error is compared as
// the start of the reason.
void TestHost::pluginFailures_data()
{
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("error");

    QTest::newRow("missing") << "" << "the file does not exist";
    QTest::newRow("not a library") << "text" << "";
    QTest::newRow("no entry points") << "lib/libslhmiutilitieslib.so" << "it does not export sl_gfw_instantiate_plugin";
}

void TestHost::pluginFailures()
{
    QFETCH(QString, replacement);
    QFETCH(QString, error);
    CHostFixture host;
    QString errInfo;
    QVERIFY2(host.prepare(errInfo, CHostFixture::testPlugin()), qPrintable(errInfo));
    const QString plugin = host.applDir() + QStringLiteral("/libgleanix.so");
    // The removal is needed for every row, because QFile::copy does not overwrite an existing
    // file.
    QVERIFY(QFile::remove(plugin));
    if (replacement == QLatin1String("text")) {
        // The file object ends with this block, which closes and flushes the file before the host
        // starts.
        QFile file(plugin);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("this is no library\n");
    } else if (!replacement.isEmpty()) {
        QVERIFY(QFile::copy(CHostFixture::buildDir() + QLatin1Char('/') + replacement, plugin));
    }
    QVERIFY2(host.runToExit(errInfo), qPrintable(errInfo));
    QVERIFY(host.exitCode() != 0);
    const QStringList errorLines = lines(host.standardError());
    // One failure gives one line; a second message from a later step would fail here.
    QCOMPARE(errorLines.size(), 1);
    const QString prefix = QStringLiteral("gleanix-host: cannot load the plug-in %1: ").arg(plugin);
    QVERIFY2(errorLines.first().startsWith(prefix + error), qPrintable(errorLines.first()));
    QVERIFY(readEvents(host).isEmpty());
}

// Adds one bad line to a working configuration and expects its file, line number and reason in the
// message, with exit code 3.
void TestHost::brokenDialogConfiguration()
{
    CHostFixture host;
    QString errInfo;
    QVERIFY2(host.prepare(errInfo, CHostFixture::testPlugin()), qPrintable(errInfo));
    QFile file(host.dialogConfigFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const int nLines = file.readAll().count('\n');
    file.close();
    QVERIFY(file.open(QIODevice::Append));
    file.write("screen screenExtra class GleanixFormTest form formExtra kind sideways\n");
    file.close();

    QVERIFY2(host.runToExit(errInfo), qPrintable(errInfo));
    QCOMPARE(host.exitCode(), 3);
    QCOMPARE(lines(host.standardError()),
             QStringList{QStringLiteral("gleanix-host: %1:%2: kind 'sideways' is neither 'toplevel' nor 'modal'")
                             .arg(host.dialogConfigFile())
                             .arg(nLines + 1)});
    // The plug-in is not even loaded.
    QVERIFY(readEvents(host).isEmpty());
}

// A QCoreApplication is enough, as QImage loads files without a GUI application.
QTEST_GUILESS_MAIN(TestHost)
#include "tst_host.moc"
