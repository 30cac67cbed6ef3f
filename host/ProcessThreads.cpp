/*
 * Polls the kernel's thread list under /proc/self/task until only the caller is left; in sanitizer
 * builds the leak check can then be run on demand.
 */
#include "ProcessThreads.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <sys/syscall.h>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define GLEANIX_LEAK_CHECK 1
#endif
#elif defined(__SANITIZE_ADDRESS__)
#define GLEANIX_LEAK_CHECK 1
#endif
#ifdef GLEANIX_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

bool CProcessThreads::waitUntilAlone(int nTimeoutMs, QStringList& remaining)
{
    const QDeadlineTimer deadline(nTimeoutMs);
    for (;;) {
        // The list is read before the deadline is tested, so a timeout of 0 still checks once, and
        // on failure remaining holds the names from the last look.
        remaining = others();
        if (remaining.isEmpty())
            return true;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
}

void CProcessThreads::checkLeaksNow()
{
#ifdef GLEANIX_LEAK_CHECK
    __lsan_do_leak_check();
#endif
}

QStringList CProcessThreads::others()
{
    // The task folder names its entries by kernel thread id, so the caller must be identified by
    // gettid; a pthread handle would match none of them.
    const QString self = QString::number(static_cast<long>(syscall(SYS_gettid)));
    QStringList names;
    const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& task : tasks) {
        if (task == self)
            continue;
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        // A thread that ended between the listing and here is gone: not counted.
        if (comm.open(QIODevice::ReadOnly))
            names.append(QString::fromUtf8(comm.readAll()).trimmed());
    }
    return names;
}
