#pragma once

#include "MqttSettings.h"
#include "ServerUtil.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orlo {

class CServerLog;

// The library's own settings: "OrloNetServer.ini" in its folder (key=value
// lines under [OrloNetServer], ';' comments), written with the defaults at
// first start, and the access token in "OrloNetServer.token" beside it,
// generated at first start from the system's secure random source. Both files
// are readable by their owner only.
class CServerSettings final {
public:
    static constexpr const char* kSettingsFileName = "OrloNetServer.ini";
    static constexpr const char* kTokenFileName = "OrloNetServer.token";

    // Reads (or first writes) both files in folder. False when the token
    // cannot be made available: the server must not run without one.
    bool load(const std::string& folder, CServerLog& log, std::string& errInfo);

    const std::string& token() const { return m_token; }
    // The library's own files that no client may fetch: the token, the settings file and
    // every key or password file they name.
    std::vector<std::string> secretFiles() const;
    // Local folders whose files the library itself serves to downloads, besides the folders
    // the host names (absolute paths).
    const std::vector<std::string>& downloadFolders() const { return m_downloadFolders; }
    const std::string& tlsCertFile() const { return m_tlsCertFile; }
    const std::string& tlsKeyFile() const { return m_tlsKeyFile; }
    bool tlsEnabled() const { return !m_tlsCertFile.empty() && !m_tlsKeyFile.empty(); }

    std::uint64_t uploadMaxBytes() const { return m_uploadMaxBytes; }
    std::uint64_t tempSpaceBytes() const { return m_tempSpaceBytes; }
    std::uint64_t tempSpaceClientBytes() const { return m_tempSpaceClientBytes; }
    std::size_t requestKeepCount() const { return m_requestKeepCount; }
    int requestKeepDays() const { return m_requestKeepDays; }
    int keepaliveTimeMs() const { return m_keepaliveTimeMs; }
    int keepaliveTimeoutMs() const { return m_keepaliveTimeoutMs; }
    int clientLingerMs() const { return m_clientLingerMs; }
    std::size_t subscriberQueueEvents() const { return m_subscriberQueueEvents; }
    std::size_t subscriberQueueBytes() const { return m_subscriberQueueBytes; }
    std::size_t subscribersBytes() const { return m_subscribersBytes; }
    std::size_t subscriptionsPerClient() const { return m_subscriptionsPerClient; }
    std::size_t historyEvents() const { return m_historyEvents; }
    std::size_t historyBytes() const { return m_historyBytes; }
    int maxConcurrentCalls() const { return m_maxConcurrentCalls; }
    std::size_t maxQueuedCalls() const { return m_maxQueuedCalls; }
    std::size_t maxQueuedBytes() const { return m_maxQueuedBytes; }
    int maxWaitingMessages() const { return m_maxWaitingMessages; }
    int stopGraceMs() const { return m_stopGraceMs; }
    int answerPollMs() const { return m_answerPollMs; }
    std::size_t journalInlineBytes() const { return m_journalInlineBytes; }
    // Connections: in total, from one address, how long one may go without a
    // call that carries the token, how many of its calls may be cancelled in
    // one second; HTTP/2 streams open at once on one; memory gRPC may hold.
    std::size_t maxConnections() const { return m_maxConnections; }
    std::size_t maxConnectionsPerAddress() const { return m_maxConnectionsPerAddress; }
    int unauthenticatedCloseMs() const { return m_unauthenticatedCloseMs; }
    int maxCancelledCallsPerSecond() const { return m_maxCancelledCallsPerSecond; }
    int maxStreamsPerConnection() const { return m_maxStreamsPerConnection; }
    std::size_t memoryQuotaBytes() const { return m_memoryQuotaBytes; }
    // Repeated refusals of one kind from one address share one log line per interval.
    int refusalLogIntervalMs() const { return m_refusalLogIntervalMs; }
    std::size_t allocatorMmapThresholdBytes() const { return m_allocatorMmapThresholdBytes; }
    const CMqttSettings& mqtt() const { return m_mqtt; }

private:
    bool loadSettingsFile(const std::string& path, CServerLog& log, std::string& errInfo);
    bool loadToken(const std::string& path, CServerLog& log, std::string& errInfo);
    static void warnIfShared(const std::string& keyFile, CServerLog& log);
    void apply(const std::string& key, const std::string& value, CServerLog& log);
    std::string defaultsText() const;
    std::string resolve(const std::string& path) const;

    std::string m_folder;
    std::string m_token;
    std::string m_tlsCertFile;
    std::string m_tlsKeyFile;
    std::vector<std::string> m_downloadFolders;
    std::uint64_t m_uploadMaxBytes = 512ULL * 1024 * 1024;
    std::uint64_t m_tempSpaceBytes = 2048ULL * 1024 * 1024;
    std::uint64_t m_tempSpaceClientBytes = 512ULL * 1024 * 1024;
    std::size_t m_requestKeepCount = 1000;
    int m_requestKeepDays = 30;
    int m_keepaliveTimeMs = 20000;
    int m_keepaliveTimeoutMs = 10000;
    int m_clientLingerMs = 3000;
    std::size_t m_subscriberQueueEvents = 1024;
    std::size_t m_subscriberQueueBytes = 16 * 1024 * 1024;
    std::size_t m_subscribersBytes = 64 * 1024 * 1024;
    std::size_t m_subscriptionsPerClient = 8;
    std::size_t m_historyEvents = 4096;
    std::size_t m_historyBytes = 32 * 1024 * 1024;
    int m_maxConcurrentCalls = 64;
    std::size_t m_maxQueuedCalls = 1024;
    std::size_t m_maxQueuedBytes = 64 * 1024 * 1024;
    int m_maxWaitingMessages = 32;
    int m_stopGraceMs = 2000;
    int m_answerPollMs = 100;
    std::size_t m_journalInlineBytes = kEventContentBytes;
    std::size_t m_maxConnections = 1024;
    std::size_t m_maxConnectionsPerAddress = 384;
    int m_unauthenticatedCloseMs = 5000;
    int m_maxCancelledCallsPerSecond = 200;
    int m_maxStreamsPerConnection = 100;
    std::size_t m_memoryQuotaBytes = 128 * 1024 * 1024;
    int m_refusalLogIntervalMs = 10000;
    std::size_t m_allocatorMmapThresholdBytes = 256 * 1024;
    CMqttSettings m_mqtt;
};

} // namespace orlo
