// An INI file as a machine builder edits it by hand, or as Qt's settings class writes it:
// "[group]" lines, "key=value" lines, and whole-line comments starting with ";" or "#". A
// value is the text between the first "=" and the end of its line, blanks around it
// trimmed. A quoted value, or one whose every backslash starts an escape of Qt's INI syntax
// and whose decoded text holds no control character, is read in that syntax
// ("Pr\xfc\x66ung" is "Prüfung", "\\\\srv\\share" is "\\srv\share"); anything else is plain text
// with nothing special in it (no lists or continuation lines), so "D:\tarvex\", "a,b" and
// "A;B.WPD" read as written. Group and key names are compared ignoring case, as that class
// does on Windows. Writing changes only the lines of the keys written and keeps every other
// line, the names as spelt in the file and its line ends; a value that would not read back
// unchanged as plain text is written quoted in Qt's syntax.
#pragma once

#include <QString>
#include <QStringList>

class CIniFile final {
public:
    // Reads the file; false with errInfo when it cannot be read.
    bool read(const QString& path, QString& errInfo);
    // The first value of the key in the group (a group may appear more than once), or
    // defaultValue when the key is missing.
    QString value(const QString& group, const QString& key, const QString& defaultValue) const;
    // Replaces the key's first value, or adds the key at the end of the group's last
    // section (a new section at the end of the file when the group is missing). False for a
    // value holding a line break, which would end the line early: nothing is changed then.
    bool setValue(const QString& group, const QString& key, const QString& value);
    // Writes the lines to the file, replacing it only once complete. createOnly: fails when
    // the file exists. False with errInfo on failure.
    bool write(const QString& path, bool createOnly, QString& errInfo) const;
    QByteArray content() const;

private:
    // Index of the key's first line in the group, -1 when it is missing; then, with pInsert,
    // also the line where the key would be added (-1 when the group is missing).
    int findKey(const QString& group, const QString& key, int* pInsert = nullptr) const;

    QStringList m_lines;
    QString m_lineEnd = QStringLiteral("\n");
};
