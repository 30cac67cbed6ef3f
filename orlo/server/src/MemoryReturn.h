#pragma once

#include <atomic>
#include <chrono>

namespace orlo {

// Gives freed heap back to the system after subscriptions went. The allocator keeps what a
// stream's buffers and a stalled client's backlog took (tens of MiB after a hundred stalled
// subscribers), so a host would stay at its peak after an attack. Trimming walks the heap,
// so it is done at most once a second, on the library's own periodic thread.
class CMemoryReturn final {
public:
    // Something large may have been freed (any thread).
    void released() { m_pending = true; }
    // From the periodic thread: trims when something was released since the last time.
    void tick();

private:
    std::atomic<bool> m_pending {false};
    std::chrono::steady_clock::time_point m_last {}; // periodic thread only
};

} // namespace orlo
