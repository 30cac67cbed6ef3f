#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

// One client connected to the network server library.
struct ClientInfo
{
    qint64 id = 0;          // connection sequence number, 1 for the first client of the process
    QString peer;           // the library's identification text, e.g. "ipv4:192.168.0.20:512"
    QString family;         // text before the first ":", e.g. "ipv4"
    QString address;        // text between the first and the last ":" (may contain ":")
    unsigned short port = 0;
    QDateTime connectTime;  // local time of the connection
    QString method;         // call method name reported with the connection
    QDateTime lastTime;     // local time of the last connection report
};

// Splits a peer text "family:address:port"; false when a part is missing or
// the port is not an unsigned 16-bit number.
bool ParsePeer(const QString &peer, ClientInfo &info);

// Registers a connection report of the server library or removes the client
// on disconnection. Thread-safe: the library calls it on its own threads.
bool UpdateClientList(const QString &peer, const QString &method, bool disconnected);

// All connected clients in ascending order of their peer texts.
QList<ClientInfo> GetClientList();
