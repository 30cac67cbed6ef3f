#pragma once

#include "LagHistogram.h"

#include <QObject>
#include <QTimer>

#include <atomic>
#include <thread>

// Measures how late the GUI thread's event loop serves what is due: a 10 ms
// timer (from when it was due until it runs) and an event posted from another
// thread every 10 ms (from its posting until it runs). Benchmarks turn it on
// with GLEANIX_HOST_LAG_PROBE=1 and read it with the control command "lag";
// an operator's host never runs it.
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

    QTimer m_timer;
    qint64 m_dueNs = 0;
    CLagHistogram m_timerLag;
    CLagHistogram m_postedLag;
    std::atomic<bool> m_quit {false};
    std::thread m_poster;
    bool m_commandAdded = false;
};
