// A log file exported by the operator to a connected metrology client and to a USB
// stick: the real host with the plug-in and the network server library, a real
// orlo-cli subscription as the client, and the operator's choices made on the export
// screen through the host's control socket.

#include "HostFixture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

namespace {

// Takes the operator's way through the export screen twice, once to a connected client and once to
// a folder on a USB stick. A single orlo-cli subscription, opened in initTestCase, stays up for
// the run; its output is gathered in m_clientOutput by a signal handler that runs while the QTRY
// macros spin the event loop. The slots choose a target, press OK and then compare the status
// text, the log and what arrived. Both enter through softkey 2 of myHu and end on the log screen.
const QString LogFileName = QStringLiteral("Gleanix.log");

} // namespace

class TestE2eLogExport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void logFileReachesTheTickedClient();
    void logFileReachesTheChosenUsbFolder();

private:
    bool ctl(const QStringList &args, QJsonObject &answer);
    QJsonObject widget(const QString &address);
    // Returns the whole row; the caller picks the column with at(). Column 0 is the tick, 1 the
    // name or address, 2 the peer or file path.
    static QJsonArray cell(const QJsonObject &grid, int nRow);
    bool isOkEnabled();
    QString status();
    QString subscribedPeer();
    QJsonObject receivedEvent(const QString &kind);

    CHostFixture m_host;
    quint16 m_port = 0;
    QProcess m_client;
    // Only ever appended to, so receivedEvent can parse it from the start on each call.
    QByteArray m_clientOutput;
};

void TestE2eLogExport::initTestCase()
{
    QString errInfo;
    QVERIFY2(m_host.prepare(errInfo), qPrintable(errInfo));
    QVERIFY2(m_host.startWithServer(m_port, errInfo), qPrintable(errInfo));

    // Connected before the start, so the first output is collected like the rest.
    connect(&m_client, &QProcess::readyReadStandardOutput, this,
            [this]() { m_clientOutput += m_client.readAllStandardOutput(); });
    m_client.start(CHostFixture::executable(QStringLiteral("orlo-cli")),
                   {QStringLiteral("--server"), QStringLiteral("127.0.0.1:%1").arg(m_port), QStringLiteral("--app-dir"),
                    m_host.applDir(), QStringLiteral("subscribe"), QStringLiteral("--timeout"), QStringLiteral("300")});
    QVERIFY2(m_client.waitForStarted(), qPrintable(m_client.errorString()));
    // The greeting shows that the subscription stands. The tests depend on it, as the client grid
    // is expected to hold exactly one row.
    QTRY_VERIFY_WITH_TIMEOUT(!receivedEvent(QStringLiteral("hello")).isEmpty(), 15000);
}

void TestE2eLogExport::cleanupTestCase()
{
    // The subscription would otherwise run until its 300 second timeout.
    m_client.kill();
    m_client.waitForFinished();
    QString errInfo;
    QVERIFY2(m_host.stop(errInfo), qPrintable(errInfo));
    m_host.setKeepInstallation(QTest::currentTestFailed());
}

bool TestE2eLogExport::ctl(const QStringList &args, QJsonObject &answer)
{
    return m_host.ctlStep(args, &answer);
}

// One widget of the form in front as the host's "widgets" describes it.
QJsonObject TestE2eLogExport::widget(const QString &address)
{
    QJsonObject answer;
    if (!ctl({QStringLiteral("widgets")}, answer))
        return QJsonObject();
    for (const QJsonValue &value : answer.value(QStringLiteral("widgets")).toArray()) {
        if (value.toObject().value(QStringLiteral("address")).toString() == address)
            return value.toObject();
    }
    return QJsonObject();
}

QJsonArray TestE2eLogExport::cell(const QJsonObject &grid, int nRow)
{
    // A row beyond the end yields an empty array, whose fields read as empty text and false, so a
    // wrong index fails in the comparison.
    return grid.value(QStringLiteral("cells")).toArray().at(nRow).toArray();
}

// Softkey 8 of myVr is OK on the export screen. The state is fetched anew, so the result reflects
// the tick or click just made.
bool TestE2eLogExport::isOkEnabled()
{
    return CHostFixture::softkey(m_host.show(), QStringLiteral("myVr"), 8).value(QStringLiteral("enabled")).toBool();
}

// Gives only the first of the status texts; the client test compares both.
QString TestE2eLogExport::status()
{
    return m_host.show().value(QStringLiteral("status")).toObject().value(QStringLiteral("texts")).toArray().at(0).toString();
}

// The peer the server library logged for the subscription of this test's client.
QString TestE2eLogExport::subscribedPeer()
{
    static const QRegularExpression connected(
        QStringLiteral("ORLO Net client connected\\. Peer=(ipv4:127\\.0\\.0\\.1:\\d+), Method=Subscribe"));
    return connected.match(m_host.readLog()).captured(1);
}

// The first event of the kind the client has printed, or an empty object.
QJsonObject TestE2eLogExport::receivedEvent(const QString &kind)
{
    // A last line that has arrived only in part does not parse, gives an empty object and is
    // passed over; the next poll sees it complete.
    for (const QByteArray &line : m_clientOutput.split('\n')) {
        const QJsonObject event = QJsonDocument::fromJson(line).object();
        if (event.value(QStringLiteral("kind")).toString() == kind)
            return event;
    }
    return QJsonObject();
}

void TestE2eLogExport::logFileReachesTheTickedClient()
{
    QTRY_VERIFY_WITH_TIMEOUT(!subscribedPeer().isEmpty(), 15000);
    const QString peer = subscribedPeer();
    const QString clientAddress = peer.mid(peer.indexOf(QLatin1Char(':')) + 1);

    QJsonObject state;
    QVERIFY(ctl({QStringLiteral("softkey"), QStringLiteral("myHu"), QStringLiteral("2")}, state));
    QCOMPARE(state.value(QStringLiteral("screen")).toString(), QStringLiteral("screenLog"));
    QVERIFY(ctl({QStringLiteral("softkey"), QStringLiteral("myVr"), QStringLiteral("2")}, state));
    QCOMPARE(state.value(QStringLiteral("screen")).toString(), QStringLiteral("screenLogExport"));

    QJsonObject answer;
    QVERIFY(ctl({QStringLiteral("click"), QStringLiteral("radioOrloNet")}, answer));
    QCOMPARE(answer.value(QStringLiteral("widget")).toObject().value(QStringLiteral("checked")).toBool(), true);

    // The client grid lists this client, unticked; without a client OK stays off.
    const QJsonObject clients = widget(QStringLiteral("gridClients"));
    QCOMPARE(clients.value(QStringLiteral("visible")).toBool(), true);
    QCOMPARE(clients.value(QStringLiteral("rows")).toInt(), 1);
    QCOMPARE(cell(clients, 0).at(1).toObject().value(QStringLiteral("text")).toString(), clientAddress);
    QCOMPARE(cell(clients, 0).at(2).toObject().value(QStringLiteral("text")).toString(), peer);
    QCOMPARE(cell(clients, 0).at(0).toObject().value(QStringLiteral("checked")).toBool(), false);
    QVERIFY(!isOkEnabled());

    // Only the current log file is ticked at first; the operator unticks it and ticks
    // it again, and OK follows each tick.
    const QJsonObject logFiles = widget(QStringLiteral("gridLogFiles"));
    QCOMPARE(logFiles.value(QStringLiteral("rows")).toInt(), 1);
    QCOMPARE(cell(logFiles, 0).at(1).toObject().value(QStringLiteral("text")).toString(), LogFileName);
    QCOMPARE(cell(logFiles, 0).at(0).toObject().value(QStringLiteral("checked")).toBool(), true);
    // Remembered now, while the grid is in front, to open the original file for the comparison at
    // the end.
    const QString logFilePath = cell(logFiles, 0).at(2).toObject().value(QStringLiteral("text")).toString();
    // The arguments after the grid are row and column. The command toggles: the same call on the
    // log file grid below first clears the tick and then sets it again.
    QVERIFY(ctl({QStringLiteral("tick"), QStringLiteral("gridClients"), QStringLiteral("0"), QStringLiteral("0")},
                answer));
    QCOMPARE(cell(answer.value(QStringLiteral("widget")).toObject(), 0).at(0).toObject().value(QStringLiteral("checked")).toBool(),
             true);
    QVERIFY(isOkEnabled());
    QVERIFY(ctl({QStringLiteral("tick"), QStringLiteral("gridLogFiles"), QStringLiteral("0"), QStringLiteral("0")},
                answer));
    // A ticked client alone is not enough; OK also needs a log file.
    QVERIFY(!isOkEnabled());
    QVERIFY(ctl({QStringLiteral("tick"), QStringLiteral("gridLogFiles"), QStringLiteral("0"), QStringLiteral("0")},
                answer));
    QVERIFY(isOkEnabled());

    QVERIFY(ctl({QStringLiteral("softkey"), QStringLiteral("myVr"), QStringLiteral("8")}, state));
    QCOMPARE(state.value(QStringLiteral("screen")).toString(), QStringLiteral("screenLog"));

    // OK returns to the log screen before the transfer is known to have ended, so the event is
    // waited for separately.
    QTRY_VERIFY_WITH_TIMEOUT(!receivedEvent(QStringLiteral("log_file")).isEmpty(), 15000);
    const QJsonObject event = receivedEvent(QStringLiteral("log_file"));
    QCOMPARE(event.value(QStringLiteral("name")).toString(), LogFileName);
    const QString content = event.value(QStringLiteral("content")).toString();
    // The size counts UTF-8 bytes and not characters; a single "ä" would already make the two
    // differ.
    QCOMPARE(event.value(QStringLiteral("size")).toInt(), content.toUtf8().size());
    QVERIFY2(content.contains(QStringLiteral("Start ORLO Net Server succeeded. Address=127.0.0.1:%1").arg(m_port)),
             qPrintable(content.left(400)));
    QFile logFile(logFilePath);
    QVERIFY(logFile.open(QIODevice::ReadOnly));
    // Compares the beginning only, since the host keeps writing to this log after the export, the
    // success line among others.
    QVERIFY(logFile.readAll().startsWith(content.toUtf8()));

    const QString exported = QStringLiteral("Export %1 to %2 succeeded").arg(LogFileName, clientAddress);
    // Compares the whole array, so the second status text has to be empty as well.
    QTRY_COMPARE_WITH_TIMEOUT(m_host.show().value(QStringLiteral("status")).toObject().value(QStringLiteral("texts")).toArray(),
                              QJsonArray({exported, QString()}), 15000);
    QString errInfo;
    QVERIFY2(m_host.waitForLog(exported, errInfo), qPrintable(errInfo));
}

// The operator opens the stick, picks a folder on it, pulls the stick out and plugs
// it in again on the way, and exports; the next visit starts without the drive's old
// notice.
void TestE2eLogExport::logFileReachesTheChosenUsbFolder()
{
    // The folder lies where the host looks for the drive it calls USB, and is created before the
    // tree is expanded, so that LOGS can be selected.
    const QString folder = m_host.installDir() + QStringLiteral("/media/usb/LOGS");
    QVERIFY(QDir().mkpath(folder));
    QJsonObject state;
    QVERIFY(ctl({QStringLiteral("softkey"), QStringLiteral("myHu"), QStringLiteral("2")}, state));
    QVERIFY(ctl({QStringLiteral("softkey"), QStringLiteral("myVr"), QStringLiteral("2")}, state));
    QCOMPARE(state.value(QStringLiteral("screen")).toString(), QStringLiteral("screenLogExport"));
    QJsonObject answer;
    QVERIFY(ctl({QStringLiteral("click"), QStringLiteral("radioUsbStick")}, answer));
    QVERIFY(ctl({QStringLiteral("expand"), QStringLiteral("treeDrives"), QStringLiteral("USB")}, answer));
    QVERIFY(ctl({QStringLiteral("select"), QStringLiteral("treeDrives"), QStringLiteral("USB"), QStringLiteral("LOGS")},
                answer));
    // Needed as a starting point: only if OK is on now does its being off after the unmount mean
    // something.
    QVERIFY(isOkEnabled());

    QVERIFY(ctl({QStringLiteral("drive"), QStringLiteral("unmount"), QStringLiteral("media/usb")}, answer));
    // The notice comes some time after the command, so it is awaited before OK is looked at.
    QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("The driver USB is unmounted"), 15000);
    QVERIFY(!isOkEnabled());
    QVERIFY(ctl({QStringLiteral("drive"), QStringLiteral("mount"), QStringLiteral("media/usb")}, answer));
    QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("The driver USB is mounted"), 15000);
    // The folder is chosen again after the drive has returned, and only then is OK expected to be
    // on.
    QVERIFY(ctl({QStringLiteral("select"), QStringLiteral("treeDrives"), QStringLiteral("USB"), QStringLiteral("LOGS")},
                answer));
    QVERIFY(isOkEnabled());

    QVERIFY(ctl({QStringLiteral("softkey"), QStringLiteral("myVr"), QStringLiteral("8")}, state));
    QCOMPARE(state.value(QStringLiteral("screen")).toString(), QStringLiteral("screenLog"));
    const QString exported = QStringLiteral("Export %1 to USB/LOGS succeeded").arg(LogFileName);
    QTRY_COMPARE_WITH_TIMEOUT(status(), exported, 15000);
    QString errInfo;
    QVERIFY2(m_host.waitForLog(exported, errInfo), qPrintable(errInfo));
    // size() is 0 for a missing file too, so this one check covers both existence and content.
    QVERIFY(QFileInfo(folder + QLatin1Char('/') + LogFileName).size() > 0);

    QVERIFY(ctl({QStringLiteral("softkey"), QStringLiteral("myVr"), QStringLiteral("2")}, state));
    QCOMPARE(state.value(QStringLiteral("screen")).toString(), QStringLiteral("screenLogExport"));
    // The success text and the drive notices of the previous visit must not reappear.
    QCOMPARE(status(), QString());
    // Softkey 7 leaves the screen without exporting, so the run ends on the log screen.
    QVERIFY(ctl({QStringLiteral("softkey"), QStringLiteral("myVr"), QStringLiteral("7")}, state));
    QCOMPARE(state.value(QStringLiteral("screen")).toString(), QStringLiteral("screenLog"));
}

// Creates an application without a GUI, enough for processes and timers, so the test needs no
// display.
QTEST_GUILESS_MAIN(TestE2eLogExport)
#include "tst_e2e_logexport.moc"
