// A server on the IPv6 loopback address, end to end through the real host: the peer of a
// client is shown with its plain address wherever the operator or the log names it, and the
// settings screen keeps the address when other settings are saved.

#include "HostFixture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTcpServer>
#include <QtTest>

namespace {

// Runs a host whose network server listens on ::1 and checks the address form that reaches the
// log, the message screen, the export grid and the saved settings. The address and a free port go
// into the settings before the host starts; the clients are orlo-cli processes pointed at that
// port. The test slots play the operator through control commands and read the outcome from screen
// state, widgets and log text. One host serves the whole run, so the log keeps growing from slot
// to slot, and slots that need a screen open it by name.
constexpr int ScreenTimeoutMs = 20000;
// Kept without brackets, the form compared with the combo box and the saved setting; only cliArgs
// adds them.
const QString Address = QStringLiteral("::1");

} // namespace

class TestE2eIpv6 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void callLoggedWithThePlainPeer();
    void messageScreenNamesThePlainSender();
    void logExportNamesThePlainAddress();
    void settingsScreenKeepsTheAddress();

private:
    QStringList cliArgs(const QStringList &args) const;
    bool ctl(const QStringList &args, QJsonObject *pAnswer = nullptr);
    QJsonObject press(const QString &menu, int nIndex);
    QJsonObject widget(const QString &address);
    QString statusText(int nIndex);
    // The first peer of a Subscribe connection in the log, empty when there is none.
    QString subscribedPeer() const;

    CHostFixture m_host;
    quint16 m_port = 0;
};

void TestE2eIpv6::initTestCase()
{
    // The probe only finds out whether ::1 can be bound; port 0 lets the system pick any free
    // port. A skip raised in initTestCase skips the test functions as well.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHostIPv6, 0))
        QSKIP("No IPv6 loopback here");
    probe.close();
    QString errInfo;
    QVERIFY2(m_host.prepare(errInfo), qPrintable(errInfo));
    m_port = CHostFixture::freePort();
    // Must come before start(), so that the server's first start already uses this address and
    // port.
    m_host.setSettings({{QStringLiteral("orlonetserverenable"), QStringLiteral("1")},
                        {QStringLiteral("orlonetserverip"), Address},
                        {QStringLiteral("orlonetserverport"), QString::number(m_port)}});
    QVERIFY2(m_host.start(errInfo), qPrintable(errInfo));
    // Clients may connect only once this line is logged; starting one earlier would race with the
    // server's startup.
    QVERIFY2(m_host.waitForLog(QStringLiteral("Start ORLO Net Server succeeded. Address=::1:%1").arg(m_port), errInfo),
             qPrintable(errInfo));
}

void TestE2eIpv6::cleanupTestCase()
{
    QString errInfo;
    QVERIFY2(m_host.stop(errInfo), qPrintable(errInfo));
}

// Runs after each test function. The flag is only ever set to true here, so a later passing test
// does not undo what an earlier failure asked for.
void TestE2eIpv6::cleanup()
{
    if (QTest::currentTestFailed())
        m_host.setKeepInstallation(true);
}

// The brackets keep the colons of the address apart from the one before the port, as in
// [::1]:5000. The connection options precede the command given in args.
QStringList TestE2eIpv6::cliArgs(const QStringList &args) const
{
    return QStringList{QStringLiteral("--server"), QStringLiteral("[::1]:%1").arg(m_port), QStringLiteral("--app-dir"),
                       m_host.applDir()}
           + args;
}

bool TestE2eIpv6::ctl(const QStringList &args, QJsonObject *pAnswer)
{
    return m_host.ctlStep(args, pAnswer);
}

// Returns the state the softkey command answers with, so a caller can compare the screen it
// reached without asking again. The result of ctl is dropped; callers judge by the state.
QJsonObject TestE2eIpv6::press(const QString &menu, int nIndex)
{
    QJsonObject state;
    ctl({QStringLiteral("softkey"), menu, QString::number(nIndex)}, &state);
    return state;
}

// Searches the answer of "widgets" for the address. Without a match the object is empty, so its
// fields read as empty text or arrays and the caller's comparison fails.
QJsonObject TestE2eIpv6::widget(const QString &address)
{
    QJsonObject answer;
    ctl({QStringLiteral("widgets")}, &answer);
    for (const QJsonValue &value : answer.value(QStringLiteral("widgets")).toArray()) {
        if (value.toObject().value(QStringLiteral("address")).toString() == address)
            return value.toObject();
    }
    return QJsonObject();
}

// Asks the host anew on each call, which is what lets the QTRY macros poll it.
QString TestE2eIpv6::statusText(int nIndex)
{
    return CHostFixture::barText(m_host.show(), QStringLiteral("status"), nIndex);
}

QString TestE2eIpv6::subscribedPeer() const
{
    // In "ipv6:::1:40312" the first colon ends the scheme and the last one starts the port. The
    // closing line break makes sure that the line ends after the method name.
    static const QRegularExpression connected(
        QStringLiteral("ORLO Net client connected\\. Peer=(ipv6:::1:\\d+), Method=Subscribe\n"));
    return connected.match(m_host.readLog()).captured(1);
}

void TestE2eIpv6::callLoggedWithThePlainPeer()
{
    QProcess client;
    client.start(CHostFixture::executable(QStringLiteral("orlo-cli")), cliArgs({QStringLiteral("read-r"), QStringLiteral("0"), QStringLiteral("1")}));
    QVERIFY(client.waitForFinished(30000));
    QCOMPARE(client.exitCode(), 0);
    const QRegularExpression line(QStringLiteral("\\| Read R variable succeeded\\. Peer=ipv6:::1:\\d+, Index=0, Count=1\n"));
    // Polled, because the log line may become readable only after the client has exited.
    QTRY_VERIFY_WITH_TIMEOUT(line.match(m_host.readLog()).hasMatch(), ScreenTimeoutMs);
    // %5B is the percent-encoded opening bracket; the search covers the whole log so far, not just
    // the line of this read.
    QVERIFY(!m_host.readLog().contains(QStringLiteral("%5B")));
}

void TestE2eIpv6::messageScreenNamesThePlainSender()
{
    // Another screen is put in front first, so that the change to screenIMSG shows the message has
    // arrived.
    QVERIFY(ctl({QStringLiteral("screen"), QStringLiteral("screenLog")}));
    QProcess client;
    client.start(CHostFixture::executable(QStringLiteral("orlo-cli")),
                 cliArgs({QStringLiteral("msg"), QStringLiteral("7"), QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("Depth?")}));
    QTRY_COMPARE_WITH_TIMEOUT(m_host.show().value(QStringLiteral("screen")).toString(), QStringLiteral("screenIMSG"),
                              ScreenTimeoutMs);
    QVERIFY2(QRegularExpression(QStringLiteral("^Sender: ::1:\\d+$")).match(statusText(1)).hasMatch(),
             qPrintable(statusText(1)));
    press(QStringLiteral("myVr"), 7); // "doCancel"
    // Waiting is possible only after the press: the client stays in its call until the operator
    // answers. Cancel counts as an answer too, hence exit code 0.
    QVERIFY(client.waitForFinished(30000));
    QCOMPARE(client.exitCode(), 0);
}

void TestE2eIpv6::logExportNamesThePlainAddress()
{
    QProcess subscriber;
    // The long timeout keeps the subscription open while the export screen is operated.
    subscriber.start(CHostFixture::executable(QStringLiteral("orlo-cli")),
                     cliArgs({QStringLiteral("subscribe"), QStringLiteral("--timeout"), QStringLiteral("300")}));
    QTRY_VERIFY_WITH_TIMEOUT(!subscribedPeer().isEmpty(), ScreenTimeoutMs);
    const QString peer = subscribedPeer();
    // Cuts the five characters of the scheme: "ipv6:::1:40312" becomes "::1:40312".
    const QString clientAddress = peer.mid(QStringLiteral("ipv6:").size());

    QVERIFY(ctl({QStringLiteral("screen"), QStringLiteral("screenLog")}));
    QCOMPARE(press(QStringLiteral("myVr"), 2).value(QStringLiteral("screen")).toString(), QStringLiteral("screenLogExport"));
    QVERIFY(ctl({QStringLiteral("click"), QStringLiteral("radioOrloNet")}));
    // The grid lists the client by its plain address and its peer.
    const QJsonArray rows = widget(QStringLiteral("gridClients")).value(QStringLiteral("cells")).toArray();
    // Column 2 holds the peer, column 1 the address and column 0 the tick. The row is searched for
    // instead of assumed; if none matches, nRow ends at rows.size() and the check below prints the
    // grid.
    int nRow = 0;
    while (nRow < rows.size() && rows.at(nRow).toArray().at(2).toObject().value(QStringLiteral("text")).toString() != peer)
        ++nRow;
    QVERIFY2(nRow < rows.size(), qPrintable(QJsonDocument(rows).toJson()));
    QCOMPARE(rows.at(nRow).toArray().at(1).toObject().value(QStringLiteral("text")).toString(), clientAddress);
    QVERIFY(ctl({QStringLiteral("tick"), QStringLiteral("gridClients"), QString::number(nRow), QStringLiteral("0")}));
    QCOMPARE(press(QStringLiteral("myVr"), 8).value(QStringLiteral("screen")).toString(), QStringLiteral("screenLog"));

    const QString exported = QStringLiteral("Export Gleanix.log to %1 succeeded").arg(clientAddress);
    QTRY_COMPARE_WITH_TIMEOUT(statusText(0), exported, ScreenTimeoutMs);
    QString errInfo;
    QVERIFY2(m_host.waitForLog(exported, errInfo), qPrintable(errInfo));
    // The subscription would otherwise go on until its own timeout.
    subscriber.kill();
    subscriber.waitForFinished();
}

void TestE2eIpv6::settingsScreenKeepsTheAddress()
{
    QVERIFY(ctl({QStringLiteral("screen"), QStringLiteral("screenSettings")}));
    const QJsonObject combo = widget(QStringLiteral("comboServerIP"));
    QCOMPARE(combo.value(QStringLiteral("text")).toString(), Address);
    QVERIFY(combo.value(QStringLiteral("entries")).toArray().contains(Address));
    // Softkey 2 is expected to be off before anything is changed; the click on radioCoarse
    // supplies the change that is then saved.
    QVERIFY(!CHostFixture::softkey(m_host.show(), QStringLiteral("myVr"), 2).value(QStringLiteral("enabled")).toBool());

    QVERIFY(ctl({QStringLiteral("click"), QStringLiteral("radioCoarse")}));
    QCOMPARE(press(QStringLiteral("myVr"), 2).value(QStringLiteral("screen")).toString(), QStringLiteral("screenMessage"));
    QCOMPARE(CHostFixture::barText(press(QStringLiteral("myVr"), 8), QStringLiteral("status"), 0),
             QStringLiteral("Save settings succeeded. "));
    // Opened only after the save was reported, so it reads the new file. The changed work offset
    // proves that a save took place, and the address beside it that the save left it alone.
    QSettings saved(m_host.cfgDir() + QStringLiteral("/TVXNC.INI"), QSettings::IniFormat);
    QCOMPARE(saved.value(QStringLiteral("TVXNC/workoffset")).toString(), QStringLiteral("COARSE"));
    QCOMPARE(saved.value(QStringLiteral("TVXNC/orlonetserverip")).toString(), Address);
}

QTEST_GUILESS_MAIN(TestE2eIpv6)
#include "tst_e2e_ipv6.moc"
