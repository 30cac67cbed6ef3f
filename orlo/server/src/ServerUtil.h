#pragma once

#include <charconv>
#include <cstdint>
#include <limits>
#include <string>

// Small helpers of the server library that have no state.
namespace orlo {

// The most file content one event carries inline: gRPC clients receive at most
// 4 MiB per message unless they raise their limit, and the event's other
// fields (names, numbers) need far less than the room left here.
constexpr std::size_t kEventContentBytes = 4 * 1024 * 1024 - 64 * 1024;
// The most content one uploaded data message carries.
constexpr std::size_t kUploadPieceBytes = 1024 * 1024;
// The most R parameters one call reads or writes.
constexpr int kMaxRCount = 65536;
// The longest path a client may name: no longer one can name a file here (PATH_MAX
// counts the terminating NUL).
constexpr std::size_t kMaxPathBytes = 4095;

// The text as valid UTF-8: unchanged when it already is; otherwise a cut-off
// sequence at the end is dropped and every other invalid byte is read as
// Latin-1. Protobuf refuses strings that are not UTF-8, and texts reach us cut
// to buffer sizes and in the host's 8-bit encoding.
std::string ValidUtf8(const std::string& text);

// The client's identification as the host is given it: family, ":", address, ":", port
// with the plain address ("ipv6:::1:50512"). gRPC hands the address URI-escaped and, for
// IPv6, in brackets ("ipv6:%5B::1%5D:50512").
std::string PlainPeer(const std::string& grpcPeer);

// Outside text as one log line may carry it: valid UTF-8 (as ValidUtf8), every
// control character (C0, DEL, C1) written as "\xNN" so that no CR or LF can start
// a line of its own, and text beyond maxBytes replaced by a mark that says how
// long it was. A client's name goes into a line with the default bound, so the
// rest of the line stays readable.
constexpr std::size_t kLogValueBytes = 1024;
std::string Printable(const std::string& text, std::size_t maxBytes = kLogValueBytes);

// True for a name that can only mean a file directly inside a folder: not
// empty, at most 255 bytes, no "/" or "\", not "." or "..", no control
// characters, no drive prefix ("C:"). whyNot explains a refusal.
bool IsPlainFileName(const std::string& name, std::string& whyNot);

// bytes random bytes from the system's secure source, as lower-case hex.
// Empty when the source fails.
std::string SecureRandomHex(std::size_t bytes);

// Milliseconds since the Unix epoch.
std::int64_t NowUnixMs();

// Text after the last "/" or "\".
std::string FileNameOf(const std::string& path);

// Case-insensitive comparison of ASCII texts.
bool EqualsIgnoreCase(const std::string& a, const std::string& b);

// Comparison whose time does not depend on where the texts differ.
bool ConstantTimeEquals(const char* a, std::size_t aLength, const std::string& b);

// Creates the folder and its parents; mode applies to the ones created.
bool MakeFolders(const std::string& path, unsigned mode, std::string& errInfo);

// Writes content to path readable by the owner only (0600), replacing the
// file atomically.
bool WritePrivateFile(const std::string& path, const std::string& content, std::string& errInfo);

// The whole file, at most maxBytes; false when it cannot be read or is larger.
bool ReadWholeFile(const std::string& path, std::uint64_t maxBytes, std::string& content,
                   std::string& errInfo);

// Moves a file into folder (created when missing), keeping its name; an
// existing file of that name is replaced.
bool MoveIntoFolder(const std::string& path, const std::string& folder, std::string& errInfo);

// Decimal digits only, within [minimum, maximum]; value is left alone unless
// the whole text is such a number. std::stoull would skip leading \v and \f
// and take "-5" as a huge number, so it is not used.
template <class T>
bool ParseNumber(const std::string& text, T minimum, T maximum, T& value)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    unsigned long long parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (error != std::errc() || end != text.data() + text.size())
        return false;
    if (parsed < static_cast<unsigned long long>(minimum) || parsed > static_cast<unsigned long long>(maximum))
        return false;
    value = static_cast<T>(parsed);
    return true;
}

// Within [minimum, the type's largest value].
template <class T>
bool ParseNumber(const std::string& text, T minimum, T& value)
{
    return ParseNumber(text, minimum, std::numeric_limits<T>::max(), value);
}

// The real path of an open file, as the system resolved it when it was opened; empty when
// unknown.
std::string OpenedPath(int fd);

// Text of errno.
std::string ErrnoText(int err);

} // namespace orlo
