/*
 * Moves events from their callers to an MQTT broker through a bounded queue and one thread that
 * drives the connection. A message goes from enqueue through the queue and feed to publish, and
 * its id stays in m_inflight until OnPublish reports it. The loop calls in pollOnce fire the
 * callbacks on that same thread, so the connection state needs no lock; m_latest is shared with
 * enqueue's callers under m_latestMutex. Failures end in connectFailed or connectionLost, which
 * set the time of the next attempt. start comes before enqueue and stop, and stop makes run leave
 * its loop and flush in finishRun.
 */
#include "MqttPublisher.h"

#include "OutEvent.h"
#include "ServerEnv.h"
#include "ServerUtil.h"

#include <mosquitto.h>

#include <cerrno>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace orlo {

namespace {

// Messages handed to libmosquitto and not yet written (QoS 0) or
// acknowledged (QoS 1, 2): bounds its own unbounded queue.
constexpr std::size_t kMaxInflight = 100;
// A broker that accepts TCP but never answers CONNECT counts as unreachable.
constexpr auto kConnectTimeout = std::chrono::seconds(10);
// Stopping waits this long for the queue and the offline state to go out.
constexpr auto kFlushOnStop = std::chrono::milliseconds(500);
// Must stay longer than kFlushOnStop: the 500 ms flush leaves 1000 ms for the turn in progress and
// the disconnect before stop gives the thread up.
constexpr auto kStopWait = std::chrono::milliseconds(1500);
// Keepalive pings and the drop report need a turn at least this often.
constexpr int kIdleTurnMs = 1000;
// A broker that closes a connection this soon after taking it, this many
// times in a row, is most likely handing our client id to another client
// (two machines whose ids became the same): each then takes the session
// from the other. The backoff then grows instead of starting again.
constexpr auto kShortSession = std::chrono::seconds(10);
constexpr int kTakeoverSuspected = 3;

// What happened, in words for the one who reads the log.
std::string MosquittoError(int rc)
{
    // Saved first, since a later library call may overwrite errno.
    const int savedErrno = errno;
    switch (rc) {
    case MOSQ_ERR_ERRNO:
        // With no errno set there is no system error to name: the peer simply ended the
        // connection.
        if (savedErrno == 0)
            return "the broker closed the connection";
        if (savedErrno == ECONNREFUSED)
            return "connection refused: no broker listens there (stopped?)";
        return ErrnoText(savedErrno);
    case MOSQ_ERR_CONN_LOST:
        return "the broker closed the connection";
    case MOSQ_ERR_TLS:
        return "TLS handshake failed: the broker's certificate is not signed by mqtt_tls_ca_file's CA, "
               "or the broker does not speak TLS on this port";
    case MOSQ_ERR_KEEPALIVE:
        return "no answer from the broker within the keepalive: frozen or cut off";
    case MOSQ_ERR_EAI:
        return "the broker's host name was not found";
    default:
        return mosquitto_strerror(rc);
    }
}

} // namespace

// The members depend on their order of declaration: m_settings is reached through m_env, and the
// JSON converter, the queue and the first backoff are built from m_settings.
CMqttPublisher::CMqttPublisher(std::shared_ptr<const CServerEnv> env, std::uint64_t streamId)
    : m_env(std::move(env))
    , m_settings(m_env->settings().mqtt())
    , m_streamId(streamId)
    , m_json(m_settings.machineId())
    , m_queue(m_settings.queueEvents(), m_settings.queueBytes())
    , m_backoffMs(m_settings.reconnectMinMs())
{
}

// The thread's lambda holds a shared_ptr to the publisher, so this runs only after run has
// returned or when it never began; after a detach it may run on that very thread. A start that
// failed half way can leave either handle unset, hence the two checks.
CMqttPublisher::~CMqttPublisher()
{
    if (m_mosq)
        mosquitto_destroy(m_mosq);
    if (m_wakeFd >= 0)
        close(m_wakeFd);
}

bool CMqttPublisher::start(std::string& errInfo)
{
    static std::once_flag libraryInit;
    std::call_once(libraryInit, [] { mosquitto_lib_init(); });
    m_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // The true asks for a clean session, and this comes back as the self argument of the
    // callbacks.
    m_mosq = mosquitto_new(m_settings.clientId().c_str(), true, this);
    if (m_wakeFd < 0 || !m_mosq) {
        errInfo = "cannot create the MQTT client (" + ErrnoText(errno) + ")";
        return false;
    }
    mosquitto_int_option(m_mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_max_inflight_messages_set(m_mosq, kMaxInflight);
    mosquitto_connect_callback_set(m_mosq, &CMqttPublisher::OnConnect);
    mosquitto_disconnect_callback_set(m_mosq, &CMqttPublisher::OnDisconnect);
    mosquitto_publish_callback_set(m_mosq, &CMqttPublisher::OnPublish);
    // The will travels in the CONNECT packet, so it has to be set before the first attempt. It
    // shares topic and retain flag with the online state, so whichever the broker got last is what
    // a later subscriber sees.
    const CMqttMessage will = m_json.state(m_streamId, false);
    const std::string willTopic = m_settings.topicPrefix() + "/" + will.subtopic;
    int rc = mosquitto_will_set(m_mosq, willTopic.c_str(), static_cast<int>(will.payload.size()),
                                will.payload.data(), m_settings.qos(), true);
    if (rc == MOSQ_ERR_SUCCESS && !m_settings.user().empty())
        rc = mosquitto_username_pw_set(m_mosq, m_settings.user().c_str(),
                                       m_settings.password().empty() ? nullptr : m_settings.password().c_str());
    if (rc == MOSQ_ERR_SUCCESS && m_settings.tlsEnabled())
        rc = mosquitto_tls_set(m_mosq, m_settings.tlsCaFile().c_str(), nullptr,
                               m_settings.tlsCertFile().empty() ? nullptr : m_settings.tlsCertFile().c_str(),
                               m_settings.tlsKeyFile().empty() ? nullptr : m_settings.tlsKeyFile().c_str(), nullptr);
    if (rc != MOSQ_ERR_SUCCESS) {
        errInfo = MosquittoError(rc);
        return false;
    }
    m_nextAttempt = Clock::now();
    // Needs a publisher owned by a shared_ptr, or shared_from_this throws. The captured copy keeps
    // the object alive even when stop detaches the thread.
    auto self = shared_from_this();
    m_thread = std::thread([self] { self->run(); });
    m_env->log().info("MQTT publishing started. Broker=" + broker() + ", ClientId=" + m_settings.clientId()
                      + ", Prefix=" + m_settings.topicPrefix() + ", Qos=" + std::to_string(m_settings.qos())
                      + ", Tls=" + (m_settings.tlsEnabled() ? "1" : "0"));
    return true;
}

void CMqttPublisher::enqueue(const COutEvent& event)
{
    CMqttMessage message;
    if (!m_json.toMessage(m_streamId, event, message))
        return;
    // Stored before the push, so that when the thread pops this message m_latest already holds it
    // or a newer one; superseded relies on that. The copy is needed because the push moves the
    // message away.
    if (message.retained) {
        std::lock_guard<std::mutex> lock(m_latestMutex);
        m_latest[message.subtopic] = message;
    }
    // The eventfd wakes the thread out of poll. Several writes before it gets its turn add up in
    // one counter and cost one wake-up.
    if (m_queue.push(std::move(message))) {
        const std::uint64_t one = 1;
        (void)!write(m_wakeFd, &one, sizeof one);
    }
}

// Does nothing when no thread was started. The exchange lets one caller through, which also
// matters because a promise gives out its future only once.
void CMqttPublisher::stop()
{
    if (!m_thread.joinable() || m_stopping.exchange(true))
        return;
    const std::uint64_t one = 1;
    (void)!write(m_wakeFd, &one, sizeof one);
    // A thread stuck in a name look-up is left to finish on its own: it holds
    // the publisher, and the library is never unmapped.
    if (m_finished.get_future().wait_for(kStopWait) == std::future_status::ready)
        m_thread.join();
    else
        m_thread.detach();
}

std::string CMqttPublisher::broker() const
{
    return m_settings.host() + ":" + std::to_string(m_settings.port());
}

// One turn settles the connection first, then feeds it, and sleeps in poll last, so that what feed
// queued in the library is seen as a wish to write in the same turn. m_finished is set after the
// flush, as stop waits for both.
void CMqttPublisher::run()
{
    while (!m_stopping.load()) {
        if (!m_connected && !m_connecting && Clock::now() >= m_nextAttempt)
            attemptConnect();
        if (m_connecting && Clock::now() >= m_connectDeadline)
            connectFailed("no answer from the broker");
        checkAnswers();
        feed();
        logDrops();
        pollOnce(nextTimeoutMs());
    }
    finishRun();
    m_finished.set_value();
}

// While waiting to reconnect, sleeps until the attempt is due but at most one idle turn: 5000 ms
// ahead gives 1000, 300 gives 300, and a time already past gives 0.
int CMqttPublisher::nextTimeoutMs() const
{
    if (m_connected || m_connecting)
        return kIdleTurnMs;
    const auto untilAttempt = std::chrono::duration_cast<std::chrono::milliseconds>(m_nextAttempt - Clock::now());
    return static_cast<int>(std::max<long long>(0, std::min<long long>(kIdleTurnMs, untilAttempt.count())));
}

void CMqttPublisher::attemptConnect()
{
    // The first call hands over host, port and keepalive; later ones reuse them. m_reconnects
    // returns to 0 on success, so m_everConnected is needed to remember that the library knows the
    // broker.
    const int rc = m_everConnected || m_reconnects > 0
        ? mosquitto_reconnect_async(m_mosq)
        : mosquitto_connect_async(m_mosq, m_settings.host().c_str(), m_settings.port(), m_settings.keepaliveS());
    ++m_reconnects;
    if (rc != MOSQ_ERR_SUCCESS) {
        connectFailed(MosquittoError(rc));
        return;
    }
    // Success only means that the attempt has begun. OnConnect tells the outcome, and run gives up
    // at the deadline.
    m_connecting = true;
    m_connectDeadline = Clock::now() + kConnectTimeout;
}

void CMqttPublisher::checkAnswers()
{
    // libmosquitto notices a frozen broker only a keepalive after its unanswered
    // ping, up to two keepalives in all; events it does not acknowledge tell sooner.
    if (!m_connected || m_inflight.empty() || m_settings.qos() == 0)
        return;
    const auto keepalive = std::chrono::seconds(m_settings.keepaliveS());
    // Counts from the later of the two times, so a long idle spell before the first waiting event
    // is not held against the broker. With a keepalive of 30 s, a last answer at 100 s and an
    // event waiting since 120 s, the connection is given up at 150 s.
    const auto waiting = Clock::now() - std::max(m_lastAnswer, m_inflightSince);
    if (waiting < keepalive)
        return;
    // Called before the disconnect: it clears m_connected, so the OnDisconnect that may follow
    // finds nothing left to do and the backoff is not set twice.
    connectionLost("no answer from the broker within the keepalive (" + std::to_string(m_settings.keepaliveS())
                   + " s) while " + std::to_string(m_inflight.size()) + " events wait for it: frozen or cut off");
    mosquitto_disconnect(m_mosq);
}

// Waits the current backoff, then doubles it for the next failure: with a minimum of 1000 ms and a
// maximum of 5000 ms the waits are 1000, 2000, 4000 and then 5000 ms.
void CMqttPublisher::connectFailed(const std::string& errInfo, const char* what)
{
    m_connecting = false;
    m_nextAttempt = Clock::now() + std::chrono::milliseconds(m_backoffMs);
    m_env->log().warning(std::string(what) + "; next attempt in " + std::to_string(m_backoffMs)
                         + " ms. Broker=" + broker() + ", ErrInfo=" + errInfo);
    m_backoffMs = std::min(m_backoffMs * 2, m_settings.reconnectMaxMs());
}

void CMqttPublisher::connectionLost(const std::string& errInfo)
{
    // One loss may be reported twice, by the callback and by the loop call's result. The first
    // report clears the flags, so the second ends here. A loss while still connecting counts as a
    // failed attempt.
    if (!m_connected) {
        if (m_connecting)
            connectFailed(errInfo);
        return;
    }
    m_connected = false;
    // QoS 0 messages not yet written are gone with the socket; libmosquitto
    // sends the unacknowledged QoS 1 and 2 messages again after reconnecting.
    if (m_settings.qos() == 0) {
        m_lostInFlight += m_inflight.size();
        m_inflight.clear();
    }
    // With a minimum of 1000 ms and no failed attempts between, the first two short sessions are
    // followed by 1000 ms each, the third by 2000 and the fourth by 4000, up to the maximum. A
    // session of 10 s or more sets the count to 0 and the wait to the minimum.
    m_shortSessions = Clock::now() - m_connectedAt < kShortSession ? m_shortSessions + 1 : 0;
    const bool takenOver = m_shortSessions >= kTakeoverSuspected;
    m_backoffMs = takenOver ? std::min(std::max(m_backoffMs, m_settings.reconnectMinMs()) * 2, m_settings.reconnectMaxMs())
                            : m_settings.reconnectMinMs();
    m_nextAttempt = Clock::now() + std::chrono::milliseconds(m_backoffMs);
    m_env->log().warning("MQTT connection lost; reconnecting with backoff. Broker=" + broker()
                         + ", LostInFlight=" + std::to_string(m_lostInFlight) + ", ErrInfo=" + errInfo);
    if (takenOver)
        m_env->log().warning("MQTT session taken over repeatedly: the broker closed the connection soon after "
                             "connecting " + std::to_string(m_shortSessions) + " times in a row; another client "
                             "probably uses the same client id. Next attempt in " + std::to_string(m_backoffMs)
                             + " ms. ClientId=" + m_settings.clientId());
}

void CMqttPublisher::OnConnect(mosquitto*, void* self, int rc)
{
    auto* publisher = static_cast<CMqttPublisher*>(self);
    if (rc != 0) {
        publisher->connectFailed(std::string("refused: ") + mosquitto_connack_string(rc),
                                 "MQTT broker refused the connection (check mqtt_user and mqtt_password_file)");
        return;
    }
    publisher->m_connecting = false;
    publisher->m_connected = true;
    publisher->m_everConnected = true;
    publisher->m_connectedAt = Clock::now();
    // Starts the wait for answers afresh. QoS 1 and 2 ids stay in m_inflight across a reconnect
    // with their old m_inflightSince, and without this checkAnswers could drop the new connection
    // at once.
    publisher->m_lastAnswer = publisher->m_connectedAt;
    publisher->m_env->log().info("MQTT connected. Broker=" + publisher->broker()
                                 + ", Attempts=" + std::to_string(publisher->m_reconnects));
    publisher->m_reconnects = 0;
    // Goes out first, to replace the retained offline state the last will may have left.
    // m_connected is already set, so a failure in here is handled as a lost connection.
    publisher->publish(publisher->m_json.state(publisher->m_streamId, true));
    // A broker restarted without persistence has forgotten them.
    publisher->publishLatest();
}

// Copies the map and releases the lock before sending, because publish calls superseded, which
// takes the same non-recursive mutex.
void CMqttPublisher::publishLatest()
{
    std::map<std::string, CMqttMessage> latest;
    {
        std::lock_guard<std::mutex> lock(m_latestMutex);
        latest = m_latest;
    }
    for (const auto& [subtopic, message] : latest)
        publish(message);
}

bool CMqttPublisher::superseded(const CMqttMessage& message) const
{
    std::lock_guard<std::mutex> lock(m_latestMutex);
    const auto it = m_latest.find(message.subtopic);
    // Strictly newer: with number 12 stored, a queued 9 goes out unretained while 12 itself is
    // retained. Topics that enqueue never stores, such as the online state, are not superseded.
    return it != m_latest.end() && it->second.seq > message.seq;
}

void CMqttPublisher::OnDisconnect(mosquitto*, void* self, int rc)
{
    static_cast<CMqttPublisher*>(self)->connectionLost(MosquittoError(rc));
}

// An id not in m_inflight belongs to a message whose publish call has not returned yet; it is kept
// in m_writtenEarly, where publish looks for it.
void CMqttPublisher::OnPublish(mosquitto*, void* self, int mid)
{
    auto* publisher = static_cast<CMqttPublisher*>(self);
    if (publisher->m_inflight.erase(mid) > 0)
        ++publisher->m_published;
    else
        publisher->m_writtenEarly.insert(mid);
}

void CMqttPublisher::feed()
{
    if (!m_connected)
        return;
    CMqttQueue::Gap gap;
    // The notice is sent before the queued events that remain, so a subscriber learns of the hole
    // before it sees the numbers jump.
    if (m_queue.takeGap(gap)) {
        m_env->log().warning("MQTT events dropped before the broker took them. FirstMissedSeq="
                             + std::to_string(gap.firstSeq) + ", LastMissedSeq=" + std::to_string(gap.lastSeq)
                             + ", Dropped=" + std::to_string(gap.dropped)
                             + ", DroppedTotal=" + std::to_string(m_queue.droppedTotal()));
        publish(m_json.gap(m_streamId, gap.firstSeq, gap.lastSeq, gap.dropped, "queue_full"));
        // What was dropped may have been the current state: it is retained again.
        publishLatest();
    }
    CMqttMessage message;
    while (m_connected && m_inflight.size() < kMaxInflight && m_queue.pop(message)) {
        // Only a lost connection puts the message back, at the front to keep the order. One the
        // library refused while connected is counted in m_refused and let go, so it cannot block
        // those behind it.
        if (!publish(message) && !m_connected)
            m_queue.pushFront(std::move(message));
    }
}

bool CMqttPublisher::publish(const CMqttMessage& message)
{
    const std::string topic = m_settings.topicPrefix() + "/" + message.subtopic;
    int mid = 0;
    // A newer state is waiting: this one is history, and must not become the retained one.
    const bool retain = message.retained && !superseded(message);
    const int rc = mosquitto_publish(m_mosq, &mid, topic.c_str(), static_cast<int>(message.payload.size()),
                                     message.payload.data(), m_settings.qos(), retain);
    if (rc == MOSQ_ERR_SUCCESS) {
        // A QoS 0 message may be written, and reported, before publish returns.
        if (m_writtenEarly.erase(mid) > 0) {
            ++m_published;
        } else {
            if (m_inflight.empty())
                m_inflightSince = Clock::now();
            m_inflight.insert(mid);
        }
        return true;
    }
    if (rc == MOSQ_ERR_NO_CONN || rc == MOSQ_ERR_CONN_LOST || rc == MOSQ_ERR_ERRNO) {
        connectionLost(MosquittoError(rc));
        return false;
    }
    ++m_refused;
    m_env->log().error("MQTT event refused by the client library. Seq=" + std::to_string(message.seq)
                       + ", Topic=" + topic + ", RefusedTotal=" + std::to_string(m_refused)
                       + ", ErrInfo=" + MosquittoError(rc));
    return false;
}

void CMqttPublisher::pollOnce(int timeoutMs)
{
    pollfd fds[2] = {{m_wakeFd, POLLIN, 0}, {-1, 0, 0}};
    const int sock = m_connected || m_connecting ? mosquitto_socket(m_mosq) : -1;
    // Asks for POLLOUT only when there is something to write; a socket is nearly always writable,
    // and poll would otherwise return at once every turn.
    if (sock >= 0)
        fds[1] = {sock, static_cast<short>(POLLIN | (mosquitto_want_write(m_mosq) ? POLLOUT : 0)), 0};
    if (poll(fds, sock >= 0 ? 2 : 1, timeoutMs) < 0)
        return;
    if (fds[0].revents & POLLIN) {
        std::uint64_t count = 0;
        (void)!read(m_wakeFd, &count, sizeof count);
    }
    if (sock >= 0 && (fds[1].revents & POLLIN))
        m_lastAnswer = Clock::now();
    if (sock >= 0 && (fds[1].revents & (POLLIN | POLLERR | POLLHUP)))
        handleLoopResult(mosquitto_loop_read(m_mosq, 1));
    // The flags are checked again because the read just before may have ended the connection.
    if (sock >= 0 && (m_connected || m_connecting) && (fds[1].revents & POLLOUT))
        handleLoopResult(mosquitto_loop_write(m_mosq, 1));
    // Gives the library its turn for the keepalive pings, which is why poll may not sleep longer
    // than kIdleTurnMs.
    if (m_connected)
        handleLoopResult(mosquitto_loop_misc(m_mosq));
}

void CMqttPublisher::handleLoopResult(int rc)
{
    if (rc != MOSQ_ERR_SUCCESS)
        connectionLost(MosquittoError(rc));
}

void CMqttPublisher::logDrops()
{
    const std::uint64_t dropped = m_queue.droppedTotal();
    if (dropped == m_loggedDrops)
        return;
    if (m_loggedDrops == 0 || dropped - m_loggedDrops >= m_settings.queueEvents())
        m_env->log().warning("MQTT queue full: the oldest events are dropped until the broker takes them again. "
                             "DroppedTotal=" + std::to_string(dropped) + ", Connected=" + (m_connected ? "1" : "0"));
    m_loggedDrops = dropped;
}

// Drains the queue, then says offline, then waits for m_inflight to empty, each as far as the 500
// ms allow. The offline state must be published here, since a broker discards the last will after
// a regular disconnect. When not connected, it goes straight to the closing log line.
void CMqttPublisher::finishRun()
{
    const auto deadline = Clock::now() + kFlushOnStop;
    bool offlineSent = false;
    while (m_connected && Clock::now() < deadline) {
        feed();
        // Held back until the queue is empty, so that the offline state follows the events that
        // were waiting; a failed publish is tried again next turn while the connection lasts.
        if (m_queue.size() == 0 && !offlineSent)
            offlineSent = publish(m_json.state(m_streamId, false));
        if (offlineSent && m_inflight.empty())
            break;
        pollOnce(10);
    }
    if (m_connected) {
        // Cleared first so that OnDisconnect does not log this intended end as a loss; the write
        // then pushes the DISCONNECT packet out, as no further poll turn will.
        m_connected = false;
        mosquitto_disconnect(m_mosq);
        mosquitto_loop_write(m_mosq, 1);
    }
    m_env->log().info("MQTT publishing stopped. Published=" + std::to_string(m_published)
                      + ", Dropped=" + std::to_string(m_queue.droppedTotal()) + ", Unsent="
                      + std::to_string(m_queue.size() + m_inflight.size()) + ", LostInFlight="
                      + std::to_string(m_lostInFlight) + ", Refused=" + std::to_string(m_refused));
}

} // namespace orlo
