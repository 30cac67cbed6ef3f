// The status and alarm monitor on the virtual NC, with its notifications observed as a
// subscribed client of the real server library receives them.

#include "LogCapture.h"
#include "MonitorServer.h"
#include "NcTestEnvironment.h"

#include "api/SiemensAPIOperate.h"
#include "api/SiemensStatusMonitor.h"

#include <NcAlarm.h>
#include <VirtualNc.h>

#include <QtTest>

#include <memory>

namespace {

const QString kProgram = QStringLiteral("//NC/MPF.DIR/GAUGE.MPF");
const QString kReady = QStringLiteral("1||||0");
const QString kInterrupted = QStringLiteral("2||||0");
const QString kIdle = QStringLiteral("0|1||");
const QString kStarted = QStringLiteral("1|1|GAUGE|");
const QString kFinished = QStringLiteral("2|1|GAUGE|");
const QString kCanceled = QStringLiteral("3|1|GAUGE|Program execution canceled");
constexpr int kTimeoutMs = 10000;

CVirtualNc* nc()
{
    return CVirtualNc::instance();
}

SNcAlarm channelAlarm(unsigned int id, const QString& text, unsigned short clearInfo = 0)
{
    SNcAlarm alarm;
    alarm.id = id;
    alarm.text = text;
    alarm.sourceId = 1;
    alarm.clearInfo = clearInfo;
    return alarm;
}

} // namespace

class TestStatusMonitor final : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startReportsReadyAndIdle();
    void channelStates();
    void runStoppedAndContinuedIsReportedOnce();
    void resetBeforeTheEndCancels();
    void alarmEndsTheRunningProgram();
    void runEndedByAnAlarmIsNotStartedAgain_data();
    void runEndedByAnAlarmIsNotStartedAgain();
    void alarmThatIsNotReported();
    void alarmGoneReportsReadyWhileInterrupted();
    void alarmsTrackedWithoutServer();

private:
    void startMonitor();
    CEventCollector& events() { return m_server->events(); }

    std::unique_ptr<CNcTestEnvironment> m_env;
    std::unique_ptr<CLogCapture> m_log;
    std::unique_ptr<CMonitorServer> m_server;
    std::unique_ptr<CSiemensAPIOperate> m_api;
    std::unique_ptr<CSiemensStatusMonitor> m_monitor;
};

void TestStatusMonitor::init()
{
    m_env = std::make_unique<CNcTestEnvironment>();
    QVERIFY2(m_env->start(), qPrintable(m_env->errorText()));
    QCOMPARE(nc()->writeFile(kProgram, "G0 X10\nM30\n"), 0L);
    QCOMPARE(nc()->selectProgram(kProgram, 1), 0L);
    m_log = std::make_unique<CLogCapture>();
    m_server = std::make_unique<CMonitorServer>();
    QString errInfo;
    QVERIFY2(m_server->start(errInfo), qPrintable(errInfo));
    m_api = std::make_unique<CSiemensAPIOperate>();
}

void TestStatusMonitor::cleanup()
{
    m_monitor.reset();
    m_api.reset();
    m_server.reset();
    m_log.reset();
    CVirtualNc::resetInstance();
    m_env.reset();
}

void TestStatusMonitor::startMonitor()
{
    m_monitor = std::make_unique<CSiemensStatusMonitor>(m_api.get());
    QCOMPARE(m_monitor->start(), 0);
    // The NC in reset: the first delivery reports the machine ready once more.
    QTRY_COMPARE_WITH_TIMEOUT(events().machineStatuses(), QStringList({kReady, kReady}),
                              kTimeoutMs);
}

void TestStatusMonitor::startReportsReadyAndIdle()
{
    startMonitor();
    QCOMPARE(events().programStatuses(), QStringList{kIdle});
    QCOMPARE(CMonitorServer::withoutServerLines(m_log->takeTexts()), QStringList());
}

void TestStatusMonitor::channelStates()
{
    startMonitor();
    QCOMPARE(nc()->startProgram(), 0L);
    QTRY_COMPARE_WITH_TIMEOUT(events().programStatuses().size(), 2, kTimeoutMs);
    // An active channel sends no machine status.
    QCOMPARE(events().machineStatuses().size(), 2);
    QCOMPARE(nc()->stopProgram(), 0L);
    QTRY_COMPARE_WITH_TIMEOUT(events().machineStatuses().last(), kInterrupted, kTimeoutMs);
    QCOMPARE(nc()->resetProgram(), 0L);
    QTRY_COMPARE_WITH_TIMEOUT(events().machineStatuses().last(), kReady, kTimeoutMs);
    QCOMPARE(events().machineStatuses(), QStringList({kReady, kReady, kInterrupted, kReady}));
}

void TestStatusMonitor::runStoppedAndContinuedIsReportedOnce()
{
    startMonitor();
    QCOMPARE(nc()->startProgram(), 0L);
    QTRY_COMPARE_WITH_TIMEOUT(events().programStatuses(), QStringList({kIdle, kStarted}),
                              kTimeoutMs);
    QCOMPARE(nc()->stopProgram(), 0L);
    QTRY_COMPARE_WITH_TIMEOUT(events().machineStatuses().count(kInterrupted), 1, kTimeoutMs);
    QCOMPARE(nc()->continueProgram(), 0L);
    // The continued run reports nothing, so there is nothing to wait for: give the data service
    // a few update periods to deliver it. The second interruption then proves that the monitor
    // saw the run continue (an unchanged state is not delivered again).
    QTest::qWait(5 * int(SlCapData::standardUpdateRate()));
    QCOMPARE(nc()->stopProgram(), 0L);
    QTRY_COMPARE_WITH_TIMEOUT(events().machineStatuses().count(kInterrupted), 2, kTimeoutMs);
    QCOMPARE(events().programStatuses(), QStringList({kIdle, kStarted}));
    QCOMPARE(nc()->continueProgram(), 0L);
    QCOMPARE(nc()->endProgram(), 0L);
    QTRY_COMPARE_WITH_TIMEOUT(events().programStatuses().size(), 3, kTimeoutMs);
    QCOMPARE(events().programStatuses(), QStringList({kIdle, kStarted, kFinished}));
}

void TestStatusMonitor::resetBeforeTheEndCancels()
{
    startMonitor();
    QCOMPARE(nc()->startProgram(), 0L);
    QTRY_COMPARE_WITH_TIMEOUT(events().programStatuses().size(), 2, kTimeoutMs);
    QCOMPARE(nc()->resetProgram(), 0L);
    QTRY_COMPARE_WITH_TIMEOUT(events().programStatuses().size(), 3, kTimeoutMs);
    QCOMPARE(events().programStatuses(), QStringList({kIdle, kStarted, kCanceled}));
}

void TestStatusMonitor::alarmEndsTheRunningProgram()
{
    startMonitor();
    QCOMPARE(nc()->startProgram(), 0L);
    QTRY_COMPARE_WITH_TIMEOUT(events().programStatuses().size(), 2, kTimeoutMs);
    nc()->raiseAlarm(channelAlarm(10203, QStringLiteral("Probe collision")));
    QTRY_COMPARE_WITH_TIMEOUT(events().programStatuses().size(), 3, kTimeoutMs);
    QCOMPARE(events().programStatuses().last(), QStringLiteral("3|1|GAUGE|Probe collision"));
    QCOMPARE(events().machineStatuses().count(QStringLiteral("3|Probe collision|||0")), 1);

    // The program's later end is not reported again.
    QCOMPARE(nc()->resetProgram(), 0L);
    QCOMPARE(nc()->clearAlarm(10203), 0L);
    QTRY_COMPARE_WITH_TIMEOUT(events().machineStatuses().last(), kReady, kTimeoutMs);
    QCOMPARE(events().programStatuses().size(), 3);
}

void TestStatusMonitor::runEndedByAnAlarmIsNotStartedAgain_data()
{
    QTest::addColumn<bool>("stopAndContinue");
    QTest::newRow("alarm goes") << false;
    QTest::newRow("alarm goes, run stopped and continued") << true;
}

void TestStatusMonitor::runEndedByAnAlarmIsNotStartedAgain()
{
    QFETCH(bool, stopAndContinue);
    const QString canceled = QStringLiteral("3|1|GAUGE|Probe collision");
    startMonitor();
    QCOMPARE(nc()->startProgram(), 0L);
    QTRY_COMPARE_WITH_TIMEOUT(events().programStatuses().size(), 2, kTimeoutMs);
    nc()->raiseAlarm(channelAlarm(10203, QStringLiteral("Probe collision")));
    QTRY_COMPARE_WITH_TIMEOUT(events().programStatuses().size(), 3, kTimeoutMs);
    QCOMPARE(nc()->clearAlarm(10203), 0L);
    QTRY_COMPARE_WITH_TIMEOUT(events().machineStatuses().last(), kReady, kTimeoutMs);
    if (stopAndContinue) {
        QCOMPARE(nc()->stopProgram(), 0L);
        QTRY_COMPARE_WITH_TIMEOUT(events().machineStatuses().last(), kInterrupted, kTimeoutMs);
        QCOMPARE(nc()->continueProgram(), 0L);
    }
    // The NC still runs the program: each delivery of its own until the reset brings it as
    // running again, and they have nothing to wait for. A few update periods apart, the
    // deliveries do not merge with the reset's.
    QTest::qWait(5 * int(SlCapData::standardUpdateRate()));
    QCOMPARE(events().programStatuses(), QStringList({kIdle, kStarted, canceled}));
    const int nMachine = events().machineStatuses().size();
    QCOMPARE(nc()->resetProgram(), 0L);
    QTRY_COMPARE_WITH_TIMEOUT(events().machineStatuses().size(), nMachine + 1, kTimeoutMs);
    QCOMPARE(events().machineStatuses().last(), kReady);
    // The aborted run ended without a report; the next one is news again.
    QCOMPARE(nc()->startProgram(), 0L);
    QTRY_COMPARE_WITH_TIMEOUT(events().programStatuses().size(), 4, kTimeoutMs);
    QCOMPARE(events().programStatuses(), QStringList({kIdle, kStarted, canceled, kStarted}));
}

void TestStatusMonitor::alarmThatIsNotReported()
{
    startMonitor();
    QCOMPARE(nc()->startProgram(), 0L);
    QTRY_COMPARE_WITH_TIMEOUT(events().programStatuses().size(), 2, kTimeoutMs);
    nc()->raiseAlarm(channelAlarm(10204, QStringLiteral("Feed hold"), 2));
    // Ending the run shows that the alarm's batch and indicator went by without a report.
    QCOMPARE(nc()->resetProgram(), 0L);
    QTRY_COMPARE_WITH_TIMEOUT(events().programStatuses().size(), 3, kTimeoutMs);
    QCOMPARE(events().programStatuses().last(), kCanceled);
    for (const QString& status : events().machineStatuses())
        QVERIFY2(!status.startsWith(QLatin1Char('3')), qPrintable(status));
}

void TestStatusMonitor::alarmGoneReportsReadyWhileInterrupted()
{
    startMonitor();
    QCOMPARE(nc()->startProgram(), 0L);
    QCOMPARE(nc()->stopProgram(), 0L);
    QTRY_COMPARE_WITH_TIMEOUT(events().machineStatuses().last(), kInterrupted, kTimeoutMs);
    const QString alarm = QStringLiteral("3|Door open|||0");
    nc()->raiseAlarm(channelAlarm(700, QStringLiteral("Door open")));
    QTRY_VERIFY_WITH_TIMEOUT(events().machineStatuses().contains(alarm), kTimeoutMs);
    QCOMPARE(nc()->clearAlarm(700), 0L);
    // No alarm tracked any more: ready, although the channel is still interrupted (the
    // indicator's delivery may report the interruption again, before or after).
    QTRY_VERIFY_WITH_TIMEOUT(
        events().machineStatuses().mid(events().machineStatuses().indexOf(alarm)).contains(kReady),
        kTimeoutMs);
    QCOMPARE(events().machineStatuses().count(alarm), 1);
}

void TestStatusMonitor::alarmsTrackedWithoutServer()
{
    m_server->stop();
    m_monitor = std::make_unique<CSiemensStatusMonitor>(m_api.get());
    QCOMPARE(m_monitor->start(), 0);
    QCOMPARE(nc()->startProgram(), 0L);
    nc()->raiseAlarm(channelAlarm(702, QStringLiteral("Coolant low")));
    nc()->raiseAlarm(channelAlarm(701, QStringLiteral("Spindle overload")));
    // Nothing reaches a client meanwhile: let the batch and the indicator be delivered.
    QTest::qWait(5 * int(SlCapData::standardUpdateRate()));

    // The last alarm that came was tracked meanwhile: once the server runs, the next batch
    // (another alarm going) reports it.
    QString errInfo;
    QVERIFY2(m_server->start(errInfo), qPrintable(errInfo));
    QCOMPARE(nc()->clearAlarm(702), 0L);
    QTRY_COMPARE_WITH_TIMEOUT(events().machineStatuses().size(), 1, kTimeoutMs);
    QCOMPARE(events().machineStatuses().first(), QStringLiteral("3|Spindle overload|||0"));
    // The program was never tracked without the server: nothing to cancel.
    QCOMPARE(events().programStatuses(), QStringList());
}

QTEST_GUILESS_MAIN(TestStatusMonitor)
#include "tst_statusmonitor.moc"
