// End-to-end: what the fleet's picture must survive, with a real mosquitto,
// real hosts publishing to it and the real orlo-cli: the current state is the
// retained one after an outage that dropped events, texts and ids reach the
// broker bounded and the log says when an id was changed or a session keeps
// being taken, and the terminal view drawn in tmux keeps hostile payloads
// from changing the terminal.
#include "BrokerFixture.h"
#include "HostFixture.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

#include <functional>
#include <memory>

#include <csignal>
#include <sys/types.h>

namespace {

// In milliseconds, the upper limit for each polled condition and for the orlo-cli run that must
// end by itself. A condition that holds earlier ends its wait early, so a passing run seldom
// spends it.
constexpr int kWaitMs = 20000;

// QTRY_* counts its turns, not the time: a check that takes a second itself needs a deadline.
bool Eventually(const std::function<bool()>& check)
{
    QDeadlineTimer deadline(kWaitMs);
    while (!deadline.hasExpired()) {
        if (check())
            return true;
        QThread::msleep(50);
    }
    // One last look after the deadline: the condition may have come true during the final sleep.
    return check();
}

// Reads the whole log anew on each call. A file that can't be opened gives an empty string, so
// polling simply goes on until the server has created it; a check that some text is absent
// therefore means little until another text has been found.
QString ServerLog(const CHostFixture& host)
{
    QFile file(host.applDir() + QStringLiteral("/orlo/logs/OrloNetServer.log"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Matches anywhere in the log since the host started, not just in new lines. It can't wait for the
// second occurrence of a message: after a reconnect "MQTT connected." is already there from the
// first time, so such a check has to count occurrences. On failure the whole log goes to the test
// output.
bool WaitForServerLog(const CHostFixture& host, const QString& text)
{
    if (Eventually([&] { return ServerLog(host).contains(text); }))
        return true;
    qWarning("not in the server log: %s\n%s", qPrintable(text), qPrintable(ServerLog(host)));
    return false;
}

// The retained payload of one topic, as a JSON object.
QJsonObject Retained(const CBrokerFixture& broker, const QString& topic)
{
    // Everything up to the first space is cut off as the topic, so the topic itself must hold no
    // space. With nothing retained, indexOf() gives -1, the cut starts at 0 and the empty text
    // parses to an empty object; its status then reads as 0, which lets callers poll for a
    // non-zero one.
    const QString line = broker.retained(topic).join(QString());
    return QJsonDocument::fromJson(line.mid(line.indexOf(QLatin1Char(' ')) + 1).toUtf8()).object();
}

} // namespace

// Qt Test runs init() before and cleanup() after each test slot, so every test gets its own broker
// and its own host installation, and nothing retained by one test reaches the next.
class TestE2eFleet : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void retainedStatusIsTheRealOneAfterAnOutage();
    void publishedTextsAreBoundedAndChangedIdsLogged();
    void sessionTakenOverRepeatedlyIsNoticed();
    void stoppedBrokerIsNamed();
    void frozenBrokerIsNoticed();
    void terminalViewKeepsHostilePayloadsFromTheTerminal();

private:
    void startHost(CHostFixture& host, const QString& machineId, const QStringList& extra = {});
    bool ctl(CHostFixture& host, const QStringList& args);
    QString tmux(const QStringList& args, int* pExitCode = nullptr) const;
    void publish(const QString& topic, const QByteArray& payload);

    std::unique_ptr<CHostFixture> m_host;
    std::unique_ptr<CBrokerFixture> m_broker;
    // Empty as long as the test has started no tmux server; cleanup() goes by that.
    QString m_tmuxSocket;
};

void TestE2eFleet::init()
{
    // Both objects are made before the first check that can return early, because cleanup() uses
    // m_host without testing it for null.
    m_host = std::make_unique<CHostFixture>();
    m_broker = std::make_unique<CBrokerFixture>();
    QString errInfo;
    QVERIFY2(m_broker->start(errInfo), qPrintable(errInfo));
    QVERIFY2(m_host->prepare(errInfo), qPrintable(errInfo));
}

void TestE2eFleet::cleanup()
{
    // Must come before the clear below, since tmux() addresses the server by this name.
    if (!m_tmuxSocket.isEmpty())
        tmux({QStringLiteral("kill-server")});
    m_tmuxSocket.clear();
    // Has to be told to the fixture before the reset destroys it.
    m_host->setKeepInstallation(QTest::currentTestFailed());
    if (m_host->isRunning()) {
        QString errInfo;
        m_host->stop(errInfo);
    }
    m_host.reset();
    m_broker.reset();
}

// Writes the server's settings and starts it; m_broker must already be running, as its port goes
// into the file. A failing QVERIFY in here returns from this helper only, and the calling test
// goes on to its next statement.
void TestE2eFleet::startHost(CHostFixture& host, const QString& machineId, const QStringList& extra)
{
    // The short backoff of 200 to 400 ms lets several reconnect attempts fit into one kWaitMs. The
    // extra lines come last and so still belong to the [OrloNetServer] section.
    const QStringList lines = QStringList {QStringLiteral("[OrloNetServer]"), QStringLiteral("mqtt_enabled=1"),
                                           QStringLiteral("mqtt_host=127.0.0.1"), QStringLiteral("mqtt_port=%1").arg(m_broker->port()),
                                           QStringLiteral("mqtt_machine_id=") + machineId, QStringLiteral("mqtt_reconnect_min_ms=200"),
                                           QStringLiteral("mqtt_reconnect_max_ms=400")}
        + extra;
    QVERIFY(CHostFixture::writeFile(host.applDir() + QStringLiteral("/orlo/OrloNetServer.ini"), (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8()));
    QFile::setPermissions(host.applDir() + QStringLiteral("/orlo"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    quint16 port = 0;
    QString errInfo;
    QVERIFY2(host.startWithServer(port, errInfo), qPrintable(errInfo));
}

bool TestE2eFleet::ctl(CHostFixture& host, const QStringList& args)
{
    return host.ctlStep(args);
}

void TestE2eFleet::retainedStatusIsTheRealOneAfterAnOutage()
{
    // Room for three events: the alarm raised while the broker is away is
    // among the oldest dropped by the moves after it.
    startHost(*m_host, QStringLiteral("m1"), {QStringLiteral("mqtt_queue_events=3")});
    QVERIFY(WaitForServerLog(*m_host, QStringLiteral("MQTT connected.")));
    // Polls for the state before the outage, so that the 3 expected later is a real change from 1.
    QVERIFY(Eventually([&] { return Retained(*m_broker, QStringLiteral("gleanix/m1/machine_status")).value(QStringLiteral("status")).toInt() == 1; }));
    m_broker->kill();
    // The alarm must be raised only once the host knows that the connection is gone, so that it
    // has to wait in the queue.
    QVERIFY(WaitForServerLog(*m_host, QStringLiteral("MQTT connection lost; reconnecting with backoff.")));
    QVERIFY(ctl(*m_host, {QStringLiteral("nc"), QStringLiteral("alarm"), QStringLiteral("come"), QStringLiteral("700"), QStringLiteral("Door open")}));
    // The alarm and six moves make at least seven events for three places. The positions run from
    // 10 to 60, and the last one, 6 * 10 = 60, is what the fresh broker must show in the end.
    for (int i = 1; i <= 6; ++i) {
        QVERIFY(ctl(*m_host, {QStringLiteral("nc"), QStringLiteral("move"), QStringLiteral("X"), QString::number(i * 10)}));
        QThread::msleep(250); // the NC's update interval: each move an event of its own
    }
    // Proves that events really were lost; without this the checks below could pass on a queue
    // that simply delivered everything.
    QVERIFY(WaitForServerLog(*m_host, QStringLiteral("MQTT queue full: the oldest events are dropped")));

    // A fresh broker knows nothing; what the machine gives it back is its state now.
    QString errInfo;
    // The host is not restarted and still dials the port written to its settings, so the broker
    // has to come back on that same port.
    QVERIFY2(m_broker->start(errInfo), qPrintable(errInfo));
    QVERIFY(WaitForServerLog(*m_host, QStringLiteral("MQTT events dropped before the broker took them.")));
    QVERIFY(Eventually([&] { return Retained(*m_broker, QStringLiteral("gleanix/m1/machine_status")).value(QStringLiteral("status")).toInt() == 3; }));
    // Needs no polling: the text is in the same payload as the status that was just seen.
    QCOMPARE(Retained(*m_broker, QStringLiteral("gleanix/m1/machine_status")).value(QStringLiteral("alarm_text")).toString(), QStringLiteral("Door open"));
    QVERIFY(Eventually([&] {
        // contains() compares whole objects, so an axis entry with any further field would not
        // match.
        return Retained(*m_broker, QStringLiteral("gleanix/m1/axis_positions")).value(QStringLiteral("axes")).toArray().contains(
            QJsonObject {{QStringLiteral("name"), QStringLiteral("X")}, {QStringLiteral("position"), 60}});
    }));

    // And the view says so.
    QProcess cli;
    cli.start(CHostFixture::executable(QStringLiteral("orlo-cli")),
              {QStringLiteral("fleet"), QStringLiteral("--broker"), m_broker->address(), QStringLiteral("--json-state"), QStringLiteral("--timeout"), QStringLiteral("2")});
    QVERIFY(cli.waitForFinished(kWaitMs));
    // One JSON state per line, the last being the newest. Even empty output splits into one empty
    // element, so last() is valid and the comparisons below fail properly.
    const QList<QByteArray> states = cli.readAllStandardOutput().trimmed().split('\n');
    const QJsonObject last = QJsonDocument::fromJson(states.last()).object();
    const QJsonObject machine = last.value(QStringLiteral("machines")).toArray().at(0).toObject();
    QCOMPARE(machine.value(QStringLiteral("id")).toString(), QStringLiteral("m1"));
    QCOMPARE(machine.value(QStringLiteral("state")).toString(), QStringLiteral("alarm"));
    QCOMPARE(last.value(QStringLiteral("broker")).toObject().value(QStringLiteral("state")).toString(), QStringLiteral("connected"));
}

void TestE2eFleet::publishedTextsAreBoundedAndChangedIdsLogged()
{
    // The space can't stay: the id becomes cell_1, and the topics read below are built with that
    // form.
    startHost(*m_host, QStringLiteral("cell 1"));
    QVERIFY(WaitForServerLog(*m_host, QStringLiteral("MQTT machine id changed to fit one topic level")));
    QVERIFY(ServerLog(*m_host).contains(QStringLiteral("Given=cell 1, Used=cell_1")));
    QVERIFY(WaitForServerLog(*m_host, QStringLiteral("MQTT connected.")));
    const QString longText(70000, QLatin1Char('x'));
    QVERIFY(ctl(*m_host, {QStringLiteral("nc"), QStringLiteral("alarm"), QStringLiteral("come"), QStringLiteral("700"), longText}));
    QVERIFY(Eventually([&] { return Retained(*m_broker, QStringLiteral("gleanix/cell_1/machine_status")).value(QStringLiteral("status")).toInt() == 3; }));
    const QStringList raw = m_broker->retained(QStringLiteral("gleanix/cell_1/machine_status"));
    // Measures topic and payload together. With 1024 characters of alarm text, fewer than 976 are
    // left for the topic and all other fields.
    QVERIFY2(raw.join(QString()).size() < 2000, qPrintable(QString::number(raw.join(QString()).size())));
    QCOMPARE(Retained(*m_broker, QStringLiteral("gleanix/cell_1/machine_status")).value(QStringLiteral("alarm_text")).toString(), longText.left(1024));
}

void TestE2eFleet::sessionTakenOverRepeatedlyIsNoticed()
{
    // Two ids that become the same one: one client id, each connect takes the other's session.
    startHost(*m_host, QStringLiteral("cell/1"));
    // cleanup() stops only m_host, so this host is stopped at the end of the test itself.
    CHostFixture second;
    QString errInfo;
    QVERIFY2(second.prepare(errInfo), qPrintable(errInfo));
    startHost(second, QStringLiteral("cell 1"));
    const QString noticed = QStringLiteral("MQTT session taken over repeatedly");
    QDeadlineTimer deadline(kWaitMs);
    // Either host may be the one that notices, so both logs are watched; WaitForServerLog()
    // follows just one.
    while (!deadline.hasExpired() && !ServerLog(*m_host).contains(noticed) && !ServerLog(second).contains(noticed))
        QThread::msleep(100);
    const QString log = ServerLog(*m_host) + ServerLog(second);
    QVERIFY2(log.contains(noticed), qPrintable(log));
    QVERIFY(log.contains(QStringLiteral("ClientId=gleanix-cell_1")));
    second.stop(errInfo);
}

void TestE2eFleet::stoppedBrokerIsNamed()
{
    startHost(*m_host, QStringLiteral("m1"));
    QVERIFY(WaitForServerLog(*m_host, QStringLiteral("MQTT connected.")));
    m_broker->kill();
    QVERIFY(WaitForServerLog(*m_host, QStringLiteral("ErrInfo=connection refused: no broker listens there (stopped?)")));
    // Checked only after the refused attempt has been logged, as an empty log would pass too.
    QVERIFY(!ServerLog(*m_host).contains(QStringLiteral("Unknown error")));
}

void TestE2eFleet::frozenBrokerIsNoticed()
{
    // The keepalive has to be well below kWaitMs, or its expiry could not be seen within the wait.
    startHost(*m_host, QStringLiteral("m1"), {QStringLiteral("mqtt_keepalive_s=5")});
    QVERIFY(WaitForServerLog(*m_host, QStringLiteral("MQTT connected.")));
    QProcess view;
    view.start(CHostFixture::executable(QStringLiteral("orlo-cli")),
               {QStringLiteral("fleet"), QStringLiteral("--broker"), m_broker->address(), QStringLiteral("--json-state"), QStringLiteral("--timeout"), QStringLiteral("60")});
    // Collects all output across both polls, because a single read may end in the middle of a
    // line.
    QByteArray states;
    QVERIFY(Eventually([&] {
        // No event loop runs here, so this call is what lets QProcess take in new output.
        view.waitForReadyRead(100);
        states += view.readAllStandardOutput();
        return states.contains("\"state\":\"connected\"");
    }));
    // Frozen: the connections stay up, nothing is read or answered.
    const pid_t broker = static_cast<pid_t>(m_broker->processId());
    ::kill(broker, SIGSTOP);
    // Gives the host something to publish while the broker answers nothing.
    QVERIFY(ctl(*m_host, {QStringLiteral("nc"), QStringLiteral("move"), QStringLiteral("X"), QStringLiteral("5")}));
    // Both results are kept and checked only after SIGCONT: a failing QVERIFY at this point would
    // return with the broker still frozen and the view still running.
    const bool publisherNoticed = WaitForServerLog(*m_host, QStringLiteral("ErrInfo=no answer from the broker within the keepalive (5 s) while"));
    const bool viewNoticed = Eventually([&] {
        view.waitForReadyRead(100);
        states += view.readAllStandardOutput();
        return states.contains("no answer within the keepalive");
    });
    ::kill(broker, SIGCONT);
    view.kill();
    view.waitForFinished();
    QVERIFY(publisherNoticed);
    QVERIFY2(viewNoticed, states.right(2000).constData());
    // Thawed, it is taken up again.
    QVERIFY(Eventually([&] { return ServerLog(*m_host).count(QStringLiteral("MQTT connected.")) == 2; }));
}

// The socket name keeps this server apart from any other tmux of the user, and /dev/null as
// configuration keeps personal settings out of the result.
QString TestE2eFleet::tmux(const QStringList& args, int* pExitCode) const
{
    QProcess process;
    process.start(QStringLiteral("tmux"), QStringList {QStringLiteral("-L"), m_tmuxSocket, QStringLiteral("-f"), QStringLiteral("/dev/null")} + args);
    process.waitForFinished(10000);
    if (pExitCode)
        *pExitCode = process.exitCode();
    return QString::fromUtf8(process.readAllStandardOutput());
}

void TestE2eFleet::publish(const QString& topic, const QByteArray& payload)
{
    QProcess pub;
    // Retained (-r), since the view starts only after all messages are published. With -s the
    // whole standard input is one message, which ends only when the write channel is closed.
    pub.start(QStringLiteral("mosquitto_pub"), m_broker->clientArgs() + QStringList {QStringLiteral("-t"), topic, QStringLiteral("-r"), QStringLiteral("-s")});
    pub.write(payload);
    pub.closeWriteChannel();
    QVERIFY(pub.waitForFinished(10000));
    QCOMPARE(pub.exitCode(), 0);
}

void TestE2eFleet::terminalViewKeepsHostilePayloadsFromTheTerminal()
{
    const QString now = QString::number(QDateTime::currentMSecsSinceEpoch());
    // The fields follow the time directly and so must begin with a comma: for lathe1 and state,
    // the end reads "seq":0,"time_unix_ms":<now>,"online":true}. All five values go into one arg()
    // call, so a percent sign within them is not replaced again.
    auto message = [&](const QString& id, const QString& kind, const QString& fields) {
        return QStringLiteral(R"({"schema":"gleanix.%2/1","kind":"%2","machine_id":"%1","stream_id":"5","seq":%4,"time_unix_ms":%3%5})")
            .arg(id, kind, now, kind == QLatin1String("state") ? QStringLiteral("0") : QStringLiteral("1"), fields).toUtf8();
    };
    // Clipboard (OSC 52), screen wipe, hidden text for good, a window title,
    // a cursor move drawing a false row, a bidi override.
    const QString evil = QStringLiteral(R"(\u001b]52;c;cm0gLXJmIH4=\u0007\u001b[2J\u001b[8m\u001b]0;owned\u0007\u001b[1;1Hlathe1   running\u202e)");
    publish(QStringLiteral("gleanix/lathe1/state"), message(QStringLiteral("lathe1"), QStringLiteral("state"), QStringLiteral(R"(,"online":true)")));
    publish(QStringLiteral("gleanix/lathe1/program_status"),
            message(QStringLiteral("lathe1"), QStringLiteral("program_status"), QStringLiteral(R"(,"state":1,"program_name":"GAUGE")")));
    publish(QStringLiteral("gleanix/evil/machine_status"),
            message(QStringLiteral("evil"), QStringLiteral("machine_status"), QStringLiteral(R"(,"status":3,"code":700,"alarm_text":"%1")").arg(evil)));
    publish(QStringLiteral("gleanix/evil/journal"), message(QStringLiteral("evil"), QStringLiteral("journal"), QStringLiteral(R"(,"name":"%1","size":1)").arg(evil)));
    // Another machine's row under the attacker's topic: not taken.
    publish(QStringLiteral("gleanix/attacker/machine_status"),
            message(QStringLiteral("lathe1"), QStringLiteral("machine_status"), QStringLiteral(R"(,"status":3,"alarm_text":"FAKE")")));

    // The process id keeps parallel runs on separate servers. Once this is set, cleanup() ends the
    // server.
    m_tmuxSocket = QStringLiteral("fleet-test-%1").arg(QCoreApplication::applicationPid());
    // tmux hands this single string to a shell, so neither the path nor the address may contain a
    // space.
    const QString command = QStringLiteral("%1 fleet --broker %2").arg(CHostFixture::executable(QStringLiteral("orlo-cli")), m_broker->address());
    int exitCode = -1;
    tmux({QStringLiteral("new-session"), QStringLiteral("-d"), QStringLiteral("-x"), QStringLiteral("80"), QStringLiteral("-y"), QStringLiteral("24"),
          QStringLiteral("-s"), QStringLiteral("fleet"), command}, &exitCode);
    QCOMPARE(exitCode, 0);
    // With this on, tmux accepts a clipboard sequence from the program and stores it as a buffer,
    // so one that got through would show in list-buffers below.
    tmux({QStringLiteral("set-option"), QStringLiteral("-g"), QStringLiteral("set-clipboard"), QStringLiteral("on")});
    const QString titleBefore = tmux({QStringLiteral("display-message"), QStringLiteral("-p"), QStringLiteral("#{pane_title}")});
    QString screen;
    QDeadlineTimer deadline(kWaitMs);
    // Waits for both rows in the same capture; the row checks below then all look at that one
    // picture.
    while (!deadline.hasExpired() && !(screen.contains(QStringLiteral("ALARM")) && screen.contains(QStringLiteral("running"))))
        screen = tmux({QStringLiteral("capture-pane"), QStringLiteral("-p"), QStringLiteral("-t"), QStringLiteral("fleet")});
    const QStringList lines = screen.split(QLatin1Char('\n'));
    QVERIFY2(lines.value(0).startsWith(QStringLiteral("broker ") + m_broker->address() + QStringLiteral(" connected since")), qPrintable(screen));
    QVERIFY2(lines.value(1).startsWith(QStringLiteral("MACHINE")), qPrintable(screen));
    QVERIFY2(lines.value(2).startsWith(QStringLiteral("evil           ALARM ")), qPrintable(screen));
    // The doubled backslash means that the screen shows \x1b as four printable characters in place
    // of the escape byte.
    QVERIFY2(lines.value(2).contains(QStringLiteral("700 \\x1b]52")), qPrintable(screen));
    QVERIFY2(lines.value(3).startsWith(QStringLiteral("lathe1         running ")), qPrintable(screen));
    // The alarm text holds "lathe1" as well, behind its escape sequences, so a count of one also
    // shows that the row is cut before that point.
    QCOMPARE(screen.count(QStringLiteral("lathe1")), 1);
    QVERIFY2(!screen.contains(QStringLiteral("attacker")) && !screen.contains(QStringLiteral("FAKE")), qPrintable(screen));
    for (const QString& line : lines)
        QVERIFY2(line.size() <= 80, qPrintable(line));

    // The terminal's state is its own: no attribute left on (a hidden text), no title, no clipboard.
    const QString withAttributes = tmux({QStringLiteral("capture-pane"), QStringLiteral("-p"), QStringLiteral("-e"), QStringLiteral("-t"), QStringLiteral("fleet")});
    // With -e, tmux writes colours and attributes as escape sequences. Any attribute fails this
    // check, including one the view might set itself.
    QVERIFY2(!withAttributes.contains(QStringLiteral("\x1b[")), qPrintable(withAttributes));
    QCOMPARE(tmux({QStringLiteral("display-message"), QStringLiteral("-p"), QStringLiteral("#{pane_title}")}), titleBefore);
    QCOMPARE(tmux({QStringLiteral("list-buffers")}), QString());
    // Still alive and redrawing: the running time ticks on.
    const QString first = lines.value(3);
    QVERIFY(Eventually([&] {
        return tmux({QStringLiteral("capture-pane"), QStringLiteral("-p"), QStringLiteral("-t"), QStringLiteral("fleet")}).split(QLatin1Char('\n')).value(3) != first;
    }));
}

QTEST_GUILESS_MAIN(TestE2eFleet)
#include "tst_e2e_fleet.moc"
