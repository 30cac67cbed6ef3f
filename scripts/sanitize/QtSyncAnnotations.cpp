// ThreadSanitizer sees only the synchronisation of instrumented code and of the C library.
// Qt's mutexes, read-write locks, wait conditions and semaphores are atomics and futexes
// inside libQt5Core, which is not built here: without help every value guarded by a QMutex
// or QReadWriteLock would be reported as a race.
//
// This library, linked first into every target of a ThreadSanitizer build, defines those
// calls under Qt's own symbol version, so that the calls of our code bind here: each
// forwards to Qt's implementation and tells ThreadSanitizer what it did (acquire after
// locking, release before unlocking, on the lock's address). Qt's own internal uses stay
// invisible; the suppressions name those frames.

#include <QMutex>
#include <QReadWriteLock>
#include <QSemaphore>
#include <QThread>
#include <QWaitCondition>

#include <dlfcn.h>
#include <sanitizer/tsan_interface.h>

namespace {

// Qt's implementation of the call named by its mangled name.
template <typename Fn>
Fn qtImplementation(const char* mangledName)
{
    static_assert(sizeof(Fn) == sizeof(void*), "plain function pointers only");
    void* symbol = dlvsym(RTLD_NEXT, mangledName, "Qt_5");
    Fn fn = nullptr;
    __builtin_memcpy(&fn, &symbol, sizeof fn);
    if (!fn)
        __builtin_trap(); // a Qt without the call: nothing sensible can follow
    return fn;
}

// Calls Qt's implementation of the function it stands in. A macro, so that each call site (a
// closure type of its own) keeps the symbol it names in a static of its own.
#define QT_IMPLEMENTATION(Result, mangledName)                     \
    ([](auto... args) -> Result {                                  \
        using Fn = Result (*)(decltype(args)...);                  \
        static const Fn fn = qtImplementation<Fn>(mangledName);    \
        return fn(args...);                                        \
    })

bool acquiredIf(bool locked, const void* lock)
{
    if (locked)
        __tsan_acquire(const_cast<void*>(lock));
    return locked;
}

} // namespace

void QMutex::lock() noexcept
{
    QT_IMPLEMENTATION(void, "_ZN6QMutex4lockEv")(this);
    __tsan_acquire(this);
}

bool QMutex::tryLock(int timeout) noexcept
{
    return acquiredIf(QT_IMPLEMENTATION(bool, "_ZN6QMutex7tryLockEi")(this, timeout), this);
}

void QMutex::unlock() noexcept
{
    __tsan_release(this);
    QT_IMPLEMENTATION(void, "_ZN6QMutex6unlockEv")(this);
}

// The slow paths of the inline QBasicMutex::lock and unlock; their fast paths are atomics
// compiled into our code, which ThreadSanitizer sees on the same address.
void QBasicMutex::lockInternal() noexcept
{
    QT_IMPLEMENTATION(void, "_ZN11QBasicMutex12lockInternalEv")(this);
    __tsan_acquire(this);
}

bool QBasicMutex::lockInternal(int timeout) noexcept
{
    return acquiredIf(QT_IMPLEMENTATION(bool, "_ZN11QBasicMutex12lockInternalEi")(this, timeout), this);
}

void QBasicMutex::unlockInternal() noexcept
{
    __tsan_release(this);
    QT_IMPLEMENTATION(void, "_ZN11QBasicMutex14unlockInternalEv")(this);
}

void QReadWriteLock::lockForRead()
{
    QT_IMPLEMENTATION(void, "_ZN14QReadWriteLock11lockForReadEv")(this);
    __tsan_acquire(this);
}

void QReadWriteLock::lockForWrite()
{
    QT_IMPLEMENTATION(void, "_ZN14QReadWriteLock12lockForWriteEv")(this);
    __tsan_acquire(this);
}

bool QReadWriteLock::tryLockForRead()
{
    return acquiredIf(QT_IMPLEMENTATION(bool, "_ZN14QReadWriteLock14tryLockForReadEv")(this), this);
}

bool QReadWriteLock::tryLockForRead(int timeout)
{
    return acquiredIf(QT_IMPLEMENTATION(bool, "_ZN14QReadWriteLock14tryLockForReadEi")(this, timeout), this);
}

bool QReadWriteLock::tryLockForWrite()
{
    return acquiredIf(QT_IMPLEMENTATION(bool, "_ZN14QReadWriteLock15tryLockForWriteEv")(this), this);
}

bool QReadWriteLock::tryLockForWrite(int timeout)
{
    return acquiredIf(QT_IMPLEMENTATION(bool, "_ZN14QReadWriteLock15tryLockForWriteEi")(this, timeout), this);
}

void QReadWriteLock::unlock()
{
    __tsan_release(this);
    QT_IMPLEMENTATION(void, "_ZN14QReadWriteLock6unlockEv")(this);
}

// Waiting unlocks the mutex and locks it again inside Qt.
bool QWaitCondition::wait(QMutex* lockedMutex, QDeadlineTimer deadline)
{
    __tsan_release(lockedMutex);
    const bool woken = QT_IMPLEMENTATION(bool, "_ZN14QWaitCondition4waitEP6QMutex14QDeadlineTimer")(this, lockedMutex, deadline);
    __tsan_acquire(lockedMutex);
    return woken;
}

bool QWaitCondition::wait(QMutex* lockedMutex, unsigned long time)
{
    __tsan_release(lockedMutex);
    const bool woken = QT_IMPLEMENTATION(bool, "_ZN14QWaitCondition4waitEP6QMutexm")(this, lockedMutex, time);
    __tsan_acquire(lockedMutex);
    return woken;
}

bool QWaitCondition::wait(QReadWriteLock* lockedReadWriteLock, QDeadlineTimer deadline)
{
    __tsan_release(lockedReadWriteLock);
    const bool woken =
        QT_IMPLEMENTATION(bool, "_ZN14QWaitCondition4waitEP14QReadWriteLock14QDeadlineTimer")(this, lockedReadWriteLock, deadline);
    __tsan_acquire(lockedReadWriteLock);
    return woken;
}

void QSemaphore::acquire(int n)
{
    QT_IMPLEMENTATION(void, "_ZN10QSemaphore7acquireEi")(this, n);
    __tsan_acquire(this);
}

bool QSemaphore::tryAcquire(int n)
{
    return acquiredIf(QT_IMPLEMENTATION(bool, "_ZN10QSemaphore10tryAcquireEi")(this, n), this);
}

bool QSemaphore::tryAcquire(int n, int timeout)
{
    return acquiredIf(QT_IMPLEMENTATION(bool, "_ZN10QSemaphore10tryAcquireEii")(this, n, timeout), this);
}

void QSemaphore::release(int n)
{
    __tsan_release(this);
    QT_IMPLEMENTATION(void, "_ZN10QSemaphore7releaseEi")(this, n);
}
