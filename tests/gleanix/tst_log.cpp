/*
 * Drives the log module through its public calls and checks the bytes it leaves on disk. Each test
 * gets a new temporary directory and a clock that returns s_now, so time stamps and day changes
 * are predictable. A typical test queues lines, or plants files with chosen modification times,
 * then lets StartLog and StopLog run the writer and reads the log file and its archives back. The
 * writer interval is mostly a minute, so such tests depend on the writing done at StopLog and not
 * on timing. Limits such as thirty archives, the file size and the queue size are checked by
 * arithmetic on line lengths.
 */
#include "Log.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <memory>
#include <thread>
#include <vector>

namespace {

// The time that fakeNow hands to the log. No lock guards it, so tests change it only while no
// writer is started.
QDateTime s_now;

QDateTime fakeNow()
{
    return s_now;
}

QDateTime at(int year, int month, int day, int hour = 12, int minute = 0, int second = 0,
             int msec = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, msec));
}

// Hexadecimal id of the calling thread, padded to at least four digits: 1a4 becomes 01a4, and a
// longer id is not cut. It must be called on the thread that logs, or the expected header will not
// match.
QString threadIdText()
{
    return QString::number(reinterpret_cast<quintptr>(QThread::currentThreadId()), 16)
        .rightJustified(4, QLatin1Char('0'));
}

// Gives an empty array for a file that can't be opened as well as for an empty one, so only a
// comparison with non-empty content proves that the file exists.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates missing parent folders, replaces the content and sets the modification time, from which
// the log takes the day of a file it finds at start. A failing QVERIFY returns from this helper
// only: the test is marked as failed, but its caller carries on. QVERIFY needs a void function,
// which is why the checks sit here and not in makeArchives.
void writeFile(const QString& path, const QByteArray& content, const QDateTime& modified)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    QVERIFY(file.flush());  // a later flush would set the time again
    QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

}  // namespace

// Qt Test runs the private slots as tests, except init and cleanup, which it calls around every
// test and every data row, and the slots ending in _data, which supply the rows for the test of
// the same name. Helpers must therefore stay outside the slots section.
class TestLog final : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void stopWithoutStartIsHarmless();
    void headerLine_data();
    void headerLine();
    void textIsWrittenUnchanged_data();
    void textIsWrittenUnchanged();
    void linesQueuedBeforeStopAreWritten();
    void linesFromManyThreadsStayWhole();
    void readLogFileSeesLinesWhileTheFileIsOpen();
    void readLogFileWithoutFile();
    void readLogFileReadsATailOfAHugeFile();
    void outsideTextCannotBreakALine_data();
    void outsideTextCannotBreakALine();

    void midnightInOnePassSplitsTheFiles();
    void startOnALaterDayArchivesTheOldFile();
    void startOnTheSameDayAppendsAndPrunes();
    void dayChangeKeepsThirtyArchives();
    void archiveOfTheSameDayIsReplaced();
    void failedArchiveKeepsAppending();
    void fullFileMovesIntoNumberedArchives();
    void sizeArchivesShareTheThirtyKept();
    void fullFileThatCannotBeArchivedTakesNoMore();
    void floodBetweenTwoPassesIsCountedNotQueued();

    void logFileListNamesCurrentFileThenArchives();

private:
    QString logFile() const { return m_dir->filePath(QStringLiteral("logs/Gleanix.log")); }
    // The day is a number in the form yyyyMMdd: 20260528 gives Gleanix_20260528.log.
    QString archive(int day) const
    {
        return m_dir->filePath(QStringLiteral("logs/archives/Gleanix_%1.log").arg(day));
    }
    // Archive of a part that was moved out because of its size. Numbers start at 1, with the
    // oldest lines of the day in part 1.
    QString part(int day, int number) const
    {
        return m_dir->filePath(QStringLiteral("logs/archives/Gleanix_%1_%2.log").arg(day).arg(number));
    }
    // Sorted by name, and empty if the folder does not exist.
    QStringList archiveNames() const
    {
        return QDir(m_dir->filePath(QStringLiteral("logs/archives"))).entryList(QDir::Files, QDir::Name);
    }
    // Archives with modification times one day apart, oldest first, all in the past.
    QStringList makeArchives(int count) const;
    void runWriterOnce() const;

    // Replaced in init, which also destroys the previous directory object and with it the files of
    // a test that passed.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestLog::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The expected headers spell this time out as 2026-05-28 10:11:12.345, and several tests use
    // its day in archive names. Changing it means changing those texts too.
    s_now = at(2026, 5, 28, 10, 11, 12, 345);
    SetLogClock(fakeNow);
}

void TestLog::cleanup()
{
    // The writer has to end before the clock is exchanged and the directory can go. This also
    // covers tests that return early or leave the log running on purpose.
    StopLog();
    SetLogClock(nullptr);
    // The files of a failed test stay on disk so that they can be inspected.
    m_dir->setAutoRemove(!QTest::currentTestFailed());
}

QStringList TestLog::makeArchives(int count) const
{
    QStringList paths;
    // Based on the real clock and not on s_now, because files the log creates during the test get
    // real modification times. With 35 archives the newest is still 66 days old, so new archives
    // are younger than all of these.
    const QDateTime oldest = QDateTime::currentDateTime().addDays(-100);
    for (int i = 0; i < count; ++i) {
        // Names start at 20260101 and rise with the modification time, so sorting by name or by
        // age gives the same order.
        const QString path =
            archive(QDate(2026, 1, 1).addDays(i).toString(QStringLiteral("yyyyMMdd")).toInt());
        writeFile(path, "archived\n", oldest.addDays(i));
        paths << path;
    }
    return paths;
}

// Everything queued so far is written in one pass.
void TestLog::runWriterOnce() const
{
    StartLog(logFile(), 60000);
    StopLog();
}

// Superfluous stops must not keep a later line from being queued and written.
void TestLog::stopWithoutStartIsHarmless()
{
    StopLog();
    StopLog();
    LogInfo(QStringLiteral("after two stops"));
    runWriterOnce();
    QVERIFY(readAll(logFile()).endsWith(" | after two stops\n"));
}

void TestLog::headerLine_data()
{
    QTest::addColumn<QString>("level");
    QTest::newRow("debug") << "DBG";
    QTest::newRow("info") << "INF";
    QTest::newRow("warning") << "WAR";
    QTest::newRow("error") << "ERR";
    QTest::newRow("test") << "TST";
}

void TestLog::headerLine()
{
    QFETCH(QString, level);
    const QString text = QStringLiteral("Select program succeeded. Peer=%1").arg("ipv4:1.2.3.4");
    if (level == "DBG")
        LogDebug(text);
    else if (level == "INF")
        LogInfo(text);
    else if (level == "WAR")
        LogWarning(text);
    else if (level == "ERR")
        LogError(text);
    else
        QCOMPARE(LogTest(text), QStringLiteral("2026-05-28 10:11:12.345 | TST | %1 | %2\n")
                                    .arg(threadIdText(), text));
    // LogTest returns the composed line and also queues it, so the TST row passes through the same
    // file check as the others.
    runWriterOnce();
    QCOMPARE(QString::fromUtf8(readAll(logFile())),
             QStringLiteral("2026-05-28 10:11:12.345 | %1 | %2 | %3\n")
                 .arg(level, threadIdText(), text));
}

// Qt Test calls this before init, so the header can't rely on s_now and repeats the time
// literally. The thread id fits because the rows are built on the thread that later runs the test.
void TestLog::textIsWrittenUnchanged_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("withHeader");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray header = "2026-05-28 10:11:12.345 | INF | " + threadIdText().toLatin1() + " | ";
    // Text that looks like a QString::arg placeholder must survive the composing of the line; the
    // percent row checks the same for printf-style formatting, where %% would shrink to a single
    // sign.
    QTest::newRow("placeholders") << "Value %1 and %2 stay" << true
                                  << header + "Value %1 and %2 stay\n";
    QTest::newRow("percent") << "100% done, %%" << true << header + "100% done, %%\n";
    QTest::newRow("utf-8") << QString::fromUtf8("Maß 5 µm") << true
                           << header + QString::fromUtf8("Maß 5 µm").toUtf8() + "\n";
    QTest::newRow("banner without header") << QString(76, QLatin1Char('=')) << false
                                           << QByteArray(76, '=') + "\n";
    QTest::newRow("placeholder without header") << "%1" << false << QByteArray("%1\n");
}

void TestLog::textIsWrittenUnchanged()
{
    QFETCH(QString, text);
    QFETCH(bool, withHeader);
    QFETCH(QByteArray, expected);
    LogInfo(text, withHeader);
    runWriterOnce();
    QCOMPARE(readAll(logFile()), expected);
}

void TestLog::linesQueuedBeforeStopAreWritten()
{
    StartLog(logFile(), 60000);  // the writer's next pass would be a minute away
    LogInfo(QStringLiteral("first"));
    LogInfo(QStringLiteral("last before stop"));
    StopLog();
    const QList<QByteArray> lines = readAll(logFile()).split('\n');
    // Two lines and the empty piece after the last line break.
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines.at(0).endsWith("| first"));
    QVERIFY(lines.at(1).endsWith("| last before stop"));
}

// Eight threads log 500 lines each while the writer runs every 5 ms. All 4000 lines must arrive
// unbroken, with the right thread id, and in order within each thread; lines of different threads
// may mix.
void TestLog::linesFromManyThreadsStayWhole()
{
    // Without fakeNow the stamp isn't known beforehand, so the pattern below checks only its
    // shape.
    SetLogClock(nullptr);
    StartLog(logFile(), 5);
    const int threadCount = 8;
    const int linesPerThread = 500;
    std::vector<std::thread> threads;
    // The writer composes the lines: each names the thread that logged it, not the writer.
    QVector<QString> threadIds(threadCount);
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([t, &threadIds] {
            // Each thread writes only its own element of a vector that already has its full size,
            // so no lock is needed. The reads below come after the joins.
            threadIds[t] = QString::number(reinterpret_cast<quintptr>(QThread::currentThreadId()), 16);
            for (int i = 0; i < linesPerThread; ++i)
                LogInfo(QStringLiteral("thread %1 line %2").arg(t).arg(i));
        });
    }
    // All threads must be done before StopLog, otherwise lines could be logged after the last
    // write and be missing from the count.
    for (std::thread& thread : threads)
        thread.join();
    StopLog();

    // The thread number is matched as a single digit, so threadCount can't go above 10 without a
    // change here.
    const QRegularExpression format(QStringLiteral(
        "^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} \\| INF \\| ([0-9a-f]{4,}) \\| "
        "thread (\\d) line (\\d+)$"));
    QStringList lines = QString::fromUtf8(readAll(logFile())).split(QLatin1Char('\n'));
    // The file must end with a line break, which leaves one empty piece to take off before
    // counting.
    QCOMPARE(lines.takeLast(), QString());
    QCOMPARE(lines.size(), threadCount * linesPerThread);
    QVector<int> next(threadCount, 0);
    for (const QString& line : qAsConst(lines)) {
        const QRegularExpressionMatch match = format.match(line);
        QVERIFY2(match.hasMatch(), qPrintable(line));
        const int t = match.captured(2).toInt();
        QCOMPARE(match.captured(3).toInt(), next[t]++);  // each thread's lines in its order
        QCOMPARE(match.captured(1), threadIds[t].rightJustified(4, QLatin1Char('0')));
    }
}

void TestLog::readLogFileSeesLinesWhileTheFileIsOpen()
{
    StartLog(logFile(), 5);
    LogInfo(QStringLiteral("visible while running"));
    const auto read = [] {
        // The entry already in the list shows that ReadLogFile appends and does not clear what the
        // caller passes in.
        QStringList lines{QStringLiteral("kept")};
        ReadLogFile(lines);
        return lines;
    };
    // Calls read again and again until the writer has put the line into the file, so the test
    // doesn't depend on when a pass happens. Two entries are the kept one and the logged one.
    QTRY_COMPARE(read().size(), 2);
    const QStringList lines = read();
    QCOMPARE(lines.at(0), QStringLiteral("kept"));
    QVERIFY(lines.at(1).endsWith(QLatin1String(" | visible while running")));
}

// With nothing logged there is no file yet. ReadLogFile treats that as success with no lines, not
// as an error.
void TestLog::readLogFileWithoutFile()
{
    StartLog(logFile(), 60000);
    QStringList lines;
    QVERIFY(ReadLogFile(lines));
    QVERIFY(lines.isEmpty());
    QVERIFY(GetLogFileList().isEmpty());
}

void TestLog::readLogFileReadsATailOfAHugeFile()
{
    QByteArray content;
    int count = 0;
    // Lines of about 50 bytes make roughly 63,000 of them. A tail of 1 MiB holds some 21,000, well
    // below the half that the test allows.
    while (content.size() < 3 * 1024 * 1024)
        content += "2026-05-28 10:11:12.345 | INF | 0001 | line " + QByteArray::number(count++) + "\n";
    // Dated on the day of s_now, so the start has no day change to handle and the file stays in
    // place.
    writeFile(logFile(), content, at(2026, 5, 28));
    StartLog(logFile(), 60000);

    QStringList lines;
    QVERIFY(ReadLogFile(lines));
    QVERIFY(!lines.isEmpty());
    QVERIFY2(lines.size() < count / 2, qPrintable(QString::number(lines.size())));
    QCOMPARE(lines.last(), QStringLiteral("2026-05-28 10:11:12.345 | INF | 0001 | line %1").arg(count - 1));
    // The tail begins with a whole line, and the lines follow each other without a gap.
    const int first = count - lines.size();
    // The lines are numbered without gaps, so if the last is count - 1 and the list has n entries,
    // the first must be count - n. A line cut at the start of the tail or one missing in between
    // would break this.
    QCOMPARE(lines.first(), QStringLiteral("2026-05-28 10:11:12.345 | INF | 0001 | line %1").arg(first));
    QVERIFY(lines.join(QLatin1Char('\n')).size() <= 1024 * 1024);
}

void TestLog::outsideTextCannotBreakALine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("withHeader");
    QTest::addColumn<QString>("expected");
    // Shaped like a complete log line: if the line break before it got through, a reader would
    // take it for an entry of its own.
    const QString forged = QStringLiteral("2027-01-03 10:00:00.000 | INF | 1 | FORGED-SEL Server started");
    QTest::newRow("CR LF") << "Program=A.MPF\r\n" + forged << true
                           << "Program=A.MPF\\x0d\\x0a" + forged;
    // The expected text is the escape \x0a followed by the letter b. Escaping applies to lines
    // without a header as well.
    QTest::newRow("LF without header") << "a\nb" << false << "a\\x0ab";
    QTest::newRow("C1 next line") << QStringLiteral("a") + QChar(0x85) + QStringLiteral("b") << true << "a\\x85b";
    // Of the 102400 characters the first 4096 are kept, and the note gives the original length.
    QTest::newRow("overlong") << QString(100 * 1024, QLatin1Char('p')) << true
                              << QString(4096, QLatin1Char('p')) + "...[cut, 102400 characters in all]";
}

void TestLog::outsideTextCannotBreakALine()
{
    QFETCH(QString, text);
    QFETCH(bool, withHeader);
    QFETCH(QString, expected);
    const QString header = QStringLiteral("2026-05-28 10:11:12.345 | TST | %1 | ").arg(threadIdText());
    const QString line = (withHeader ? header : QString()) + expected + QLatin1Char('\n');
    // The returned line must already be escaped and cut, and the file must then hold exactly the
    // same text.
    QCOMPARE(LogTest(text, withHeader), line);
    runWriterOnce();
    QCOMPARE(QString::fromUtf8(readAll(logFile())), line);
}

// Both lines are queued before the writer starts, when s_now is already on the second day. The
// split can therefore only come from the time each line took when it was logged.
void TestLog::midnightInOnePassSplitsTheFiles()
{
    s_now = at(2026, 5, 28, 23, 59, 59, 900);
    LogInfo(QStringLiteral("before midnight"));
    s_now = at(2026, 5, 29, 0, 0, 0, 100);
    LogInfo(QStringLiteral("after midnight"));
    runWriterOnce();

    QCOMPARE(QString::fromUtf8(readAll(archive(20260528))),
             QStringLiteral("2026-05-28 23:59:59.900 | INF | %1 | before midnight\n")
                 .arg(threadIdText()));
    QCOMPARE(QString::fromUtf8(readAll(logFile())),
             QStringLiteral("2026-05-29 00:00:00.100 | INF | %1 | after midnight\n")
                 .arg(threadIdText()));
}

// The archive is named after the day the old file was last modified, 20 May, and not after the
// current day, 28 May.
void TestLog::startOnALaterDayArchivesTheOldFile()
{
    writeFile(logFile(), "old line\n", at(2026, 5, 20));
    LogInfo(QStringLiteral("new line"));
    runWriterOnce();

    QCOMPARE(readAll(archive(20260520)), QByteArray("old line\n"));
    QVERIFY(readAll(logFile()).endsWith("| new line\n"));
    QVERIFY(!readAll(logFile()).contains("old line"));
}

void TestLog::startOnTheSameDayAppendsAndPrunes()
{
    writeFile(logFile(), "old line\n", at(2026, 5, 28, 8));
    // Five more than the thirty that are kept.
    const QStringList archives = makeArchives(35);
    // Neither name fits the pattern of the log's archives: one has another prefix, the other only
    // seven digits for the day. Both are five years old, so pruning by age alone would remove them
    // first.
    const QString foreign = m_dir->filePath(QStringLiteral("logs/archives/Other_20260101.log"));
    const QString shortName = m_dir->filePath(QStringLiteral("logs/archives/Gleanix_2026010.log"));
    writeFile(foreign, "x", QDateTime::currentDateTime().addYears(-5));
    writeFile(shortName, "x", QDateTime::currentDateTime().addYears(-5));

    LogInfo(QStringLiteral("new line"));
    runWriterOnce();

    const QByteArray content = readAll(logFile());
    QVERIFY(content.startsWith("old line\n"));
    QVERIFY(content.endsWith("| new line\n"));
    for (int i = 0; i < archives.size(); ++i)
        QCOMPARE(QFile::exists(archives.at(i)), i >= 5);  // the five oldest are gone
    QVERIFY(QFile::exists(foreign));
    QVERIFY(QFile::exists(shortName));
}

// The day change adds the archive of 28 May to the thirty present, which makes 31, so exactly the
// oldest has to go.
void TestLog::dayChangeKeepsThirtyArchives()
{
    const QStringList archives = makeArchives(30);
    LogInfo(QStringLiteral("day one"));
    s_now = s_now.addDays(1);
    LogInfo(QStringLiteral("day two"));
    runWriterOnce();

    QVERIFY(!QFile::exists(archives.first()));
    for (int i = 1; i < archives.size(); ++i)
        QVERIFY(QFile::exists(archives.at(i)));
    QVERIFY(readAll(archive(20260528)).endsWith("| day one\n"));
    QCOMPARE(QDir(m_dir->filePath(QStringLiteral("logs/archives"))).entryList(QDir::Files).size(),
             30);
}

// An archive with the same day in its name is overwritten by the file being moved; the contents
// are not joined.
void TestLog::archiveOfTheSameDayIsReplaced()
{
    writeFile(archive(20260520), "stale archive\n", at(2026, 5, 20));
    writeFile(logFile(), "old line\n", at(2026, 5, 20, 18));
    LogInfo(QStringLiteral("new line"));
    runWriterOnce();

    QCOMPARE(readAll(archive(20260520)), QByteArray("old line\n"));
}

void TestLog::failedArchiveKeepsAppending()
{
    writeFile(logFile(), "old line\n", at(2026, 5, 20));
    // A plain file takes the name of the archive folder, so the folder can't be created and the
    // move fails. The old file must then stay and take the new line, so that neither is lost.
    writeFile(m_dir->filePath(QStringLiteral("logs/archives")), "a file, not a folder",
              at(2026, 5, 20));
    LogInfo(QStringLiteral("new line"));
    runWriterOnce();

    const QByteArray content = readAll(logFile());
    QVERIFY(content.startsWith("old line\n"));
    QVERIFY(content.endsWith("| new line\n"));
}

// Lines of one day that outgrow the bound: the earlier parts go into numbered archives of that
// day, each within the bound, and the file holds the newest lines.
void TestLog::fullFileMovesIntoNumberedArchives()
{
    const QString text = QString(60, QLatin1Char('x'));
    // Measured with LogTest because the length of the thread id varies. TST and INF are equally
    // long, so the size also holds for the LogInfo lines below.
    const int lineBytes = LogTest(text).toUtf8().size();
    runWriterOnce();
    QVERIFY(QFile::remove(logFile()));  // only the size of the line was wanted
    // Room for exactly four lines: ten lines fill two archives with four each and leave two in the
    // file.
    StartLog(logFile(), 60000, 4 * lineBytes);
    for (int i = 0; i < 10; ++i)
        LogInfo(text.left(58) + QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')));
    StopLog();

    QCOMPARE(archiveNames(), QStringList({QStringLiteral("Gleanix_20260528_1.log"), QStringLiteral("Gleanix_20260528_2.log")}));
    QByteArray all;
    // Oldest part first and the current file last, so the joined content must show the numbers 00
    // to 09 in order.
    for (const QString& path : {part(20260528, 1), part(20260528, 2), logFile()}) {
        QVERIFY(QFileInfo(path).size() <= 4 * lineBytes);
        all += readAll(path);
    }
    const QList<QByteArray> lines = all.split('\n');
    QCOMPARE(lines.size(), 11);
    for (int i = 0; i < 10; ++i)
        QVERIFY2(lines.at(i).endsWith(QByteArray::number(i).rightJustified(2, '0')), lines.at(i).constData());
    QCOMPARE(GetLogFileList().size(), 3);  // the parts are offered for export too
}

void TestLog::sizeArchivesShareTheThirtyKept()
{
    const QStringList dayArchives = makeArchives(30);
    const QString text = QString(200, QLatin1Char('y'));
    // A line takes the 200 characters plus a header of about 40 to 50 and the line break, so one
    // fits into 300 bytes and two do not.
    StartLog(logFile(), 60000, 300);
    for (int i = 0; i < 5; ++i)
        LogInfo(text);  // a line each file: four parts move into the archives
    StopLog();

    const QStringList names = archiveNames();
    // Thirty daily archives and four parts make 34; the four oldest daily ones are removed, and
    // the parts count like any other archive.
    QCOMPARE(names.size(), 30);
    for (int i = 1; i <= 4; ++i)
        QVERIFY2(names.contains(QStringLiteral("Gleanix_20260528_%1.log").arg(i)), qPrintable(names.join(' ')));
    for (int i = 0; i < dayArchives.size(); ++i)
        QCOMPARE(QFile::exists(dayArchives.at(i)), i >= 4);  // the oldest went first

    StartLog(logFile(), 60000, 300);
    // Thirty archives and the current file.
    QCOMPARE(GetLogFileList().size(), 31);
}

void TestLog::fullFileThatCannotBeArchivedTakesNoMore()
{
    // 901 bytes on the current day against a limit of 1000. The short line of about 50 bytes still
    // fits; one with 100 characters of text would need about 140 and pass the limit. With the
    // archive folder blocked, the file can't be emptied, so those lines are left out and the size
    // limit holds.
    writeFile(logFile(), QByteArray(900, 'o') + "\n", at(2026, 5, 28, 8));
    writeFile(m_dir->filePath(QStringLiteral("logs/archives")), "a file, not a folder", at(2026, 5, 20));
    StartLog(logFile(), 60000, 1000);
    LogInfo(QStringLiteral("fits"));
    for (int i = 0; i < 50; ++i)
        LogInfo(QString(100, QLatin1Char('z')));
    StopLog();

    const QByteArray content = readAll(logFile());
    QVERIFY(content.size() <= 1000);
    QVERIFY(content.startsWith(QByteArray(900, 'o') + "\n"));
    QVERIFY(content.endsWith("| fits\n"));
}

// 16 MiB of lines within one write interval: the rest is counted in one line, not held.
void TestLog::floodBetweenTwoPassesIsCountedNotQueued()
{
    // Below the 4096 characters at which text is cut, so every line has its full length.
    const QString text = QString(4000, QLatin1Char('f'));
    const int lineChars = LogTest(text).size();
    runWriterOnce();
    // LogTest has queued its line as well. It is written and deleted first so that it neither
    // takes room in the queue nor shows up in the result.
    QVERIFY(QFile::remove(logFile()));
    // The file limit is far above the roughly 8 MiB written here, so no part moves into the
    // archives and all lines can be read from one file.
    StartLog(logFile(), 60000, 64 * 1024 * 1024);  // the next pass is a minute away
    // The queue holds 8 Mi characters, which is 16 MiB at two bytes each. The division rounds down
    // to whole lines, so the 100 lines beyond this number are the ones dropped.
    const int kept = 8 * 1024 * 1024 / lineChars;
    for (int i = 0; i < kept + 100; ++i)
        LogInfo(text);
    StopLog();

    const QList<QByteArray> lines = readAll(logFile()).split('\n');
    // The kept lines, the warning with the count, and the empty piece after the last line break.
    QCOMPARE(lines.size(), kept + 2);
    QVERIFY2(lines.at(kept).contains(" | WAR | ") &&
                 lines.at(kept).endsWith(" | Log lines dropped: more were logged within one write "
                                         "interval than the queue holds. Count=100"),
             lines.at(kept).constData());
}

void TestLog::logFileListNamesCurrentFileThenArchives()
{
    const QStringList archives = makeArchives(3);
    // Lies in the archive folder but isn't named like an archive, so the list must leave it out.
    writeFile(m_dir->filePath(QStringLiteral("logs/archives/notes.txt")), "x",
              QDateTime::currentDateTime());
    StartLog(logFile(), 60000);

    QList<LogFileInfo> list = GetLogFileList();
    QCOMPARE(list.size(), 3);  // no current file yet
    StopLog();
    writeFile(logFile(), "line\n", QDateTime::currentDateTime());
    StartLog(logFile(), 60000);

    list = GetLogFileList();
    QCOMPARE(list.size(), 4);
    QCOMPARE(list.first().filePath, logFile());
    QVERIFY(!list.first().isArchive);
    QStringList listed;
    for (int i = 1; i < list.size(); ++i) {
        QVERIFY(list.at(i).isArchive);
        QVERIFY(QFileInfo(list.at(i).filePath).isAbsolute());
        // The temporary directory may be reached through a symbolic link, so both sides are
        // resolved before they are compared.
        listed << QFileInfo(list.at(i).filePath).canonicalFilePath();
    }
    QStringList expected;
    for (const QString& path : archives)
        expected << QFileInfo(path).canonicalFilePath();
    // Only the current file has a required place, the first; the order of the archives is left
    // open. The expected paths are already sorted because makeArchives names them by rising date.
    listed.sort();
    QCOMPARE(listed, expected);
}

// Supplies a main with a QCoreApplication, so the tests run without a display. The moc output is
// included below because a class with Q_OBJECT is defined in this source file, and it has to
// follow that class.
QTEST_GUILESS_MAIN(TestLog)
#include "tst_log.moc"
