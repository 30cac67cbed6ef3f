/*
 * Keeps the process-wide table of connected clients, keyed by the full peer text. A report enters
 * through UpdateClientList, which removes, refreshes or adds an entry, and ParsePeer supplies the
 * parts of a new one. Writers take the registry's lock exclusively, while GetClientList copies the
 * entries under a shared lock.
 */
#include "ClientRegistry.h"

#include "Common.h"

#include <QMap>
#include <QReadWriteLock>

namespace {

struct Registry
{
    QReadWriteLock lock;
    QMap<QString, ClientInfo> clients; // guarded by lock
    qint64 lastId = 0;                 // guarded by lock
};

Registry &registry()
{
    static Registry instance;
    return instance;
}

} // namespace

bool ParsePeer(const QString &peer, ClientInfo &info)
{
    const int first = peer.indexOf(QLatin1Char(':'));
    const int last = peer.lastIndexOf(QLatin1Char(':'));
    // One colon alone leaves no address between family and port, so "ipv4:512" is refused. In
    // "ipv6:[::1]:512" the outer colons give "ipv6", "[::1]" and 512.
    if (first < 0 || last == first)
        return false;
    const QString family = peer.left(first).trimmed();
    const QString address = peer.mid(first + 1, last - first - 1).trimmed();
    const QString portText = peer.mid(last + 1).trimmed();
    unsigned short port = 0;
    if (family.isEmpty() || address.isEmpty() || portText.isEmpty() || !ToUShort(portText, port))
        return false;
    // Written only after every check, so a refused text leaves info untouched.
    info.peer = peer;
    info.family = family;
    info.address = address;
    info.port = port;
    return true;
}

bool UpdateClientList(const QString &peer, const QString &method, bool disconnected)
{
    if (IsNullOrEmpty(peer))
        return false;
    const QDateTime now = QDateTime::currentDateTime();
    Registry &r = registry();
    QWriteLocker locker(&r.lock);
    if (disconnected) {
        // Removing an unknown peer also counts as success.
        r.clients.remove(peer);
        return true;
    }
    auto it = r.clients.find(peer);
    if (it != r.clients.end()) {
        it->method = method;
        it->lastTime = now;
        return true;
    }
    ClientInfo info;
    if (!ParsePeer(peer, info))
        return false;
    // Numbered after parsing, so refused peers use up no id.
    info.id = ++r.lastId;
    info.connectTime = now;
    info.lastTime = now;
    info.method = method;
    r.clients.insert(peer, info);
    return true;
}

QList<ClientInfo> GetClientList()
{
    Registry &r = registry();
    QReadLocker locker(&r.lock);
    return r.clients.values(); // QMap keeps its keys, the peer texts, in ascending order
}
