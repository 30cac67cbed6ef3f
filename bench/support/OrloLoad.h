#pragma once

#include "OrloClient.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

// Figures of a load: successful calls per second, latency of every call in
// microseconds, failures by gRPC status code with the last error text.
struct COrloLoadFigures {
    double callsPerSecond = 0;
    long calls = 0; // successful ones
    double median = 0;
    double p99 = 0;
    double max = 0;
    std::map<int, long> failures;
    QString lastError;

    long failed() const;
    // "none" or "RESOURCE_EXHAUSTED 12, UNAVAILABLE 3 (last: ...)".
    QString failureText() const;
};

// Concurrent clients, each on its own connection and thread, that call back
// to back while run() lets them. Between runs they stay connected and idle,
// so that two loads on two servers can be measured in turns, each seeing the
// same machine load as the other. figures() covers every run since the last
// reset().
class COrloLoad final {
public:
    // An error text that starts so marks an answer the call found wrong.
    static constexpr const char* WrongAnswer = "wrong answer";
    // Failures of calls whose answer was wrong, apart from those by status code.
    static constexpr int WrongAnswerKey = -1;

    // One call of the client-th client (from 0); true when it succeeded.
    using Call = std::function<bool(int client, COrloClient& connection, QString& errInfo)>;

    COrloLoad(const COrloClient::COptions& options, int clients, Call call);
    ~COrloLoad();
    COrloLoad(const COrloLoad&) = delete;
    COrloLoad& operator=(const COrloLoad&) = delete;

    void run(int milliseconds);
    COrloLoadFigures figures() const;
    void reset();

    static Call ping();
    static Call readR();

private:
    struct CClient {
        std::vector<float> samples;
        std::map<int, long> failures;
        QString lastError;
    };
    void serve(int index, const COrloClient::COptions& options);

    Call m_call;
    std::vector<CClient> m_clients;
    std::vector<std::thread> m_threads;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_generation = 0; // a new run starts
    std::atomic<bool> m_running {false};
    bool m_quit = false;
    int m_busy = 0; // clients in the current run
    double m_seconds = 0;
};

// Runs the loads one after the other, rounds times for milliseconds each.
void RunInTurns(const std::vector<COrloLoad*>& loads, int rounds, int milliseconds);

// Successful calls per second of clients concurrent clients calling for
// seconds seconds after a short warm-up: Ping when ping is set, otherwise
// reads of R0..R9.
double CallRate(const COrloClient::COptions& options, int clients, int seconds, bool ping);
