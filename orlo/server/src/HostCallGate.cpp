/*
 * Lets host calls in through a CPass while the gate is open, and lets close refuse new ones and
 * wait for the last to leave.
 */
#include "HostCallGate.h"

#include <chrono>

namespace orlo {

// With no gate, or a closed one, the pass is false and its destructor does not call leave.
CHostCallGate::CPass::CPass(CHostCallGate* gate)
    : m_gate(gate && gate->enter() ? gate : nullptr)
{
}

CHostCallGate::CPass::~CPass()
{
    if (m_gate)
        m_gate->leave();
}

void CHostCallGate::open()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_closed = false;
}

bool CHostCallGate::close(int graceMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_closed = true;
    return m_idle.wait_for(lock, std::chrono::milliseconds(graceMs), [this] { return m_running == 0; });
}

bool CHostCallGate::enter()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_closed)
        return false;
    ++m_running;
    return true;
}

void CHostCallGate::leave()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (--m_running == 0)
        m_idle.notify_all();
}

} // namespace orlo
