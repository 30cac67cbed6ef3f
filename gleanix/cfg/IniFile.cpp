#include "cfg/IniFile.h"

#include <QFile>
#include <QSaveFile>
#include <QTemporaryFile>

namespace {

bool isGroupLine(const QString& line, QString& group)
{
    const QString text = line.trimmed();
    if (!text.startsWith(QLatin1Char('[')) || !text.endsWith(QLatin1Char(']')))
        return false;
    group = text.mid(1, text.size() - 2).trimmed();
    return true;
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
            if (current == group)
                nInsert = i + 1;
        } else if (current == group && isKeyLine(m_lines.at(i), name, value)) {
            if (name == key)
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
    return nLine >= 0 && isKeyLine(m_lines.at(nLine), name, value) ? value : defaultValue;
}

bool CIniFile::setValue(const QString& group, const QString& key, const QString& value)
{
    if (value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r')))
        return false;
    int nInsert = -1;
    const int nLine = findKey(group, key, &nInsert);
    if (nLine >= 0) {
        const QString& line = m_lines.at(nLine);
        m_lines[nLine] = line.left(line.indexOf(QLatin1Char('=')) + 1) + value;
        return true;
    }
    if (nInsert < 0) {
        m_lines.append(QStringLiteral("[%1]").arg(group));
        nInsert = m_lines.size();
    }
    m_lines.insert(nInsert, QStringLiteral("%1=%2").arg(key, value));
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
