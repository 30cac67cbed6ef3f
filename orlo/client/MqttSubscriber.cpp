/*
 * Runs one MQTT subscription in the caller's thread. run() keeps pointers to the caller's
 * callbacks, sets up the client, then alternates between mosquitto_loop() and reconnect attempts
 * until m_stop is set or the deadline passes. The library calls OnConnect and OnMessage from
 * inside that loop with this object as self; they leave their results in m_stop, m_refusal and
 * m_reached, which outcome() turns into the return value. Nothing resets those flags or the
 * client, so an object serves one run.
 */
#include "MqttSubscriber.h"

#include <QDeadlineTimer>
#include <QThread>

#include <mosquitto.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace {

constexpr int kLoopMs = 100;
constexpr int kReconnectMs = 1000;

} // namespace

bool CMqttSubscriber::parseBroker(const QString& text, QString& host, int& port)
{
    const int colon = text.lastIndexOf(QLatin1Char(':'));
    host = colon < 0 ? text : text.left(colon);
    bool ok = true;
    port = colon < 0 ? 1883 : text.mid(colon + 1).toInt(&ok);
    return ok && port > 0 && port < 65536 && !host.isEmpty() && !host.contains(QLatin1Char('/'));
}

CMqttSubscriber::CMqttSubscriber()
{
    static std::once_flag libraryInit;
    // The library's global set-up must happen once per process, however many subscribers are made
    // and from whichever threads.
    std::call_once(libraryInit, [] { mosquitto_lib_init(); });
}

CMqttSubscriber::~CMqttSubscriber()
{
    if (m_mosq)
        mosquitto_destroy(m_mosq);
}

QString CMqttSubscriber::reasonText(int rc, int savedErrno)
{
    switch (rc) {
    case MOSQ_ERR_ERRNO:
        // savedErrno has a meaning for this result code alone; the other cases ignore it.
        if (savedErrno == ECONNREFUSED)
            return QStringLiteral("connection refused: no broker listens there");
        return QString::fromLocal8Bit(std::strerror(savedErrno));
    case MOSQ_ERR_TLS:
        return QStringLiteral("TLS handshake failed: the broker's certificate is not signed by the --ca-file CA, "
                              "or the broker does not speak TLS there");
    case MOSQ_ERR_KEEPALIVE:
        return QStringLiteral("no answer within the keepalive: the broker is frozen or the network is cut");
    case MOSQ_ERR_CONN_LOST:
    case MOSQ_ERR_NO_CONN:
        return QStringLiteral("the broker closed the connection");
    case MOSQ_ERR_EAI:
        return QStringLiteral("the broker's host name was not found");
    default:
        return QString::fromUtf8(mosquitto_strerror(rc));
    }
}

void CMqttSubscriber::OnConnect(mosquitto* mosq, void* self, int rc)
{
    auto* subscriber = static_cast<CMqttSubscriber*>(self);
    if (rc != 0) {
        // This is the broker's own refusal code from its reply, not a library error, so outcome()
        // translates it with a different function.
        subscriber->m_refusal = rc;
        subscriber->m_stop = true;
        return;
    }
    if (*subscriber->m_status)
        (*subscriber->m_status)(true, QString());
    subscriber->m_reached = true;
    // Subscribing here and not in run() covers reconnects too: the session is a clean one, so the
    // broker forgets the filter with each lost connection.
    mosquitto_subscribe(mosq, nullptr, subscriber->m_filter.constData(), 1);
}

void CMqttSubscriber::lost(int rc)
{
    // errno is read here, so call this straight after the library call that failed, before
    // anything else can change it.
    if (*m_status)
        (*m_status)(false, reasonText(rc, errno));
}

void CMqttSubscriber::OnMessage(mosquitto*, void* self, const mosquitto_message* message)
{
    auto* subscriber = static_cast<CMqttSubscriber*>(self);
    const QByteArray topic(message->topic);
    // The length is passed explicitly because a payload may hold zero bytes and has no terminator.
    // Both arrays are copies, as the library frees the message after this callback.
    const QByteArray payload(static_cast<const char*>(message->payload), message->payloadlen);
    // Unlike the tick and the status callback, the handler is not tested for being empty, so run()
    // needs a real one.
    if (!(*subscriber->m_handler)(topic, payload))
        subscriber->m_stop = true;
}

bool CMqttSubscriber::setUp(const COptions& options, QString& errInfo)
{
    // With a null id and a clean session the library makes up a client id itself.
    m_mosq = mosquitto_new(nullptr, true, this);
    if (!m_mosq) {
        errInfo = QStringLiteral("Cannot create the MQTT client");
        return false;
    }
    mosquitto_connect_callback_set(m_mosq, &CMqttSubscriber::OnConnect);
    mosquitto_message_callback_set(m_mosq, &CMqttSubscriber::OnMessage);
    int rc = MOSQ_ERR_SUCCESS;
    if (!options.user.isEmpty())
        rc = mosquitto_username_pw_set(m_mosq, options.user.toUtf8().constData(),
                                       options.password.isEmpty() ? nullptr : options.password.toUtf8().constData());
    if (rc == MOSQ_ERR_SUCCESS && !options.caFile.isEmpty())
        rc = mosquitto_tls_set(m_mosq, options.caFile.toLocal8Bit().constData(), nullptr, nullptr, nullptr, nullptr);
    if (rc != MOSQ_ERR_SUCCESS) {
        errInfo = QString::fromUtf8(mosquitto_strerror(rc));
        return false;
    }
    return true;
}

bool CMqttSubscriber::run(const COptions& options, const Handler& onMessage, const Tick& onTick, const Status& onStatus,
                          QString& errInfo)
{
    m_filter = options.filter.toUtf8();
    // Pointers are enough, as the caller's functions outlive this blocking call. They must be set
    // before the loop starts, because the callbacks use them.
    m_handler = &onMessage;
    m_status = &onStatus;
    if (!setUp(options, errInfo))
        return false;
    QDeadlineTimer deadline = options.timeoutMs > 0 ? QDeadlineTimer(options.timeoutMs) : QDeadlineTimer(QDeadlineTimer::Forever);
    int rc = mosquitto_connect(m_mosq, options.host.toUtf8().constData(), options.port, options.keepaliveS);
    bool socketUp = rc == MOSQ_ERR_SUCCESS;
    // A failed first attempt does not end the run; the loop retries it like a lost connection.
    if (!socketUp)
        lost(rc);
    while (!m_stop && !deadline.hasExpired()) {
        if (!socketUp) {
            // While the broker is away, onTick follows this pause and the connection attempt, so
            // it comes about once a second at best.
            QThread::msleep(kReconnectMs);
            rc = mosquitto_reconnect(m_mosq);
            socketUp = rc == MOSQ_ERR_SUCCESS;
            if (!socketUp)
                lost(rc);
        } else if ((rc = mosquitto_loop(m_mosq, kLoopMs, 1)) != MOSQ_ERR_SUCCESS) {
            socketUp = false;
            lost(rc);
        }
        if (onTick)
            onTick();
    }
    mosquitto_disconnect(m_mosq);
    return outcome(options, errInfo);
}

bool CMqttSubscriber::outcome(const COptions& options, QString& errInfo) const
{
    // Test the refusal first: a refused client has m_reached false as well and would be reported
    // as never having reached the broker.
    if (m_refusal != 0) {
        errInfo = QStringLiteral("Broker refused the connection: %1").arg(QString::fromUtf8(mosquitto_connack_string(m_refusal)));
        return false;
    }
    if (!m_reached) {
        errInfo = QStringLiteral("Broker %1:%2 was never reached").arg(options.host).arg(options.port);
        return false;
    }
    return true;
}
