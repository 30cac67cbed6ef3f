#pragma once

#include <condition_variable>
#include <mutex>

namespace orlo {

// Counts the calls into the host's callbacks, and stops new ones once the server is stopped:
// the host may unload its callbacks as soon as StopServer has returned, so none may start
// after that, whichever thread of ours comes late. Calls already with the host are waited for
// a bounded time; a host that holds one longer must let it return before it unloads.
class CHostCallGate final {
public:
    class CPass final {
    public:
        explicit CPass(CHostCallGate* gate);
        ~CPass();
        CPass(const CPass&) = delete;
        CPass& operator=(const CPass&) = delete;
        explicit operator bool() const { return m_gate != nullptr; }

    private:
        CHostCallGate* m_gate;
    };

    void open();
    // No call starts after this; true when none is running any more within graceMs.
    bool close(int graceMs);

private:
    bool enter();
    void leave();

    std::mutex m_mutex;
    std::condition_variable m_idle;
    int m_running = 0;    // guarded by m_mutex
    bool m_closed = false; // guarded by m_mutex
};

} // namespace orlo
