/*
 * Fills one settings object from a folder: first a key=value text file, then the access token kept
 * beside it. load() is the entry and stores the folder first, because relative paths are resolved
 * against it. Each setting line goes through apply(), which puts the value into its field or logs
 * a warning, so a bad line does not stop the start, while a file that cannot be written or a token
 * that cannot be generated does. If the settings file cannot be opened, defaultsText() supplies a
 * new one from the values the fields hold at that moment.
 */
#include "ServerSettings.h"

#include "ServerLog.h"
#include "ServerUtil.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace orlo {

namespace {

// Cuts blanks at both ends and keeps those inside. For " ab \r" the first kept index is 1 and the
// last is 2, so 2 - 1 + 1 = 2 characters remain.
std::string Trimmed(const std::string& text)
{
    // The '\r' matters for files with Windows line ends: getline removes just the '\n', and the
    // '\r' would otherwise become part of the value.
    const char* blanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(blanks);
    // Without this return, text of blanks alone would pass npos to substr, which throws.
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Folders separated by ';', each an absolute path; all or none are taken.
bool ParseFolderList(const std::string& text, std::vector<std::string>& folders)
{
    // Collected apart from the caller's list, so that a relative path found late in the text
    // leaves the previous folders untouched.
    std::vector<std::string> list;
    std::size_t start = 0;
    // The test is <= so that the piece after the last ';' is visited too. With "/a; /b;" (7
    // characters) the pieces start at 0, 3 and 7; the last one is empty and skipped, and start = 8
    // ends the loop.
    while (start <= text.size()) {
        // The last piece has no ';' behind it: find gives npos, and min turns that into the text's
        // end. It also keeps end + 1 below from wrapping round to 0, which would loop forever.
        const std::size_t end = std::min(text.find(';', start), text.size());
        const std::string folder = Trimmed(text.substr(start, end - start));
        if (!folder.empty() && folder[0] != '/')
            return false;
        if (!folder.empty())
            list.push_back(folder);
        start = end + 1;
    }
    // Replaces the old list rather than adding to it. An empty value therefore succeeds and clears
    // the folders.
    folders = list;
    return true;
}

// More threads than this waiting in the host would only exhaust the process.
constexpr int kMaxConcurrentCallsLimit = 1024;
// More connections than this would need more descriptors than a process gets.
constexpr int kMaxConnectionsLimit = 65536;

// Token files from other tools may hold a trailing newline; shorter than this
// is not a token worth trusting.
constexpr std::size_t kMinTokenLength = 32;

} // namespace

// Runs settings file, token, broker check and key file warnings in that order. On false, errInfo
// tells why and the object may be partly filled, so it should not be used.
bool CServerSettings::load(const std::string& folder, CServerLog& log, std::string& errInfo)
{
    // Must be set before any line is applied: resolve() and the broker settings both take it as
    // the base folder.
    m_folder = folder;
    // The || stops at the first failure, so the token file is neither read nor created when the
    // settings file could not be written.
    if (!loadSettingsFile(folder + "/" + kSettingsFileName, log, errInfo)
        || !loadToken(folder + "/" + kTokenFileName, log, errInfo))
        return false;
    m_mqtt.finish(log); // a broker setting that cannot work turns publishing off, not the server
    // Checked after the whole file is read, when the paths are final. Certificates are left out,
    // as they hold no secret.
    for (const std::string& key : {m_tlsKeyFile, m_mqtt.tlsKeyFile()})
        warnIfShared(key, log);
    return true;
}

// Warns and changes nothing, unlike loadToken(), which calls chmod on its own file. An unset path
// or a file that stat cannot reach passes silently here.
void CServerSettings::warnIfShared(const std::string& keyFile, CServerLog& log)
{
    struct stat st {};
    // The mask 077 picks the group and other bits: mode 0640 leaves 040 and warns, mode 0600
    // leaves 0 and does not.
    if (!keyFile.empty() && stat(keyFile.c_str(), &st) == 0 && (st.st_mode & 077) != 0)
        log.warning("TLS key file is readable by group or others; make it readable by its owner only (chmod 600). "
                    "File=" + keyFile);
}

// Returns false just when the defaults cannot be written; lines that make no sense are logged and
// skipped.
bool CServerSettings::loadSettingsFile(const std::string& path, CServerLog& log, std::string& errInfo)
{
    std::ifstream in(path);
    if (!in) {
        // Nothing is parsed after this write, because the numbers in the text come from the fields
        // themselves and the two already agree.
        if (!WritePrivateFile(path, defaultsText(), errInfo))
            return false;
        log.info("Settings file created with defaults. File=" + path);
        return true;
    }
    std::string line;
    while (std::getline(in, line)) {
        line = Trimmed(line);
        // Comment signs count at the start of a line alone. A ';' further on belongs to the value,
        // which download_folders needs as its separator. Section headers are skipped without a
        // look at their name, so keys work under any of them.
        if (line.empty() || line[0] == ';' || line[0] == '#' || line[0] == '[')
            continue;
        // Splits at the first '=', so a value may contain more of them: "a=b=c" gives key "a" and
        // value "b=c".
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) {
            log.warning("Settings line ignored. Line=" + line);
            continue;
        }
        // Lines take effect in file order, so when a path key appears twice the later line wins.
        apply(Trimmed(line.substr(0, eq)), Trimmed(line.substr(eq + 1)), log);
    }
    return true;
}

// Maps one key to its field. A new setting needs a branch here, a field with its default in the
// class and a line in defaultsText(), all with the same key spelling.
void CServerSettings::apply(const std::string& key, const std::string& value, CServerLog& log)
{
    // rfind with position 0 can match at the very start and nowhere else, which makes it a prefix
    // test. The return keeps these keys away from the chain below and its unknown key warning.
    if (key.rfind(CMqttSettings::kKeyPrefix, 0) == 0)
        return m_mqtt.apply(key, value, m_folder, log);
    // Stays true for path settings, which are taken without a check, and for unknown keys, which
    // have their own warning, so neither gets the second one at the end. Number branches pass a
    // lower bound and, for some, an upper one: max_concurrent_calls has 1 and 1024,
    // max_connections 1 and 65536.
    bool ok = true;
    if (key == "tls_cert_file")
        m_tlsCertFile = resolve(value);
    else if (key == "tls_key_file")
        m_tlsKeyFile = resolve(value);
    else if (key == "download_folders")
        ok = ParseFolderList(value, m_downloadFolders);
    else if (key == "upload_max_bytes")
        ok = ParseNumber(value, std::uint64_t(1), m_uploadMaxBytes);
    else if (key == "temp_space_bytes")
        ok = ParseNumber(value, std::uint64_t(1), m_tempSpaceBytes);
    else if (key == "temp_space_client_bytes")
        ok = ParseNumber(value, std::uint64_t(1), m_tempSpaceClientBytes);
    else if (key == "request_keep_count")
        ok = ParseNumber(value, std::size_t(0), m_requestKeepCount);
    else if (key == "request_keep_days")
        ok = ParseNumber(value, 0, m_requestKeepDays);
    else if (key == "keepalive_time_ms")
        ok = ParseNumber(value, 1000, m_keepaliveTimeMs);
    else if (key == "keepalive_timeout_ms")
        ok = ParseNumber(value, 1000, m_keepaliveTimeoutMs);
    else if (key == "client_linger_ms")
        ok = ParseNumber(value, 0, m_clientLingerMs);
    else if (key == "subscriber_queue_events")
        ok = ParseNumber(value, std::size_t(1), m_subscriberQueueEvents);
    else if (key == "subscriber_queue_bytes")
        ok = ParseNumber(value, std::size_t(1024), m_subscriberQueueBytes);
    else if (key == "subscribers_bytes")
        ok = ParseNumber(value, std::size_t(1024), m_subscribersBytes);
    else if (key == "subscriptions_per_client")
        ok = ParseNumber(value, std::size_t(1), m_subscriptionsPerClient);
    else if (key == "history_events")
        ok = ParseNumber(value, std::size_t(1), m_historyEvents);
    else if (key == "history_bytes")
        ok = ParseNumber(value, std::size_t(1024), m_historyBytes);
    else if (key == "max_concurrent_calls")
        ok = ParseNumber(value, 1, kMaxConcurrentCallsLimit, m_maxConcurrentCalls);
    else if (key == "max_queued_calls")
        ok = ParseNumber(value, std::size_t(0), m_maxQueuedCalls);
    else if (key == "max_queued_bytes")
        ok = ParseNumber(value, std::size_t(0), m_maxQueuedBytes);
    else if (key == "max_waiting_messages")
        ok = ParseNumber(value, 1, kMaxConcurrentCallsLimit, m_maxWaitingMessages);
    else if (key == "stop_grace_ms")
        ok = ParseNumber(value, 0, m_stopGraceMs);
    else if (key == "answer_poll_ms")
        ok = ParseNumber(value, 10, m_answerPollMs);
    else if (key == "journal_inline_bytes")
        ok = ParseNumber(value, std::size_t(0), m_journalInlineBytes);
    else if (key == "max_connections")
        ok = ParseNumber(value, std::size_t(1), std::size_t(kMaxConnectionsLimit), m_maxConnections);
    else if (key == "max_connections_per_address")
        ok = ParseNumber(value, std::size_t(1), std::size_t(kMaxConnectionsLimit), m_maxConnectionsPerAddress);
    else if (key == "unauthenticated_close_ms")
        ok = ParseNumber(value, 100, m_unauthenticatedCloseMs);
    else if (key == "max_cancelled_calls_per_second")
        ok = ParseNumber(value, 1, m_maxCancelledCallsPerSecond);
    else if (key == "max_streams_per_connection")
        ok = ParseNumber(value, 1, 65536, m_maxStreamsPerConnection);
    else if (key == "memory_quota_bytes")
        ok = ParseNumber(value, std::size_t(16 * 1024 * 1024), m_memoryQuotaBytes);
    else if (key == "refusal_log_interval_ms")
        ok = ParseNumber(value, 100, m_refusalLogIntervalMs);
    else if (key == "allocator_mmap_threshold_bytes")
        ok = ParseNumber(value, std::size_t(0), std::size_t(32 * 1024 * 1024), m_allocatorMmapThresholdBytes);
    else
        log.warning("Unknown setting ignored. Key=" + key);
    // A rejected value costs a log line and no more; the server goes on starting.
    if (!ok)
        log.warning("Invalid setting ignored, default kept. Key=" + key + ", Value=" + value);
}

// Builds the list anew from the current paths, so it is complete once load() has succeeded. A new
// setting that names a key, password or token file must be added here, or downloads would not know
// to withhold it.
std::vector<std::string> CServerSettings::secretFiles() const
{
    // These two are listed always, since their names are fixed and do not come from a setting.
    std::vector<std::string> files {m_folder + "/" + kTokenFileName, m_folder + "/" + kSettingsFileName};
    // Every file a setting names as a key, password or token.
    for (const std::string* file : {&m_tlsKeyFile, &m_mqtt.passwordFile(), &m_mqtt.tlsKeyFile()}) {
        // An empty path means the setting is not used, and there is no file to protect.
        if (!file->empty())
            files.push_back(*file);
    }
    return files;
}

// Turns a path from the settings file into one that does not depend on the process's working
// directory. With folder "/srv/orlo", "server.pem" becomes "/srv/orlo/server.pem".
std::string CServerSettings::resolve(const std::string& path) const
{
    // Empty must stay empty: tlsEnabled() takes a non-empty path as set, so returning the folder
    // plus "/" for an empty value would switch TLS on with no files.
    if (path.empty() || path[0] == '/')
        return path;
    return m_folder + "/" + path;
}

// Uses the token on disk when it is long enough and otherwise creates one and stores it. The token
// changes for clients whenever the second way is taken.
bool CServerSettings::loadToken(const std::string& path, CServerLog& log, std::string& errInfo)
{
    std::string content;
    std::string readError;
    // The reason for a failed read stays in readError and is not passed on, because a missing file
    // is the normal case at first start. More than 4096 bytes also counts as a failed read.
    if (ReadWholeFile(path, 4096, content, readError)) {
        m_token = Trimmed(content);
        struct stat st {};
        // Any group or other bit triggers this, such as 044 in mode 0644. The token stays in use;
        // replacing it would lock out clients that already have it.
        if (stat(path.c_str(), &st) == 0 && (st.st_mode & 077) != 0) {
            chmod(path.c_str(), 0600);
            log.warning("Token file was readable by others; restricted to its owner. File=" + path);
        }
        // The length is taken after trimming, so 31 characters and a newline do not pass.
        if (m_token.size() >= kMinTokenLength)
            return true;
        log.warning("Token file holds no usable token; a new token is generated. File=" + path);
    }
    // 32 random bytes become 64 hex digits, well above the minimum length, so the next start
    // accepts the file.
    m_token = SecureRandomHex(32);
    // SecureRandomHex() reports failure by an empty string. Going on would leave the server with
    // an empty token.
    if (m_token.empty()) {
        errInfo = "Cannot generate an access token (no secure random source)";
        return false;
    }
    // A failed write fails the load although m_token is already set: a token that is not on disk
    // could not be handed to clients and would be lost at the next start. The newline is trimmed
    // off again when the file is read.
    if (!WritePrivateFile(path, m_token + "\n", errInfo))
        return false;
    log.info("Access token generated. File=" + path);
    return true;
}

// Text of a new settings file. It must stay readable by loadSettingsFile(): explanations start
// with ';', and the keys are spelled as in apply().
std::string CServerSettings::defaultsText() const
{
    std::ostringstream out;
    // Neighbouring literals are joined without anything between them, so each line needs its own
    // "\n". Without it a key would end up in the comment before it and be skipped. Numbers are
    // streamed from the fields, so a default changed in the class appears here by itself; only the
    // ranges in the explanations need care.
    out << "; Settings of the Orlo network server library.\n"
           "; The access token is in " << kTokenFileName << " beside this file.\n"
           "[OrloNetServer]\n"
           "; TLS: certificate chain and private key (PEM); both set = TLS on.\n"
           "; Relative paths are relative to this folder.\n"
           "tls_cert_file=\n"
           "tls_key_file=\n"
           "; Downloads: besides the NC and the folders the host names, local files\n"
           "; inside these folders (absolute paths, separated by ';'). The token, this\n"
           "; file and every key or password file named here are never sent.\n"
           "download_folders=\n"
           "; Largest accepted upload or request file, bytes.\n"
           "upload_max_bytes=" << m_uploadMaxBytes << "\n"
           "; Temporary space of the files being received, in all and per client,\n"
           "; bytes; a file that would pass either is refused (RESOURCE_EXHAUSTED).\n"
           "temp_space_bytes=" << m_tempSpaceBytes << "\n"
           "temp_space_client_bytes=" << m_tempSpaceClientBytes << "\n"
           "; Answered request files (.REC, .REP) kept in the request folder: the\n"
           "; newest this many, none older than this many days.\n"
           "request_keep_count=" << m_requestKeepCount << "\n"
           "request_keep_days=" << m_requestKeepDays << "\n"
           "; HTTP/2 keepalive pings: interval and time to wait for the answer, ms.\n"
           "keepalive_time_ms=" << m_keepaliveTimeMs << "\n"
           "keepalive_timeout_ms=" << m_keepaliveTimeoutMs << "\n"
           "; A client counts as disconnected this long after its last call ended, ms.\n"
           "client_linger_ms=" << m_clientLingerMs << "\n"
           "; Events waiting for one subscribed client; a client that falls further\n"
           "; behind is dropped (it may resume from its last sequence number).\n"
           "subscriber_queue_events=" << m_subscriberQueueEvents << "\n"
           "subscriber_queue_bytes=" << m_subscriberQueueBytes << "\n"
           "; What all subscribed clients are behind with together (an event that\n"
           "; several wait for counts once), bytes; beyond it the clients furthest\n"
           "; behind are dropped. And the subscriptions one client may hold open.\n"
           "subscribers_bytes=" << m_subscribersBytes << "\n"
           "subscriptions_per_client=" << m_subscriptionsPerClient << "\n"
           "; Events kept for clients that resume.\n"
           "history_events=" << m_historyEvents << "\n"
           "history_bytes=" << m_historyBytes << "\n"
           "; Requests handed to the host at once (1 to " << kMaxConcurrentCallsLimit << ").\n"
           "max_concurrent_calls=" << m_maxConcurrentCalls << "\n"
           "; Requests beyond that wait their turn, in order, in a queue of at most\n"
           "; this many calls and this many bytes of request messages. A call is\n"
           "; refused (RESOURCE_EXHAUSTED) only when the queue is full, and ends\n"
           "; (DEADLINE_EXCEEDED) when its deadline passes while it waits.\n"
           "max_queued_calls=" << m_maxQueuedCalls << "\n"
           "max_queued_bytes=" << m_maxQueuedBytes << "\n"
           "; Message boxes waiting for the operator, apart from the calls above: one\n"
           "; per client, at most this many in all (1 to " << kMaxConcurrentCallsLimit << "); more are refused\n"
           "; (RESOURCE_EXHAUSTED) at once.\n"
           "max_waiting_messages=" << m_maxWaitingMessages << "\n"
           "; How long stopping waits for requests still being answered, ms.\n"
           "stop_grace_ms=" << m_stopGraceMs << "\n"
           "; Interval of the answer folder scan, ms.\n"
           "answer_poll_ms=" << m_answerPollMs << "\n"
           "; Journal files up to this size travel inside the event; larger ones\n"
           "; are announced and fetched with FetchJournal, bytes. The default keeps\n"
           "; every event within the 4 MiB a gRPC client receives by default; a larger\n"
           "; value needs clients that raise their receive limit above it.\n"
           "journal_inline_bytes=" << m_journalInlineBytes << "\n"
           "; Connections held at once, in total and from one client address (1 to\n"
           "; " << kMaxConnectionsLimit << "; the total is lowered to fit the descriptors the\n"
           "; process may open). At a limit the oldest connection that has not shown\n"
           "; the token is closed to make room, or else the new one is refused.\n"
           "max_connections=" << m_maxConnections << "\n"
           "max_connections_per_address=" << m_maxConnectionsPerAddress << "\n"
           "; A connection that has made no call with the valid token this long after\n"
           "; it was opened is closed, ms.\n"
           "unauthenticated_close_ms=" << m_unauthenticatedCloseMs << "\n"
           "; A connection whose calls are cancelled (HTTP/2 streams reset) more often\n"
           "; than this in one second is closed.\n"
           "max_cancelled_calls_per_second=" << m_maxCancelledCallsPerSecond << "\n"
           "; HTTP/2 streams (calls) open at once on one connection; more wait.\n"
           "max_streams_per_connection=" << m_maxStreamsPerConnection << "\n"
           "; Memory gRPC may use for connections and calls before it holds back, bytes.\n"
           "memory_quota_bytes=" << m_memoryQuotaBytes << "\n"
           "; Repeated refusals of one kind from one address: the first is logged,\n"
           "; then one line with their count per interval, ms.\n"
           "refusal_log_interval_ms=" << m_refusalLogIntervalMs << "\n"
           "; Blocks of at least this size are taken from the system and given back as\n"
           "; soon as they are freed, bytes (0: the allocator's own rule, which raises\n"
           "; the size after large requests, so that their memory stays with the\n"
           "; process). Applies to the whole process.\n"
           "allocator_mmap_threshold_bytes=" << m_allocatorMmapThresholdBytes << "\n"
        << CMqttSettings::defaultsText();
    return out.str();
}

} // namespace orlo
