/*
 * Wraps a std::string that takes C text or a QString and gives either back.
 */
#pragma once

#include "SlPiExport.h"

#include <QString>

#include <string>

// A text of the platform's C++ interface, held as UTF-8.
class SLPI_EXPORT SlString final {
public:
    SlString() = default;
    // Neither constructor is explicit, so literals and QStrings convert by themselves.
    SlString(const char* text);
    SlString(const QString& text);

    // Valid only until the object is changed or destroyed.
    const char* c_str() const { return m_text.c_str(); }
    // Counts bytes, not characters: a QString "ü" gives 2.
    std::size_t length() const { return m_text.size(); }
    bool isEmpty() const { return m_text.empty(); }
    QString toQString() const;

    bool operator==(const SlString& other) const { return m_text == other.m_text; }
    bool operator!=(const SlString& other) const { return m_text != other.m_text; }

private:
    std::string m_text;
};
