/*
 * Counts an event's bytes once: the first holder adds them, and the last one to let go takes them
 * off again.
 */
#include "SubscriberBudget.h"

#include "OutEvent.h"

namespace orlo {

CSubscriberBudget::CSubscriberBudget(std::size_t maxBytes)
    : m_maxBytes(maxBytes)
{
}

void CSubscriberBudget::hold(const COutEvent& event)
{
    if (event.holders.fetch_add(1) == 0)
        m_held += event.bytes;
}

void CSubscriberBudget::release(const COutEvent& event)
{
    if (event.holders.fetch_sub(1) == 1)
        m_held -= event.bytes;
}

} // namespace orlo
