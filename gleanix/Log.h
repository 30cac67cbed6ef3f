// The process-wide text log: any thread queues a line's time, level, thread and text; one
// writer task on a one-thread pool of its own composes the queued lines and appends them to a
// daily-rotated UTF-8 file once per interval, moves the file into the archive folder when the day changes or the file is full and
// keeps the newest 30 archives. Control characters of a line's text are escaped and an
// overlong text is cut (Printable), so every line written is one line.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// A queued line, composed by the writer: the callers, the GUI thread among them, only take
// the clock and share the text.
struct LogRecord {
    int day = 0;  // yyyyMMdd of the moment the line was logged, 20260528 for 28 May 2026
    QTime time;  // of that moment
    quintptr threadId = 0;  // of the thread that logged it
    bool withHeader = true;
    QString level;
    QString text;  // as written: control characters escaped, cut to its bound
};
// The queue grows under its mutex: moving records in memory keeps that short.
Q_DECLARE_TYPEINFO(LogRecord, Q_MOVABLE_TYPE);

struct LogFileInfo {
    QString filePath;
    bool isArchive = false;
};

// Builds the line ("time | level | thread | text" with header, the bare text without), queues
// it and returns it.
QString LogWrite(const QString& text, bool withHeader, const QString& level);
void LogDebug(const QString& text, bool withHeader = true);
void LogInfo(const QString& text, bool withHeader = true);
void LogWarning(const QString& text, bool withHeader = true);
void LogError(const QString& text, bool withHeader = true);
QString LogTest(const QString& text, bool withHeader = true);

// What one log file may hold before it is moved into the archives; with the 30 archives kept
// this bounds the disk the log takes.
constexpr qint64 LogMaxFileBytes = 10 * 1024 * 1024;

// Starts the writer on the log file (stopping a running one first); always true. Lines logged
// before are written by it. The file is archived when the day changes and when it would grow
// past maxFileBytes.
bool StartLog(const QString& logFilePath, int writeIntervalMs,
              qint64 maxFileBytes = LogMaxFileBytes);
// Writes what is still queued and ends the writer; does nothing when no writer runs.
void StopLog();

// Appends the lines of the last MiB of the current log file; always true (a missing file gives
// no lines).
bool ReadLogFile(QStringList& lines);
// The current log file, if it exists, then the archives.
QList<LogFileInfo> GetLogFileList();

// The clock that stamps the lines, so that day changes can be tested without waiting for
// midnight. Null restores the system clock (QDateTime::currentDateTime).
using LogClock = QDateTime (*)();
void SetLogClock(LogClock clock);
