/*
 * Splits a data-service address into path, lookup key, unit, tool, row or element numbers and
 * count. The public entry first looks in a per-thread cache; on a miss the text goes through the
 * path check and then through the bracket parts from left to right, each part filling one field.
 * The first violation ends parsing with AddressSyntax, and the address may then be partly filled.
 */
#include "NcAddress.h"

#include "NcErrors.h"

#include <QHash>
#include <QStringList>

#include <algorithm>

namespace {

constexpr int MaxNumbers = 3;
// Nine digits always fit an int.
constexpr int MaxDigits = 9;
// Reaching this bound empties the whole cache of the thread, so memory stays limited without
// tracking which entries are old.
constexpr int MaxKnownAddresses = 4096;

bool isNameChar(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
        || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_') || c == QLatin1Char('$');
}

// Accepts plain digits only, because toInt would also take a sign. A parsed number is therefore
// never negative, which keeps -1 free to mean "not given".
bool parseNumber(const QStringRef& digits, int& value)
{
    if (digits.isEmpty() || digits.size() > MaxDigits)
        return false;
    for (QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    value = digits.toInt();
    return true;
}

} // namespace

// A client that reads the same R parameters back to back sends the same few
// addresses again and again; each thread keeps what it parsed, up to a bound.
long CNcAddress::parse(const QString& text, CNcAddress& address)
{
    thread_local QHash<QString, CNcAddress> parsed;
    const auto known = parsed.constFind(text);
    if (known != parsed.constEnd()) {
        address = *known;
        return NcError::Ok;
    }
    const long result = parseText(text, address);
    // Only successes are kept, so a malformed address is parsed again each time. The key is the
    // text as written, so spellings that differ in letter case get separate entries.
    if (result == NcError::Ok) {
        if (parsed.size() >= MaxKnownAddresses)
            parsed.clear();
        parsed.insert(text, address);
    }
    return result;
}

long CNcAddress::parseText(const QString& text, CNcAddress& address)
{
    address = CNcAddress();
    const int open = text.indexOf(QLatin1Char('['));
    address.m_path = open < 0 ? text : text.left(open);
    if (!parsePath(address.m_path))
        return NcError::AddressSyntax;
    address.m_key = address.m_path.toLower();
    if (open < 0)
        return NcError::Ok;
    // The first ']' must also be the last character: "R[1]]" fails because its first ']' is at 3,
    // not at 4.
    if (!text.endsWith(QLatin1Char(']')) || text.indexOf(QLatin1Char(']')) != text.size() - 1)
        return NcError::AddressSyntax;
    // For "R[u1, 5]" open is 1 and the size 8, so five characters from 2 on give "u1, 5": unit 1
    // and number 5. "R[]" gives one empty part, which is refused.
    const QStringList parts = text.mid(open + 1, text.size() - open - 2).split(QLatin1Char(','));
    for (int i = 0; i < parts.size(); ++i) {
        if (!address.parsePart(parts.at(i).trimmed(), i == parts.size() - 1))
            return NcError::AddressSyntax;
    }
    return NcError::Ok;
}

bool CNcAddress::parsePath(const QString& path)
{
    if (path.isEmpty())
        return false;
    const bool rooted = path.startsWith(QLatin1Char('/'));
    const QStringList segments = (rooted ? path.mid(1) : path).split(QLatin1Char('/'));
    if (!rooted && segments.size() != 1)
        return false;
    for (const QString& segment : segments) {
        if (segment.isEmpty() || !std::all_of(segment.begin(), segment.end(), isNameChar))
            return false;
    }
    return true;
}

bool CNcAddress::parsePart(const QString& part, bool isLast)
{
    if (part.isEmpty())
        return false;
    const QChar first = part.at(0).toLower();
    int value = 0;
    if (first == QLatin1Char('u') || first == QLatin1Char('c')) {
        int& target = first == QLatin1Char('u') ? m_unit : m_tool;
        // A value of 0 or more means this selector was already given, so "u1,u2" is refused.
        if (target >= 0 || !parseNumber(part.midRef(1), value))
            return false;
        target = value;
        return true;
    }
    if (first == QLatin1Char('#')) {
        if (!isLast || !parseNumber(part.midRef(1), value))
            return false;
        m_count = value;
        return true;
    }
    if (m_numbers.size() >= MaxNumbers || !parseNumber(part.midRef(0), value))
        return false;
    m_numbers.append(value);
    return true;
}
