/*
 * Draws trace values from one process-wide atomic counter, starting at 1.
 */
#include "SlQCapHandle.h"

#include <atomic>

namespace {
std::atomic<unsigned int> lastTraceValue{0};
}

SlQCapHandle::SlQCapHandle() : m_traceValue(++lastTraceValue)
{
}
