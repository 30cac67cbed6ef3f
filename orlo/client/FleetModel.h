#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QMap>
#include <QString>

// The fleet's picture, made from the messages the machines publish (see
// docs/mqtt.md): per machine what it is doing (running, interrupted, alarm,
// idle, offline) and since when, its program, its active alarm and its last
// journal; and the broker's own state. The terminal view (CFleetView) and the
// web page (web/fleet/fleet-model.js, the same rules in JavaScript) draw it.
// Both are held to one table of recorded messages and the state they must
// give, tests/fleet/fleet-model-cases.json, so the two cannot drift apart.
//
// Anyone who may publish under the prefix reaches this code, so a message is
// taken only when its topic is PREFIX/<id>/<kind>, the payload names the same
// id and kind with a schema of a known major, and its number is new within
// its stream; sizes are bounded and times never lie in the future.
class CFleetModel final {
public:
    static constexpr int kMaxPayloadBytes = 65536;
    static constexpr int kMaxTextUnits = 256;
    static constexpr int kMaxIdUnits = 64;
    static constexpr int kMaxMachines = 1000;

    explicit CFleetModel(QString prefix);

    // receivedMs: when the message came (the local clock). False when the
    // message was not taken; rejectedReason() says why.
    bool apply(const QByteArray& topic, const QByteArray& payload, qint64 receivedMs);
    void brokerConnected(qint64 nowMs);
    void brokerLost(const QString& reason, qint64 nowMs);

    int machineCount() const { return m_machines.size(); }
    QString rejectedReason() const { return m_lastRejected; }
    // The picture as JSON: what --json-state prints and the table's rows compare.
    QJsonObject toJson() const;

private:
    struct CMachine {
        QString streamId;
        qint64 streamTimeMs = -1;
        QHash<QString, double> lastSeq; // per kind: retained messages come in any order
        bool online = true;
        qint64 onlineSinceMs = 0;
        int machineStatus = 0;
        int programState = -1;
        QString programName;
        qint64 programSinceMs = 0;
        QString alarmText;
        double alarmCode = 0;
        qint64 alarmSinceMs = 0;
        QString journalName;
        double journalSize = 0;
        qint64 journalAtMs = -1;
        double droppedEvents = 0;
        QString state;
        qint64 stateSinceMs = 0;
        qint64 lastMessageMs = 0;
    };
    struct CMessage {
        QString id;
        QString kind;
        QJsonObject payload;
        qint64 timeMs = 0;
    };

    bool reject(const QString& reason);
    bool parse(const QByteArray& topic, const QByteArray& payload, qint64 receivedMs, CMessage& message);
    bool forget(const QString& id, const QString& kind);
    CMachine* machineFor(const QString& id);
    bool takeNumber(CMachine& machine, const CMessage& message);
    void update(CMachine& machine, const CMessage& message);
    static void updateState(CMachine& machine, qint64 timeMs);
    static QString derivedState(const CMachine& machine);
    static QString workState(const CMachine& machine);
    static QJsonObject machineJson(const QString& id, const CMachine& machine);

    const QString m_prefix;
    QMap<QString, CMachine> m_machines;
    QString m_brokerState = QStringLiteral("connecting");
    QString m_brokerReason;
    qint64 m_brokerSinceMs = 0;
    double m_rejected = 0;
    QString m_lastRejected;
};
