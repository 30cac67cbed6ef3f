#pragma once

#include <QStringList>

// The threads of this process as the kernel lists them. At exit the host waits until it is
// the only one left: a thread still running or ending while the process ends (one the
// plug-in, the server library or a library below them started) makes the leak check at
// exit unreliable, and may still run code of a library already unloaded.
class CProcessThreads final
{
public:
    CProcessThreads() = delete;

    // Waits up to nTimeoutMs until the calling thread is the only thread; false with the
    // names of the others in remaining when they do not end in time.
    static bool waitUntilAlone(int nTimeoutMs, QStringList& remaining);

private:
    // The names of the threads other than the caller.
    static QStringList others();
};
