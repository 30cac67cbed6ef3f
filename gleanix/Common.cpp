/*
 * Small free functions that work only on their arguments and the file system, clock or network,
 * and keep no state between calls. The path functions cut the text at its last separator and never
 * touch the disk, and the file functions are built on one another: moving is copying plus
 * removing, and copying and renaming share one check of the destination. Failures come back as
 * false or an empty text, and reading and writing text files also fill errInfo.
 */
#include "Common.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHostAddress>
#include <QLocale>
#include <QNetworkInterface>
#include <QTextStream>
#include <QUuid>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const int kMaxModulePathLength = 260;  // MAX_PATH of the PCU's Windows

// Gives -1 when the path has neither separator. The callers add 1, so for a bare name GetFileName
// returns the whole text and GetFileDirectory an empty one.
int lastSeparatorIndex(const QString& path)
{
    return std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
}

// Both names denote one existing file: replacing the destination would destroy the source.
bool isSameFile(const QString& source, const QString& destination)
{
    return QFileInfo(source) == QFileInfo(destination);
}

// The checks CopyFile and RenameFile share; false when the operation must not go on.
bool prepareDestination(const QString& source, const QString& destination, bool overwrite)
{
    // The source is checked before the destination is touched, so a missing source never costs the
    // caller the old destination.
    if (!QFile::exists(source) || isSameFile(source, destination))
        return false;
    if (!QFile::exists(destination))
        return true;
    // QFile::copy and QFile::rename refuse a destination that exists, so overwriting means
    // removing it first. Without overwrite an existing destination ends the operation here.
    return overwrite && QFile::remove(destination);
}

}  // namespace

bool IsNullOrEmpty(const QString& text)
{
    return text.isEmpty();
}

bool FileExists(const QString& path)
{
    return !path.isEmpty() && QFileInfo::exists(path);
}

QString GetFileName(const QString& path)
{
    // For "/a/b\c.txt" the last separator is at index 4, which gives "c.txt". A path that ends in
    // a separator gives an empty name.
    return path.mid(lastSeparatorIndex(path) + 1);
}

QString GetFileBaseName(const QString& path, QChar separator)
{
    const QString name = GetFileName(path);
    const int index = name.lastIndexOf(separator);
    // Cuts at the last separator only: "a.b.MPF" with '.' becomes "a.b".
    return index < 0 ? name : name.left(index);
}

QString GetFileDirectory(const QString& path)
{
    // The trailing separator stays: "/a/b/c.so" gives "/a/b/". Applied to that result again it
    // returns the same text, so to go up one level the separator must be removed first
    // (NormalizePath).
    return path.left(lastSeparatorIndex(path) + 1);
}

QString GetFileSuffix(const QString& path)
{
    const int index = path.lastIndexOf(QLatin1Char('.'));
    return index < 0 ? QString() : path.mid(index);
}

bool HasFileSuffix(const QString& path, const QString& suffix)
{
    // GetFileSuffix keeps the dot, so suffix must bring one too: ".mpf" matches "X.MPF", "mpf"
    // does not.
    return GetFileSuffix(path).compare(suffix, Qt::CaseInsensitive) == 0;
}

QString NormalizePath(const QString& path)
{
    QString normalized = path;
    normalized.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Removes all trailing separators, not just one, so "C:\a\\" becomes "C:/a" and "/" alone
    // becomes empty.
    while (normalized.endsWith(QLatin1Char('/')))
        normalized.chop(1);
    return normalized;
}

QString NormalizePath(const char* path)
{
    return NormalizePath(QString::fromUtf8(path));
}

namespace {

bool isControlCharacter(QChar c)
{
    const ushort code = c.unicode();
    return code < 0x20 || (code >= 0x7f && code <= 0x9f);
}

}  // namespace

QString Printable(const QString& text, int maxLength)
{
    const bool cut = text.size() > maxLength;
    if (!cut && std::none_of(text.cbegin(), text.cend(), isControlCharacter))
        return text;  // the common case keeps the shared string
    int keep = cut ? maxLength : text.size();
    // When the cut falls inside a surrogate pair, the leading half is dropped too, so one
    // character less than maxLength is kept.
    if (keep > 0 && text.at(keep - 1).isHighSurrogate())
        --keep;  // half a character would not read back
    QString out;
    // 40 characters cover the cut mark even with a ten-digit length (38). Escapes turn one
    // character into four, so the string may still grow beyond this.
    out.reserve(keep + 40);
    for (int i = 0; i < keep; ++i) {
        const QChar c = text.at(i);
        // A line feed, for example, becomes the four characters "\x0a".
        if (isControlCharacter(c))
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    if (cut)
        out += QStringLiteral("...[cut, %1 characters in all]").arg(text.size());
    return out;
}

QString CurrentDateTimeString(const QString& format)
{
    return QDateTime::currentDateTime().toString(format);
}

QString TimeToString(uint secondsSinceEpoch, const QString& format)
{
    return QDateTime::fromSecsSinceEpoch(secondsSinceEpoch).toString(format);
}

QString FileModifiedString(const QString& path, const QString& format)
{
    const QFileInfo info(path);
    // A missing file leaves the date invalid, which becomes an empty text below.
    const QDateTime modified = info.exists() ? info.lastModified() : QDateTime();
    return modified.isValid() ? modified.toString(format) : QString();
}

void ListFiles(const QString& folder, const QStringList& nameFilters, QFileInfoList& files,
               bool recursive)
{
    // Hidden files count too (a report named ".x.pdf" must be pruned like any other),
    // and with them hidden folders are walked; symbolic links are neither.
    QDirIterator it(folder, nameFilters, QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                    recursive ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    // Appends to files without clearing it, so a caller can collect several folders in one list.
    while (it.hasNext()) {
        it.next();
        files.append(it.fileInfo());
    }
}

void RemoveOldFiles(const QString& folder, const QStringList& nameFilters, int keepCount,
                    bool recursive)
{
    // A negative count keeps everything, while 0 removes every file that matches.
    if (keepCount < 0)
        return;
    QFileInfoList files;
    ListFiles(folder, nameFilters, files, recursive);
    if (files.size() <= keepCount)
        return;
    // Oldest first, so the files to remove stand at the front: of 5 files with keepCount 3,
    // indices 0 and 1 go. With recursive the count applies to the whole tree, not to each folder.
    std::stable_sort(files.begin(), files.end(), [](const QFileInfo& a, const QFileInfo& b) {
        return a.lastModified() < b.lastModified();
    });
    for (int i = 0; i < files.size() - keepCount; ++i)
        QFile::remove(files.at(i).filePath());
}

bool CopyFile(const QString& source, const QString& destination, bool overwrite)
{
    return prepareDestination(source, destination, overwrite) && QFile::copy(source, destination);
}

bool MoveFile(const QString& source, const QString& destination, bool overwrite)
{
    // The source is removed only after the copy has succeeded. False can therefore also mean that
    // the copy exists and the source could not be removed.
    return CopyFile(source, destination, overwrite) && QFile::remove(source);
}

bool RenameFile(const QString& source, const QString& destination, bool overwrite)
{
    return prepareDestination(source, destination, overwrite) &&
           QFile::rename(source, destination);
}

bool RemoveFile(const QString& path)
{
    return QFile::remove(path);
}

bool MakeDirectory(const QString& path, bool isFilePath)
{
    const QString folder = isFilePath ? GetFileDirectory(path) : path;
    const QDir dir(folder);
    // mkpath(".") creates the folder itself together with its missing parents. A bare file name
    // yields an empty folder, which QDir takes as the current one, so the result is true.
    return dir.exists() || dir.mkpath(QStringLiteral("."));
}

bool ReadTextFile(const QString& path, QStringList& lines, QString& errInfo, int maxLines)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        errInfo = file.errorString();
        return false;
    }
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    // UTF-8 always: a file starting with a UTF-16 mark would otherwise be read as UTF-16
    // here and as UTF-8 by every other reader. The codec skips a UTF-8 mark itself.
    stream.setAutoDetectUnicode(false);
    // The limit counts the whole list, including lines the caller had in it before. A maxLines
    // below 1 reads to the end.
    while (!stream.atEnd() && (maxLines < 1 || lines.size() < maxLines))
        lines.append(stream.readLine());
    return true;
}

bool WriteTextFile(const QString& path, const QStringList& texts, QString& errInfo)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        errInfo = file.errorString();
        return false;
    }
    // The texts are written one after the other with nothing between them, so each must bring its
    // own line break.
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    for (const QString& text : texts)
        stream << text;
    // Two buffers lie between the texts and the disk: this empties the stream's into the file
    // object, and file.flush() below passes that one on to the system.
    stream.flush();
    // A full disk shows only here; the caller must not take a truncated file for a written one.
    if (stream.status() != QTextStream::Ok || !file.flush()) {
        errInfo = file.errorString();
        return false;
    }
    return true;
}

bool ToDouble(const QString& text, double& value)
{
    bool ok = false;
    // value is overwritten even when the result is false, so a caller must not count on its old
    // content.
    value = text.toDouble(&ok);
    // "nan" and "inf" read as numbers, but no NC value may become one of them.
    return ok && std::isfinite(value);
}

bool ToInt(const QString& text, int& value)
{
    bool ok = false;
    value = text.toInt(&ok, 10);
    return ok;
}

bool ToUShort(const QString& text, unsigned short& value)
{
    bool ok = false;
    value = text.toUShort(&ok, 10);
    return ok;
}

bool IsEqual(double a, double b)
{
    // The tolerance is relative, 1e-12 of the smaller magnitude: 100 and 100.00000000005 are equal
    // (50 <= 100). Zero therefore equals only zero, however small the other number is.
    return std::fabs(a - b) * 1e12 <= std::min(std::fabs(a), std::fabs(b));
}

QString ToShortestText(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

bool ToUtf8Buffer(const QString& text, char* buffer, int bufferSize)
{
    if (!buffer || bufferSize <= 0)
        return false;
    const QByteArray utf8 = text.toUtf8();
    // One byte is kept for the terminator, so a buffer of 8 takes 7 bytes of text. A longer text
    // is cut and the result is still true.
    const int length = std::min(utf8.size(), bufferSize - 1);
    std::memcpy(buffer, utf8.constData(), static_cast<size_t>(length));
    buffer[length] = '\0';
    return true;
}

QString CreateUuidString()
{
    // Id128 gives 32 hexadecimal digits without braces or dashes.
    return QUuid::createUuid().toString(QUuid::Id128);
}

QString GetAxisTypeName(int axisType)
{
    switch (axisType) {
    case 0:
        return QStringLiteral("Linear");
    case 1:
        return QStringLiteral("Rotary");
    case 2:
        return QStringLiteral("Spindle");
    default:
        return QString();
    }
}

bool IsLinearOrRotaryAxis(int axisType)
{
    return axisType == 0 || axisType == 1;
}

int GetWorkOffsetIndex(const QString& gCode, bool* ok)
{
    // Maps G500 to G599 to 0 to 99 and G54 to G57 to 1 to 4, so " g507 " gives 7, and G54 and G501
    // both give 1. Index 0 is valid for G500, so only ok tells it from a text without a leading G.
    const QString code = gCode.trimmed().toUpper();
    bool valid = code.startsWith(QLatin1Char('G'));
    int index = 0;
    if (valid) {
        const int number = code.mid(1).toInt(&valid, 10);
        if (valid && number >= 500 && number <= 599)
            index = number - 500;
        else if (valid && number >= 54 && number <= 57)
            index = number - 53;
        else {
            // A text that starts with G but is outside both ranges gives 1, unlike one without G,
            // which gives 0. Both set ok to false.
            index = 1;
            valid = false;
        }
    }
    if (ok)
        *ok = valid;
    return index;
}

void GetHostAddresses(QStringList& addresses, bool withIPv6)
{
    addresses.append(QStringLiteral("0.0.0.0"));
    if (withIPv6)
        addresses.append(QStringLiteral("[::]"));
    // Loopback included: a server that serves this computer only must keep listening
    // there when the settings are saved again.
    const QList<QHostAddress> all = QNetworkInterface::allAddresses();
    for (const QHostAddress& address : all) {
        const bool isIPv4 = address.protocol() == QAbstractSocket::IPv4Protocol;
        const bool isIPv6 = address.protocol() == QAbstractSocket::IPv6Protocol;
        // Interface addresses are added without brackets, unlike the "[::]" above, so compare
        // entries with IsSameHostAddress rather than as texts.
        if (isIPv4 || (withIPv6 && isIPv6))
            addresses.append(address.toString());
    }
}

bool IsSameHostAddress(const QString& a, const QString& b)
{
    const auto parsed = [](const QString& text) {
        const bool bBracketed = text.startsWith(QLatin1Char('[')) && text.endsWith(QLatin1Char(']'));
        return QHostAddress(bBracketed ? text.mid(1, text.size() - 2) : text);
    };
    const QHostAddress first = parsed(a);
    // Two null addresses compare equal, so without the first test two unreadable texts would count
    // as the same address.
    return !first.isNull() && first.isEqual(parsed(b));
}

QString GetModuleFilePath()
{
    // Any address inside this code names the library (or program) that contains it.
    static const char anchor = 0;
    Dl_info info;
    if (!dladdr(&anchor, &info) || !info.dli_fname || !*info.dli_fname)
        return QString();
    // The loader may report the name relative to the working directory, hence the absolute path.
    const QString path = QFileInfo(QFile::decodeName(info.dli_fname)).absoluteFilePath();
    return path.size() > kMaxModulePathLength ? QString() : path;
}
