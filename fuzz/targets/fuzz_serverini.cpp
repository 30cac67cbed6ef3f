// The server library's own settings file, OrloNetServer.ini. Property: every setting in force
// is the last value of its key that the documented rule accepts (decimal digits, within the
// key's range), and the default where there is none: a refused value never replaces what was
// in force, whatever the log says.

#include "FuzzSupport.h"

#include "ServerLog.h"
#include "ServerSettings.h"

#include <QTemporaryDir>

#include <cctype>
#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <string>

namespace {

using orlo::CServerSettings;

// Both bounds are inclusive. The getter widens its result to unsigned long long, so that settings
// of different integer types fit in one table.
struct SKey {
    unsigned long long minimum;
    unsigned long long maximum;
    std::function<unsigned long long(const CServerSettings&)> get;
};

template <class T>
SKey key(unsigned long long minimum, unsigned long long maximum, T (CServerSettings::*getter)() const)
{
    return {minimum, maximum,
            [getter](const CServerSettings& s) { return static_cast<unsigned long long>((s.*getter)()); }};
}

// Without an explicit maximum, the upper bound is the largest value of the getter's own return
// type, so changing that type in CServerSettings moves the accepted range with it.
template <class T>
SKey key(unsigned long long minimum, T (CServerSettings::*getter)() const)
{
    return key(minimum, static_cast<unsigned long long>(std::numeric_limits<T>::max()), getter);
}

// Built on the first call and returned by reference, so iterators from separate calls belong to
// the same map and can be compared with its end().
const std::map<std::string, SKey>& numberKeys()
{
    static const std::map<std::string, SKey> keys{
        {"upload_max_bytes", key(1, &CServerSettings::uploadMaxBytes)},
        {"keepalive_time_ms", key(1000, &CServerSettings::keepaliveTimeMs)},
        {"keepalive_timeout_ms", key(1000, &CServerSettings::keepaliveTimeoutMs)},
        {"client_linger_ms", key(0, &CServerSettings::clientLingerMs)},
        {"subscriber_queue_events", key(1, &CServerSettings::subscriberQueueEvents)},
        {"subscriber_queue_bytes", key(1024, &CServerSettings::subscriberQueueBytes)},
        {"history_events", key(1, &CServerSettings::historyEvents)},
        {"history_bytes", key(1024, &CServerSettings::historyBytes)},
        {"max_concurrent_calls", key(1, 1024, &CServerSettings::maxConcurrentCalls)},
        {"stop_grace_ms", key(0, &CServerSettings::stopGraceMs)},
        {"answer_poll_ms", key(10, &CServerSettings::answerPollMs)},
        {"journal_inline_bytes", key(0, &CServerSettings::journalInlineBytes)},
    };
    return keys;
}

// Text of blanks only gives an empty string. Stripping '\r' matters because std::getline leaves it
// on lines that end in CRLF.
std::string trimmed(const std::string& text)
{
    const char* blanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(blanks);
    return first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The documented rule: decimal digits only, within the key's range. A leading '+' is left
// open (either reading is sound), so such a key is not checked further.
enum class EVerdict { Accepted, Refused, Open };

// The number is meaningful only when the verdict is Accepted; a refusal can leave a partial value
// in it.
EVerdict verdict(const std::string& value, const SKey& key, unsigned long long& number)
{
    if (!value.empty() && value[0] == '+')
        return EVerdict::Open;
    if (value.empty())
        return EVerdict::Refused;
    number = 0;
    for (char c : value) {
        if (c < '0' || c > '9')
            return EVerdict::Refused;
        const unsigned digit = static_cast<unsigned>(c - '0');
        // Tests before multiplying, so the sum cannot wrap round into the range. With
        // 1844674407370955161 read so far, a next digit 5 gives exactly the 64-bit maximum and
        // passes, while 6 is refused.
        if (number > (std::numeric_limits<unsigned long long>::max() - digit) / 10)
            return EVerdict::Refused;
        number = number * 10 + digit;
    }
    return number >= key.minimum && number <= key.maximum ? EVerdict::Accepted : EVerdict::Refused;
}

// An entry can exist with set still false, when every value seen for its key was refused; the
// default is then expected.
struct SExpected {
    bool checked = true;
    bool set = false;
    unsigned long long value = 0;
};

// Reads the text line by line, apart from the library's own reader. Section headers are skipped
// like comments, so a key counts under any section.
std::map<std::string, SExpected> expectedOf(const std::string& text)
{
    std::map<std::string, SExpected> expected;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        line = trimmed(line);
        // The first '=' splits the line; a further one stays in the value, which is then refused
        // as a non-digit.
        const std::size_t eq = line.find('=');
        if (line.empty() || line[0] == ';' || line[0] == '#' || line[0] == '[' || eq == std::string::npos)
            continue;
        const auto found = numberKeys().find(trimmed(line.substr(0, eq)));
        if (found == numberKeys().end())
            continue;
        SExpected& entry = expected[found->first];
        unsigned long long number = 0;
        switch (verdict(trimmed(line.substr(eq + 1)), found->second, number)) {
        // A later accepted value overwrites an earlier one, so the last one wins.
        case EVerdict::Accepted:
            entry.set = true;
            entry.value = number;
            break;
        // Nothing sets checked back to true, so one such value exempts the key for the whole
        // input, even if plain digits follow.
        case EVerdict::Open:
            entry.checked = false;
            break;
        // Keeps what was accepted before: "answer_poll_ms=50" followed by "answer_poll_ms=5" still
        // expects 50, as the minimum is 10.
        case EVerdict::Refused:
            break;
        }
    }
    return expected;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir dir;
    // Never loaded, so its getters give the values expected for keys without an accepted line.
    static const CServerSettings defaults;
    const std::string folder = dir.path().toStdString();
    // Built from pointer and size, so zero bytes in the input do not cut the text short.
    const std::string text(reinterpret_cast<const char*>(data), size);
    FUZZ_REQUIRE(FuzzWriteFile(dir.filePath(QString::fromLatin1(CServerSettings::kSettingsFileName)), FuzzBytes(data, size)),
                 QStringLiteral("cannot write the settings file"));
    orlo::CServerLog log;
    std::string errInfo;
    FUZZ_REQUIRE(log.open(folder + "/server.log", errInfo), QString::fromStdString(errInfo));
    CServerSettings settings;
    // Loading has to succeed whatever the bytes are; a bad value may only be ignored, not fail the
    // load.
    FUZZ_REQUIRE(settings.load(folder, log, errInfo), QStringLiteral("load failed: ") + QString::fromStdString(errInfo));
    FUZZ_REQUIRE(settings.token().size() >= 32, QStringLiteral("token of %1 characters").arg(settings.token().size()));

    const std::map<std::string, SExpected> expected = expectedOf(text);
    // Goes through the known keys rather than those found in the input, so a key that the text
    // never mentions is also checked against its default.
    for (const auto& [name, key] : numberKeys()) {
        const auto entry = expected.find(name);
        if (entry != expected.end() && !entry->second.checked)
            continue;
        const unsigned long long want = entry != expected.end() && entry->second.set ? entry->second.value : key.get(defaults);
        FUZZ_REQUIRE(key.get(settings) == want, QStringLiteral("%1 is %2 instead of %3")
                                                    .arg(QString::fromStdString(name))
                                                    .arg(key.get(settings))
                                                    .arg(want));
    }
    return 0;
}
