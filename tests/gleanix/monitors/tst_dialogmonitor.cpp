// The NC dialog monitor on the virtual NC: requests that cannot be shown or read stay waiting.
// The operator's answer written back into the variables is in tst_clientmessagebox, which has
// the message screen.

#include "LogCapture.h"
#include "NcTestEnvironment.h"

#include "api/SiemensAPIOperate.h"
#include "api/SiemensDialogMonitor.h"
#include "api/SiemensNC.h"

#include <VirtualNc.h>

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Both cells use index 1, so flag and text belong to one request. Writing 1 to the flag raises it.
const QString kFlag = QStringLiteral("/NC/_N_NC_GD3_ACX/TVX_DIALOG_VINT[1]");
const QString kText = QStringLiteral("/NC/_N_NC_GD3_ACX/TVX_DIALOG_VSTR[1]");
// Upper limit for a wait, not a fixed delay: waiting ends as soon as something is logged.
constexpr int kTimeoutMs = 10000;

} // namespace

// Each test, and each data row, gets a new environment, log capture, facade and monitor from
// init(). The test starts the monitor itself, raises a request through the NC variables, then
// checks the log and that the flag is still 1.
class TestDialogMonitor final : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void requestWithoutScreenStaysWaiting();
    void otherFlagValuesDoNothing_data();
    void otherFlagValuesDoNothing();
    void unreadableRequestStaysWaiting();

private:
    // Left out of init() so that a test can change the NC definitions before the monitor runs.
    void startMonitor();
    QStringList waitForLog();

    std::unique_ptr<CNcTestEnvironment> m_env;
    // Lives as long as the test object, so all tests share this one folder, unlike the members
    // that init() rebuilds.
    QTemporaryDir m_dir;
    std::unique_ptr<CLogCapture> m_log;
    std::unique_ptr<CSiemensAPIOperate> m_api;
    std::unique_ptr<CSiemensNC> m_nc;
    std::unique_ptr<CSiemensDialogMonitor> m_monitor;
};

void TestDialogMonitor::init()
{
    m_env = std::make_unique<CNcTestEnvironment>();
    QVERIFY2(m_env->start(), qPrintable(m_env->errorText()));
    m_log = std::make_unique<CLogCapture>();
    m_api = std::make_unique<CSiemensAPIOperate>();
    // Without a main component the facade has no screen to show the question on.
    m_nc = std::make_unique<CSiemensNC>(m_dir.path(), nullptr);
}

void TestDialogMonitor::cleanup()
{
    // The monitor was given raw pointers to m_api and m_nc, so it has to go before them.
    m_monitor.reset();
    m_nc.reset();
    m_api.reset();
    m_log.reset();
    CVirtualNc::resetInstance();
    m_env.reset();
}

void TestDialogMonitor::startMonitor()
{
    m_monitor = std::make_unique<CSiemensDialogMonitor>(m_api.get(), m_nc.get());
    QCOMPARE(m_monitor->start(), 0);
}

QStringList TestDialogMonitor::waitForLog()
{
    QStringList texts;
    // The condition collects as it polls, so texts keeps what each poll took. The first non-empty
    // batch ends the wait; a timeout yields a placeholder entry that shows up in a failed
    // comparison.
    if (!QTest::qWaitFor([&] { return !(texts += m_log->takeTexts()).isEmpty(); }, kTimeoutMs))
        texts.append(QStringLiteral("(nothing logged)"));
    return texts;
}

void TestDialogMonitor::requestWithoutScreenStaysWaiting()
{
    startMonitor();
    // Text first, flag second: once the flag is 1 the running monitor may read the text at any
    // moment.
    QVERIFY(CNcTestEnvironment::setNcValue(kText, QStringLiteral("Probe ready?")));
    QVERIFY(CNcTestEnvironment::setNcValue(kFlag, 1));
    QCOMPARE(waitForLog(),
             QStringList{QStringLiteral(
                 "ERR Process dialog failed. ErrInfo=Invalid result of the message dialog")});
    QCOMPARE(CNcTestEnvironment::ncValue(kFlag).toInt(), 1);
}

void TestDialogMonitor::otherFlagValuesDoNothing_data()
{
    QTest::addColumn<int>("flag");
    QTest::newRow("answered") << 2;
    QTest::newRow("unknown") << 7;
}

void TestDialogMonitor::otherFlagValuesDoNothing()
{
    QFETCH(int, flag);
    startMonitor();
    QVERIFY(CNcTestEnvironment::setNcValue(kFlag, flag));
    // A request after it is the next thing the monitor logs.
    QTest::qWait(5 * int(SlCapData::standardUpdateRate()));
    QVERIFY(CNcTestEnvironment::setNcValue(kFlag, 1));
    QCOMPARE(waitForLog().size(), 1);
    QCOMPARE(CNcTestEnvironment::ncValue(kFlag).toInt(), 1);
}

void TestDialogMonitor::unreadableRequestStaysWaiting()
{
    // Definitions with the flag but without the texts.
    QString ugud;
    QCOMPARE(CVirtualNc::instance()->fileSystem().localPath(QStringLiteral("//NC/DEF.DIR/UGUD.DEF"),
                                                           ugud),
             0L);
    QFile file(ugud);
    // Truncating drops the old definitions, so the text variable is gone after activation.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("DEF NCK INT TVX_DIALOG_VINT[4]\nM30\n");
    // Closing flushes the buffered line to disk before the activation reads the file.
    file.close();
    QString errInfo;
    QCOMPARE(CVirtualNc::instance()->activateDefinitionFile(
                 QStringLiteral("//NC/DEF.DIR/UGUD.DEF"), errInfo),
             0L);
    startMonitor();
    QVERIFY(CNcTestEnvironment::setNcValue(kFlag, 1));
    const QStringList texts = waitForLog();
    QCOMPARE(texts.size(), 1);
    // The prefix ends in the minus sign, so any negative code passes, -1 as well as -20.
    QVERIFY2(texts.first().startsWith(QStringLiteral("ERR Get dialog data failed. ErrCode=-")),
             qPrintable(texts.first()));
    QCOMPARE(CNcTestEnvironment::ncValue(kFlag).toInt(), 1);
}

QTEST_GUILESS_MAIN(TestDialogMonitor)
#include "tst_dialogmonitor.moc"
