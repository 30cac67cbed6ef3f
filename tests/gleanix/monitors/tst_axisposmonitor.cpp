// The axis position monitor on the virtual NC, with its pushes observed as a subscribed client
// of the real server library receives them.

#include "LogCapture.h"
#include "MonitorServer.h"
#include "NcTestEnvironment.h"

#include "api/SiemensAPIOperate.h"
#include "api/SiemensAxisPosMonitor.h"
#include "cfg/AppCfg.h"

#include <VirtualNc.h>

#include <QtTest>

#include <memory>

namespace {

// The project's machine model: X Y Z linear, B C rotary, SP spindle.
const QString kAtStart = QStringLiteral("X=0 Y=0 Z=250 B=0 C=0");
// Axis indices as setAxisPosition() takes them, in the order of the pushed text: X is 0, Y is 1, C
// is 4.
constexpr int kX = 0;
constexpr int kC = 4;
constexpr int kSpindle = 5;
constexpr int kTimeoutMs = 10000;

// Fetches the instance on each call, because cleanup() resets it between tests and a kept pointer
// would go stale.
CVirtualNc* nc()
{
    return CVirtualNc::instance();
}

} // namespace

// QtTest runs init() and cleanup() around each test function and each data row, so every case
// starts with a new environment, server and client. The tests move axes on the virtual NC and
// compare the complete list of pushes received so far.
class TestAxisPosMonitor final : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startSendsTheMonitoredAxes();
    void oneAxisMovedSendsAllMonitoredAxes_data();
    void oneAxisMovedSendsAllMonitoredAxes();
    void spindleAloneSendsNothing();
    void includeAllAxesMonitorsTheSpindle();
    void positionsTrackedWithoutServer();
    void noAxesSubscribesNothing();

private:
    void startMonitor(bool includeAllAxes = false);
    // Call this afresh after a server restart: start() creates a new collector, and a kept
    // reference would point to the old one.
    CEventCollector& events() { return m_server->events(); }

    std::unique_ptr<CNcTestEnvironment> m_env;
    std::unique_ptr<CLogCapture> m_log;
    std::unique_ptr<CMonitorServer> m_server;
    std::unique_ptr<CSiemensAPIOperate> m_api;
    std::unique_ptr<CSiemensAxisPosMonitor> m_monitor;
};

void TestAxisPosMonitor::init()
{
    m_env = std::make_unique<CNcTestEnvironment>();
    QVERIFY2(m_env->start(), qPrintable(m_env->errorText()));
    // Capturing begins after the environment is up but before the server starts, which is why the
    // tests filter the server's own lines out of the log.
    m_log = std::make_unique<CLogCapture>();
    m_server = std::make_unique<CMonitorServer>();
    QString errInfo;
    QVERIFY2(m_server->start(errInfo), qPrintable(errInfo));
    m_api = std::make_unique<CSiemensAPIOperate>();
}

void TestAxisPosMonitor::cleanup()
{
    // The monitor goes first, as it was given a raw pointer to the API object.
    m_monitor.reset();
    m_api.reset();
    m_server.reset();
    m_log.reset();
    CVirtualNc::resetInstance();
    m_env.reset();
}

// A failed QCOMPARE here returns from this helper only; the test that called it carries on, with
// the failure recorded.
void TestAxisPosMonitor::startMonitor(bool includeAllAxes)
{
    m_monitor = std::make_unique<CSiemensAxisPosMonitor>(m_api.get(), includeAllAxes);
    QCOMPARE(m_monitor->start(), 0);
}

void TestAxisPosMonitor::startSendsTheMonitoredAxes()
{
    startMonitor();
    QTRY_COMPARE_WITH_TIMEOUT(events().axisPositions(), QStringList{kAtStart}, kTimeoutMs);
    // The configuration keeps every axis, the spindle too.
    QList<AxisInfoType> axes;
    QStringList names;
    CAppCfg::instance().GetAxisList(axes, names, false);
    QCOMPARE(axes.size(), 6);
    QCOMPARE(axes.at(kSpindle).name, QStringLiteral("SP"));
    QCOMPARE(CMonitorServer::withoutServerLines(m_log->takeTexts()), QStringList());
}

void TestAxisPosMonitor::oneAxisMovedSendsAllMonitoredAxes_data()
{
    QTest::addColumn<int>("axis");
    QTest::addColumn<double>("position");
    QTest::addColumn<QString>("pushed");
    // Only X changes, yet the expected push names all five axes: 12.5 gives "X=12.5 Y=0 Z=250 B=0
    // C=0".
    QTest::newRow("first axis") << kX << 12.5 << QStringLiteral("X=12.5 Y=0 Z=250 B=0 C=0");
    QTest::newRow("last monitored axis")
        << kC << -90.0 << QStringLiteral("X=0 Y=0 Z=250 B=0 C=-90");
    // Only 0 equals 0 in the relative comparison.
    QTest::newRow("tiny move from zero")
        << kX << 1e-9 << QStringLiteral("X=1e-09 Y=0 Z=250 B=0 C=0");
}

void TestAxisPosMonitor::oneAxisMovedSendsAllMonitoredAxes()
{
    QFETCH(int, axis);
    QFETCH(double, position);
    QFETCH(QString, pushed);
    startMonitor();
    // Waits for the start push before moving. A move made earlier could already be part of the
    // first push, and the kAtStart entry would be missing.
    QTRY_COMPARE_WITH_TIMEOUT(events().axisPositions().size(), 1, kTimeoutMs);
    QCOMPARE(nc()->setAxisPosition(axis, position), 0L);
    QTRY_COMPARE_WITH_TIMEOUT(events().axisPositions(), QStringList({kAtStart, pushed}),
                              kTimeoutMs);
}

void TestAxisPosMonitor::spindleAloneSendsNothing()
{
    startMonitor();
    QTRY_COMPARE_WITH_TIMEOUT(events().axisPositions().size(), 1, kTimeoutMs);
    QCOMPARE(nc()->setAxisPosition(kSpindle, 180.0), 0L);
    // A later move of X is the next push: the spindle's move in between pushed nothing.
    QTest::qWait(5 * int(SlCapData::standardUpdateRate()));
    QCOMPARE(nc()->setAxisPosition(kX, 1.0), 0L);
    QTRY_COMPARE_WITH_TIMEOUT(events().axisPositions().size(), 2, kTimeoutMs);
    QCOMPARE(events().axisPositions(),
             QStringList({kAtStart, QStringLiteral("X=1 Y=0 Z=250 B=0 C=0")}));
}

void TestAxisPosMonitor::includeAllAxesMonitorsTheSpindle()
{
    startMonitor(true);
    // The spindle is appended after the five standard axes, so the start text gains " SP=0".
    QTRY_COMPARE_WITH_TIMEOUT(events().axisPositions(), QStringList{kAtStart + " SP=0"},
                              kTimeoutMs);
    QCOMPARE(nc()->setAxisPosition(kSpindle, 180.0), 0L);
    QTRY_COMPARE_WITH_TIMEOUT(events().axisPositions().size(), 2, kTimeoutMs);
    QCOMPARE(events().axisPositions().last(), kAtStart + " SP=180");
}

void TestAxisPosMonitor::positionsTrackedWithoutServer()
{
    // From here until the restart below there is no collector, so events() must not be called.
    m_server->stop();
    startMonitor();
    QCOMPARE(nc()->setAxisPosition(kX, 5.0), 0L);
    // Gives the monitor time to take in X=5 while no server runs; otherwise that change could
    // arrive after the restart as a push of its own.
    QTest::qWait(5 * int(SlCapData::standardUpdateRate()));
    QString errInfo;
    QVERIFY2(m_server->start(errInfo), qPrintable(errInfo));
    // The stored X is 5: moving Y pushes both, and nothing was pushed before.
    QCOMPARE(nc()->setAxisPosition(1, 7.0), 0L);
    QTRY_COMPARE_WITH_TIMEOUT(events().axisPositions(),
                              QStringList{QStringLiteral("X=5 Y=7 Z=250 B=0 C=0")}, kTimeoutMs);
}

void TestAxisPosMonitor::noAxesSubscribesNothing()
{
    // An NC that does not answer gives no axes.
    CVirtualNc::resetInstance();
    // start() is still expected to return 0 without axes; the log line is what shows the failure.
    startMonitor();
    QCOMPARE(CMonitorServer::withoutServerLines(m_log->takeTexts()),
             QStringList{QStringLiteral("ERR Axis not found")});
    QCOMPARE(events().axisPositions(), QStringList());
}

QTEST_GUILESS_MAIN(TestAxisPosMonitor)
#include "tst_axisposmonitor.moc"
