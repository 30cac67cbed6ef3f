#include "Log.h"

#include "Common.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QMutex>
#include <QSemaphore>
#include <QThread>
#include <QVector>
#include <QThreadPool>
#include <QtConcurrent>

#include <algorithm>
#include <atomic>
#include <limits>

namespace {

const int kArchivesKept = 30;
// One line's text, beyond what any name or value puts into it: whatever reaches the log, a
// line stays a line.
const int kLineTextMaxLength = 4 * LogValueMaxLength;
// What the callers may queue between two passes of the writer, in characters (16 MiB).
const qint64 kMaxQueuedChars = 8 * 1024 * 1024;
// The tail of the file that the log screens read: a file of any size opens at once.
const qint64 kReadTailBytes = 1024 * 1024;

struct LogFiles {
    QString filePath;
    QString baseName;  // Gleanix for Gleanix.log
    QString suffix;  // .log
    QString archiveFolder;
    QString archivePattern;  // %1 = day number
    QString partPattern;  // %1 = day number, %2 = the part's number within that day
    QStringList archiveFilters;
    qint64 maxFileBytes = LogMaxFileBytes;
};

// Shared between the callers and the writer: the queue under its mutex, the stop request.
// The file paths and the writer handle belong to the thread that starts and stops the log.
struct LogState {
    QMutex queueMutex;
    QVector<LogRecord> queue;
    qint64 queuedChars = 0;  // of the lines in the queue
    int droppedLines = 0;  // since the writer's last pass
    QSemaphore stopRequest;
    // The writer's own pool rather than the global one: StopLog must be able to wait until
    // the pool thread has left this library's code entirely (the task object is deleted
    // after the future reports finished), or unloading the plug-in right after StopLog
    // would pull the code from under that thread.
    QThreadPool writerPool;
    QFuture<void> writer;
    bool writerStarted = false;
    LogFiles files;
};

LogState& logState()
{
    static LogState state;
    return state;
}

std::atomic<LogClock> s_clock{nullptr};

struct WallClock {
    int year = 0;
    int month = 0;
    int day = 0;
    QTime time;

    explicit WallClock(const QDateTime& local) : WallClock(local.date(), local.time()) {}
    WallClock(const QDate& date, const QTime& timeOfDay) : time(timeOfDay)
    {
        date.getDate(&year, &month, &day);  // the calendar is worked out once
    }
    int dayNumber() const { return year * 10000 + month * 100 + day; }
};

// The local date and time of this moment. QDateTime::currentDateTime() consults the time zone
// database on every call, which costs microseconds; the offset from UTC changes on minute
// boundaries at most, so each thread keeps the offset of the current minute.
WallClock wallClockNow()
{
    if (const LogClock clock = s_clock.load(std::memory_order_relaxed))
        return WallClock(clock());
    struct Cache {
        qint64 minute = -1;
        qint64 offsetMSecs = 0;
        qint64 day = std::numeric_limits<qint64>::min();
        QDate date;
    };
    thread_local Cache threadCache;
    Cache& cache = threadCache;
    const qint64 msecs = QDateTime::currentMSecsSinceEpoch();
    const qint64 minute = msecs / 60000;
    if (minute != cache.minute) {
        cache.offsetMSecs = QDateTime::fromMSecsSinceEpoch(msecs).offsetFromUtc() * qint64(1000);
        cache.minute = minute;
    }
    // A UTC time shifted by the offset reads as the local time, without the time zone database;
    // the day is counted from the epoch and its date worked out once per day.
    constexpr qint64 msecsPerDay = 24 * 60 * 60 * 1000;
    const qint64 local = msecs + cache.offsetMSecs;
    const qint64 day = local / msecsPerDay - (local % msecsPerDay < 0 ? 1 : 0);
    if (day != cache.day) {
        cache.date = QDate(1970, 1, 1).addDays(day);
        cache.day = day;
    }
    return WallClock(cache.date, QTime::fromMSecsSinceStartOfDay(static_cast<int>(local - day * msecsPerDay)));
}

// Writes value as exactly digits decimal digits (zero-padded) and moves out past them.
void putDecimal(QChar*& out, int value, int digits)
{
    for (int i = digits - 1; i >= 0; --i, value /= 10)
        out[i] = QLatin1Char(char('0' + value % 10));
    out += digits;
}

// A thread's identifier in lower-case hexadecimal, at least four digits.
QLatin1String threadIdText(quintptr id, char (&buffer)[2 * sizeof(quintptr)])
{
    char* const end = buffer + sizeof(buffer);
    char* begin = end;
    do {
        *--begin = "0123456789abcdef"[id % 16];
        id /= 16;
    } while (id != 0 || end - begin < 4);
    return QLatin1String(begin, int(end - begin));
}

void putText(QChar*& out, const QString& text)
{
    std::copy(text.constBegin(), text.constEnd(), out);
    out += text.size();
}

void putLatin1(QChar*& out, QLatin1String text)
{
    for (const char c : text)
        *out++ = QLatin1Char(c);
}

const QLatin1String kSeparator(" | ");
const int kTimeStampLength = 23;

// "yyyy-MM-dd hh:mm:ss.zzz | level | thread | text\n" composed in one allocation. The text goes
// in last and unchanged, so "%" sequences in it stay as they are.
QString headerLine(const LogRecord& record)
{
    char buffer[2 * sizeof(quintptr)];
    const QLatin1String threadId = threadIdText(record.threadId, buffer);
    QString line(kTimeStampLength + 3 * kSeparator.size() + record.level.size() + threadId.size() +
                     record.text.size() + 1,
                 Qt::Uninitialized);
    QChar* out = line.data();
    putDecimal(out, record.day / 10000, 4);
    *out++ = QLatin1Char('-');
    putDecimal(out, record.day / 100 % 100, 2);
    *out++ = QLatin1Char('-');
    putDecimal(out, record.day % 100, 2);
    *out++ = QLatin1Char(' ');
    putDecimal(out, record.time.hour(), 2);
    *out++ = QLatin1Char(':');
    putDecimal(out, record.time.minute(), 2);
    *out++ = QLatin1Char(':');
    putDecimal(out, record.time.second(), 2);
    *out++ = QLatin1Char('.');
    putDecimal(out, record.time.msec(), 3);
    putLatin1(out, kSeparator);
    putText(out, record.level);
    putLatin1(out, kSeparator);
    putLatin1(out, threadId);
    putLatin1(out, kSeparator);
    putText(out, record.text);
    *out = QLatin1Char('\n');
    return line;
}

// The complete line with its line feed.
QString lineOf(const LogRecord& record)
{
    return record.withHeader ? headerLine(record) : record.text + QLatin1Char('\n');
}

// The length lineOf() gives, without composing the line.
int lineLength(const LogRecord& record)
{
    if (!record.withHeader)
        return record.text.size() + 1;
    char buffer[2 * sizeof(quintptr)];
    return kTimeStampLength + 3 * kSeparator.size() + record.level.size() +
           threadIdText(record.threadId, buffer).size() + record.text.size() + 1;
}

LogFiles logFilesFor(const QString& logFilePath, qint64 maxFileBytes)
{
    const QString baseName = GetFileBaseName(logFilePath, QLatin1Char('.'));
    const QString suffix = GetFileSuffix(logFilePath);
    LogFiles files;
    files.filePath = logFilePath;
    files.baseName = baseName;
    files.suffix = suffix;
    files.archiveFolder = GetFileDirectory(logFilePath) + QStringLiteral("archives");
    const QString archiveStem = files.archiveFolder + QLatin1Char('/') + baseName;
    files.archivePattern = archiveStem + QStringLiteral("_%1") + suffix;
    files.partPattern = archiveStem + QStringLiteral("_%1_%2") + suffix;
    files.archiveFilters << QStringLiteral("%1_????????%2").arg(baseName, suffix)
                         << QStringLiteral("%1_????????_*%2").arg(baseName, suffix);
    files.maxFileBytes = maxFileBytes;
    return files;
}

// The next free part number of a day's size-rotated archives: one above the highest there.
int nextPartNumber(const LogFiles& files, int day)
{
    const QString prefix = QStringLiteral("%1_%2_").arg(files.baseName).arg(day);
    int highest = 0;
    const QStringList names = QDir(files.archiveFolder)
                                  .entryList({prefix + QLatin1Char('*') + files.suffix}, QDir::Files);
    for (const QString& name : names) {
        bool isNumber = false;
        const int number =
            name.mid(prefix.size(), name.size() - prefix.size() - files.suffix.size()).toInt(&isNumber);
        if (isNumber)
            highest = std::max(highest, number);
    }
    return highest + 1;
}

// The writer's own state: only the writer thread touches the file, its size and the day.
class LogWriter final {
public:
    explicit LogWriter(const LogFiles& files)
        : m_files(files), m_fileSize(QFileInfo(files.filePath).size())
    {
    }

    void write(const QVector<LogRecord>& records)
    {
        m_archiveFailed = false;  // a folder that refused the last pass may take this one
        for (const LogRecord& record : records)
            writeRecord(record);
        if (m_file.isOpen())
            m_file.flush();  // readers of the file see every pass
    }

    void close() { m_file.close(); }

private:
    void writeRecord(const LogRecord& record)
    {
        const QByteArray bytes = lineOf(record).toUtf8();
        rotateByDay(record.day);
        const auto full = [&] { return m_fileSize > 0 && m_fileSize + bytes.size() > m_files.maxFileBytes; };
        if (full() && !m_archiveFailed)
            rotateBySize();
        // A file that could not be moved aside takes no more: the disk stays bounded.
        if (full())
            return;
        if (openFile()) {
            m_file.write(bytes);
            m_fileSize += bytes.size();
        }
    }

    void rotateByDay(int day)
    {
        const bool firstWrite = m_currentDay == 0;
        bool archive = false;
        if (firstWrite) {
            bool isDay = false;
            const int fileDay =
                FileModifiedString(m_files.filePath, QStringLiteral("yyyyMMdd")).toInt(&isDay);
            if (isDay && fileDay != day) {
                m_currentDay = fileDay;
                archive = true;
            }
        } else {
            archive = day != m_currentDay;
        }
        const bool prune = archive ? archiveFile(m_files.archivePattern.arg(m_currentDay))
                                   : firstWrite;
        if (prune)
            pruneArchives();
        m_currentDay = day;
    }

    // The day's earlier parts keep their own names, so that the day's archive under its
    // usual name stays the part that ended the day.
    void rotateBySize()
    {
        const QString part =
            m_files.partPattern.arg(m_currentDay).arg(nextPartNumber(m_files, m_currentDay));
        m_archiveFailed = !archiveFile(part);
        if (!m_archiveFailed)
            pruneArchives();
    }

    void pruneArchives()
    {
        RemoveOldFiles(m_files.archiveFolder, m_files.archiveFilters, kArchivesKept, false);
    }

    bool archiveFile(const QString& archivePath)
    {
        m_file.close();
        MakeDirectory(m_files.archiveFolder, false);
        const bool moved = RenameFile(m_files.filePath, archivePath, true);
        m_fileSize = QFileInfo(m_files.filePath).size();
        return moved;
    }

    bool openFile()
    {
        if (m_file.isOpen())
            return true;
        MakeDirectory(m_files.filePath, true);
        m_file.setFileName(m_files.filePath);
        // QFile shares the file for reading and writing, so the log screens can read it while
        // it stays open here.
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
            return false;
        m_fileSize = m_file.size();
        return true;
    }

    const LogFiles m_files;
    QFile m_file;
    qint64 m_fileSize;  // what the file holds, read from it whenever it is opened or moved
    int m_currentDay = 0;
    bool m_archiveFailed = false;  // tried once a pass while the archive folder refuses
};

LogRecord makeRecord(const QString& text, bool withHeader, const QString& level)
{
    const WallClock now = wallClockNow();
    LogRecord record;
    record.day = now.dayNumber();
    record.time = now.time;
    record.threadId = reinterpret_cast<quintptr>(QThread::currentThreadId());
    record.withHeader = withHeader;
    record.level = level;
    record.text = Printable(text, kLineTextMaxLength);
    return record;
}

void queueRecord(LogRecord&& record)
{
    const int length = lineLength(record);
    LogState& state = logState();
    const QMutexLocker locker(&state.queueMutex);
    if (state.queuedChars + length > kMaxQueuedChars) {
        ++state.droppedLines;  // a flood of lines must not take the process's memory
    } else {
        state.queuedChars += length;
        state.queue.append(std::move(record));
    }
}

// The queued lines, and a line that counts those the full queue turned away.
QVector<LogRecord> takeQueue()
{
    LogState& state = logState();
    QVector<LogRecord> records;
    int dropped = 0;
    {
        const QMutexLocker locker(&state.queueMutex);
        records.swap(state.queue);
        state.queuedChars = 0;
        std::swap(dropped, state.droppedLines);
    }
    if (dropped > 0)
        records.append(makeRecord(
            QStringLiteral("Log lines dropped: more were logged within one write interval than "
                           "the queue holds. Count=%1")
                .arg(dropped),
            true, QStringLiteral("WAR")));
    return records;
}

void runWriter(const LogFiles& files, int writeIntervalMs)
{
    LogWriter writer(files);
    bool stopping = false;
    while (!stopping) {
        stopping = logState().stopRequest.tryAcquire(1, writeIntervalMs);
        writer.write(takeQueue());
    }
    writer.close();
}

}  // namespace

QString LogWrite(const QString& text, bool withHeader, const QString& level)
{
    LogRecord record = makeRecord(text, withHeader, level);
    const QString line = lineOf(record);
    queueRecord(std::move(record));
    return line;
}

void LogDebug(const QString& text, bool withHeader)
{
    queueRecord(makeRecord(text, withHeader, QStringLiteral("DBG")));
}

void LogInfo(const QString& text, bool withHeader)
{
    queueRecord(makeRecord(text, withHeader, QStringLiteral("INF")));
}

void LogWarning(const QString& text, bool withHeader)
{
    queueRecord(makeRecord(text, withHeader, QStringLiteral("WAR")));
}

void LogError(const QString& text, bool withHeader)
{
    queueRecord(makeRecord(text, withHeader, QStringLiteral("ERR")));
}

QString LogTest(const QString& text, bool withHeader)
{
    return LogWrite(text, withHeader, QStringLiteral("TST"));
}

bool StartLog(const QString& logFilePath, int writeIntervalMs, qint64 maxFileBytes)
{
    StopLog();
    LogState& state = logState();
    state.files = logFilesFor(logFilePath, maxFileBytes);
    state.writerPool.setMaxThreadCount(1);
    state.writer = QtConcurrent::run(&state.writerPool, runWriter, state.files, writeIntervalMs);
    state.writerStarted = true;
    return true;
}

void StopLog()
{
    LogState& state = logState();
    if (!state.writerStarted)
        return;
    state.stopRequest.release();
    state.writer.waitForFinished();
    state.writerPool.waitForDone();
    state.writerStarted = false;
}

bool ReadLogFile(QStringList& lines)
{
    QFile file(logState().files.filePath);
    if (!file.open(QIODevice::ReadOnly))
        return true;  // no file yet: no lines
    const qint64 start = std::max<qint64>(0, file.size() - kReadTailBytes);
    file.seek(start);
    QByteArray tail = file.read(kReadTailBytes);
    if (start > 0)
        tail.remove(0, tail.indexOf('\n') + 1);  // the first line read was only its end
    if (tail.endsWith('\n'))
        tail.chop(1);
    if (tail.isEmpty())
        return true;
    for (QString& line : QString::fromUtf8(tail).split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        lines.append(std::move(line));
    }
    return true;
}

QList<LogFileInfo> GetLogFileList()
{
    const LogFiles& files = logState().files;
    QList<LogFileInfo> list;
    if (files.filePath.isEmpty())
        return list;  // not started: there is no file and no archive folder yet
    if (FileExists(files.filePath))
        list.append({files.filePath, false});
    QFileInfoList archives;
    ListFiles(files.archiveFolder, files.archiveFilters, archives, false);
    for (const QFileInfo& archive : qAsConst(archives))
        list.append({archive.absoluteFilePath(), true});
    return list;
}

void SetLogClock(LogClock clock)
{
    s_clock.store(clock, std::memory_order_relaxed);
}
