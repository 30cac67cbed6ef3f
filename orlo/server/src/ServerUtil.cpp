/*
 * Stateless helpers for text, file names, random data, files and peer addresses. The text
 * functions build on one UTF-8 decoder: ValidUtf8() repairs a string, and Printable() relies on
 * that repair before it escapes and shortens. The file functions return false and put the reason
 * in errInfo. Files are written under a temporary name and then renamed, so a reader of the final
 * name finds the old content or the new, not a half-written mix.
 */
#include "ServerUtil.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orlo {

namespace {

// Length of the UTF-8 sequence starting at text[i], 0 when it is not valid.
std::size_t Utf8SequenceLength(const std::string& text, std::size_t i)
{
    // Plain char may be signed, and then bytes from 0x80 up would be negative and fail the range
    // tests below.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t len = 0;
    std::uint32_t cp = 0;
    if (lead < 0x80)
        return 1;
    // 0xC0 and 0xC1 are left out because they could only start overlong forms; leads above 0xF4
    // would pass U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        len = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        len = 3;
        cp = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        len = 4;
        cp = lead & 0x07;
    } else {
        return 0;
    }
    if (i + len > text.size())
        return 0;
    for (std::size_t k = 1; k < len; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        // Each following byte adds six bits. For E2 82 AC: 0x02, then 0x82, then 0x20AC, the euro
        // sign.
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // Overlong means a shorter form exists: E0 80 AF decodes to 0x2F, which is a plain '/'.
    // Two-byte cases are already excluded by the lead range.
    const bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
    const bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
    if (overlong || surrogate || cp > 0x10FFFF)
        return 0;
    return len;
}

// Writes the byte as the character of the same number, so 0xE9 becomes C3 A9. It needs c >= 0x80,
// which holds for its caller because lower bytes are valid by themselves.
void AppendLatin1(std::string& out, unsigned char c)
{
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string PercentDecoded(const std::string& text)
{
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Incomplete or wrong escapes are copied as they are. "%5B" gives 5 * 16 + 11 = 91, '['.
        // Decoded text is not decoded again: "%255B" ends as "%5B".
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            decoded += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

} // namespace

// Valid text comes back unchanged. Otherwise the valid parts are kept and stray bytes are
// converted one at a time as Latin-1.
std::string ValidUtf8(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t len = Utf8SequenceLength(text, i);
        if (len == 0)
            break;
        i += len;
    }
    if (i == text.size())
        return text;

    std::string out = text.substr(0, i);
    while (i < text.size()) {
        const std::size_t len = Utf8SequenceLength(text, i);
        if (len > 0) {
            out.append(text, i, len);
            i += len;
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // A multi-byte sequence cut by the end of a buffer is dropped.
        bool cutAtEnd = c >= 0xC2 && c <= 0xF4;
        for (std::size_t k = i + 1; cutAtEnd && k < text.size(); ++k)
            cutAtEnd = (static_cast<unsigned char>(text[k]) & 0xC0) == 0x80;
        // A cut sequence has at most 3 bytes, as a full one has at most 4. "ab" followed by E2 82
        // thus ends as "ab", while E2 before a space is converted.
        if (cutAtEnd && text.size() - i < 4)
            break;
        AppendLatin1(out, c);
        ++i;
    }
    return out;
}

// Makes text fit for one log line. maxBytes limits the bytes taken from the repaired text; the
// result can be longer, since an escaped control byte takes four characters and the cut note is
// added.
std::string Printable(const std::string& text, std::size_t maxBytes)
{
    const std::string valid = ValidUtf8(text);
    const std::size_t keep = std::min(valid.size(), maxBytes);
    std::string out;
    out.reserve(keep + 40);
    std::size_t i = 0;
    while (i < keep) {
        // Never 0 here because the text was repaired first; a 0 would keep i in place and loop
        // forever.
        const std::size_t len = Utf8SequenceLength(valid, i);
        if (i + len > keep)
            break; // a character the cut falls into goes with the rest
        const auto lead = static_cast<unsigned char>(valid[i]);
        const auto next = len == 2 ? static_cast<unsigned char>(valid[i + 1]) : 0;
        // U+0080 to U+009F are control characters too, stored as C2 and a second byte equal to the
        // character's number, hence the escape shows that byte.
        const bool c1 = lead == 0xC2 && next <= 0x9F;
        if (lead < 0x20 || lead == 0x7F || c1) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c1 ? next : lead);
            out += escaped;
        } else {
            out.append(valid, i, len);
        }
        i += len;
    }
    // With maxBytes 3, "ab" and a three-byte character give "ab...[cut, 5 bytes in all]".
    if (i < valid.size())
        out += "...[cut, " + std::to_string(valid.size()) + " bytes in all]";
    return out;
}

// Accepts a single name that can be appended to a folder without leaving it. whyNot is written on
// refusal alone.
bool IsPlainFileName(const std::string& name, std::string& whyNot)
{
    if (name.empty()) {
        whyNot = "File name is empty";
        return false;
    }
    if (name.size() > 255) {
        whyNot = "File name is longer than 255 bytes";
        return false;
    }
    if (name == "." || name == "..") {
        whyNot = "File name must not be \".\" or \"..\"";
        return false;
    }
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos) {
        whyNot = "File name must not contain a folder or path separator";
        return false;
    }
    if (name.size() >= 2 && name[1] == ':') {
        whyNot = "File name must not contain a drive";
        return false;
    }
    for (const char ch : name) {
        // The cast keeps UTF-8 bytes, negative where char is signed, from being taken for control
        // characters.
        if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) {
            whyNot = "File name must not contain control characters";
            return false;
        }
    }
    return true;
}

// Gives two hex digits per byte, or an empty string if the system's random source fails.
std::string SecureRandomHex(std::size_t bytes)
{
    std::string raw(bytes, '\0');
    std::size_t got = 0;
    while (got < bytes) {
        // May deliver fewer bytes than asked or be interrupted by a signal, so the loop asks for
        // the rest.
        const ssize_t n = getrandom(&raw[got], bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return {};
        }
        got += static_cast<std::size_t>(n);
    }
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes * 2);
    for (const char ch : raw) {
        const auto b = static_cast<unsigned char>(ch);
        hex += digits[b >> 4];
        hex += digits[b & 0x0F];
    }
    return hex;
}

// Wall clock time, which can jump when the system clock is set; not suited to measuring durations.
std::int64_t NowUnixMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string FileNameOf(const std::string& path)
{
    const std::size_t pos = path.find_last_of("/\\");
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

// Folds A to Z alone, whatever the locale; other bytes must be identical.
bool EqualsIgnoreCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// Collects differences instead of stopping at the first, so the time taken does not tell how many
// leading characters matched. a needs no terminating zero.
bool ConstantTimeEquals(const char* a, std::size_t aLength, const std::string& b)
{
    // Unequal lengths set a bit that the |= below can never clear.
    unsigned char diff = aLength == b.size() ? 0 : 1;
    const std::size_t n = aLength < b.size() ? aLength : b.size();
    for (std::size_t i = 0; i < n; ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

std::string ErrnoText(int err)
{
    return std::strerror(err);
}

bool MakeFolders(const std::string& path, unsigned mode, std::string& errInfo)
{
    std::string partial;
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        // Searching from pos + 1 skips the leading '/'. "/a/b" gives "/a", then npos, for which
        // substr returns the whole path.
        pos = path.find('/', pos + 1);
        partial = path.substr(0, pos);
        if (partial.empty())
            continue;
        if (mkdir(partial.c_str(), mode) != 0 && errno != EEXIST) {
            errInfo = "Cannot create folder " + partial + " (" + ErrnoText(errno) + ")";
            return false;
        }
    }
    // EEXIST is also reported when a plain file has that name, so the final path is checked to be
    // a folder.
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        errInfo = "Cannot create folder " + path;
        return false;
    }
    return true;
}

bool WritePrivateFile(const std::string& path, const std::string& content, std::string& errInfo)
{
    const std::string temp = path + ".new";
    // A leftover from an interrupted write would make O_EXCL fail.
    unlink(temp.c_str());
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        errInfo = "Cannot create " + temp + " (" + ErrnoText(errno) + ")";
        return false;
    }
    // The umask may have taken bits from the mode given to open; this sets it exactly.
    bool ok = fchmod(fd, 0600) == 0;
    std::size_t done = 0;
    while (ok && done < content.size()) {
        const ssize_t n = write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes counts as failure, or the loop might never end.
        ok = n > 0;
        done += ok ? static_cast<std::size_t>(n) : 0;
    }
    // Data must reach the disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    ok = ok && fsync(fd) == 0;
    const int err = errno;
    // close stands first so that it runs even when ok is already false.
    ok = close(fd) == 0 && ok;
    if (ok && rename(temp.c_str(), path.c_str()) == 0)
        return true;
    errInfo = "Cannot write " + path + " (" + ErrnoText(err ? err : errno) + ")";
    unlink(temp.c_str());
    return false;
}

bool ReadWholeFile(const std::string& path, std::uint64_t maxBytes, std::string& content,
                   std::string& errInfo)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        errInfo = "Cannot open " + path + " (" + ErrnoText(errno) + ")";
        return false;
    }
    struct stat st {};
    // Asks the open descriptor, not the path, so the answer concerns the very file that is read.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errInfo = "Not a regular file: " + path;
        return false;
    }
    if (static_cast<std::uint64_t>(st.st_size) > maxBytes) {
        close(fd);
        errInfo = "File is too large: " + path;
        return false;
    }
    content.clear();
    char buf[65536];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            errInfo = "Cannot read " + path + " (" + ErrnoText(errno) + ")";
            close(fd);
            return false;
        }
        if (n == 0)
            break;
        content.append(buf, static_cast<std::size_t>(n));
        // Checked again because the file may grow while being read, or report a size of 0 as files
        // in /proc do. content then holds the part already read.
        if (content.size() > maxBytes) {
            errInfo = "File is too large: " + path;
            close(fd);
            return false;
        }
    }
    close(fd);
    return true;
}

// rename replaces a file of the same name in the folder and fails if the folder is on another file
// system.
bool MoveIntoFolder(const std::string& path, const std::string& folder, std::string& errInfo)
{
    if (!MakeFolders(folder, 0700, errInfo))
        return false;
    const std::string target = folder + "/" + FileNameOf(path);
    if (rename(path.c_str(), target.c_str()) != 0) {
        errInfo = "Cannot move " + path + " to " + folder + " (" + ErrnoText(errno) + ")";
        return false;
    }
    return true;
}

// Turns "ipv6:%5B::1%5D:50051" into "ipv6:::1:50051"; other forms are returned merely decoded.
std::string PlainPeer(const std::string& grpcPeer)
{
    const std::string peer = PercentDecoded(grpcPeer);
    const std::string bracketed = "ipv6:[";
    const std::size_t close = peer.rfind("]:");
    if (peer.compare(0, bracketed.size(), bracketed) != 0 || close == std::string::npos || close < bracketed.size())
        return peer;
    return "ipv6:" + peer.substr(bracketed.size(), close - bracketed.size()) + peer.substr(close + 1);
}

// Asks Linux which path a descriptor refers to; empty on failure.
std::string OpenedPath(int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[PATH_MAX];
    const ssize_t n = readlink(link, target, sizeof target);
    // readlink adds no terminating zero, so n sets the length. A completely filled buffer may mean
    // a cut path and is refused.
    return n <= 0 || static_cast<std::size_t>(n) >= sizeof target ? std::string() : std::string(target, n);
}

} // namespace orlo
