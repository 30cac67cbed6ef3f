/*
 * Collects the settings of the MQTT publisher one pair at a time and turns them into a set that
 * can run or is switched off. The calls have an order: apply() for the pairs first, then finish(),
 * because finish() derives the topic prefix and client id from a machine id that a later pair may
 * still change. A refused value leaves its field as it was and gives a warning; a problem found in
 * finish() clears m_enabled and gives an error.
 */
#include "MqttSettings.h"

#include "ServerLog.h"
#include "ServerUtil.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>

namespace orlo {

namespace {

// An empty path stays empty instead of becoming the folder itself, since tlsEnabled() and finish()
// read empty as "not set". With folder "/etc/orlo", "tls/ca.pem" becomes "/etc/orlo/tls/ca.pem",
// while "/tls/ca.pem" is kept.
std::string Resolved(const std::string& path, const std::string& folder)
{
    return path.empty() || path[0] == '/' ? path : folder + "/" + path;
}

std::string HostName()
{
    // Zeroed, and passed one byte short, so the name ends in a null byte even where gethostname()
    // cuts a long one without terminating it.
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
        return "machine";
    return name;
}

// Takes off line ends only; blanks stay part of the password, so "pw \r\n" gives "pw ".
std::string Trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

} // namespace

std::string CMqttSettings::SanitisedId(const std::string& text)
{
    std::string id;
    // Works on bytes, unsigned because isalnum() is undefined for negative values; the 0x80 bound
    // keeps the result independent of the locale. "Mill 3/ü" in UTF-8 gives "Mill_3___", as "ü" is
    // two bytes.
    for (const unsigned char c : text)
        id += (std::isalnum(c) && c < 0x80) || c == '-' || c == '_' || c == '.' ? static_cast<char>(c) : '_';
    return id.substr(0, 64);
}

bool CMqttSettings::IsValidPrefix(const std::string& prefix)
{
    // The test for empty comes first because front() and back() need at least one byte. A text
    // that ValidUtf8() would change is not valid UTF-8.
    if (prefix.empty() || prefix.size() > 200 || ValidUtf8(prefix) != prefix || prefix.front() == '$'
        || prefix.front() == '/' || prefix.back() == '/' || prefix.find("//") != std::string::npos)
        return false;
    for (const unsigned char c : prefix) {
        if (c == '+' || c == '#' || c < 0x20)
            return false;
    }
    return true;
}

void CMqttSettings::apply(const std::string& key, const std::string& value, const std::string& folder,
                          CServerLog& log)
{
    // A machine id is adapted, not refused, so applyValue() cannot report the change; it is
    // compared and logged afterwards.
    if (!applyValue(key, value, folder))
        log.warning("Invalid setting ignored, default kept. Key=" + key + ", Value=" + value);
    else if (key == "mqtt_machine_id")
        noteChangedId(value, log);
}

void CMqttSettings::noteChangedId(const std::string& given, CServerLog& log) const
{
    // Two machines whose ids differ only there would share one topic prefix and client id.
    if (m_machineId != given)
        log.warning("MQTT machine id changed to fit one topic level (letters, digits, '-', '_', '.'; at most 64): "
                    "another machine's id may now be the same. Given=" + given + ", Used=" + m_machineId);
}

// An unknown key returns false just like a refused value, so apply() warns about both in the same
// way.
bool CMqttSettings::applyValue(const std::string& key, const std::string& value, const std::string& folder)
{
    if (key == "mqtt_enabled")
        return ParseNumber(value, false, true, m_enabled);
    if (key == "mqtt_host") {
        if (value.find_first_of(" \t/") != std::string::npos)
            return false;
        m_host = value;
        return true;
    }
    if (key == "mqtt_port")
        return ParseNumber(value, 1, 65535, m_port);
    if (key == "mqtt_client_id") {
        if (value.size() > 128 || ValidUtf8(value) != value)
            return false;
        m_clientId = value;
        return true;
    }
    if (key == "mqtt_machine_id") {
        m_machineId = SanitisedId(value);
        return true;
    }
    if (key == "mqtt_topic_prefix") {
        // Empty is let through although IsValidPrefix() refuses it: it asks finish() to derive the
        // prefix.
        if (!value.empty() && !IsValidPrefix(value))
            return false;
        m_topicPrefix = value;
        return true;
    }
    if (key == "mqtt_qos")
        return ParseNumber(value, 0, 2, m_qos);
    if (key == "mqtt_keepalive_s")
        return ParseNumber(value, 5, 3600, m_keepaliveS);
    // The comma expression stores the path and yields true; whether the file exists is not checked
    // here.
    if (key == "mqtt_tls_ca_file")
        return (m_tlsCaFile = Resolved(value, folder)), true;
    if (key == "mqtt_tls_cert_file")
        return (m_tlsCertFile = Resolved(value, folder)), true;
    if (key == "mqtt_tls_key_file")
        return (m_tlsKeyFile = Resolved(value, folder)), true;
    if (key == "mqtt_user")
        return (m_user = value), true;
    if (key == "mqtt_password_file")
        return (m_passwordFile = Resolved(value, folder)), true;
    if (key == "mqtt_queue_events")
        return ParseNumber(value, std::size_t(1), std::size_t(INT_MAX), m_queueEvents);
    if (key == "mqtt_queue_bytes")
        return ParseNumber(value, std::size_t(1024), std::size_t(LLONG_MAX), m_queueBytes);
    if (key == "mqtt_reconnect_min_ms")
        return ParseNumber(value, 10, 600000, m_reconnectMinMs);
    if (key == "mqtt_reconnect_max_ms")
        return ParseNumber(value, 10, 600000, m_reconnectMaxMs);
    return false;
}

bool CMqttSettings::finish(CServerLog& log)
{
    // The machine id must be settled before the two names built on it: host "cnc-7" gives
    // "gleanix/cnc-7" and "gleanix-cnc-7". This runs before the test of m_enabled, so the ids are
    // filled even when publishing is off.
    if (m_machineId.empty()) {
        m_machineId = SanitisedId(HostName());
        noteChangedId(HostName(), log);
    }
    if (m_topicPrefix.empty())
        m_topicPrefix = "gleanix/" + m_machineId;
    if (m_clientId.empty())
        m_clientId = "gleanix-" + m_machineId;
    // The bounds arrive as separate keys and can cross: a minimum of 60000 with the default
    // maximum of 30000 raises the maximum to 60000.
    if (m_reconnectMaxMs < m_reconnectMinMs)
        m_reconnectMaxMs = m_reconnectMinMs;
    if (!m_enabled)
        return true;
    if (m_host.empty()) {
        log.error("MQTT publishing off: no broker host (mqtt_host) set.");
        m_enabled = false;
        return false;
    }
    if (!m_passwordFile.empty() && !readPasswordFile(log)) {
        m_enabled = false;
        return false;
    }
    return true;
}

bool CMqttSettings::readPasswordFile(CServerLog& log)
{
    struct stat st {};
    if (stat(m_passwordFile.c_str(), &st) != 0) {
        log.error("MQTT publishing off: password file unreadable. File=" + m_passwordFile
                  + ", ErrInfo=" + ErrnoText(errno));
        return false;
    }
    // Any permission bit for group or others refuses the file: 0640 leaves 040 under the mask,
    // 0600 leaves 0.
    if ((st.st_mode & 077) != 0) {
        log.error("MQTT publishing off: password file is readable by group or others; make it readable by its "
                  "owner only (chmod 600). File=" + m_passwordFile);
        return false;
    }
    std::string content;
    std::string errInfo;
    if (!ReadWholeFile(m_passwordFile, 4096, content, errInfo)) {
        log.error("MQTT publishing off: password file unreadable. File=" + m_passwordFile + ", ErrInfo=" + errInfo);
        return false;
    }
    m_password = Trimmed(content);
    return true;
}

std::string CMqttSettings::defaultsText()
{
    return "; Publishing the events to an MQTT broker (off unless mqtt_enabled=1 and\n"
           "; mqtt_host is set). Topics below mqtt_topic_prefix (default\n"
           "; gleanix/<machine id>; the machine id defaults to the host name).\n"
           "mqtt_enabled=0\n"
           "mqtt_host=\n"
           "mqtt_port=1883\n"
           "mqtt_client_id=\n"
           "mqtt_machine_id=\n"
           "mqtt_topic_prefix=\n"
           "; 0 at most once, 1 at least once, 2 exactly once.\n"
           "mqtt_qos=1\n"
           "mqtt_keepalive_s=30\n"
           "; TLS on when a CA file is set; client certificate and key optional.\n"
           "mqtt_tls_ca_file=\n"
           "mqtt_tls_cert_file=\n"
           "mqtt_tls_key_file=\n"
           "; The password is read from a file readable by its owner only.\n"
           "mqtt_user=\n"
           "mqtt_password_file=\n"
           "; Events waiting for the broker; beyond either bound the oldest are dropped.\n"
           "mqtt_queue_events=10000\n"
           "mqtt_queue_bytes=16777216\n"
           "; Reconnect backoff, doubled after each failed attempt, ms.\n"
           "mqtt_reconnect_min_ms=500\n"
           "mqtt_reconnect_max_ms=30000\n";
}

} // namespace orlo
