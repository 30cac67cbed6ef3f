#include "cfg/IniFile.h"

#include <QFile>
#include <QSaveFile>
#include <QTemporaryFile>

#include <algorithm>

namespace {

bool isGroupLine(const QString& line, QString& group)
{
    const QString text = line.trimmed();
    if (!text.startsWith(QLatin1Char('[')) || !text.endsWith(QLatin1Char(']')))
        return false;
    group = text.mid(1, text.size() - 2).trimmed();
    return true;
}

bool sameName(const QString& a, const QString& b)
{
    // As the platform's own settings class reads INI files on Windows.
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

int digitOf(QChar c, int nBase)
{
    const int nDigit = QStringLiteral("0123456789abcdef").indexOf(c.toLower());
    return nDigit < nBase ? nDigit : -1;
}

// The escape of Qt's INI syntax that starts with the backslash at nAt: appends the character
// it stands for and returns the index after it; -1 when the backslash starts none.
int decodeEscape(const QString& text, int nAt, QString& decoded)
{
    static const QString named = QStringLiteral("abfnrtv\"?'\\");
    static const QString meant = QStringLiteral("\a\b\f\n\r\t\v\"?'\\");
    if (nAt + 1 >= text.size())
        return -1;
    const QChar c = text.at(nAt + 1);
    if (named.contains(c)) {
        decoded += meant.at(named.indexOf(c));
        return nAt + 2;
    }
    const int nBase = c == QLatin1Char('x') ? 16 : (c >= QLatin1Char('0') && c <= QLatin1Char('7') ? 8 : 0);
    const int nFirst = nBase == 16 ? nAt + 2 : nAt + 1;
    int nEnd = nFirst;
    uint code = 0;
    for (; nBase != 0 && nEnd < text.size() && digitOf(text.at(nEnd), nBase) >= 0 && code <= 0xffff; ++nEnd)
        code = code * static_cast<uint>(nBase) + static_cast<uint>(digitOf(text.at(nEnd), nBase));
    if (nEnd == nFirst || code > 0xffff)
        return -1;
    decoded += QChar(static_cast<ushort>(code));
    return nEnd;
}

// The text with every escape decoded; false when a backslash starts no escape.
bool decodeEscapes(const QString& text, QString& decoded)
{
    decoded.clear();
    for (int i = 0; i < text.size();) {
        if (text.at(i) != QLatin1Char('\\')) {
            decoded += text.at(i++);
            continue;
        }
        i = decodeEscape(text, i, decoded);
        if (i < 0)
            return false;
    }
    return true;
}

bool holdsControlCharacter(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

bool isQuoted(const QString& text)
{
    return text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"'));
}

// What the writer of the value meant. Qt's settings class (which wrote this file in earlier
// versions, and still does in other tools) quotes a value holding ";", "," or "=" and writes
// "\\", "\"", control characters and, without a codec, every non-ASCII character as escapes. A
// quoted value, or one whose every backslash starts such an escape and whose decoded text
// holds no control character, is read in that syntax; anything else is plain text, so a
// hand-written "D:\tarvex\results\" or "\\srv\share" reads as written.
QString meantValue(const QString& raw)
{
    QString decoded;
    if (isQuoted(raw)) {
        const QString inner = raw.mid(1, raw.size() - 2);
        return decodeEscapes(inner, decoded) ? decoded : inner;
    }
    if (!raw.contains(QLatin1Char('\\')))
        return raw;
    return decodeEscapes(raw, decoded) && !holdsControlCharacter(decoded) ? decoded : raw;
}

// The value as written into the file: as it is when it reads back unchanged, otherwise quoted
// in Qt's syntax, which always reads back as it was.
QString writtenValue(const QString& value)
{
    if (meantValue(value) == value)
        return value;
    static const QString named = QStringLiteral("\a\b\f\n\r\t\v");
    QString text = QStringLiteral("\"");
    // A hex escape takes every hex digit after it, so such a digit is escaped too.
    bool bAfterHexEscape = false;
    for (const QChar c : value) {
        const bool bHexEscape = c.category() == QChar::Other_Control && !named.contains(c);
        if (bHexEscape || (bAfterHexEscape && digitOf(c, 16) >= 0)) {
            text += QStringLiteral("\\x") + QString::number(c.unicode(), 16);
            bAfterHexEscape = true;
            continue;
        }
        bAfterHexEscape = false;
        if (c == QLatin1Char('\\') || c == QLatin1Char('"'))
            text += QLatin1Char('\\') + QString(c);
        else if (named.contains(c))
            text += QLatin1Char('\\') + QStringLiteral("abfnrtv").at(named.indexOf(c));
        else
            text += c;
    }
    return text + QLatin1Char('"');
}

bool isKeyLine(const QString& line, QString& key, QString& value)
{
    const QString text = line.trimmed();
    if (text.startsWith(QLatin1Char(';')) || text.startsWith(QLatin1Char('#')))
        return false;
    const int nEquals = line.indexOf(QLatin1Char('='));
    if (nEquals < 0)
        return false;
    key = line.left(nEquals).trimmed();
    value = line.mid(nEquals + 1).trimmed();
    return !key.isEmpty();
}

}  // namespace

bool CIniFile::read(const QString& path, QString& errInfo)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        errInfo = file.errorString();
        return false;
    }
    QByteArray data = file.readAll();
    if (data.startsWith("\xef\xbb\xbf"))
        data.remove(0, 3);
    m_lineEnd = data.contains("\r\n") ? QStringLiteral("\r\n") : QStringLiteral("\n");
    // A line ends at LF, CR LF or a lone CR, as Windows reads such files: a value then never
    // holds a line break, so whatever was read can be written back.
    const QString text = QString::fromUtf8(data);
    m_lines.clear();
    int nStart = 0;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\n') && c != QLatin1Char('\r'))
            continue;
        m_lines.append(text.mid(nStart, i - nStart));
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        nStart = i + 1;
    }
    if (nStart < text.size())
        m_lines.append(text.mid(nStart));
    return true;
}

int CIniFile::findKey(const QString& group, const QString& key, int* pInsert) const
{
    // The insertion point lies after the last key or header of the group, so that blank
    // lines and comments that lead into the next group stay in front of it.
    int nInsert = group.isEmpty() ? 0 : -1;
    QString current;
    for (int i = 0; i < m_lines.size(); ++i) {
        QString name;
        QString value;
        if (isGroupLine(m_lines.at(i), name)) {
            current = name;
            if (sameName(current, group))
                nInsert = i + 1;
        } else if (sameName(current, group) && isKeyLine(m_lines.at(i), name, value)) {
            if (sameName(name, key))
                return i;
            nInsert = i + 1;
        }
    }
    if (pInsert)
        *pInsert = nInsert;
    return -1;
}

QString CIniFile::value(const QString& group, const QString& key,
                        const QString& defaultValue) const
{
    const int nLine = findKey(group, key);
    QString name;
    QString value;
    return nLine >= 0 && isKeyLine(m_lines.at(nLine), name, value) ? meantValue(value) : defaultValue;
}

bool CIniFile::setValue(const QString& group, const QString& key, const QString& value)
{
    if (value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r')))
        return false;
    int nInsert = -1;
    const int nLine = findKey(group, key, &nInsert);
    if (nLine >= 0) {
        const QString& line = m_lines.at(nLine);
        m_lines[nLine] = line.left(line.indexOf(QLatin1Char('=')) + 1) + writtenValue(value);
        return true;
    }
    if (nInsert < 0) {
        m_lines.append(QStringLiteral("[%1]").arg(group));
        nInsert = m_lines.size();
    }
    m_lines.insert(nInsert, QStringLiteral("%1=%2").arg(key, writtenValue(value)));
    return true;
}

QByteArray CIniFile::content() const
{
    QString text;
    for (const QString& line : m_lines)
        text += line + m_lineEnd;
    return text.toUtf8();
}

bool CIniFile::write(const QString& path, bool createOnly, QString& errInfo) const
{
    const QByteArray data = content();
    if (createOnly) {
        // Written aside and then put in place whole, never over an existing file: an editor
        // that creates the file meanwhile opens either nothing or the complete file, and
        // its own save is not overwritten by ours.
        QTemporaryFile file(path + QStringLiteral(".XXXXXX"));
        const QFileDevice::Permissions permissions =
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
        if (file.open() && file.write(data) == data.size() && file.flush() && file.setPermissions(permissions)
            && file.rename(path)) {
            file.setAutoRemove(false);
            return true;
        }
        errInfo = file.errorString();
        return false;
    }
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit())
        return true;
    errInfo = file.errorString();
    return false;
}
