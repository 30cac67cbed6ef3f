#pragma once

#include "LagHistogram.h"

#include <QJsonObject>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <thread>

// Measures how late the GUI thread's event loop serves what is due: a 10 ms
// timer (from when it was due until it runs) and an event posted from another
// thread every 10 ms (from its posting until it runs). Benchmarks turn it on
// with GLEANIX_HOST_LAG_PROBE=1 and read it with the control command "lag";
// an operator's host never runs it. It also tells how much CPU time the GUI
// thread used and how much of it went into the data service's NC accesses.
class CLagProbe final : public QObject
{
    Q_OBJECT

public:
    static constexpr int IntervalMs = 10;

    CLagProbe();
    ~CLagProbe() override;

    static bool enabledByEnvironment();
    // Adds the control command "lag [reset]" until the probe is destroyed.
    void addCommand();

private:
    void slotTimer();
    void slotPosted(qint64 postedNs);
    void post();
    QJsonObject guiThreadFigures() const;
    void restartGuiThreadFigures();

    QTimer m_timer;
    qint64 m_dueNs = 0;
    CLagHistogram m_timerLag;
    CLagHistogram m_postedLag;
    qint64 m_cpuNsAtReset = 0;
    qint64 m_ncNsAtReset = 0;
    qint64 m_ncAccessesAtReset = 0;
    std::atomic<bool> m_quit {false};
    std::thread m_poster;
    bool m_commandAdded = false;
};
