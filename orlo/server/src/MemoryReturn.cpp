/*
 * Trims the heap on a tick; a release within the interval stays pending, as time is tested first.
 */
#include "MemoryReturn.h"

#include <malloc.h>

namespace orlo {

namespace {
constexpr auto kMinInterval = std::chrono::seconds(1);
}

void CMemoryReturn::tick()
{
    const auto now = std::chrono::steady_clock::now();
    if (now - m_last < kMinInterval || !m_pending.exchange(false))
        return;
    m_last = now;
    malloc_trim(0);
}

} // namespace orlo
