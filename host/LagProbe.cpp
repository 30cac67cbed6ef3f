#include "LagProbe.h"

#include "ControlCommandRegistry.h"

#include <NcAccessMeter.h>

#include <algorithm>
#include <chrono>
#include <ctime>

namespace {

const char CommandName[] = "lag";

qint64 NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// CPU time of the calling thread, user and system.
qint64 ThreadCpuNs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<qint64>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

} // namespace

CLagProbe::CLagProbe()
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(IntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &CLagProbe::slotTimer);
    m_dueNs = NowNs() + IntervalMs * 1000000LL;
    m_timer.start();
    m_poster = std::thread([this] { post(); });
    CNcAccessMeter::switchOn();
    restartGuiThreadFigures();
}

CLagProbe::~CLagProbe()
{
    // The flag has to be set before the join, or post() would loop for ever. The join can wait for
    // the rest of one sleep of IntervalMs.
    m_quit = true;
    m_poster.join();
    if (m_commandAdded)
        CControlCommandRegistry::instance().remove(QLatin1String(CommandName));
}

bool CLagProbe::enabledByEnvironment()
{
    return qEnvironmentVariableIntValue("GLEANIX_HOST_LAG_PROBE") == 1;
}

void CLagProbe::addCommand()
{
    m_commandAdded = CControlCommandRegistry::instance().add(
        QLatin1String(CommandName), QStringLiteral("lag [reset]"),
        [this](const QStringList& args, QJsonObject& answer, QString&) {
            answer.insert(QStringLiteral("timer"), m_timerLag.figures());
            answer.insert(QStringLiteral("posted"), m_postedLag.figures());
            answer.insert(QStringLiteral("guiThread"), guiThreadFigures());
            if (args.value(0) == QLatin1String("reset")) {
                m_timerLag.clear();
                m_postedLag.clear();
                restartGuiThreadFigures();
            }
            return true;
        });
}

// Commands run in the GUI thread, so its own clock is the one read here.
QJsonObject CLagProbe::guiThreadFigures() const
{
    return QJsonObject {
        {QStringLiteral("cpuNs"), static_cast<double>(ThreadCpuNs() - m_cpuNsAtReset)},
        {QStringLiteral("ncAccessNs"), static_cast<double>(CNcAccessMeter::totalNs() - m_ncNsAtReset)},
        {QStringLiteral("ncAccesses"), static_cast<double>(CNcAccessMeter::accesses() - m_ncAccessesAtReset)},
    };
}

void CLagProbe::restartGuiThreadFigures()
{
    m_cpuNsAtReset = ThreadCpuNs();
    m_ncNsAtReset = CNcAccessMeter::totalNs();
    m_ncAccessesAtReset = CNcAccessMeter::accesses();
}

// The next tick is due one interval after this one was due, or one interval
// from now when the loop was so late that it missed that moment too: the
// timer itself reschedules that way.
void CLagProbe::slotTimer()
{
    const qint64 now = NowNs();
    // A tick that comes early counts as 0. One due at 100 ms that runs at 125 ms records 25; as
    // 110 has passed too, the next is due at 135.
    m_timerLag.add(static_cast<double>(std::max<qint64>(0, now - m_dueNs)) / 1e6);
    m_dueNs += IntervalMs * 1000000LL;
    if (m_dueNs < now)
        m_dueNs = now + IntervalMs * 1000000LL;
}

void CLagProbe::slotPosted(qint64 postedNs)
{
    m_postedLag.add(static_cast<double>(NowNs() - postedNs) / 1e6);
}

void CLagProbe::post()
{
    while (!m_quit) {
        const qint64 posted = NowNs();
        QMetaObject::invokeMethod(this, [this, posted] { slotPosted(posted); }, Qt::QueuedConnection);
        std::this_thread::sleep_for(std::chrono::milliseconds(IntervalMs));
    }
}
