#pragma once

#include "VncExport.h"

#include <QString>
#include <QVector>

// One data-service address, taken apart:
//
//   path [ '[' part { ',' part } ']' ]
//
// path   "/Area/Block/Name" (segments of letters, digits, '_' and '$'), or a
//        bare GUD name such as "TVX_FILE" that is looked up in the mapped
//        namespaces.
// part   "u<n>"  unit (channel, mode group, NC); any letter case
//        "c<n>"  tool selector (T number) or, in GUD addresses, channel
//        "<n>"   a row or element number, at most three of them
//        "#<n>"  element count; only as the last part
//
// Blanks around a part are allowed, nowhere else. Parsing only checks the
// syntax; whether the numbers fit a variable is decided when it is resolved.
class VNC_EXPORT CNcAddress final {
public:
    // Fills `address` and returns NcError::Ok, or NcError::AddressSyntax.
    // Addresses already parsed on this thread are not parsed again.
    static long parse(const QString& text, CNcAddress& address);

    // The path as written, without the bracket part.
    const QString& path() const { return m_path; }
    // The path lower-cased: the NC's lookup key (addresses ignore case).
    const QString& key() const { return m_key; }
    // No leading '/': a GUD name in a mapped namespace.
    bool isBareName() const { return !m_path.startsWith(QLatin1Char('/')); }

    bool hasUnit() const { return m_unit >= 0; }
    int unit() const { return m_unit; }
    bool hasTool() const { return m_tool >= 0; }
    int tool() const { return m_tool; }
    // Row and element numbers in the order written.
    const QVector<int>& numbers() const { return m_numbers; }
    bool hasCount() const { return m_count >= 0; }
    int count() const { return m_count; }

private:
    static long parseText(const QString& text, CNcAddress& address);
    static bool parsePath(const QString& path);
    bool parsePart(const QString& part, bool isLast);

    QString m_path;
    QString m_key;
    int m_unit = -1;
    int m_tool = -1;
    int m_count = -1;
    QVector<int> m_numbers;
};
