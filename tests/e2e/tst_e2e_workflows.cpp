// The NC-triggered workflows end to end: the real host drives the virtual NC through its
// control socket the way a machine and its part programs would, and a subscribed
// orlo-cli sees what the plug-in pushes to the metrology clients. A second host with
// the server library disabled covers what the plug-in does on its own. Part programs that
// raise their next request the moment they see the answer are played inside the virtual NC
// (nc play), with the hotlink's samples held, so that no change of the flag is reported.

#include "HostFixture.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Upper bound for a single wait. The polling waits return as soon as their condition holds, so a
// generous value costs time only when a test is about to fail. play() allows a whole script three
// times this, 45 s.
constexpr int EventTimeoutMs = 15000;
// The NC's data service samples a subscription at most this often; what it has not
// delivered after a few of these periods it does not deliver.
constexpr int SettleMs = 400;

// Set to 1 once RESULT.MPF is in place; it reads 0 again when the result has been taken over,
// which is what the tests and the played scripts wait for.
const QString TvxFile = QStringLiteral("/NC/_N_NC_GD3_ACX/TVX_FILE");
// TVX_VINT[1] as the part program counts it: data addresses count from 1.
const QString SyncVar = QStringLiteral("/NC/_N_NC_GD3_ACX/TVX_VINT[2]");
const QString ResultFile = QStringLiteral("//NC/WKS.DIR/TARVEX.WPD/RESULT.MPF");
// Written and selected once in initTestCase(); startProgram() expects PROBING in the reported
// program name.
const QString Program = QStringLiteral("//NC/WKS.DIR/TARVEX.WPD/PROBING.MPF");

// The element number goes into the address unchanged, unlike in tvxVar(). Element 4 carries the
// request: the script sets it to 1, then 2, and waits for 0. Elements 5 to 7 carry its values.
QString findSphere(int nElement)
{
    return QStringLiteral("/NC/_N_NC_GD3_ACX/TVX_FINDSPHERE[%1]").arg(nElement);
}

QString tvxVar(int nIndex)
{
    // Requests count TVX_VAR from 0, data addresses from 1: index 17 of a request is TVX_VAR[18],
    // and 999 is TVX_VAR[1000].
    return QStringLiteral("/NC/_N_NC_GD3_ACX/TVX_VAR[%1]").arg(nIndex + 1);
}

// Not shifted either. As the dialog test uses them, element 1 is the state (1 requested, 2
// answered), 2 asks for an input field, 3 selects the buttons and 4 receives the button clicked.
QString dialogInt(int nElement)
{
    return QStringLiteral("/NC/_N_NC_GD3_ACX/TVX_DIALOG_VINT[%1]").arg(nElement);
}

// Element 1 is the message, 2 the label of the input field, 3 the text typed into it.
QString dialogText(int nElement)
{
    return QStringLiteral("/NC/_N_NC_GD3_ACX/TVX_DIALOG_VSTR[%1]").arg(nElement);
}

// A file that cannot be opened gives the same empty array as an empty file, so callers compare
// with content that is not empty.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One subscribed orlo-cli: every event it prints, in the order the server sent them.
class CEventStream
{
public:
    using Match = std::function<bool(const QJsonObject&)>;

    ~CEventStream()
    {
        // The subscription has no end of its own that the tests wait for, so the client is killed.
        // Waiting for its exit keeps QProcess from being destroyed while the child still runs.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // Subscribes and waits for the server's greeting, so that nothing published from
    // now on can pass unseen.
    bool start(quint16 nPort, const QString& appDir)
    {
        m_process.start(CHostFixture::executable(QStringLiteral("orlo-cli")),
                        {QStringLiteral("--server"), QStringLiteral("127.0.0.1:%1").arg(nPort),
                         QStringLiteral("--app-dir"), appDir, QStringLiteral("subscribe")});
        // Index 0 is demanded, not just a hit: the test fails when the greeting is missing (-1)
        // and also when some other event came before it.
        return waitFor(kind(QStringLiteral("hello"))) == 0;
    }

    // Takes in the output received so far before counting. Callers use the result as the start
    // index for what they trigger next, so it has to be read before the trigger; read afterwards,
    // it could lie behind the very event they wait for.
    int size()
    {
        pull();
        return m_events.size();
    }

    // Does not fetch new output. The index must be one that waitFor() found or that lies below
    // size(); a -1 from waitFor() has to be ruled out first.
    QJsonObject at(int nIndex) const { return m_events.at(nIndex); }

    // Index of the first event from nFrom on that matches; -1 when none came in time.
    int waitFor(const Match& match, int nFrom = 0, int nTimeoutMs = EventTimeoutMs)
    {
        // Output is taken in at the top of the loop, before the deadline and the process state are
        // looked at. So a timeout of 0 still searches what has already arrived, and the last lines
        // of a client that has just exited are searched before the wait is given up.
        QDeadlineTimer deadline(nTimeoutMs);
        for (;;) {
            pull();
            // Searches again from nFrom in each round. That is cheap for these short lists and
            // needs no second cursor.
            for (int i = nFrom; i < m_events.size(); ++i) {
                if (match(m_events.at(i)))
                    return i;
            }
            // A client that has exited can deliver nothing more, so the wait ends at once instead
            // of using up the timeout.
            if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
                break;
            // Waiting on the process also moves its output into QProcess's buffer without an event
            // loop. The short slice limits how far the deadline can be overrun, to about 50 ms.
            m_process.waitForReadyRead(50);
        }
        qWarning("no matching event; events so far: %s", qPrintable(dump(nFrom)));
        return -1;
    }

    // The events of one kind in [nFrom, nTo).
    QList<QJsonObject> ofKind(const QString& name, int nFrom, int nTo) const
    {
        // Looks only at events already taken in, so callers first wait for an event that closes
        // the range, usually fence(). They must check that index: with nTo = -1 the list is empty,
        // and a test expecting no events would pass without having looked.
        QList<QJsonObject> found;
        for (int i = nFrom; i < nTo && i < m_events.size(); ++i) {
            if (m_events.at(i).value(QStringLiteral("kind")).toString() == name)
                found.append(m_events.at(i));
        }
        return found;
    }

    // One compact JSON object per line, for failure messages. It takes in no new output, so it
    // shows the state that the failed check saw.
    QString dump(int nFrom) const
    {
        QStringList lines;
        for (int i = nFrom; i < m_events.size(); ++i)
            lines.append(QString::fromUtf8(QJsonDocument(m_events.at(i)).toJson(QJsonDocument::Compact)));
        return lines.join(QLatin1Char('\n'));
    }

    static Match kind(const QString& name)
    {
        // The name is captured by value because the returned function outlives the argument.
        return [name](const QJsonObject& event) { return event.value(QStringLiteral("kind")).toString() == name; };
    }

private:
    // Turns the byte stream into events. A read may end in the middle of a line: from
    // {"kind":"hello"} plus a line feed plus {"ki, one event is made and {"ki stays in m_buffer
    // until the rest arrives. Lines that are not a JSON object are dropped.
    void pull()
    {
        m_buffer += m_process.readAllStandardOutput();
        int nEnd = 0;
        while ((nEnd = m_buffer.indexOf('\n')) >= 0) {
            const QByteArray line = m_buffer.left(nEnd);
            m_buffer.remove(0, nEnd + 1);
            const QJsonDocument document = QJsonDocument::fromJson(line);
            if (document.isObject())
                m_events.append(document.object());
        }
    }

    QProcess m_process;
    QByteArray m_buffer;
    // Grows at the end and is never trimmed, so an index handed out earlier keeps pointing to the
    // same event.
    QList<QJsonObject> m_events;
};

// The tests meet 1 for ready, 2 for an interrupted program and 3 for an alarm. A missing status
// would read as 0, which none of them waits for.
CEventStream::Match machineStatus(int nStatus)
{
    return [nStatus](const QJsonObject& event) {
        return event.value(QStringLiteral("kind")).toString() == QLatin1String("machine_status")
               && event.value(QStringLiteral("status")).toInt() == nStatus;
    };
}

// The states the tests meet are 1 for started, 2 for ended and 3 for canceled, by a reset or by an
// alarm.
CEventStream::Match programStatus(int nState)
{
    return [nState](const QJsonObject& event) {
        return event.value(QStringLiteral("kind")).toString() == QLatin1String("program_status")
               && event.value(QStringLiteral("state")).toInt() == nState;
    };
}

// Keyed and sorted by axis name, so two events compare equal whatever order their axes have. The
// order is checked separately through axisNames().
QMap<QString, double> axisPositions(const QJsonObject& event)
{
    QMap<QString, double> positions;
    for (const QJsonValue& axis : event.value(QStringLiteral("axes")).toArray())
        positions.insert(axis.toObject().value(QStringLiteral("name")).toString(),
                         axis.toObject().value(QStringLiteral("position")).toDouble());
    return positions;
}

QStringList axisNames(const QJsonObject& event)
{
    QStringList names;
    for (const QJsonValue& axis : event.value(QStringLiteral("axes")).toArray())
        names.append(axis.toObject().value(QStringLiteral("name")).toString());
    return names;
}

// Matches an event in which the axis stands at the position, whether or not that axis moved.
// Events carry the other monitored axes too, so a search must start behind older events with the
// same position, or the position must be new, as in fence().
CEventStream::Match axisAt(const QString& name, double position)
{
    return [name, position](const QJsonObject& event) {
        const QMap<QString, double> positions = axisPositions(event);
        // contains() is needed because value() gives 0.0 for a missing axis. qFuzzyCompare() has a
        // relative tolerance, so a target of 0 would match nothing but an exact 0.
        return event.value(QStringLiteral("kind")).toString() == QLatin1String("axis_positions")
               && positions.contains(name) && qFuzzyCompare(positions.value(name), position);
    };
}

// What became of a request file.
enum class EAnswer { Kept, Failed, Deleted };

} // namespace

// Lets the test table hold EAnswer in a QVariant for addColumn() and QFETCH. The macro has to
// stand outside any namespace, hence after the closing brace.
Q_DECLARE_METATYPE(EAnswer)

class TestE2eWorkflows : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs the test slots in the order declared here, against two hosts that live for the
    // whole run. Whatever a test leaves on the NC, such as the sync counter, an active alarm or a
    // running program, is what the next one starts with.
    void initTestCase();
    void cleanupTestCase();
    // Called by QtTest after each test function and, for table-driven tests, after each row.
    void cleanup();

    void programRunReportedOnce();
    void programResetBeforeItsEndIsCanceled();
    void alarmWhileRunningEndsTheProgram();
    void alarmCaughtUpWithTheResetEndsTheProgram();
    void axisMovePushesAllMonitoredAxes();
    void resultFileBecomesJournal();
    void requestsAnsweredBySuffix_data();
    void requestsAnsweredBySuffix();
    void readRequestAnswersItsSenderOnly();
    void readRequestResultDespiteMarkAndBlanks_data();
    void readRequestResultDespiteMarkAndBlanks();
    void offsetExamplesChangeTheirRows();
    void axisMapBeyondTheMachineFailsTheRequest();
    void dialogRequestAnsweredBySoftkey();
    void resultFilesBackToBackAllJournalled();
    void findSphereResultsBackToBackAllServed();

    void resultFileWithoutServerLandsInJournal();
    void folderRequestsAnsweredBySuffix_data();
    void folderRequestsAnsweredBySuffix();
    void folderReadRequestAnswersInTheRequestFolder();
    void folderRequestsBackToBackUnderOneNameAllServed();

private:
    // The same table serves both modes, so that a request has to get the same answer through the
    // server and through the shared folder.
    void requestRows();
    bool startStream(CEventStream& stream);
    // Moves axis C to a new position and waits for it: every event the plug-in
    // published before lies in front of the returned index.
    int fence(CEventStream& stream);
    void startProgram(CEventStream& stream);
    // Machine status 3 with the alarm's text, then program status 3 with it; the index of
    // the machine status.
    int waitForAlarmThatEndsTheProgram(CEventStream& stream, int nFrom, const QString& alarmText);
    bool nc(CHostFixture& host, const QStringList& args, QJsonObject* pAnswer = nullptr);
    QJsonValue ncValue(CHostFixture& host, const QString& address);
    bool setInt(CHostFixture& host, const QString& address, int nValue);
    QString reqFolder() const;
    QStringList serverRequestFolderEntries() const;
    bool sendRequest(const QString& firstLine, QJsonObject& outcome);
    // The values of one user-frame variable for the frames 0 to 2, by row (from 1).
    QList<double> frameRows(const QString& pattern);
    void dropRequest(const QString& name, const QString& firstLine);
    bool play(CHostFixture& host, const QStringList& steps);

    CHostFixture m_server; // the server library running: server mode
    CHostFixture m_folder; // the server library disabled: folder mode
    // Chosen at run time; the host's settings and the orlo-cli processes must use the same number.
    quint16 m_port = 0;
    QTemporaryDir m_work;
    // Grows with each fence() and is never reset, so no target repeats one that an earlier event
    // already shows.
    double m_fencePosition = 0;
    // Also the distance between two frames in the user-frame rows: row = machine axis + frame *
    // m_machineAxes.
    int m_machineAxes = 0;
};

void TestE2eWorkflows::initTestCase()
{
    QString errInfo;
    QVERIFY2(m_work.isValid(), "no temporary folder");
    QVERIFY2(m_server.prepare(errInfo), qPrintable(errInfo));
    // The port has to be known before the settings are handed over, since they name it.
    m_port = CHostFixture::freePort();
    // X, Y and Z mapped to the machine axes 1 to 3, the rotary slots unmapped.
    m_server.setSettings({{QStringLiteral("orlonetserverenable"), QStringLiteral("1")},
                         {QStringLiteral("orlonetserverip"), QStringLiteral("127.0.0.1")},
                         {QStringLiteral("orlonetserverport"), QString::number(m_port)},
                         {QStringLiteral("wofsaxes"), QStringLiteral("1-2-3-0-0-0")}});
    QVERIFY2(m_folder.prepare(errInfo), qPrintable(errInfo));
    m_folder.setSettings({{QStringLiteral("orlonetserverenable"), QStringLiteral("0")}});
    QVERIFY2(m_server.start(errInfo), qPrintable(errInfo));
    QVERIFY2(m_folder.start(errInfo), qPrintable(errInfo));
    // The tests connect to the port straight away, so the log must show that the server is up; the
    // host's start alone is not taken as proof of it.
    QVERIFY2(m_server.waitForLog(QStringLiteral("Start ORLO Net Server succeeded"), errInfo), qPrintable(errInfo));
    // Read from the NC instead of fixed here because the frame rows are computed from it. A failed
    // read becomes 0 and is caught by the check that follows, which also makes sure that the axes
    // 1 to 3 of the map exist.
    m_machineAxes = ncValue(m_server, QStringLiteral("/Channel/Configuration/numMachAxes[u1,1]")).toInt();
    QVERIFY(m_machineAxes >= 3);

    // Write, select, then automatic mode: startProgram() relies on all three and checks that the
    // event reports auto mode and this program.
    const QString program = m_work.filePath(QStringLiteral("PROBING.MPF"));
    QVERIFY(CHostFixture::writeFile(program, "G0 X10\nM30\n"));
    QVERIFY(nc(m_server, {QStringLiteral("write"), Program, program}));
    QVERIFY(nc(m_server, {QStringLiteral("select"), Program}));
    QVERIFY(nc(m_server, {QStringLiteral("mode"), QStringLiteral("auto")}));
}

void TestE2eWorkflows::cleanupTestCase()
{
    QString errInfo;
    QVERIFY2(m_server.stop(errInfo), qPrintable(errInfo));
    QVERIFY2(m_folder.stop(errInfo), qPrintable(errInfo));
}

void TestE2eWorkflows::cleanup()
{
    // The result of the reset is ignored on purpose: the test has failed already, and the host may
    // be what failed. Both installations are kept, whichever host the test used.
    if (QTest::currentTestFailed()) {
        // A program left running would refuse the next start.
        nc(m_server, {QStringLiteral("program"), QStringLiteral("reset")});
        m_server.setKeepInstallation(true);
        m_folder.setKeepInstallation(true);
        qWarning("installations kept: %s, %s", qPrintable(m_server.installDir()), qPrintable(m_folder.installDir()));
    }
}

// Puts "nc" in front of the arguments and sends them as one control command. The answer is
// optional; most callers need just the success.
bool TestE2eWorkflows::nc(CHostFixture& host, const QStringList& args, QJsonObject* pAnswer)
{
    return host.ctlStep(QStringList{QStringLiteral("nc")} + args, pAnswer);
}

QJsonValue TestE2eWorkflows::ncValue(CHostFixture& host, const QString& address)
{
    QJsonObject answer;
    return nc(host, {QStringLiteral("get"), address}, &answer) ? answer.value(QStringLiteral("value")) : QJsonValue();
}

// The type is passed explicitly, so the NC variable is written as an integer whatever the text
// looks like.
bool TestE2eWorkflows::setInt(CHostFixture& host, const QString& address, int nValue)
{
    return nc(host, {QStringLiteral("set"), address, QString::number(nValue), QStringLiteral("--type"), QStringLiteral("int")});
}

bool TestE2eWorkflows::startStream(CEventStream& stream)
{
    return stream.start(m_port, m_server.applDir());
}

int TestE2eWorkflows::fence(CEventStream& stream)
{
    // Raised before the move, so the targets are 1.25, 2.5, 3.75 and so on. These are exact in
    // binary and survive QString::number()'s six digits, so the position reported back matches.
    m_fencePosition += 1.25;
    // Taken before the move. The index returned in the end is that of the fence's own axis event;
    // as the exclusive end of a range it keeps that event out of the counts. -1 stands for a
    // refused move as well as for a timeout.
    const int nFrom = stream.size();
    if (!nc(m_server, {QStringLiteral("move"), QStringLiteral("C"), QString::number(m_fencePosition)}))
        return -1;
    return stream.waitFor(axisAt(QStringLiteral("C"), m_fencePosition), nFrom);
}

// The check macros return from this helper only, not from the test. Each caller therefore asks
// QTest::currentTestFailed() afterwards and leaves by itself.
void TestE2eWorkflows::startProgram(CEventStream& stream)
{
    const int nFrom = stream.size();
    QVERIFY(nc(m_server, {QStringLiteral("program"), QStringLiteral("start")}));
    const int nStarted = stream.waitFor(programStatus(1), nFrom);
    QVERIFY(nStarted >= 0);
    const QJsonObject started = stream.at(nStarted);
    QCOMPARE(started.value(QStringLiteral("is_auto_mode")).toInt(), 1);
    QVERIFY2(started.value(QStringLiteral("program_name")).toString().contains(QStringLiteral("PROBING")),
             qPrintable(stream.dump(nStarted)));
    QCOMPARE(started.value(QStringLiteral("message")).toString(), QString());
}

int TestE2eWorkflows::waitForAlarmThatEndsTheProgram(CEventStream& stream, int nFrom, const QString& alarmText)
{
    // The index is returned even if a check below fails, so callers look at
    // QTest::currentTestFailed() before they use it.
    const int nAlarm = stream.waitFor(machineStatus(3), nFrom);
    // The check macros expand to a plain return, which does not compile in a function returning
    // int. The void lambda gives them something to return from, while a failure still marks the
    // test.
    [&] {
        QVERIFY(nAlarm >= 0);
        QCOMPARE(stream.at(nAlarm).value(QStringLiteral("alarm_text")).toString(), alarmText);
        // Searched from nFrom, not from nAlarm: a program status that came before the machine
        // status is then found and fails the comparison, instead of being skipped. A missing one
        // gives -1 and fails as well.
        const int nCanceled = stream.waitFor(programStatus(3), nFrom);
        QVERIFY2(nCanceled > nAlarm, qPrintable(stream.dump(nFrom)));
        QCOMPARE(stream.at(nCanceled).value(QStringLiteral("message")).toString(), alarmText);
    }();
    return nAlarm;
}

void TestE2eWorkflows::programRunReportedOnce()
{
    CEventStream stream;
    QVERIFY(startStream(stream));
    const int nFrom = stream.size();
    startProgram(stream);
    if (QTest::currentTestFailed())
        return;
    // Waits for the interruption to be reported before continuing; otherwise stop and continue
    // could fall into one sample and status 2 would not appear.
    QVERIFY(nc(m_server, {QStringLiteral("program"), QStringLiteral("stop")}));
    QVERIFY(stream.waitFor(machineStatus(2), nFrom) >= 0);
    QVERIFY(nc(m_server, {QStringLiteral("program"), QStringLiteral("continue")}));
    // The continued program is only seen as running again in a delivery of its own.
    QTest::qWait(SettleMs);
    // The counter is compared before and after, which proves that the NC itself saw a regular
    // program end and not a reset.
    const int nCounter = ncValue(m_server, QStringLiteral("/Channel/State/ncProgEndCounter[u1,1]")).toInt();
    QVERIFY(nc(m_server, {QStringLiteral("program"), QStringLiteral("end")}));
    QCOMPARE(ncValue(m_server, QStringLiteral("/Channel/State/ncProgEndCounter[u1,1]")).toInt(), nCounter + 1);
    const int nEnded = stream.waitFor(programStatus(2), nFrom);
    QVERIFY(nEnded >= 0);
    QCOMPARE(stream.at(nEnded).value(QStringLiteral("message")).toString(), QString());
    const int nFence = fence(stream);
    QVERIFY(nFence >= 0);

    const QList<QJsonObject> programs = stream.ofKind(QStringLiteral("program_status"), nFrom, nFence);
    // Start and end, nothing between: neither the stop nor the continue may count as a program
    // event. The fence makes sure that a late third event would have been seen.
    QCOMPARE(programs.size(), 2);
    QCOMPARE(programs.at(0).value(QStringLiteral("state")).toInt(), 1);
    QCOMPARE(programs.at(1).value(QStringLiteral("state")).toInt(), 2);
    QCOMPARE(programs.at(1).value(QStringLiteral("program_name")), programs.at(0).value(QStringLiteral("program_name")));
    // Interrupted, then ready again: a running channel itself is not reported.
    QList<int> machine;
    for (const QJsonObject& event : stream.ofKind(QStringLiteral("machine_status"), nFrom, nFence))
        machine.append(event.value(QStringLiteral("status")).toInt());
    QCOMPARE(machine, (QList<int>{2, 1}));
}

void TestE2eWorkflows::programResetBeforeItsEndIsCanceled()
{
    CEventStream stream;
    QVERIFY(startStream(stream));
    const int nFrom = stream.size();
    startProgram(stream);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(nc(m_server, {QStringLiteral("program"), QStringLiteral("reset")}));
    const int nCanceled = stream.waitFor(programStatus(3), nFrom);
    QVERIFY(nCanceled >= 0);
    // A reset without an alarm carries this fixed text; after an alarm the message is the alarm's
    // own text.
    QCOMPARE(stream.at(nCanceled).value(QStringLiteral("message")).toString(), QStringLiteral("Program execution canceled"));
    const int nFence = fence(stream);
    QVERIFY(nFence >= 0);
    // The start and the cancellation. A reset that also reported a regular end would make it
    // three.
    QCOMPARE(stream.ofKind(QStringLiteral("program_status"), nFrom, nFence).size(), 2);
}

void TestE2eWorkflows::alarmWhileRunningEndsTheProgram()
{
    const QString alarmText = QStringLiteral("Probe deflected before the measuring move");
    CEventStream stream;
    QVERIFY(startStream(stream));
    const int nFrom = stream.size();
    startProgram(stream);
    if (QTest::currentTestFailed())
        return;
    // The text must come back unchanged twice, as alarm_text of the machine status and as message
    // of the program status.
    QVERIFY(nc(m_server, {QStringLiteral("alarm"), QStringLiteral("come"), QStringLiteral("61200"), alarmText}));
    const int nAlarm = waitForAlarmThatEndsTheProgram(stream, nFrom, alarmText);
    if (QTest::currentTestFailed())
        return;

    // The program's later end is no news any more.
    QVERIFY(nc(m_server, {QStringLiteral("alarm"), QStringLiteral("go"), QStringLiteral("61200")}));
    QVERIFY(stream.waitFor(machineStatus(1), nAlarm) >= 0);
    // A new start index, because the status 1 that followed the cleared alarm would otherwise
    // satisfy the wait for the one the reset brings.
    const int nReset = stream.size();
    QVERIFY(nc(m_server, {QStringLiteral("program"), QStringLiteral("reset")}));
    QVERIFY(stream.waitFor(machineStatus(1), nReset) >= 0);
    const int nFence = fence(stream);
    QVERIFY(nFence >= 0);
    // Still the start and the cancellation by the alarm: the reset after it must not report the
    // same program a second time.
    QCOMPARE(stream.ofKind(QStringLiteral("program_status"), nFrom, nFence).size(), 2);
}

void TestE2eWorkflows::alarmCaughtUpWithTheResetEndsTheProgram()
{
    CEventStream stream;
    QVERIFY(startStream(stream));
    const int nFrom = stream.size();
    startProgram(stream);
    if (QTest::currentTestFailed())
        return;
    // Back to back: the alarm's events and the indicator may reach the plug-in apart, the
    // indicator together with the program's end.
    QVERIFY(nc(m_server, {QStringLiteral("program"), QStringLiteral("stop")}));
    QVERIFY(nc(m_server, {QStringLiteral("alarm"), QStringLiteral("come"), QStringLiteral("10300"), QStringLiteral("Collision")}));
    QVERIFY(nc(m_server, {QStringLiteral("program"), QStringLiteral("reset")}));
    // Stop, alarm and reset may arrive in one delivery or in several. Just two things are
    // required: the alarm is reported, and the program's cancellation follows it with the alarm's
    // text, not with the text of a plain reset.
    const int nAlarm = waitForAlarmThatEndsTheProgram(stream, nFrom, QStringLiteral("Collision"));
    if (QTest::currentTestFailed())
        return;
    // Cleared so that the tests that follow do not start with an active alarm.
    QVERIFY(nc(m_server, {QStringLiteral("alarm"), QStringLiteral("go"), QStringLiteral("10300")}));
    QVERIFY(stream.waitFor(machineStatus(1), nAlarm) >= 0);
}

void TestE2eWorkflows::axisMovePushesAllMonitoredAxes()
{
    CEventStream stream;
    QVERIFY(startStream(stream));
    // The fence's event serves as the snapshot: it lists the monitored axes with their positions,
    // and the expected state is built from it.
    const int nBefore = fence(stream);
    QVERIFY(nBefore >= 0);
    QMap<QString, double> expected = axisPositions(stream.at(nBefore));
    QCOMPARE(axisNames(stream.at(nBefore)), (QStringList{"X", "Y", "Z", "B", "C"}));

    QVERIFY(nc(m_server, {QStringLiteral("move"), QStringLiteral("Y"), QStringLiteral("-42.125")}));
    // Starts one behind the snapshot. The value is a multiple of 1/8 and therefore exact in
    // binary, so the maps can be compared exactly.
    const int nMoved = stream.waitFor(axisAt(QStringLiteral("Y"), -42.125), nBefore + 1);
    QVERIFY(nMoved >= 0);
    expected.insert(QStringLiteral("Y"), -42.125);
    QCOMPARE(axisNames(stream.at(nMoved)), (QStringList{"X", "Y", "Z", "B", "C"}));
    QCOMPARE(axisPositions(stream.at(nMoved)), expected);
    // The range includes the event found, so the count says that one move gives one event, not one
    // for each axis.
    QCOMPARE(stream.ofKind(QStringLiteral("axis_positions"), nBefore + 1, nMoved + 1).size(), 1);

    // The spindle is not monitored: turning it alone is no change of position.
    QVERIFY(nc(m_server, {QStringLiteral("move"), QStringLiteral("SP"), QStringLiteral("1800")}));
    // Without this pause the spindle and the fence's move of C could share a sample, and an event
    // caused by the spindle alone would go unnoticed.
    QTest::qWait(SettleMs);
    const int nFence = fence(stream);
    QVERIFY(nFence >= 0);
    QCOMPARE(stream.ofKind(QStringLiteral("axis_positions"), nMoved + 1, nFence).size(), 0);
}

void TestE2eWorkflows::resultFileBecomesJournal()
{
    const QByteArray content = "N10 ; measured bore\nR1=25.004\nR2=-0.013\n";
    const QString local = m_work.filePath(QStringLiteral("result.mpf"));
    QVERIFY(CHostFixture::writeFile(local, content));
    CEventStream stream;
    QVERIFY(startStream(stream));
    const int nFrom = stream.size();
    // The file comes first, then the flag: the flag announces a finished file.
    QVERIFY(nc(m_server, {QStringLiteral("write"), ResultFile, local}));
    // Taken just before the flag is set. Strings of 14 digits with the year first sort like the
    // times they stand for, so the time in the journal's name can be compared as text. Both bounds
    // are inclusive because all may fall into the same second.
    const QString before = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss"));
    QVERIFY(setInt(m_server, TvxFile, 1));
    const int nJournal = stream.waitFor(CEventStream::kind(QStringLiteral("journal")), nFrom);
    QVERIFY(nJournal >= 0);
    const QString after = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss"));
    const QJsonObject journal = stream.at(nJournal);
    const QString name = QFileInfo(journal.value(QStringLiteral("name")).toString()).fileName();
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("^Tarvex(\\d{14})\\.cna$")).match(name);
    QVERIFY2(match.hasMatch(), qPrintable(name));
    QVERIFY2(match.captured(1) >= before && match.captured(1) <= after, qPrintable(name));
    QCOMPARE(journal.value(QStringLiteral("content")).toString().toUtf8(), content);
    // Read once, without a wait: the flag must already be back at 0 when the journal reaches a
    // client.
    QCOMPARE(ncValue(m_server, TvxFile).toInt(), 0);
    QString errInfo;
    QVERIFY2(m_server.waitForLog(QStringLiteral("Handle TVX result file succeeded. ResultFile=%1/orlo/journal/%2")
                                     .arg(m_server.applDir(), name), errInfo),
             qPrintable(errInfo));
}

// The first lines are those of request files as a part program writes them. TVX_VINT[1]
// starts at syncBefore.
void TestE2eWorkflows::requestRows()
{
    // A trace of the first row: code 3 writes 2.5 to TVX_VAR index 17, the third token 1 keeps the
    // file as .REC, and the sync counter goes from 3 to 2. With 0 as third token the file is
    // deleted.
    QTest::addColumn<QString>("firstLine");
    QTest::addColumn<int>("syncBefore");
    QTest::addColumn<EAnswer>("answer");
    QTest::addColumn<int>("syncAfter");
    QTest::addColumn<int>("varIndex"); // TVX_VAR element the request writes, -1 none
    QTest::addColumn<double>("varValue");

    QTest::newRow("write, kept") << "3 7 1 17 2.5" << 3 << EAnswer::Kept << 2 << 17 << 2.5;
    QTest::newRow("write, deleted") << "3 7 0 18 -1.25" << 2 << EAnswer::Deleted << 1 << 18 << -1.25;
    // The counter stops at 0 instead of going negative; the value is still written.
    QTest::newRow("write at sync 0") << "3 7 0 19 4" << 0 << EAnswer::Deleted << 0 << 19 << 4.0;
    // # means leave as is. With nothing to change the request still succeeds and is counted.
    QTest::newRow("tool offset, both #") << "2 7 0 12 a b # #" << 1 << EAnswer::Deleted << 0 << -1 << 0.0;
    // This and the rows below fail: the counter stays at 3 so that the part program does not go
    // on, and the file is kept as .REP even where the third token is 0.
    QTest::newRow("unknown code") << "5 1 0 x" << 3 << EAnswer::Failed << 3 << -1 << 0.0;
    QTest::newRow("three tokens") << "1 1 0" << 3 << EAnswer::Failed << 3 << -1 << 0.0;
    // Two blanks in a row enclose an empty token; they are not taken as one separator.
    QTest::newRow("empty machine id") << "2  7 1 12 a b 0.5 #" << 3 << EAnswer::Failed << 3 << -1 << 0.0;
    // One beyond the highest index used here: 999 is still read in the folder test.
    QTest::newRow("index 1000") << "3 7 0 1000 1" << 3 << EAnswer::Failed << 3 << -1 << 0.0;
    QTest::newRow("unknown tool name") << "2 7 0 NO_SUCH_TOOL a b 0.1 # 1" << 3 << EAnswer::Failed << 3 << -1 << 0.0;
    QTest::newRow("empty first line") << "" << 3 << EAnswer::Failed << 3 << -1 << 0.0;
}

void TestE2eWorkflows::requestsAnsweredBySuffix_data()
{
    requestRows();
}

QStringList TestE2eWorkflows::serverRequestFolderEntries() const
{
    // A folder that does not exist gives an empty list. Files of earlier requests stay in it,
    // which is why callers compare a listing from before with one from after.
    return QDir(m_server.applDir() + QStringLiteral("/orlo/request")).entryList(QDir::Files, QDir::Name);
}

// Sends one request through a client process of its own. True means that the client printed an
// outcome, not that the request succeeded: a refused request returns true with the state "failed".
bool TestE2eWorkflows::sendRequest(const QString& firstLine, QJsonObject& outcome)
{
    const QString file = m_work.filePath(QStringLiteral("probe.req"));
    // The carriage return and the second line belong to the check: neither may become part of the
    // request's last token.
    if (!CHostFixture::writeFile(file, (firstLine + QStringLiteral("\r\nignored second line\n")).toUtf8()))
        return false;
    QProcess cli;
    // The client gives up after 30 s by itself, before the 40 s granted here. A request without an
    // answer thus normally ends with the client's own report, not with a kill.
    cli.start(CHostFixture::executable(QStringLiteral("orlo-cli")),
              {QStringLiteral("--server"), QStringLiteral("127.0.0.1:%1").arg(m_port), QStringLiteral("--app-dir"),
               m_server.applDir(), QStringLiteral("--json"), QStringLiteral("req"), file, QStringLiteral("--timeout"),
               QStringLiteral("30")});
    if (!cli.waitForFinished(40000)) {
        cli.kill();
        cli.waitForFinished();
        return false;
    }
    outcome = QJsonDocument::fromJson(cli.readAllStandardOutput()).object();
    return !outcome.isEmpty();
}

// The list is padded with one element at the front so that index and row agree: with 6 machine
// axes, X of frame 1 is row 1 + 1 * 6 = 7. Comparing whole lists also shows a write into a
// neighbour's row.
QList<double> TestE2eWorkflows::frameRows(const QString& pattern)
{
    QList<double> values{0.0}; // rows count from 1
    for (int nRow = 1; nRow < 3 * m_machineAxes; ++nRow)
        values.append(ncValue(m_server, pattern.arg(nRow)).toDouble());
    return values;
}

void TestE2eWorkflows::requestsAnsweredBySuffix()
{
    QFETCH(QString, firstLine);
    QFETCH(int, syncBefore);
    QFETCH(EAnswer, answer);
    QFETCH(int, syncAfter);
    QFETCH(int, varIndex);
    QFETCH(double, varValue);

    QVERIFY(setInt(m_server, SyncVar, syncBefore));
    const QStringList before = serverRequestFolderEntries();
    QJsonObject outcome;
    QVERIFY(sendRequest(firstLine, outcome));
    // Kept and Deleted both count as succeeded for the sender; the difference shows in the folder
    // alone.
    QCOMPARE(outcome.value(QStringLiteral("state")).toString(),
             answer == EAnswer::Failed ? QStringLiteral("failed") : QStringLiteral("succeeded"));

    QStringList added;
    for (const QString& entry : serverRequestFolderEntries()) {
        if (!before.contains(entry))
            added.append(entry);
    }
    switch (answer) {
    case EAnswer::Kept:
        // One new entry: the request's own name must not stay beside the renamed file.
        QCOMPARE(added.size(), 1);
        QVERIFY2(added.first().endsWith(QStringLiteral(".REC")), qPrintable(added.first()));
        break;
    case EAnswer::Failed:
        QCOMPARE(added.size(), 1);
        QVERIFY2(added.first().endsWith(QStringLiteral(".REP")), qPrintable(added.first()));
        break;
    case EAnswer::Deleted:
        QCOMPARE(added, QStringList());
        break;
    }
    // Read without a wait, since the client returns after the answer. The counter must have been
    // dealt with by then.
    QCOMPARE(ncValue(m_server, SyncVar).toInt(), syncAfter);
    if (varIndex >= 0)
        QCOMPARE(ncValue(m_server, tvxVar(varIndex)).toDouble(), varValue);
}

void TestE2eWorkflows::readRequestAnswersItsSenderOnly()
{
    QVERIFY(nc(m_server, {QStringLiteral("set"), tvxVar(5), QStringLiteral("1234567.0"), QStringLiteral("--type"),
                          QStringLiteral("double")}));
    // Not 0, so that a wrong count-down would show: a read request leaves the counter alone.
    QVERIFY(setInt(m_server, SyncVar, 2));
    CEventStream bystander;
    QVERIFY(startStream(bystander));
    const int nFrom = bystander.size();

    const QString resultFile = m_work.filePath(QStringLiteral("VAR5.RES"));
    // A file left from before must not pass for the answer.
    QFile::remove(resultFile);
    QJsonObject outcome;
    QVERIFY(sendRequest(QStringLiteral("4 7 0 5 VAR5.RES"), outcome));
    QCOMPARE(outcome.value(QStringLiteral("state")).toString(), QStringLiteral("succeeded"));
    QCOMPARE(QFileInfo(outcome.value(QStringLiteral("result_file")).toString()).fileName(), QStringLiteral("VAR5.RES"));
    // Six significant digits, as %g writes them: 1234567 becomes 1.23457e+06. No line end follows.
    QCOMPARE(readFile(resultFile), QByteArray("1.23457e+06"));
    QCOMPARE(ncValue(m_server, SyncVar).toInt(), 2);

    // Closes the range for the bystander: had the server sent the result or the state to every
    // client, the event would lie in front of this index.
    const int nFence = fence(bystander);
    QVERIFY(nFence >= 0);
    QCOMPARE(bystander.ofKind(QStringLiteral("result_file"), nFrom, nFence).size(), 0);
    QCOMPARE(bystander.ofKind(QStringLiteral("request_state"), nFrom, nFence).size(), 0);
}

void TestE2eWorkflows::readRequestResultDespiteMarkAndBlanks_data()
{
    QTest::addColumn<QString>("firstLine");
    QTest::addColumn<QString>("resultName");
    // The mark stands directly before the request code; if it were not skipped, the first token
    // would not be 4.
    QTest::newRow("byte-order mark") << QStringLiteral("\ufeff4 7 0 5 BOM.TXT") << "BOM.TXT";
    // The no-break space is not an ordinary blank; left in place, it would become part of the file
    // name.
    QTest::newRow("no-break space after the name") << QStringLiteral("4 7 0 5 NB.TXT\u00a0") << "NB.TXT";
}

void TestE2eWorkflows::readRequestResultDespiteMarkAndBlanks()
{
    QFETCH(QString, firstLine);
    QFETCH(QString, resultName);
    QVERIFY(nc(m_server, {QStringLiteral("set"), tvxVar(5), QStringLiteral("2.5"), QStringLiteral("--type"),
                          QStringLiteral("double")}));
    QFile::remove(m_work.filePath(resultName));
    QJsonObject outcome;
    QVERIFY(sendRequest(firstLine, outcome));
    QCOMPARE(outcome.value(QStringLiteral("state")).toString(), QStringLiteral("succeeded"));
    QCOMPARE(QFileInfo(outcome.value(QStringLiteral("result_file")).toString()).fileName(), resultName);
    QCOMPARE(readFile(m_work.filePath(resultName)), QByteArray("2.5"));
}

void TestE2eWorkflows::offsetExamplesChangeTheirRows()
{
    const QString radius12 = QStringLiteral("/Tool/Compensation/edgeData[u1,c12,15]");
    const QString length12 = QStringLiteral("/Tool/Compensation/edgeData[u1,c12,12]");
    const QString radius1 = QStringLiteral("/Tool/Compensation/edgeData[u1,c1,15]");
    const auto rows = [this](const QString& pattern) { return frameRows(pattern); };
    const QString fine = QStringLiteral("/Channel/UserFrame/linShiftFine[u1,%1]");
    const QString coarse = QStringLiteral("/Channel/UserFrame/linShift[u1,%1]");
    const QString rotation = QStringLiteral("/Channel/UserFrame/rotation[u1,%1]");
    const double radius12Before = ncValue(m_server, radius12).toDouble();
    const double length12Before = ncValue(m_server, length12).toDouble();
    const double radius1Before = ncValue(m_server, radius1).toDouble();
    QList<double> fineBefore = rows(fine);
    const QList<double> coarseBefore = rows(coarse);
    QList<double> rotationBefore = rows(rotation);
    // Three requests follow that each succeed, so the counter has to pass 2, 1 and 0.
    QVERIFY(setInt(m_server, SyncVar, 3));

    QJsonObject outcome;
    // The value is given for the diameter and the edge holds the radius, so 0.02 changes it by
    // 0.01. The # leaves the length alone, and tool 1 serves as the neighbour that must not
    // change.
    QVERIFY(sendRequest(QStringLiteral("2 7 0 12 a b 0.02 #"), outcome));
    QCOMPARE(outcome.value(QStringLiteral("state")).toString(), QStringLiteral("succeeded"));
    QCOMPARE(ncValue(m_server, radius12).toDouble(), radius12Before + 0.01);
    QCOMPARE(ncValue(m_server, length12).toDouble(), length12Before);
    QCOMPARE(ncValue(m_server, radius1).toDouble(), radius1Before);
    QCOMPARE(ncValue(m_server, SyncVar).toInt(), 2);

    // G54 is frame 1; X is mapped to machine axis 1.
    QVERIFY(sendRequest(QStringLiteral("1 7 0 G54 a b # # # # # 0.5 0"), outcome));
    QCOMPARE(outcome.value(QStringLiteral("state")).toString(), QStringLiteral("succeeded"));
    fineBefore[1 + 1 * m_machineAxes] += 0.5;
    QCOMPARE(rows(fine), fineBefore);
    QCOMPARE(rows(rotation), rotationBefore);
    QCOMPARE(ncValue(m_server, SyncVar).toInt(), 1);

    // RZ as a rotation turns about the axis mapped for Z.
    QVERIFY(sendRequest(QStringLiteral("1 7 0 G54 a b 90 # # # # # 1"), outcome));
    QCOMPARE(outcome.value(QStringLiteral("state")).toString(), QStringLiteral("succeeded"));
    // Z is mapped to machine axis 3, so in frame 1 the row is 3 + m_machineAxes. The fine shifts
    // must still be those left by the request before.
    rotationBefore[3 + 1 * m_machineAxes] += 90;
    QCOMPARE(rows(rotation), rotationBefore);
    QCOMPARE(rows(fine), fineBefore);
    QCOMPARE(rows(coarse), coarseBefore);
    QCOMPARE(ncValue(m_server, SyncVar).toInt(), 0);
}

void TestE2eWorkflows::dialogRequestAnsweredBySoftkey()
{
    QVERIFY(nc(m_server, {QStringLiteral("set"), dialogText(1), QStringLiteral("Clean the probe tip, then go on?")}));
    QVERIFY(nc(m_server, {QStringLiteral("set"), dialogText(2), QStringLiteral("Depth")}));
    // Left over from an earlier dialog; the input field must nevertheless start empty, which is
    // checked below.
    QVERIFY(nc(m_server, {QStringLiteral("set"), dialogText(3), QStringLiteral("stale answer")}));
    QVERIFY(setInt(m_server, dialogInt(2), 1)); // with an input field
    QVERIFY(setInt(m_server, dialogInt(3), 3)); // Yes, No, Cancel
    QVERIFY(setInt(m_server, dialogInt(4), 0));
    // Set last because it raises the request: texts, buttons and the cleared result have to be in
    // place when the plug-in reads them.
    QVERIFY(setInt(m_server, dialogInt(1), 1));

    QTRY_COMPARE_WITH_TIMEOUT(m_server.show().value(QStringLiteral("screen")).toString(), QStringLiteral("screenIMSG"),
                              EventTimeoutMs);
    const QJsonObject state = m_server.show();
    QCOMPARE(state.value(QStringLiteral("status")).toObject().value(QStringLiteral("texts")).toArray(),
             (QJsonArray{QStringLiteral("ID: 0"), QStringLiteral("Sender: CNC program")}));
    for (int nIndex = 2; nIndex <= 8; ++nIndex) {
        // Three buttons take the softkeys 5 to 7; the others from 2 to 8 must be disabled.
        const bool bEnabled = nIndex >= 5 && nIndex <= 7;
        QVERIFY2(CHostFixture::softkey(state, QStringLiteral("myVr"), nIndex).value(QStringLiteral("enabled")).toBool() == bEnabled,
                 qPrintable(QStringLiteral("softkey %1").arg(nIndex)));
    }
    // Stays 1 while the dialog is open, so the part program goes on waiting.
    QCOMPARE(ncValue(m_server, dialogInt(1)).toInt(), 1);

    // The form's widgets in the order it creates them: message label and view, input
    // label and field.
    QJsonObject answer;
    QString errInfo;
    QVERIFY2(m_server.ctl({QStringLiteral("widgets")}, answer, errInfo), qPrintable(errInfo));
    const QJsonArray widgets = answer.value(QStringLiteral("widgets")).toArray();
    QCOMPARE(widgets.size(), 4);
    QCOMPARE(widgets.at(1).toObject().value(QStringLiteral("text")).toString(),
             QStringLiteral("Clean the probe tip, then go on?"));
    QCOMPARE(widgets.at(2).toObject().value(QStringLiteral("text")).toString(), QStringLiteral("Depth:"));
    const QJsonObject field = widgets.at(3).toObject();
    QCOMPARE(field.value(QStringLiteral("text")).toString(), QString());
    QVERIFY2(m_server.ctl({QStringLiteral("type"), field.value(QStringLiteral("address")).toString(),
                           QStringLiteral("12.5 mm")}, answer, errInfo),
             qPrintable(errInfo));
    // Key 6 is the second of the three enabled keys, No, which is reported to the NC as button 7.
    QVERIFY2(m_server.ctl({QStringLiteral("softkey"), QStringLiteral("myVr"), QStringLiteral("6")}, answer, errInfo),
             qPrintable(errInfo)); // "doNo"
    // 2 tells the part program that the answer is there. Button and text are read right after it
    // without a wait, so they must have been written before the state changed.
    QTRY_COMPARE_WITH_TIMEOUT(ncValue(m_server, dialogInt(1)).toInt(), 2, EventTimeoutMs);
    QCOMPARE(ncValue(m_server, dialogInt(4)).toInt(), 7);
    QCOMPARE(ncValue(m_server, dialogText(3)).toString(), QStringLiteral("12.5 mm"));
    QVERIFY2(m_server.waitForLog(
                 QStringLiteral("Process dialog succeeded. ClickedButton=7, InputName=Depth, InputValue=12.5 mm"), errInfo),
             qPrintable(errInfo));
    QVERIFY(m_server.show().value(QStringLiteral("screen")).toString() != QLatin1String("screenIMSG"));
}

// Hands the steps to the virtual NC and waits for that script by its number. The timeout covers
// the script as a whole, since it holds several waits of its own. On failure the reason is printed
// here, as the caller sees just false.
bool TestE2eWorkflows::play(CHostFixture& host, const QStringList& steps)
{
    int nScript = 0;
    QString errInfo;
    const bool bDone = host.play(steps, nScript, errInfo) && host.waitForScript(nScript, errInfo, 3 * EventTimeoutMs);
    if (!bDone)
        qWarning("%s", qPrintable(errInfo));
    return bDone;
}

void TestE2eWorkflows::resultFilesBackToBackAllJournalled()
{
    // The second result follows the reset a moment later, the third within the NC's own
    // write of it: all three within the same second or two.
    const QStringList contents{QStringLiteral("R1=1.001"), QStringLiteral("R1=2.002"), QStringLiteral("R1=3.003")};
    CEventStream stream;
    QVERIFY(startStream(stream));
    const int nFrom = stream.size();
    // The flag goes back to 1 while samples are held, so the plug-in is told neither of the 0 nor
    // of the new 1 and has to find the next result by itself. The pause before the second result
    // places it a moment after the reset; the third comes without one.
    const QStringList steps{QStringLiteral("file %1 %2").arg(ResultFile, contents.at(0)),
                            QStringLiteral("set %1 1").arg(TvxFile),
                            QStringLiteral("wait %1 0").arg(TvxFile),
                            QStringLiteral("hold 2000"),
                            QStringLiteral("pause 20"),
                            QStringLiteral("file %1 %2").arg(ResultFile, contents.at(1)),
                            QStringLiteral("set %1 1").arg(TvxFile),
                            QStringLiteral("wait %1 0").arg(TvxFile),
                            QStringLiteral("hold 2000"),
                            QStringLiteral("file %1 %2").arg(ResultFile, contents.at(2)),
                            QStringLiteral("set %1 1").arg(TvxFile),
                            QStringLiteral("wait %1 0").arg(TvxFile)};
    QVERIFY(play(m_server, steps));
    QStringList names;
    for (int nAt = nFrom - 1, i = 0; i < contents.size(); ++i) {
        // Each search starts behind the last hit, so one journal cannot count twice, and the
        // contents must arrive in the order written.
        nAt = stream.waitFor(CEventStream::kind(QStringLiteral("journal")), nAt + 1);
        QVERIFY(nAt >= 0);
        const QJsonObject journal = stream.at(nAt);
        names.append(QFileInfo(journal.value(QStringLiteral("name")).toString()).fileName());
        QCOMPARE(journal.value(QStringLiteral("content")).toString(), contents.at(i));
        // The three digits are needed when two results fall into the same second.
        QVERIFY2(QRegularExpression(QStringLiteral("^Tarvex\\d{14}(_\\d{3})?\\.cna$")).match(names.last()).hasMatch(),
                 qPrintable(names.last()));
    }
    // Distinct names that sort as the results came.
    QStringList sorted = names;
    // Equal lists prove both properties at once: sorting would move a name out of order, removing
    // duplicates would shorten the list. A name without a number sorts before its numbered ones
    // because "." comes before "_".
    sorted.sort();
    sorted.removeDuplicates();
    QCOMPARE(sorted, names);
    QCOMPARE(ncValue(m_server, TvxFile).toInt(), 0);
}

void TestE2eWorkflows::findSphereResultsBackToBackAllServed()
{
    constexpr int Runs = 3;
    const QString served = QStringLiteral("Execute findspherecenter program succeeded");
    QStringList steps;
    for (int i = 1; i <= Runs; ++i) {
        // For run 2 the values are 2, 2.5 and -2: in "%2.5" just the %2 is a placeholder. They are
        // set before element 4, which raises the request with 1 and then 2. As with the result
        // files, the next run starts while samples are held.
        steps << QStringLiteral("set %1 %2").arg(findSphere(5)).arg(i) << QStringLiteral("set %1 %2.5").arg(findSphere(6)).arg(i)
              << QStringLiteral("set %1 -%2").arg(findSphere(7)).arg(i) << QStringLiteral("set %1 1").arg(findSphere(4))
              << QStringLiteral("set %1 2").arg(findSphere(4)) << QStringLiteral("wait %1 0").arg(findSphere(4))
              << QStringLiteral("hold 2000");
        if (i == 1)
            steps << QStringLiteral("pause 20");
    }
    QVERIFY(play(m_server, steps));
    // Counted over the whole log, so each run must leave its own line. A run swallowed by the one
    // before would leave the count short until the timeout.
    QTRY_COMPARE_WITH_TIMEOUT(m_server.readLog().count(served), Runs, EventTimeoutMs);
    QCOMPARE(ncValue(m_server, findSphere(4)).toDouble(), 0.0);
    QJsonObject answer;
    // The get itself is checked here, so a failed read is not mistaken for a value. The last run's
    // 3 must still stand there.
    QVERIFY(nc(m_server, {QStringLiteral("get"), findSphere(5)}, &answer));
    QCOMPARE(answer.value(QStringLiteral("value")).toDouble(), double(Runs));
    QString errInfo;
    QVERIFY2(m_server.ctl({QStringLiteral("screen"), QStringLiteral("screenLog")}, answer, errInfo), qPrintable(errInfo));
}

void TestE2eWorkflows::axisMapBeyondTheMachineFailsTheRequest()
{
    // The machine builder maps A to an axis the machine does not have, editing the INI file
    // while the host runs; its row would be one of G55's.
    const QString ini = m_server.cfgDir() + QStringLiteral("/TVXNC.INI");
    const QByteArray before = readFile(ini);
    // With 6 machine axes A is mapped to axis 8. In frame 1 that gives row 8 + 6 = 14, which is
    // axis 2 of frame 2, a valid row of the wrong frame. The NC would accept such a write, so the
    // map has to be checked before.
    const QByteArray wrongMap = "1-2-3-" + QByteArray::number(m_machineAxes + 2) + "-0-0";
    QByteArray edited = before;
    edited.replace("wofsaxes=1-2-3-0-0-0", "wofsaxes=" + wrongMap);
    // Fails when the INI file does not hold the line in exactly this form; otherwise the test
    // would go on with the old map.
    QVERIFY(edited != before);
    QVERIFY(CHostFixture::writeFile(ini, edited));
    QString errInfo;
    // The request may be sent only after the new map has been read, or it would be handled with
    // the valid one.
    QVERIFY2(m_server.waitForLog(QStringLiteral("Work Offset Axes Map = ") + QString::fromLatin1(wrongMap), errInfo),
             qPrintable(errInfo));
    const QString fine = QStringLiteral("/Channel/UserFrame/linShiftFine[u1,%1]");
    const QList<double> fineBefore = frameRows(fine);

    QJsonObject outcome;
    // The third value is RX and the last token 0 says it is no rotation, as the awaited log line
    // shows.
    QVERIFY(sendRequest(QStringLiteral("1 7 0 G54 a b # # 1 # # # 0"), outcome));
    QCOMPARE(outcome.value(QStringLiteral("state")).toString(), QStringLiteral("failed"));
    QCOMPARE(frameRows(fine), fineBefore);
    QVERIFY2(m_server.waitForLog(QStringLiteral(", GCode=G54, IsRot=0, RX=1, ErrInfo=Invalid parameter Work Offset Axes Map"),
                                 errInfo),
             qPrintable(errInfo));

    const QString restored = QStringLiteral("Work Offset Axes Map = 1-2-3-0-0-0");
    // The log may already hold this line from before, so its count is taken first and a further
    // one is awaited. Returning earlier would leave the next tests with the wrong map.
    const int nRestored = m_server.readLog().count(restored);
    QVERIFY(CHostFixture::writeFile(ini, before));
    QTRY_VERIFY_WITH_TIMEOUT(m_server.readLog().count(restored) > nRestored, EventTimeoutMs);
}

void TestE2eWorkflows::resultFileWithoutServerLandsInJournal()
{
    const QByteArray content = "R1=1.5\nR2=2.25\n";
    const QString local = m_work.filePath(QStringLiteral("result-folder.mpf"));
    QVERIFY(CHostFixture::writeFile(local, content));
    QVERIFY(nc(m_folder, {QStringLiteral("write"), ResultFile, local}));
    QVERIFY(setInt(m_folder, TvxFile, 1));
    QTRY_COMPARE_WITH_TIMEOUT(ncValue(m_folder, TvxFile).toInt(), 0, EventTimeoutMs);
    const QDir journal(m_folder.installDir() + QStringLiteral("/vnc/net/127.0.0.1/tarvex/Journal"));
    // One file exactly: no other test hands a result file to this host.
    QTRY_COMPARE_WITH_TIMEOUT(journal.entryList(QDir::Files).size(), 1, EventTimeoutMs);
    const QString name = journal.entryList(QDir::Files).first();
    QVERIFY2(QRegularExpression(QStringLiteral("^Tarvex\\d{14}\\.cna$")).match(name).hasMatch(), qPrintable(name));
    QCOMPARE(readFile(journal.filePath(name)), content);
    QString errInfo;
    QVERIFY(m_folder.waitForLog(QStringLiteral("Handle TVX result file succeeded. ResultFile=//127.0.0.1/tarvex/Journal/%1").arg(name),
                                errInfo));
    // With the server disabled, not even an attempt to send may be logged.
    QVERIFY(!m_folder.readLog().contains(QStringLiteral("Send TVX result file")));
}

QString TestE2eWorkflows::reqFolder() const
{
    return m_folder.installDir() + QStringLiteral("/vnc/net/127.0.0.1/tarvex/req");
}

void TestE2eWorkflows::dropRequest(const QString& name, const QString& firstLine)
{
    QVERIFY(QDir().mkpath(reqFolder()));
    // Written aside and renamed: the interpreter never sees half a file.
    const QString partial = QStringLiteral("%1/%2.part").arg(reqFolder(), name);
    QVERIFY(CHostFixture::writeFile(partial, (firstLine + QStringLiteral("\n")).toUtf8()));
    // QFile::rename() does not overwrite, so this fails when a request of the same name is still
    // waiting.
    QVERIFY(QFile::rename(partial, QStringLiteral("%1/%2.req").arg(reqFolder(), name)));
}

void TestE2eWorkflows::folderRequestsAnsweredBySuffix_data()
{
    requestRows();
}

void TestE2eWorkflows::folderRequestsAnsweredBySuffix()
{
    QFETCH(QString, firstLine);
    QFETCH(int, syncBefore);
    QFETCH(EAnswer, answer);
    QFETCH(int, syncAfter);
    QFETCH(int, varIndex);
    QFETCH(double, varValue);

    QVERIFY(setInt(m_folder, SyncVar, syncBefore));
    // The row's tag without its non-word characters, so "write, kept" becomes probewritekept. Each
    // row has its own name, and a .REC or .REP left by another row cannot be taken for its answer.
    const QString name = QStringLiteral("probe%1").arg(QTest::currentDataTag()).remove(QRegularExpression(QStringLiteral("\\W")));
    dropRequest(name, firstLine);
    const QString base = QStringLiteral("%1/%2").arg(reqFolder(), name);
    // The vanished .req is the signal that the request is done. Suffix, counter and variable are
    // read without further waiting, so they must be settled by then.
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(base + QStringLiteral(".req")), EventTimeoutMs);
    QCOMPARE(QFile::exists(base + QStringLiteral(".REC")), answer == EAnswer::Kept);
    QCOMPARE(QFile::exists(base + QStringLiteral(".REP")), answer == EAnswer::Failed);
    QCOMPARE(ncValue(m_folder, SyncVar).toInt(), syncAfter);
    if (varIndex >= 0)
        QCOMPARE(ncValue(m_folder, tvxVar(varIndex)).toDouble(), varValue);
    // The working copy in the application folder is gone again.
    QCOMPARE(QFile::exists(QStringLiteral("%1/%2.req").arg(m_folder.applDir(), name)), false);
}

void TestE2eWorkflows::folderReadRequestAnswersInTheRequestFolder()
{
    QVERIFY(nc(m_folder, {QStringLiteral("set"), tvxVar(999), QStringLiteral("-0.000125"), QStringLiteral("--type"),
                          QStringLiteral("double")}));
    QVERIFY(setInt(m_folder, SyncVar, 2));
    // The third token 1 keeps the request, which gives the test a file to wait for: read.REC.
    dropRequest(QStringLiteral("read"), QStringLiteral("4 7 1 999 VAR999.RES"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(reqFolder() + QStringLiteral("/read.REC")), EventTimeoutMs);
    // The result lies beside the request, not in the application folder. This number is still
    // written without an exponent: %g switches to one below 0.0001.
    QCOMPARE(readFile(reqFolder() + QStringLiteral("/VAR999.RES")), QByteArray("-0.000125"));
    QCOMPARE(QFile::exists(m_folder.applDir() + QStringLiteral("/VAR999.RES")), false);
    QCOMPARE(ncValue(m_folder, SyncVar).toInt(), 2);
}

void TestE2eWorkflows::folderRequestsBackToBackUnderOneNameAllServed()
{
    // A part program that hands over its next request under the same name the moment it
    // sees the count-down of the one before.
    constexpr int Requests = 4;
    QVERIFY(QDir().mkpath(reqFolder()));
    // The request folder as the NC addresses it; on disk it is reqFolder(), which has to exist
    // before the script writes into it.
    const QString request = QStringLiteral("//127.0.0.1/tarvex/req/again.req");
    QStringList steps;
    for (int i = 1; i <= Requests; ++i)
        steps << QStringLiteral("set %1 1").arg(SyncVar) << QStringLiteral("file %1 3 7 0 %2 %3.5").arg(request).arg(40 + i).arg(i)
              << QStringLiteral("wait %1 0").arg(SyncVar);
    QVERIFY(play(m_folder, steps));
    for (int i = 1; i <= Requests; ++i)
        QCOMPARE(ncValue(m_folder, tvxVar(40 + i)).toDouble(), i + 0.5);
    // The count-down may be seen before the file is removed, so the last removal is awaited.
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(reqFolder() + QStringLiteral("/again.req")), EventTimeoutMs);
    QCOMPARE(ncValue(m_folder, SyncVar).toInt(), 0);
}

// No GUI application is needed in this process: the screens under test belong to the hosts and are
// reached through their control sockets.
QTEST_GUILESS_MAIN(TestE2eWorkflows)
#include "tst_e2e_workflows.moc"
