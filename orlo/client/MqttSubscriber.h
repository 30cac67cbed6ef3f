#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

struct mosquitto;

// A plain MQTT subscriber on libmosquitto for the fleet view: connects,
// subscribes to one topic filter, and hands every message to a callback in
// the calling thread until the callback says stop or the time is up. A lost
// broker is reconnected every second and the filter subscribed again; each
// change of the connection goes to a status callback with what happened
// ("connection refused", "no answer within the keepalive", ...). A broker
// that refuses our credentials ends the run: trying again cannot help.
class CMqttSubscriber final {
public:
    struct COptions {
        QString host = QStringLiteral("127.0.0.1");
        int port = 1883;
        QString user;
        QString password;
        QString caFile;     // TLS on when set
        QString filter;
        int timeoutMs = 0;  // 0: until stopped
        int keepaliveS = 5; // a frozen broker is noticed within twice this
    };
    // Returns false to stop.
    using Handler = std::function<bool(const QByteArray& topic, const QByteArray& payload)>;
    using Tick = std::function<void()>;
    using Status = std::function<void(bool connected, const QString& reason)>;

    // "HOST:PORT" or "HOST" (port 1883); false for anything else.
    static bool parseBroker(const QString& text, QString& host, int& port);

    CMqttSubscriber();
    ~CMqttSubscriber();
    CMqttSubscriber(const CMqttSubscriber&) = delete;
    CMqttSubscriber& operator=(const CMqttSubscriber&) = delete;

    // Blocks; onTick runs about ten times a second. False with errInfo when
    // the client cannot be set up, the broker refuses us, or it was never
    // reached before the time was up.
    bool run(const COptions& options, const Handler& onMessage, const Tick& onTick, const Status& onStatus,
             QString& errInfo);
    // What a libmosquitto result means for the one who reads the view.
    static QString reasonText(int rc, int savedErrno);

private:
    static void OnConnect(mosquitto*, void* self, int rc);
    static void OnMessage(mosquitto*, void* self, const struct mosquitto_message* message);
    bool setUp(const COptions& options, QString& errInfo);
    void lost(int rc);
    bool outcome(const COptions& options, QString& errInfo) const;

    mosquitto* m_mosq = nullptr;
    QByteArray m_filter;
    const Handler* m_handler = nullptr;
    const Status* m_status = nullptr;
    bool m_stop = false;
    int m_refusal = 0;
    bool m_reached = false; // the broker accepted a connection at least once
};
