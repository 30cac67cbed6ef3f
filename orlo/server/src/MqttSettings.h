#pragma once

#include <cstddef>
#include <string>

namespace orlo {

class CServerLog;

// The broker publishing's part of OrloNetServer.ini: the keys that begin with
// "mqtt_". Publishing is off unless mqtt_enabled=1 and a host is named. A
// refused value keeps the default and is logged; the password is read from a
// file of its own that only its owner may read, and is never logged.
class CMqttSettings final {
public:
    static constexpr const char* kKeyPrefix = "mqtt_";

    // Takes one key=value pair; relative paths are relative to folder.
    void apply(const std::string& key, const std::string& value, const std::string& folder, CServerLog& log);
    // After every key: fills the defaults that derive from others, reads the
    // password file. False (and logged) when publishing is on but cannot run.
    bool finish(CServerLog& log);
    // The commented defaults for a new settings file.
    static std::string defaultsText();

    bool enabled() const { return m_enabled; }
    const std::string& host() const { return m_host; }
    int port() const { return m_port; }
    const std::string& clientId() const { return m_clientId; }
    const std::string& machineId() const { return m_machineId; }
    const std::string& topicPrefix() const { return m_topicPrefix; }
    int qos() const { return m_qos; }
    int keepaliveS() const { return m_keepaliveS; }
    const std::string& tlsCaFile() const { return m_tlsCaFile; }
    const std::string& tlsCertFile() const { return m_tlsCertFile; }
    const std::string& tlsKeyFile() const { return m_tlsKeyFile; }
    bool tlsEnabled() const { return !m_tlsCaFile.empty(); }
    const std::string& user() const { return m_user; }
    const std::string& passwordFile() const { return m_passwordFile; }
    const std::string& password() const { return m_password; }
    std::size_t queueEvents() const { return m_queueEvents; }
    std::size_t queueBytes() const { return m_queueBytes; }
    int reconnectMinMs() const { return m_reconnectMinMs; }
    int reconnectMaxMs() const { return m_reconnectMaxMs; }

    // Letters, digits, '-', '_' and '.' kept, every other byte '_': a machine
    // id is one topic level and must not carry '/', '+', '#' or spaces.
    static std::string SanitisedId(const std::string& text);
    // A topic prefix that publishes only where it says: not empty, UTF-8, no
    // wildcard, no leading '$' or '/', no empty level, no trailing '/'.
    static bool IsValidPrefix(const std::string& prefix);

private:
    bool applyValue(const std::string& key, const std::string& value, const std::string& folder);
    void noteChangedId(const std::string& given, CServerLog& log) const;
    bool readPasswordFile(CServerLog& log);

    bool m_enabled = false;
    std::string m_host;
    int m_port = 1883;
    std::string m_clientId;
    std::string m_machineId;
    std::string m_topicPrefix;
    int m_qos = 1;
    int m_keepaliveS = 30;
    std::string m_tlsCaFile;
    std::string m_tlsCertFile;
    std::string m_tlsKeyFile;
    std::string m_user;
    std::string m_passwordFile;
    std::string m_password;
    std::size_t m_queueEvents = 10000;
    std::size_t m_queueBytes = 16 * 1024 * 1024;
    int m_reconnectMinMs = 500;
    int m_reconnectMaxMs = 30000;
};

} // namespace orlo
