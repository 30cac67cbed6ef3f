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
    // In a build with the leak sanitizer: its check, run now instead of at exit, while this
    // thread is proven alone. Static destructors and exit handlers of the libraries (gRPC's
    // among them) may still start or end threads after this point, which makes the sanitizer's
    // own check at exit crash now and then. Elsewhere nothing.
    static void checkLeaksNow();

private:
    // The names of the threads other than the caller.
    static QStringList others();
};
