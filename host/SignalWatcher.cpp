/*
 * Carries SIGTERM and SIGINT from the signal handler into the event loop through a socket pair.
 * The handler writes the signal number as one byte to the first socket; the notifier on the second
 * wakes the loop, where slotActivated emits the quit signal. The descriptors are global because a
 * signal handler gets no object.
 */
#include "SignalWatcher.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Written by the signal handler, read in the event loop: the only safe hand-over.
int g_signalFds[2] = {-1, -1};

} // namespace

CSignalWatcher::CSignalWatcher(QObject* parent)
    : QObject(parent)
{
}

CSignalWatcher::~CSignalWatcher()
{
    if (m_pNotifier != nullptr) {
        // Default handling returns before the sockets close, so the handler can't write to a
        // closed descriptor.
        std::signal(SIGTERM, SIG_DFL);
        std::signal(SIGINT, SIG_DFL);
        ::close(g_signalFds[0]);
        ::close(g_signalFds[1]);
        g_signalFds[0] = g_signalFds[1] = -1;
    }
}

bool CSignalWatcher::install(QString& errInfo)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalFds) != 0) {
        errInfo = QStringLiteral("cannot create the signal socket pair");
        return false;
    }
    m_pNotifier = new QSocketNotifier(g_signalFds[1], QSocketNotifier::Read, this);
    connect(m_pNotifier, &QSocketNotifier::activated, this, &CSignalWatcher::slotActivated);

    struct sigaction action = {};
    action.sa_handler = &CSignalWatcher::handleSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (::sigaction(SIGTERM, &action, nullptr) != 0 || ::sigaction(SIGINT, &action, nullptr) != 0) {
        errInfo = QStringLiteral("cannot install the signal handlers");
        return false;
    }
    return true;
}

void CSignalWatcher::handleSignal(int nSignal)
{
    // Signal numbers fit in a byte. Only write is called here, as it is among the few functions
    // allowed in a signal handler.
    const unsigned char byte = static_cast<unsigned char>(nSignal);
    [[maybe_unused]] const ssize_t nWritten = ::write(g_signalFds[0], &byte, 1);
}

void CSignalWatcher::slotActivated()
{
    unsigned char byte = 0;
    // Takes one byte at a time; if another is waiting, the notifier fires again.
    if (::read(g_signalFds[1], &byte, 1) == 1) {
        emit signalQuitRequested(byte);
    }
}
