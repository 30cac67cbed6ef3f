/*
 * Adds up the duration and number of measured scopes in process-wide atomics. Relaxed order is
 * enough because the counters guard no other data; a reader may see the time of an access before
 * its count.
 */
#include "NcAccessMeter.h"

#include <atomic>
#include <chrono>

namespace {

std::atomic<bool> g_on {false};
std::atomic<qint64> g_totalNs {0};
std::atomic<qint64> g_accesses {0};

qint64 NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

CNcAccessMeter::CScope::CScope()
{
    if (g_on.load(std::memory_order_relaxed))
        m_startNs = NowNs();
}

CNcAccessMeter::CScope::~CScope()
{
    // Negative when the meter was off at construction; switching it on midway adds nothing.
    if (m_startNs < 0)
        return;
    g_totalNs.fetch_add(NowNs() - m_startNs, std::memory_order_relaxed);
    g_accesses.fetch_add(1, std::memory_order_relaxed);
}

void CNcAccessMeter::switchOn()
{
    g_on.store(true, std::memory_order_relaxed);
}

qint64 CNcAccessMeter::totalNs()
{
    return g_totalNs.load(std::memory_order_relaxed);
}

qint64 CNcAccessMeter::accesses()
{
    return g_accesses.load(std::memory_order_relaxed);
}
