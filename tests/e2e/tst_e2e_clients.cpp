// Several metrology clients on the real host: a subscriber that dies is
// reported and does not disturb the others; a client's file name never
// decides where a received file lands.

#include "HostFixture.h"
#include "KillProcess.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <memory>

namespace {

// The text part of each log line ("time | level | thread | text").
QStringList logTexts(const QString &log)
{
    // Field 3 up to the end of the line is kept, so a text that itself holds " | " stays whole: "t
    // | INFO | 7 | a | b" gives "a | b". A line with fewer fields gives an empty entry but still
    // counts, so the list's size can serve as a position in the log.
    QStringList texts;
    const QStringList lines = log.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines)
        texts.append(line.section(QStringLiteral(" | "), 3));
    return texts;
}

} // namespace

// The test functions share one running host, started in initTestCase, and one log that keeps
// growing. Each test must therefore tell its own log lines from older ones: by the client's peer
// text, or by the number of lines before it acted.
class TestE2eClients : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void killedSubscriberIsReportedAndOthersServed();
    void clientFileNameCannotLeaveTheLibraryFolders_data();
    void clientFileNameCannotLeaveTheLibraryFolders();

private:
    ChildProcess startCli(const QStringList &args) const;
    int runCli(const QStringList &args, QString &err) const;
    QString waitForNewConnection(const QStringList &knownPeers);
    QString serverLog() const;
    static bool waitForAxisPosition(QProcess &subscriber, const QString &axis, double position);

    CHostFixture m_host;
    quint16 m_port = 0;
};

void TestE2eClients::initTestCase()
{
    QString errInfo;
    QVERIFY2(m_host.prepare(errInfo), qPrintable(errInfo));
    QVERIFY2(m_host.startWithServer(m_port, errInfo), qPrintable(errInfo));
}

void TestE2eClients::cleanupTestCase()
{
    QString errInfo;
    QVERIFY2(m_host.stop(errInfo), qPrintable(errInfo));
    m_host.setKeepInstallation(QTest::currentTestFailed());
}

ChildProcess TestE2eClients::startCli(const QStringList &args) const
{
    // Returns without waiting for the client to start or connect. A caller that needs the
    // connection waits for its trace in the host's log, as
    // killedSubscriberIsReportedAndOthersServed does.
    ChildProcess process(new QProcess);
    process->start(CHostFixture::executable(QStringLiteral("orlo-cli")),
                   QStringList{QStringLiteral("--server"), QStringLiteral("127.0.0.1:%1").arg(m_port),
                               QStringLiteral("--app-dir"), m_host.applDir()}
                       + args);
    return process;
}

int TestE2eClients::runCli(const QStringList &args, QString &err) const
{
    const ChildProcess process = startCli(args);
    if (!process->waitForFinished(60000))
        process->kill();
    err = QString::fromUtf8(process->readAllStandardError());
    // An exit code has a meaning only after a normal exit, so a crash is given as -1, which is
    // neither the 0 of success nor mistaken for a client's own code.
    return process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
}

// Waits for the plug-in to log a subscriber's connection from a peer not in
// knownPeers; its peer text, or empty after the time-out.
QString TestE2eClients::waitForNewConnection(const QStringList &knownPeers)
{
    static const QRegularExpression connected(
        QStringLiteral("^ORLO Net client connected\\. Peer=(ipv4:127\\.0\\.0\\.1:\\d+), Method=Subscribe$"));
    QDeadlineTimer deadline(20000);
    do {
        // The whole log is read again in each round, so a connection logged before this call is
        // found as well. That is why the peers already seen must be passed in: their lines are
        // still there.
        const QStringList texts = logTexts(m_host.readLog());
        for (const QString &text : texts) {
            const QRegularExpressionMatch match = connected.match(text);
            if (match.hasMatch() && !knownPeers.contains(match.captured(1)))
                return match.captured(1);
        }
        QTest::qWait(100);
    } while (!deadline.hasExpired());
    return QString();
}

QString TestE2eClients::serverLog() const
{
    QFile log(m_host.applDir() + QStringLiteral("/orlo/logs/OrloNetServer.log"));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

// Waits until a running `orlo-cli --json subscribe` prints an axis position
// event that carries the axis at the position.
bool TestE2eClients::waitForAxisPosition(QProcess &subscriber, const QString &axis, double position)
{
    // QJsonArray::contains compares whole objects, so an entry matches when it has just these two
    // members with equal values. The position is compared as a double without tolerance; 12.5 has
    // an exact binary form.
    const QJsonObject expected{{QStringLiteral("name"), axis}, {QStringLiteral("position"), position}};
    QByteArray received;
    QDeadlineTimer deadline(20000);
    // The wait is kept at 1 ms or more once the deadline has passed. The loop ends when no further
    // output comes within the time left, or when the subscriber has ended.
    while (subscriber.waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())))) {
        received += subscriber.readAllStandardOutput();
        // Output is collected and split anew after each read because an event may arrive in two
        // pieces: the first half does not parse and gives an empty object, and the next round sees
        // the complete line. Parsing older lines again does no harm.
        for (const QByteArray &line : received.split('\n')) {
            const QJsonObject event = QJsonDocument::fromJson(line).object();
            if (event.value(QStringLiteral("kind")) == QStringLiteral("axis_positions")
                && event.value(QStringLiteral("axes")).toArray().contains(expected))
                return true;
        }
    }
    qWarning("no axis position %s=%g among: %s", qPrintable(axis), position, received.constData());
    return false;
}

void TestE2eClients::killedSubscriberIsReportedAndOthersServed()
{
    const QString disconnected = QStringLiteral("ORLO Net client disconnected. Peer=%1");
    const ChildProcess doomed = startCli({QStringLiteral("--json"), QStringLiteral("subscribe")});
    // The first connection must be in the log before the second client starts. Otherwise the two
    // peer texts could not be assigned to their processes, and the test might watch the wrong
    // client.
    const QString doomedPeer = waitForNewConnection({});
    QVERIFY(!doomedPeer.isEmpty());
    const ChildProcess survivor = startCli({QStringLiteral("--json"), QStringLiteral("subscribe")});
    const QString survivorPeer = waitForNewConnection({doomedPeer});
    QVERIFY(!survivorPeer.isEmpty());

    doomed->kill();
    QVERIFY(doomed->waitForFinished(10000));
    // The host notices the broken connection some time after the process is gone, so the line is
    // polled for; the survivor's peer must not have been reported by then.
    QTRY_VERIFY_WITH_TIMEOUT(logTexts(m_host.readLog()).contains(disconnected.arg(doomedPeer)), 20000);
    QVERIFY(!logTexts(m_host.readLog()).contains(disconnected.arg(survivorPeer)));

    // The other subscriber still receives what the NC pushes, and new calls are answered.
    QJsonObject answer;
    QString errInfo;
    // Moving the axis makes the NC push a new position. The survivor's output is then searched for
    // X at 12.5, which shows that its subscription still delivers.
    QVERIFY2(m_host.ctl({QStringLiteral("nc"), QStringLiteral("move"), QStringLiteral("X"), QStringLiteral("12.5")},
                        answer, errInfo),
             qPrintable(errInfo));
    QVERIFY(waitForAxisPosition(*survivor, QStringLiteral("X"), 12.5));
    QString err;
    QCOMPARE(runCli({QStringLiteral("read-r"), QStringLiteral("0"), QStringLiteral("1")}, err), 0);
    QCOMPARE(survivor->state(), QProcess::Running);
    QVERIFY(!logTexts(m_host.readLog()).contains(disconnected.arg(survivorPeer)));

    // Ending the survivor must now produce its own disconnection line. This also proves that the
    // two earlier checks for the absence of that line looked for the right text.
    survivor->kill();
    QVERIFY(survivor->waitForFinished(10000));
    QTRY_VERIFY_WITH_TIMEOUT(logTexts(m_host.readLog()).contains(disconnected.arg(survivorPeer)), 20000);
}

void TestE2eClients::clientFileNameCannotLeaveTheLibraryFolders_data()
{
    QTest::addColumn<QStringList>("command"); // the file follows, then --name NAME
    QTest::addColumn<QString>("name");        // "%abs" stands for a folder outside the installation

    const QStringList macro{QStringLiteral("upload"), QStringLiteral("macro")};
    const QStringList program{QStringLiteral("upload"), QStringLiteral("program")};
    const QStringList request{QStringLiteral("req")};
    // The names try to leave the folder in different ways: "a/../../x" goes into a sub-folder
    // first but resolves to "../x", "..\x" uses the other separator, and ".." names a folder
    // instead of a file. Except for "..", they end in x, the name searched for afterwards.
    QTest::newRow("upload parent") << macro << "../x";
    QTest::newRow("upload grandparent") << program << "../../x";
    QTest::newRow("upload backslash parent") << macro << "..\\x";
    QTest::newRow("upload sub-folder") << macro << "a/../../x";
    QTest::newRow("upload absolute") << program << "%abs/x";
    QTest::newRow("upload dot-dot") << macro << "..";
    QTest::newRow("request file parent") << request << "../x";
    QTest::newRow("request file absolute") << request << "%abs/x";
}

void TestE2eClients::clientFileNameCannotLeaveTheLibraryFolders()
{
    QFETCH(QStringList, command);
    QFETCH(QString, name);
    QTemporaryDir outside;
    QVERIFY(outside.isValid());
    // The outside folder gets its path at run time, so a row can hold only the placeholder:
    // "%abs/x" becomes a file x directly in that temporary folder.
    name.replace(QStringLiteral("%abs"), outside.path());
    QTemporaryDir local;
    const QString payload = local.filePath(QStringLiteral("payload.spf"));
    QFile file(payload);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("READ_VAR\nTVX_VAR[0]\n");
    file.close();
    const int pluginLogLines = logTexts(m_host.readLog()).size();

    QString err;
    // The local file has an ordinary name, so the refusal can come only from --name. The first row
    // runs as: upload macro, the payload's path, --name ../x.
    QVERIFY(runCli(command + QStringList{payload, QStringLiteral("--name"), name}, err) != 0);
    QVERIFY2(err.contains(QStringLiteral("Invalid file name")), qPrintable(err));
    QVERIFY(serverLog().contains(QStringLiteral("Call refused: invalid file name. Peer=")));

    // Nothing named x anywhere in the installation's folder and its parent, nothing
    // in the outside folder, nothing left in the library's receiving folders.
    QDirIterator it(QFileInfo(m_host.installDir()).absolutePath(), QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    // Just the last path component is compared, and only a file called exactly x counts. Starting
    // at the parent of the installation also covers a file that escaped by one level.
    while (it.hasNext())
        QVERIFY2(it.next().section(QLatin1Char('/'), -1) != QLatin1String("x"), qPrintable(it.filePath()));
    QVERIFY(QDir(outside.path()).isEmpty());
    for (const char *folder : {"/orlo/upload", "/orlo/request"})
        QVERIFY(QDir(m_host.applDir() + QLatin1String(folder)).isEmpty());
    // The plug-in was never handed the file.
    const QStringList texts = logTexts(m_host.readLog()).mid(pluginLogLines);
    // Only lines logged since the call was prepared are looked at, so the host's earlier activity
    // cannot fail the check.
    for (const QString &text : texts)
        QVERIFY2(!text.startsWith(QStringLiteral("Upload file")) && !text.startsWith(QStringLiteral("Receive req file")),
                 qPrintable(text));
}

QTEST_GUILESS_MAIN(TestE2eClients)
#include "tst_e2e_clients.moc"
