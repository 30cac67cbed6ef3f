// End-to-end: the host publishes its event stream to a real mosquitto on
// loopback; the events are read back with the real mosquitto_sub and compared
// with the same events over the real orlo-cli's gRPC subscription.
#include "BrokerFixture.h"
#include "ControlClient.h"
#include "HostFixture.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

namespace {

// Runs a real host against a broker of its own for each test and checks what reaches the broker,
// the gRPC side and the log. A test writes the settings and starts the host, then causes events
// through the control socket, with which it plays the machine. It reads the results back through a
// subscriber process, the broker's retained messages, the server log or orlo-cli. These run in
// other processes, so the tests poll with a deadline instead of expecting a result at once. The
// settings must be on disk before the host starts, and the subscriber must stand before the events
// it is to see.
constexpr int kWaitMs = 20000;

// One line of mosquitto_sub -v: the topic, a blank, the payload.
struct Published {
    QString topic;
    // Stays an empty object when the text after the topic is no JSON object, so the checks on its
    // fields fail instead of the parsing.
    QJsonObject payload;
};

// Takes the whole output collected so far, in the order the subscriber printed it. Lines without a
// topic and a blank are left out, such as the empty piece behind the last line break.
QList<Published> ParseLines(const QByteArray& output)
{
    QList<Published> messages;
    for (const QByteArray& line : output.split('\n')) {
        // The first blank ends the topic, since blanks in the payload come later and the machine
        // id has none left. In "gleanix/m1/state {...}" it is at 16, so the topic is the first 16
        // bytes and the JSON starts at 17.
        const int blank = line.indexOf(' ');
        if (blank > 0)
            messages.append({QString::fromUtf8(line.left(blank)), QJsonDocument::fromJson(line.mid(blank + 1)).object()});
    }
    return messages;
}

} // namespace

class TestE2eMqtt : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void eventsArriveInOrderWithTheGrpcNumbers();
    void lateSubscriberSeesRetainedStatusAndLastWill();
    void qos0KeepsPublishingPastTheInFlightBound();
    void journalIsAnnouncedAndStaysWithGrpc();
    void brokerRestartKeepsTheHostServingAndCountsTheGap();
    void refusedBrokerSettings_data();
    void refusedBrokerSettings();
    void passwordFromOwnerOnlyFile();
    void fleetViewShowsEveryMachine();
    void tlsBrokerIsVerified();

private:
    // Writes the library's settings file (before the host starts).
    static void writeServerSettings(CHostFixture& host, const QStringList& lines);
    QStringList mqttLines(const QString& machineId) const;
    // Replaces the settings file, starts m_host and fills m_port, which cli() needs. A test that
    // restarts the host later calls m_host->start() itself and goes on using the same port.
    void startHost(const QStringList& settings);
    // Subscribes and returns once the retained online state came in.
    std::unique_ptr<QProcess> startSubscriber(const QString& filter, QByteArray& output);
    // Both waits append what they read to output and search all of it, so a text that came in
    // during an earlier wait counts as found. Wait for something that only the new event can
    // contain.
    bool waitForOutput(QProcess& process, const QString& text, QByteArray& output);
    bool waitForMatch(QProcess& process, const QRegularExpression& pattern, QByteArray& output);
    bool ctl(const QStringList& args);
    // Moves apart by more than the NC's update interval are events of their own.
    bool moveX(int position);
    QString serverLog() const;
    bool waitForServerLog(const QString& text) const;
    // Gives the exit code of orlo-cli, or -1 when it crashed. Needs m_port, so the host must have
    // been started once.
    int cli(const QStringList& args, QByteArray* pOutput = nullptr);
    QString fleet(const QStringList& args);

    // Made anew by init() for each test and data row, so no retained message, log line or setting
    // passes from one to the next.
    std::unique_ptr<CHostFixture> m_host;
    std::unique_ptr<CBrokerFixture> m_broker;
    quint16 m_port = 0;
};

// The broker is started here because its port goes into the settings. The host is only prepared:
// each test starts it with settings of its own.
void TestE2eMqtt::init()
{
    m_host = std::make_unique<CHostFixture>();
    m_broker = std::make_unique<CBrokerFixture>();
    QString errInfo;
    QVERIFY2(m_broker->start(errInfo), qPrintable(errInfo));
    QVERIFY2(m_host->prepare(errInfo), qPrintable(errInfo));
}

void TestE2eMqtt::cleanup()
{
    // Has to be set before the fixture is destroyed below; the logs of a failed test can then
    // still be read.
    m_host->setKeepInstallation(QTest::currentTestFailed());
    // A test may have killed or stopped the host already. An error while stopping is dropped here
    // and does not fail the test.
    if (m_host->isRunning()) {
        QString errInfo;
        m_host->stop(errInfo);
    }
    // The host goes before the broker, so it does not see its broker vanish during the clean-up.
    m_host.reset();
    m_broker.reset();
}

// Static and given the host, because the fleet test sets up a second one. The file is written from
// scratch, so a later call leaves nothing of the earlier settings, and it is closed on return,
// before the host reads it.
void TestE2eMqtt::writeServerSettings(CHostFixture& host, const QStringList& lines)
{
    // QFile creates no directories, and this one may not exist before the first start. An existing
    // directory is fine.
    QDir().mkpath(host.applDir() + QStringLiteral("/orlo"));
    QFile file(host.applDir() + QStringLiteral("/orlo/OrloNetServer.ini"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(("[OrloNetServer]\n" + lines.join(QLatin1Char('\n')) + "\n").toUtf8());
}

// The least a host needs to publish; tests append their own lines to it. The port is that of the
// broker in m_broker at the time of the call, so a test that puts in another broker must do so
// first.
QStringList TestE2eMqtt::mqttLines(const QString& machineId) const
{
    // The short reconnect times let several attempts fit into one wait of kWaitMs.
    return {QStringLiteral("mqtt_enabled=1"), QStringLiteral("mqtt_host=127.0.0.1"),
            QStringLiteral("mqtt_port=%1").arg(m_broker->port()), QStringLiteral("mqtt_machine_id=") + machineId,
            QStringLiteral("mqtt_reconnect_min_ms=200"), QStringLiteral("mqtt_reconnect_max_ms=400")};
}

void TestE2eMqtt::startHost(const QStringList& settings)
{
    writeServerSettings(*m_host, settings);
    QString errInfo;
    QVERIFY2(m_host->startWithServer(m_port, errInfo), qPrintable(errInfo));
}

std::unique_ptr<QProcess> TestE2eMqtt::startSubscriber(const QString& filter, QByteArray& output)
{
    // The machine's state topic as well (its retained online state tells that the
    // subscription stands), whatever the filter: "gleanix/m1/journal" alone never says so, and
    // the wait below would last its whole time-out.
    const QString stateTopic = filter.section(QLatin1Char('/'), 0, 1) + QStringLiteral("/state");
    // The state topic is built from the first two levels of the filter: "gleanix/cell_7_lathe/#"
    // gives "gleanix/cell_7_lathe/state". This holds for the default prefix; a filter under a
    // prefix of three levels would wait on the wrong topic.
    auto sub = std::make_unique<QProcess>();
    // With -v the topic is printed before the payload, which ParseLines() relies on. -q 1 is an
    // upper bound: messages published with QoS 0 still arrive with QoS 0.
    sub->start(QStringLiteral("mosquitto_sub"),
               m_broker->clientArgs() + QStringList {QStringLiteral("-t"), filter, QStringLiteral("-t"), stateTopic,
                                                     QStringLiteral("-v"), QStringLiteral("-q"), QStringLiteral("1")});
    // QVERIFY cannot be used in a function that returns a value, so a time-out only warns, and the
    // test's own wait fails afterwards. The retained messages read here stay in output and are
    // parsed with the later ones.
    if (!waitForOutput(*sub, QStringLiteral("\"online\":true"), output))
        qWarning("the subscriber got no online state");
    return sub;
}

bool TestE2eMqtt::waitForOutput(QProcess& process, const QString& text, QByteArray& output)
{
    // Escaped, because the texts are pieces of JSON, whose braces and brackets would otherwise be
    // regular expression syntax.
    return waitForMatch(process, QRegularExpression(QRegularExpression::escape(text)), output);
}

bool TestE2eMqtt::waitForMatch(QProcess& process, const QRegularExpression& pattern, QByteArray& output)
{
    QDeadlineTimer deadline(kWaitMs);
    while (!deadline.hasExpired()) {
        // No event loop runs during a test, so this call is what moves the data from the pipe into
        // the process object. The 100 ms slices let the deadline be checked in between.
        process.waitForReadyRead(100);
        output += process.readAllStandardOutput();
        // The whole buffer is decoded and searched again each round. A match, or a single UTF-8
        // character such as the "ü" in an alarm text, may be split between two reads.
        if (pattern.match(QString::fromUtf8(output)).hasMatch())
            return true;
    }
    return false;
}

// Straight to the control socket, as gleanix-ctl talks to it, without a process start per
// request: the bursts of events below take many requests.
bool TestE2eMqtt::ctl(const QStringList& args)
{
    QJsonObject answer;
    QString errInfo;
    // The first argument is the command, the rest are its parameters. A request that gets no
    // answer is logged and gives false; an answer whose "ok" is missing or false gives false
    // without a warning.
    if (!CControlClient::request(m_host->installDir(), args.value(0), args.mid(1), answer, errInfo)) {
        qWarning("%s: %s", qPrintable(args.join(QLatin1Char(' '))), qPrintable(errInfo));
        return false;
    }
    return answer.value(QStringLiteral("ok")).toBool();
}

bool TestE2eMqtt::moveX(int position)
{
    const bool ok = ctl({QStringLiteral("nc"), QStringLiteral("move"), QStringLiteral("X"), QString::number(position)});
    // Without the pause several moves could fall into one update of the NC, and the test that
    // counts exactly five axis_positions events for five moves would fail.
    QThread::msleep(250);
    return ok;
}

// Reads the file anew on each call and gives an empty string while it cannot be opened, so it can
// be polled before the server has written its first line.
QString TestE2eMqtt::serverLog() const
{
    QFile file(m_host->applDir() + QStringLiteral("/orlo/logs/OrloNetServer.log"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Searches the whole log, not just what is added during the wait. A line that was already there
// ends the wait at once, so to see something happen a second time, wait for another text or count
// the lines.
bool TestE2eMqtt::waitForServerLog(const QString& text) const
{
    QDeadlineTimer deadline(kWaitMs);
    while (!deadline.hasExpired()) {
        if (serverLog().contains(text))
            return true;
        QThread::msleep(50);
    }
    return false;
}

int TestE2eMqtt::cli(const QStringList& args, QByteArray* pOutput)
{
    QProcess process;
    process.start(CHostFixture::executable(QStringLiteral("orlo-cli")),
                  QStringList {QStringLiteral("--server"), QStringLiteral("127.0.0.1:%1").arg(m_port), QStringLiteral("--app-dir"),
                               m_host->applDir()}
                      + args);
    if (!process.waitForFinished(60000))
        process.kill();
    if (pOutput)
        *pOutput = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// Sends the same events down both ways and uses the gRPC stream as the reference: numbers, kinds
// and stream id on the broker must agree with it.
void TestE2eMqtt::eventsArriveInOrderWithTheGrpcNumbers()
{
    startHost(mqttLines(QStringLiteral("cell 7/lathe")));
    // The machine id is one topic level: blanks and slashes become '_'.
    QByteArray mqttOut;
    auto sub = startSubscriber(QStringLiteral("gleanix/cell_7_lathe/#"), mqttOut);
    QProcess grpc;
    grpc.start(CHostFixture::executable(QStringLiteral("orlo-cli")),
               {QStringLiteral("--server"), QStringLiteral("127.0.0.1:%1").arg(m_port), QStringLiteral("--app-dir"), m_host->applDir(),
                QStringLiteral("subscribe")});
    QByteArray grpcOut;
    // The hello tells that the gRPC subscription stands. Events caused before it could be missing
    // from the reference.
    QVERIFY(waitForOutput(grpc, QStringLiteral("\"hello\""), grpcOut));

    for (int i = 1; i <= 5; ++i)
        QVERIFY(moveX(i));
    QVERIFY(ctl({QStringLiteral("nc"), QStringLiteral("alarm"), QStringLiteral("come"), QStringLiteral("700"), QStringLiteral("Tür offen")}));
    QVERIFY(ctl({QStringLiteral("nc"), QStringLiteral("alarm"), QStringLiteral("go"), QStringLiteral("700")}));
    // A status without an alarm may come before the alarm's own: wait for the one after it, on
    // the gRPC stream, then for the same event on the broker.
    const QRegularExpression cleared(QStringLiteral("T\u00fcr offen.*\\n.*\"alarm_text\":\"\",[^\\n]*\"seq\":(\\d+),"),
                                     QRegularExpression::DotMatchesEverythingOption);
    QVERIFY(waitForMatch(grpc, cleared, grpcOut));
    const QString clearedSeq = cleared.match(QString::fromUtf8(grpcOut)).captured(1);
    // The comma behind the number matters: without it, seq 12 would also be found in 123. Once
    // this last event has come through the broker, the earlier ones have been printed before it.
    QVERIFY(waitForMatch(*sub, QRegularExpression(QStringLiteral("machine_status \\{[^\\n]*\"seq\":%1,").arg(clearedSeq)),
                         mqttOut));
    grpc.kill();
    grpc.waitForFinished();

    // The gRPC stream's numbers and stream id, by kind.
    QString streamId;
    QMap<qint64, QString> grpcKinds;
    for (const QByteArray& line : grpcOut.split('\n')) {
        // An empty or incomplete line parses to an empty object and is left out below.
        const QJsonObject event = QJsonDocument::fromJson(line).object();
        if (event.value(QStringLiteral("kind")) == QStringLiteral("hello"))
            streamId = event.value(QStringLiteral("stream_id")).toString();
        else if (!event.isEmpty())
            grpcKinds.insert(event.value(QStringLiteral("seq")).toVariant().toLongLong(), event.value(QStringLiteral("kind")).toString());
    }
    QVERIFY(!streamId.isEmpty());

    qint64 lastSeq = 0;
    QStringList kinds;
    QString alarmText;
    // Topic, schema, stream id and machine id are checked for every message, including the
    // retained ones from before the gRPC subscription.
    for (const Published& message : ParseLines(mqttOut)) {
        const QString kind = message.payload.value(QStringLiteral("kind")).toString();
        QCOMPARE(message.topic, QStringLiteral("gleanix/cell_7_lathe/") + kind);
        QCOMPARE(message.payload.value(QStringLiteral("schema")).toString(), QStringLiteral("gleanix.%1/1").arg(kind));
        QCOMPARE(message.payload.value(QStringLiteral("stream_id")).toString(), streamId);
        QCOMPARE(message.payload.value(QStringLiteral("machine_id")).toString(), QStringLiteral("cell_7_lathe"));
        // The online state is checked for its topic and ids but takes no part in the order of seq.
        if (kind == QStringLiteral("state"))
            continue;
        const qint64 seq = message.payload.value(QStringLiteral("seq")).toVariant().toLongLong();
        // Retained start-up states come first; every live event after them is newer.
        if (seq <= lastSeq && grpcKinds.contains(seq))
            QFAIL(qPrintable(QStringLiteral("seq %1 after %2").arg(seq).arg(lastSeq)));
        lastSeq = seq;
        if (grpcKinds.contains(seq)) {
            QCOMPARE(kind, grpcKinds.value(seq));
            kinds << kind;
        }
        // Keeps the text of the last message in alarm; a later status without alarm does not
        // overwrite it.
        if (message.payload.value(QStringLiteral("status")).toInt() == 3)
            alarmText = message.payload.value(QStringLiteral("alarm_text")).toString();
    }
    // One event for each moveX() above: none lost, none doubled and none merged.
    QCOMPARE(kinds.count(QStringLiteral("axis_positions")), 5);
    QVERIFY(kinds.contains(QStringLiteral("machine_status")));
    QCOMPARE(alarmText, QStringLiteral("Tür offen"));
    sub->kill();
    sub->waitForFinished();
}

// With QoS 0 the broker acknowledges nothing. If the publisher waited for acknowledgements to free
// its places in flight, it would stop at the bound and the last alarm would never arrive.
void TestE2eMqtt::qos0KeepsPublishingPastTheInFlightBound()
{
    startHost(mqttLines(QStringLiteral("m1")) << QStringLiteral("mqtt_qos=0"));
    QByteArray output;
    auto sub = startSubscriber(QStringLiteral("gleanix/m1/machine_status"), output);
    // Far more events than the publisher keeps in flight at once.
    for (int i = 0; i < 80; ++i) {
        QVERIFY(ctl({QStringLiteral("nc"), QStringLiteral("alarm"), QStringLiteral("come"), QStringLiteral("700"), QStringLiteral("Alarm %1").arg(i)}));
        QVERIFY(ctl({QStringLiteral("nc"), QStringLiteral("alarm"), QStringLiteral("go"), QStringLiteral("700")}));
    }
    // Another alarm number and a text of its own, so the wait below cannot be met by one of the 80
    // before.
    QVERIFY(ctl({QStringLiteral("nc"), QStringLiteral("alarm"), QStringLiteral("come"), QStringLiteral("701"), QStringLiteral("Last one")}));
    QVERIFY2(waitForOutput(*sub, QStringLiteral("\"alarm_text\":\"Last one\""), output), output.right(500).constData());
    // The 80 alarms that come and go make 160 changes. The test asks for more than 100 of them,
    // not for each one.
    QVERIFY(output.count("\"kind\":\"machine_status\"") > 100);
    sub->kill();
    sub->waitForFinished();
}

// The message on the broker tells name, size and seq of a journal but not its content, which stays
// available to the gRPC client.
void TestE2eMqtt::journalIsAnnouncedAndStaysWithGrpc()
{
    startHost(mqttLines(QStringLiteral("m1")));
    QByteArray output;
    auto sub = startSubscriber(QStringLiteral("gleanix/m1/journal"), output);
    QTemporaryDir dir;
    QFile result(dir.filePath(QStringLiteral("result.txt")));
    QVERIFY(result.open(QIODevice::WriteOnly));
    result.write("X 10.002\n");
    // Closed so that all bytes are on disk before the NC is told to read the file.
    result.close();
    QVERIFY(ctl({QStringLiteral("nc"), QStringLiteral("write"), QStringLiteral("//NC/WKS.DIR/TARVEX.WPD/RESULT.MPF"), result.fileName()}));
    // The flag is set after the file is in place, since it is what makes the host fetch the
    // result.
    QVERIFY(ctl({QStringLiteral("nc"), QStringLiteral("set"), QStringLiteral("/NC/_N_NC_GD3_ACX/TVX_FILE"), QStringLiteral("1"), QStringLiteral("--type"),
                 QStringLiteral("int")}));
    QVERIFY(waitForOutput(*sub, QStringLiteral("\"kind\":\"journal\""), output));
    const QList<Published> messages = ParseLines(output);
    // The filter lets through only journal and state messages, and the wait above has just seen
    // the journal. The reference points into messages, which must outlive it.
    const Published& journal = messages.last();
    const QString name = journal.payload.value(QStringLiteral("name")).toString();
    QVERIFY2(name.startsWith(QStringLiteral("Tarvex")) && name.endsWith(QStringLiteral(".cna")), qPrintable(name));
    // "X 10.002" has 8 characters, and the line break makes 9.
    QCOMPARE(journal.payload.value(QStringLiteral("size")).toInt(), 9);
    QVERIFY(journal.payload.value(QStringLiteral("seq")).toInt() > 0);
    QVERIFY(!journal.payload.contains(QStringLiteral("content")));
    // No gRPC client took it: it is still listed for the metrology client.
    QByteArray listing;
    QCOMPARE(cli({QStringLiteral("journals")}, &listing), 0);
    QVERIFY2(listing.contains(name.toUtf8()), listing.constData());
    sub->kill();
    sub->waitForFinished();
}

void TestE2eMqtt::lateSubscriberSeesRetainedStatusAndLastWill()
{
    startHost(mqttLines(QStringLiteral("m1")));
    QVERIFY(ctl({QStringLiteral("nc"), QStringLiteral("alarm"), QStringLiteral("come"), QStringLiteral("700"), QStringLiteral("Door open")}));
    QVERIFY(waitForServerLog(QStringLiteral("MQTT connected.")));
    QDeadlineTimer deadline(kWaitMs);
    QStringList retained;
    // The alarm may have come before or after the connection was made, so the broker is asked
    // again until its retained status carries the text.
    while (!deadline.hasExpired() && !retained.join(QLatin1Char('\n')).contains(QStringLiteral("Door open"))) {
        retained = m_broker->retained(QStringLiteral("gleanix/m1/#"));
    }
    const QString text = retained.join(QLatin1Char('\n'));
    // With the multiline option ^ matches at the start of each line, so topic and payload are
    // checked on the same message.
    QVERIFY2(text.contains(QRegularExpression(QStringLiteral("^gleanix/m1/state .*\"online\":true"), QRegularExpression::MultilineOption)), qPrintable(text));
    QVERIFY2(text.contains(QRegularExpression(QStringLiteral("^gleanix/m1/machine_status .*\"status\":3"), QRegularExpression::MultilineOption)), qPrintable(text));

    // A crash: the broker tells the world with the host's last will.
    m_host->kill();
    // The deadline is used a second time and needs its full time again. The old list still says
    // online, so the loop asks the broker at least once.
    deadline.setRemainingTime(kWaitMs);
    while (!deadline.hasExpired() && !retained.join(QLatin1Char('\n')).contains(QStringLiteral("\"online\":false")))
        retained = m_broker->retained(QStringLiteral("gleanix/m1/state"));
    QVERIFY2(retained.join(QLatin1Char('\n')).contains(QStringLiteral("\"online\":false")), qPrintable(retained.join(QLatin1Char('\n'))));
    // The last known status stays for the dashboard.
    QVERIFY(m_broker->retained(QStringLiteral("gleanix/m1/machine_status")).join(QString()).contains(QStringLiteral("Door open")));
}

void TestE2eMqtt::brokerRestartKeepsTheHostServingAndCountsTheGap()
{
    // A queue of 3 against the ten moves below makes sure that events are dropped.
    startHost(mqttLines(QStringLiteral("m1")) << QStringLiteral("mqtt_queue_events=3"));
    QVERIFY(waitForServerLog(QStringLiteral("MQTT connected.")));
    m_broker->kill();
    // Both lines are awaited before the moves, so these fall into the outage and not into the old
    // connection.
    QVERIFY(waitForServerLog(QStringLiteral("MQTT connection lost; reconnecting with backoff.")));
    QVERIFY(waitForServerLog(QStringLiteral("MQTT broker not reachable; next attempt in")));

    // Without the broker the machine and its gRPC clients carry on.
    for (int i = 1; i <= 10; ++i)
        QVERIFY(moveX(i));
    QByteArray output;
    QCOMPARE(cli({QStringLiteral("read-r"), QStringLiteral("0"), QStringLiteral("3")}, &output), 0);
    QVERIFY(waitForServerLog(QStringLiteral("MQTT queue full: the oldest events are dropped")));

    QString errInfo;
    // The host's settings are not rewritten, so the broker has to come back on the same port.
    QVERIFY2(m_broker->start(errInfo), qPrintable(errInfo));
    // Waiting for "MQTT connected." would end at once, as the line is in the log from the first
    // connection. The report of the gap is new.
    QVERIFY(waitForServerLog(QStringLiteral("MQTT events dropped before the broker took them.")));
    const QRegularExpressionMatch gap = QRegularExpression(QStringLiteral("FirstMissedSeq=(\\d+), LastMissedSeq=(\\d+), Dropped=(\\d+)")).match(serverLog());
    QVERIFY(gap.hasMatch());
    // The dropped events must be one run without holes. First 5 and last 11, for example, must be
    // reported as 11 - 5 + 1 = 7.
    QCOMPARE(gap.captured(3).toInt(), gap.captured(2).toInt() - gap.captured(1).toInt() + 1);
    QVERIFY(gap.captured(3).toInt() >= 1);
    // One connection before the outage and one after it; a third would mean that the connection
    // broke again.
    QCOMPARE(serverLog().count(QStringLiteral("MQTT connected.")), 2);

    // The newest position survived the outage and is retained again.
    QDeadlineTimer deadline(kWaitMs);
    QString retained;
    // The oldest events are dropped first, so the last move, to 10, has to be among those kept.
    while (!deadline.hasExpired() && !retained.contains(QStringLiteral("{\"name\":\"X\",\"position\":10}")))
        retained = m_broker->retained(QStringLiteral("gleanix/m1/axis_positions")).join(QString());
    QVERIFY2(retained.contains(QStringLiteral("{\"name\":\"X\",\"position\":10}")), qPrintable(retained));
    QCOMPARE(cli({QStringLiteral("read-r"), QStringLiteral("0"), QStringLiteral("3")}), 0);
}

// Each row adds a setting and names the log line that refuses it, empty when the setting is valid,
// and the prefix that must be in use afterwards.
void TestE2eMqtt::refusedBrokerSettings_data()
{
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QString>("logLine");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("wildcard prefix keeps the default")
        << QStringList {QStringLiteral("mqtt_topic_prefix=plant/+/x")}
        << QStringLiteral("Invalid setting ignored, default kept. Key=mqtt_topic_prefix, Value=plant/+/x")
        << QStringLiteral("gleanix/m1");
    QTest::newRow("qos 5 keeps 1") << QStringList {QStringLiteral("mqtt_qos=5")}
                                   << QStringLiteral("Invalid setting ignored, default kept. Key=mqtt_qos, Value=5")
                                   << QStringLiteral("gleanix/m1");
    // A prefix of one's own is used as it is; the machine id is not appended, unlike in the
    // default "gleanix/m1".
    QTest::newRow("own prefix") << QStringList {QStringLiteral("mqtt_topic_prefix=plant/hall2/m1")} << QString()
                                << QStringLiteral("plant/hall2/m1");
}

void TestE2eMqtt::refusedBrokerSettings()
{
    QFETCH(QStringList, extra);
    QFETCH(QString, logLine);
    QFETCH(QString, prefix);
    startHost(mqttLines(QStringLiteral("m1")) + extra);
    QVERIFY(waitForServerLog(QStringLiteral("MQTT connected.")));
    if (!logLine.isEmpty())
        QVERIFY2(serverLog().contains(logLine), qPrintable(serverLog()));
    // For the row with QoS 5 this shows that the default is really in use and not just announced
    // in the log.
    QVERIFY(serverLog().contains(QStringLiteral("Prefix=") + prefix + QStringLiteral(", Qos=1")));
    QVERIFY(m_broker->retained(prefix + QStringLiteral("/state")).join(QString()).contains(QStringLiteral("\"online\":true")));
}

void TestE2eMqtt::passwordFromOwnerOnlyFile()
{
    // Takes the place of the open broker started by init(). The password has to be set before the
    // start, and mqttLines() is called after it to get the new port.
    m_broker = std::make_unique<CBrokerFixture>();
    m_broker->setPassword(QStringLiteral("cell7"), QStringLiteral("s3cret-pass"));
    QString errInfo;
    QVERIFY2(m_broker->start(errInfo), qPrintable(errInfo));
    const QString passwordFile = m_host->applDir() + QStringLiteral("/orlo/mqtt.password");
    QDir().mkpath(m_host->applDir() + QStringLiteral("/orlo"));
    QFile file(passwordFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The broker's password has no line break, so the login further down also shows that the one
    // at the end of the file is not taken as part of it.
    file.write("s3cret-pass\n");
    file.close();
    QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
    // The relative file name is looked up in the directory of the settings file, where it was
    // written above.
    const QStringList settings = mqttLines(QStringLiteral("m1"))
        << QStringLiteral("mqtt_user=cell7") << QStringLiteral("mqtt_password_file=mqtt.password");

    // Readable by the group: refused, and the machine works without the broker.
    startHost(settings);
    QVERIFY(waitForServerLog(QStringLiteral("MQTT publishing off: password file is readable by group or others")));
    QCOMPARE(cli({QStringLiteral("ping")}), 0);
    QVERIFY(m_host->stop(errInfo));
    // Checked after the stop, and it also makes the next wait for this line meaningful: the line
    // can then only come from the second start.
    QVERIFY(!serverLog().contains(QStringLiteral("MQTT connected.")));

    QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    // Started without startHost(), since settings and port stay the same; only the permissions of
    // the password file have changed.
    QVERIFY2(m_host->start(errInfo), qPrintable(errInfo));
    QVERIFY(waitForServerLog(QStringLiteral("MQTT connected.")));
    QVERIFY(m_broker->retained(QStringLiteral("gleanix/m1/state")).join(QString()).contains(QStringLiteral("\"online\":true")));
    QVERIFY(m_host->stop(errInfo));
    // A clean stop says offline itself; the secret is never logged.
    QVERIFY(m_broker->retained(QStringLiteral("gleanix/m1/state")).join(QString()).contains(QStringLiteral("\"online\":false")));
    QVERIFY(!serverLog().contains(QStringLiteral("s3cret")));
    QVERIFY(!m_host->readLog().contains(QStringLiteral("s3cret")));

    // A wrong password: the broker refuses, the publisher says so and retries.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("wrong\n");
    file.close();
    QVERIFY2(m_host->start(errInfo), qPrintable(errInfo));
    QVERIFY(waitForServerLog(QStringLiteral("ErrInfo=refused: Connection Refused: not authorised.")));
    QCOMPARE(cli({QStringLiteral("ping")}), 0);
}

// Unlike cli(), it talks to the broker and not to a host, so it needs no server address. The
// arguments must make the view end by itself, by --timeout or --count.
QString TestE2eMqtt::fleet(const QStringList& args)
{
    QProcess process;
    process.start(CHostFixture::executable(QStringLiteral("orlo-cli")),
                  QStringList {QStringLiteral("fleet"), QStringLiteral("--broker"), m_broker->address()} + args);
    if (!process.waitForFinished(kWaitMs))
        process.kill();
    return QString::fromUtf8(process.readAllStandardOutput());
}

void TestE2eMqtt::fleetViewShowsEveryMachine()
{
    startHost(mqttLines(QStringLiteral("lathe1")));
    CHostFixture second;
    QString errInfo;
    QVERIFY2(second.prepare(errInfo), qPrintable(errInfo));
    // Both machines use the same broker and differ in their machine id alone, which keeps their
    // topics apart.
    writeServerSettings(second, mqttLines(QStringLiteral("mill2")));
    quint16 secondPort = 0;
    QVERIFY2(second.startWithServer(secondPort, errInfo), qPrintable(errInfo));
    QJsonObject answer;
    // Called on the second fixture directly, because the test's own ctl() and moveX() go to
    // m_host.
    QVERIFY(second.ctl({QStringLiteral("nc"), QStringLiteral("alarm"), QStringLiteral("come"), QStringLiteral("700"), QStringLiteral("Door open")}, answer, errInfo));
    QVERIFY(moveX(42));

    // A late view gets it all from the retained messages; a machine in alarm comes first.
    const QRegularExpression lathe(QStringLiteral("^lathe1 +idle +\\d\\d:\\d\\d:\\d\\d"), QRegularExpression::MultilineOption);
    const QRegularExpression mill(QStringLiteral("^mill2 +ALARM +\\d\\d:\\d\\d:\\d\\d +Door open"), QRegularExpression::MultilineOption);
    QDeadlineTimer deadline(kWaitMs);
    QString table;
    while (!deadline.hasExpired() && !(table.contains(lathe) && table.contains(mill)))
        table = fleet({QStringLiteral("--timeout"), QStringLiteral("1")});
    QVERIFY2(table.contains(lathe), qPrintable(table));
    QVERIFY2(table.contains(mill), qPrintable(table));
    // By name lathe1 would come first, so this order shows that the alarm decides.
    QVERIFY(table.indexOf(QStringLiteral("mill2")) < table.indexOf(QStringLiteral("lathe1")));

    // After the kill the last will sets the machine offline, while its retained status remains.
    // The row therefore shows both, as off/alarm, with the old text.
    second.kill();
    const QRegularExpression offline(QStringLiteral("^mill2 +off/alarm +\\d\\d:\\d\\d:\\d\\d +Door open"), QRegularExpression::MultilineOption);
    deadline.setRemainingTime(kWaitMs);
    while (!deadline.hasExpired() && !table.contains(offline))
        table = fleet({QStringLiteral("--timeout"), QStringLiteral("1")});
    QVERIFY2(table.contains(offline), qPrintable(table));

    // --json: every message a line of its own, with its topic, and the outcome last.
    QStringList lines = fleet({QStringLiteral("--json"), QStringLiteral("--count"), QStringLiteral("6")}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Six messages and the line with the outcome. takeLast() below removes the outcome, so the
    // loop sees messages only.
    QCOMPARE(lines.size(), 7);
    const QJsonObject outcome = QJsonDocument::fromJson(lines.takeLast().toUtf8()).object();
    QCOMPARE(outcome.value(QStringLiteral("ok")).toBool(), true);
    QCOMPARE(outcome.value(QStringLiteral("messages")).toInt(), 6);
    for (const QString& line : lines) {
        const QJsonObject message = QJsonDocument::fromJson(line.toUtf8()).object();
        QCOMPARE(message.value(QStringLiteral("topic")).toString(),
                 QStringLiteral("gleanix/%1/%2").arg(message.value(QStringLiteral("machine_id")).toString(), message.value(QStringLiteral("kind")).toString()));
    }
}

// A CA and a broker certificate for 127.0.0.1, made with openssl.
static bool MakeCertificates(const QString& dir, QString& errInfo)
{
    const QList<QStringList> steps {
        {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"), QStringLiteral("-nodes"),
         QStringLiteral("-keyout"), dir + QStringLiteral("/ca.key"), QStringLiteral("-out"), dir + QStringLiteral("/ca.pem"),
         QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=Test CA")},
        {QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
         dir + QStringLiteral("/broker.key"), QStringLiteral("-out"), dir + QStringLiteral("/broker.csr"), QStringLiteral("-subj"),
         QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")},
        {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), dir + QStringLiteral("/broker.csr"), QStringLiteral("-CA"),
         dir + QStringLiteral("/ca.pem"), QStringLiteral("-CAkey"), dir + QStringLiteral("/ca.key"), QStringLiteral("-CAcreateserial"),
         QStringLiteral("-out"), dir + QStringLiteral("/broker.pem"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-copy_extensions"),
         QStringLiteral("copy")},
    };
    for (const QStringList& step : steps) {
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"), step);
        // waitForFinished() is also false when openssl could not be started at all.
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
            errInfo = QStringLiteral("openssl failed: ") + QString::fromUtf8(openssl.readAllStandardError());
            return false;
        }
    }
    return true;
}

void TestE2eMqtt::tlsBrokerIsVerified()
{
    QTemporaryDir certs;
    QString errInfo;
    QVERIFY2(MakeCertificates(certs.path(), errInfo), qPrintable(errInfo));
    m_broker = std::make_unique<CBrokerFixture>();
    m_broker->setTls(certs.filePath(QStringLiteral("ca.pem")), certs.filePath(QStringLiteral("broker.pem")), certs.filePath(QStringLiteral("broker.key")));
    QVERIFY2(m_broker->start(errInfo), qPrintable(errInfo));

    // A broker whose certificate the configured CA did not sign is not talked to.
    QFile::copy(certs.filePath(QStringLiteral("broker.pem")), m_host->applDir() + QStringLiteral("/not-the-ca.pem"));
    // The relative path starts at the directory of the settings file, so ".." leads to the copy
    // made above. The file is a readable certificate, just not the one that signed the broker's.
    startHost(mqttLines(QStringLiteral("m1")) << QStringLiteral("mqtt_tls_ca_file=../not-the-ca.pem"));
    QVERIFY(waitForServerLog(QStringLiteral("MQTT broker not reachable; next attempt in")));
    // At this point at least one attempt has failed, so the missing line means a refusal and not a
    // connection still being made.
    QVERIFY(!serverLog().contains(QStringLiteral("MQTT connected.")));
    QVERIFY(m_host->stop(errInfo));

    // Writes the whole file again with the right CA, this time as an absolute path. The host is
    // stopped meanwhile and reads it at the next start.
    writeServerSettings(*m_host, mqttLines(QStringLiteral("m1")) << QStringLiteral("mqtt_tls_ca_file=") + certs.filePath(QStringLiteral("ca.pem")));
    QVERIFY2(m_host->start(errInfo), qPrintable(errInfo));
    QVERIFY(waitForServerLog(QStringLiteral("MQTT connected.")));
    QVERIFY(serverLog().contains(QStringLiteral("Tls=1")));
    QVERIFY(m_broker->retained(QStringLiteral("gleanix/m1/state")).join(QString()).contains(QStringLiteral("\"online\":true")));
    // The fleet view makes its own connection to the broker and needs the CA as well.
    const QString table = fleet({QStringLiteral("--ca-file"), certs.filePath(QStringLiteral("ca.pem")), QStringLiteral("--timeout"), QStringLiteral("1")});
    QVERIFY2(table.contains(QRegularExpression(QStringLiteral("^m1 +idle "), QRegularExpression::MultilineOption)), qPrintable(table));
}

// Runs with a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestE2eMqtt)
#include "tst_e2e_mqtt.moc"
