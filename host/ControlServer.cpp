/*
 * Takes clients on a non-blocking local socket and passes each non-empty line they send to the
 * command registry, writing answers back as compact JSON. listen() sets up the descriptor and a
 * notifier, the notifier calls slotNewConnection(), and that gives each client to readRequests().
 * When descriptors or memory run short, the notifier is switched off and a single-shot timer
 * switches it on again. close() ends the listening side; clients already accepted are children of
 * this object.
 */
#include "ControlServer.h"

#include "ControlCommandRegistry.h"

#include <QFile>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// How long a start waits for an answer on an existing socket before it counts as stale.
constexpr int ProbeTimeoutMs = 500;
// A request line is small; a client that sends this much without a line end is cut off.
constexpr qint64 MaxRequestBytes = 1024 * 1024;
// After a failed accept for want of descriptors, the socket is looked at again after this.
constexpr int ResumeAfterMs = 20;
// Clients taken in one turn of the event loop.
constexpr int AcceptBurst = 32;

bool isServedByOtherHost(const QString& socketPath)
{
    QLocalSocket probe;
    probe.connectToServer(socketPath);
    // A missing socket file and a refused connection both give false, which lets listen() replace
    // the file.
    const bool bConnected = probe.waitForConnected(ProbeTimeoutMs);
    probe.abort();
    return bConnected;
}

} // namespace

// The spare descriptor is opened now, while one can still be had, so that shedOne() has something
// to give up later.
CControlServer::CControlServer(QObject* parent)
    : QObject(parent)
    , m_nSpareFd(::open("/dev/null", O_RDONLY | O_CLOEXEC))
    , m_pResume(new QTimer(this))
{
    m_pResume->setSingleShot(true);
    connect(m_pResume, &QTimer::timeout, this, [this]() {
        // The notifier is null when the server is not listening. The direct call serves clients
        // that queued up during the pause.
        if (m_pNotifier) {
            m_pNotifier->setEnabled(true);
            slotNewConnection();
        }
    });
}

CControlServer::~CControlServer()
{
    close();
    if (m_nSpareFd >= 0) {
        ::close(m_nSpareFd);
    }
}

bool CControlServer::listen(const QString& socketPath, QString& errInfo)
{
    // This must come before the unlink below, which would otherwise take the path away from a
    // running host.
    if (isServedByOtherHost(socketPath)) {
        errInfo = QStringLiteral("another host already serves the installation (socket %1)").arg(socketPath);
        return false;
    }
    close();
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // The ">=" keeps one byte of sun_path for the terminating zero, which comes from the zeroed
    // address.
    if (path.size() >= static_cast<int>(sizeof address.sun_path)) {
        errInfo = QStringLiteral("cannot listen on the control socket %1: the path is too long").arg(socketPath);
        return false;
    }
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    ::unlink(path.constData());
    // Non-blocking, so that the accept loop gets an error when nobody is waiting instead of
    // stalling the event loop.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // Readable and writable by the user only, before anyone can connect.
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || ::chmod(path.constData(), S_IRUSR | S_IWUSR) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        // The text is built before the cleanup, as close and unlink may overwrite errno.
        errInfo = QStringLiteral("cannot listen on the control socket %1: %2")
                      .arg(socketPath, QString::fromLocal8Bit(std::strerror(errno)));
        if (fd >= 0) {
            ::close(fd);
            ::unlink(path.constData());
        }
        return false;
    }
    m_nListenFd = fd;
    m_socketPath = socketPath;
    m_pNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_pNotifier, &QSocketNotifier::activated, this, &CControlServer::slotNewConnection);
    return true;
}

void CControlServer::close()
{
    m_pResume->stop();
    // The notifier goes before the descriptor it watches is closed.
    delete m_pNotifier;
    m_pNotifier = nullptr;
    // The socket file is removed only if this object was listening. A server refused in listen()
    // therefore leaves the other host's file in place.
    if (m_nListenFd >= 0) {
        ::close(m_nListenFd);
        m_nListenFd = -1;
        ::unlink(QFile::encodeName(m_socketPath).constData());
    }
}

void CControlServer::shedOne()
{
    // Closing the spare frees one descriptor for the accept, so the waiting client sees its
    // connection end rather than hang in the queue. If reopening fails, the member is negative and
    // later calls just pause.
    if (m_nSpareFd >= 0) {
        ::close(m_nSpareFd);
        const int taken = ::accept4(m_nListenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (taken >= 0) {
            ::close(taken);
        }
        m_nSpareFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    }
    // A client still waiting would keep the notifier firing, and the event loop would spin until
    // descriptors are free.
    m_pNotifier->setEnabled(false);
    m_pResume->start(ResumeAfterMs);
}

void CControlServer::slotNewConnection()
{
    // The descriptor is tested on each pass because readRequests() runs commands inside this loop.
    // Clients beyond the 32nd make the notifier fire again, after other events have had their
    // turn.
    for (int nTaken = 0; m_nListenFd >= 0 && nTaken < AcceptBurst; ++nTaken) {
        const int fd = ::accept4(m_nListenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            // These errors concern a single attempt, so the next client is tried at once.
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            if (errno == EMFILE || errno == ENFILE) {
                shedOne();
            } else if (errno == ENOBUFS || errno == ENOMEM) {
                // Giving up the spare descriptor would not cure a lack of memory, so this case
                // only pauses.
                m_pNotifier->setEnabled(false);
                m_pResume->start(ResumeAfterMs);
            }
            // An empty queue also leads here, with the notifier still enabled for the next client.
            return;
        }
        auto* pSocket = new QLocalSocket(this);
        // Until this succeeds the socket object does not own the descriptor, so a failure closes
        // it by hand.
        if (!pSocket->setSocketDescriptor(fd)) {
            ::close(fd);
            delete pSocket;
            continue;
        }
        connect(pSocket, &QLocalSocket::readyRead, this, [this, pSocket]() { readRequests(pSocket); });
        connect(pSocket, &QLocalSocket::disconnected, pSocket, &QObject::deleteLater);
        // Handles a request that was already buffered before readyRead was connected.
        readRequests(pSocket);
    }
}

void CControlServer::readRequests(QLocalSocket* pSocket)
{
    // An incomplete line stays in the buffer until its remainder arrives.
    while (pSocket->canReadLine()) {
        const QByteArray line = pSocket->readLine().trimmed();
        if (line.isEmpty()) {
            continue;
        }
        // The client may be gone when a deferred answer is ready.
        QPointer<QLocalSocket> pTarget(pSocket);
        CControlResponder responder([pTarget](const QJsonObject& answer) {
            if (pTarget && pTarget->state() == QLocalSocket::ConnectedState) {
                pTarget->write(QJsonDocument(answer).toJson(QJsonDocument::Compact) + '\n');
                pTarget->flush();
            }
        });
        CControlCommandRegistry::instance().dispatchLine(line, responder);
    }
    // The complete lines are consumed by now, so this measures one unfinished line: 1048576 bytes
    // pass, one more drops the client.
    if (pSocket->bytesAvailable() > MaxRequestBytes) {
        pSocket->abort();
    }
}
