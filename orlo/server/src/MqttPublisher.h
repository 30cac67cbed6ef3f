#pragma once

#include "MqttEventJson.h"
#include "MqttQueue.h"
#include "MqttSettings.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

struct mosquitto;

namespace orlo {

class CServerEnv;
struct COutEvent;

// Publishes one server run's event stream to an MQTT broker, on a thread of
// its own: callers only convert the event and queue it (enqueue), so a broker
// that is down, slow or refusing never holds up the host or a gRPC client.
// The thread connects, reconnects with a doubling backoff, feeds the broker
// from the bounded queue, announces the run online (retained) and leaves the
// broker an offline last will for a crash.
class CMqttPublisher final : public std::enable_shared_from_this<CMqttPublisher> {
public:
    CMqttPublisher(std::shared_ptr<const CServerEnv> env, std::uint64_t streamId);
    ~CMqttPublisher();
    CMqttPublisher(const CMqttPublisher&) = delete;
    CMqttPublisher& operator=(const CMqttPublisher&) = delete;

    bool start(std::string& errInfo);
    // Non-blocking; events of kinds the broker does not get are ignored.
    void enqueue(const COutEvent& event);
    // Flushes and says offline while the broker takes it, for a bounded time.
    void stop();

private:
    using Clock = std::chrono::steady_clock;

    void run();
    void attemptConnect();
    void connectFailed(const std::string& errInfo, const char* what = "MQTT broker not reachable");
    void connectionLost(const std::string& errInfo);
    void checkAnswers();
    void feed();
    bool publish(const CMqttMessage& message);
    void publishLatest();
    bool superseded(const CMqttMessage& message) const;
    void pollOnce(int timeoutMs);
    void handleLoopResult(int rc);
    void logDrops();
    void finishRun();
    int nextTimeoutMs() const;
    std::string broker() const;

    static void OnConnect(mosquitto*, void* self, int rc);
    static void OnDisconnect(mosquitto*, void* self, int rc);
    static void OnPublish(mosquitto*, void* self, int mid);

    const std::shared_ptr<const CServerEnv> m_env;
    const CMqttSettings& m_settings;
    const std::uint64_t m_streamId;
    const CMqttEventJson m_json;
    CMqttQueue m_queue;
    // The newest message of each retained topic, kept beside the bounded
    // queue so that no drop loses the machine's current state: sent again
    // after every connect and after every gap, and an older one still in the
    // queue goes out unretained. Written by enqueue's callers.
    mutable std::mutex m_latestMutex;
    std::map<std::string, CMqttMessage> m_latest; // guarded by m_latestMutex
    int m_wakeFd = -1;
    std::atomic<bool> m_stopping {false};
    std::thread m_thread;
    std::promise<void> m_finished;

    // The publisher thread's own state: touched by it alone (callbacks of
    // libmosquitto run on it too).
    mosquitto* m_mosq = nullptr;
    bool m_connected = false;
    bool m_connecting = false;
    bool m_everConnected = false;
    Clock::time_point m_nextAttempt;
    Clock::time_point m_connectDeadline;
    int m_backoffMs = 0;
    Clock::time_point m_connectedAt;
    Clock::time_point m_lastAnswer;    // the broker's last word
    Clock::time_point m_inflightSince; // the oldest unacknowledged event's time, about
    int m_shortSessions = 0; // connections in a row the broker closed soon after taking them
    std::set<int> m_inflight;
    std::set<int> m_writtenEarly;
    std::uint64_t m_published = 0;
    std::uint64_t m_lostInFlight = 0;
    std::uint64_t m_refused = 0;
    std::uint64_t m_loggedDrops = 0;
    int m_reconnects = 0;
};

} // namespace orlo
