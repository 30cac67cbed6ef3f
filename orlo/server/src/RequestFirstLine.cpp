/*
 * Picks the result file name out of the first line of a request, or returns an empty string.
 * FirstLine() cuts the line out of the bytes and decodes it to code points, SplitAtSpaces()
 * divides it, and RequestedResultName() checks the leading numbers before it trims and re-encodes
 * the fifth token. Working on code points lets the blank test and the length limit apply to
 * characters and not to bytes. The functions share no mutable state.
 */
#include "RequestFirstLine.h"

#include <climits>
#include <cstdint>
#include <vector>

namespace orlo {

namespace {

using CodePoints = std::u32string;

constexpr std::size_t kMaxLineUnits = 64 * 1024;
constexpr std::size_t kMinTokens = 5;
constexpr char32_t kReplacement = 0xFFFD;

// Code points above U+FFFF take a surrogate pair in UTF-16 and count twice: "a" followed by
// U+1F600 gives 3 units.
std::size_t Utf16Units(const CodePoints& text)
{
    std::size_t units = 0;
    for (const char32_t c : text)
        units += c > 0xFFFF ? 2 : 1;
    return units;
}

// One code point from bytes at i, or U+FFFD for one byte that starts no valid sequence.
char32_t DecodeAt(const std::string& bytes, std::size_t& i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    char32_t c = 0;
    // The smallest value that needs this sequence length; anything lower is an overlong form. The
    // bytes C0 AF would decode to 0x2F, below 0x80, so they are refused, and each of the two bytes
    // becomes its own U+FFFD.
    char32_t minimum = 0;
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    if ((lead & 0xE0) == 0xC0) {
        length = 2, c = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, c = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, c = lead & 0x07, minimum = 0x10000;
    } else {
        ++i;
        return kReplacement;
    }
    // Checked before the continuation bytes are read, since a sequence cut off by the end of the
    // text would otherwise be read past its end.
    if (i + length > bytes.size()) {
        ++i;
        return kReplacement;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            ++i;
            return kReplacement;
        }
        // Each continuation byte adds six bits: C3 A9 starts with 3 and becomes (3 << 6) | 0x29 =
        // 0xE9.
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++i;
        return kReplacement;
    }
    i += length;
    return c;
}

CodePoints Decoded(const std::string& bytes)
{
    CodePoints text;
    for (std::size_t i = 0; i < bytes.size();)
        text.push_back(DecodeAt(bytes, i));
    return text;
}

// Its input comes from Decoded(), which lets through neither surrogates nor values above 0x10FFFF,
// so the output is valid UTF-8. U+20AC becomes E2 82 AC.
std::string Encoded(const CodePoints& text)
{
    std::string out;
    for (const char32_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The blanks that the interpreter trims: ASCII white space and the Unicode space separators.
bool IsBlank(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680
        || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F
        || c == 0x3000;
}

CodePoints Trimmed(const CodePoints& text)
{
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && IsBlank(text[first]))
        ++first;
    while (last > first && IsBlank(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

// Leaves value untouched when it returns false. A sign alone, an empty token and digits other than
// ASCII ones all fail.
bool ToInt(const CodePoints& token, int& value)
{
    const CodePoints text = Trimmed(token);
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == U'-';
    if (!text.empty() && (text[0] == U'+' || text[0] == U'-'))
        ++i;
    if (i == text.size())
        return false;
    std::int64_t number = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < U'0' || text[i] > U'9')
            return false;
        number = number * 10 + (text[i] - U'0');
        // One above INT_MAX is let through for now because the sign is applied later:
        // "-2147483648" must pass, while "2147483648" fails at the range check below. Stopping
        // here also keeps the 64-bit number from overflowing on long digit runs.
        if (number > std::int64_t(INT_MAX) + 1)
            return false;
    }
    number = negative ? -number : number;
    if (number > INT_MAX || number < INT_MIN)
        return false;
    value = static_cast<int>(number);
    return true;
}

// Two spaces in a row produce an empty token, so they shift the later positions; an empty line
// gives one empty token.
std::vector<CodePoints> SplitAtSpaces(const CodePoints& line)
{
    std::vector<CodePoints> tokens(1);
    for (const char32_t c : line) {
        if (c == U' ')
            tokens.emplace_back();
        else
            tokens.back().push_back(c);
    }
    return tokens;
}

// The first line as the interpreter's text stream reads it.
CodePoints FirstLine(const std::string& content)
{
    static const std::string bom = "\xEF\xBB\xBF";
    const std::size_t start = content.compare(0, bom.size(), bom) == 0 ? bom.size() : 0;
    const std::size_t end = content.find('\n', start);
    std::string bytes;
    // Four bytes per unit and one more are enough to tell an over-long line.
    for (std::size_t i = start; i < content.size() && i < end && bytes.size() <= 4 * kMaxLineUnits; ++i) {
        if (content[i] != '\r')
            bytes += content[i];
    }
    // A line cut short by the byte limit above still decodes to more than 87000 units, so
    // RequestedResultName() rejects it and never uses the shortened text.
    return Decoded(bytes);
}

} // namespace

std::string RequestedResultName(const std::string& content)
{
    const CodePoints line = FirstLine(content);
    if (line.empty() || Utf16Units(line) > kMaxLineUnits)
        return {};
    const std::vector<CodePoints> tokens = SplitAtSpaces(line);
    int reqCode = 0;
    int number = 0;
    // "4 1 0 7 out.txt" passes and yields "out.txt". Tokens 1 and 2 only have to be integers, so
    // number is overwritten and never used; token 3 is not checked at all.
    if (tokens.size() < kMinTokens || !ToInt(tokens[0], reqCode) || reqCode != 4 || !ToInt(tokens[1], number)
        || !ToInt(tokens[2], number))
        return {};
    return Encoded(Trimmed(tokens[4]));
}

} // namespace orlo
