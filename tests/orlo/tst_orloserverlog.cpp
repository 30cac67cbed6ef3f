// The server library's own log read back from its files: whatever text a client
// gets into a line stays within that line, and the files' disk stays bounded by
// day and size archives.
#include "ServerLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A file that is missing or cannot be opened reads as empty, so a comparison with expected content
// fails instead of stopping here.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Plants a file with a chosen age, creating its parent folders. It returns void because QVERIFY
// leaves the function with a bare return.
void WriteFile(const QString& path, const QByteArray& content, const QDateTime& modified)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    // The bytes must reach the file before its time is set, as a later write would move the
    // modification time back to now.
    QVERIFY(file.flush());
    QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

// The day as a number for archive names, for example 3 January 2026 gives 20260103.
int DayOf(const QDateTime& time)
{
    return time.toString(QStringLiteral("yyyyMMdd")).toInt();
}

} // namespace

// Qt Test runs init() and cleanup() around each test function and each data row, so every case
// starts with an empty log folder of its own.
class TestOrloServerLog final : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void outsideTextStaysInItsLine_data();
    void outsideTextStaysInItsLine();
    void startOnALaterDayArchivesTheOldFile();
    void fullFileMovesIntoNumberedArchives();
    void archivesOfBothKindsShareTheThirtyKept();
    void fullFileThatCannotBeArchivedTakesNoMore();

private:
    QString logFile() const { return m_dir->filePath(QStringLiteral("logs/OrloNetServer.log")); }
    QString archiveFolder() const { return m_dir->filePath(QStringLiteral("logs/archives")); }
    // Sorted by name, and empty while the folder does not exist. Files foreign to the log are
    // listed too.
    QStringList archiveNames() const { return QDir(archiveFolder()).entryList(QDir::Files, QDir::Name); }
    // The texts of the lines of a file, without their headers.
    static QStringList Texts(const QString& path);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestOrloServerLog::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("logs"))));
}

void TestOrloServerLog::cleanup()
{
    // A failed test keeps its folder for inspection. Otherwise the folder goes when m_dir is
    // replaced by the next init() or destroyed.
    m_dir->setAutoRemove(!QTest::currentTestFailed());
}

QStringList TestOrloServerLog::Texts(const QString& path)
{
    // Time, three-letter level and at least four hex digits, each followed by a bar. With four
    // digits the header takes 39 characters, which the size limits below build on.
    static const QRegularExpression header(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} \\| [A-Z]{3} \\| [0-9a-f]{4,} \\| "));
    QStringList texts;
    const QList<QByteArray> lines = ReadAll(path).split('\n');
    // The piece after the last newline is skipped: "a\nb\n" splits into "a", "b" and an empty
    // rest. An unterminated last line would be dropped as well.
    for (int i = 0; i + 1 < lines.size(); ++i) {
        QString line = QString::fromUtf8(lines.at(i));
        const QRegularExpressionMatch match = header.match(line);
        // A line without a header is marked rather than skipped, so text that broke out of its
        // line shows up as an extra entry and fails the comparison.
        texts << (match.hasMatch() ? line.mid(match.capturedLength()) : QStringLiteral("no header: ") + line);
    }
    return texts;
}

void TestOrloServerLog::outsideTextStaysInItsLine_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("expected");
    const QByteArray forged = "2027-01-03 10:00:00.000 | INF | 1 | FORGED-REQ Server started";
    QTest::newRow("CR LF") << "Call refused: invalid file name. FileName=A.req\r\n" + forged
                           << QString("Call refused: invalid file name. FileName=A.req\\x0d\\x0a" + forged);
    // The literal is split before "c" because the hex escape would otherwise take it in as a
    // digit. The explicit length counts the nine bytes after escaping.
    QTest::newRow("other controls") << QByteArray("a\tb\x1b[2J\x7f" "c", 9) << QString("a\\x09b\\x1b[2J\\x7fc");
    // C2 85 is valid UTF-8 for the control character U+0085, and the stray byte 85 in the next row
    // is not valid. Both are expected as the same escape.
    QTest::newRow("C1 next line") << QByteArray("a\xc2\x85z") << QString("a\\x85z");
    QTest::newRow("not UTF-8") << QByteArray("a\x85z") << QString("a\\x85z");
    QTest::newRow("UTF-8 kept") << QByteArray("Ma\xc3\x9f") << QString::fromUtf8("Ma\xc3\x9f");
    // 100 * 1024 gives the 102400 bytes named in the mark, of which the first 4096 are kept.
    QTest::newRow("overlong") << QByteArray(100 * 1024, 'n')
                              << QString(QByteArray(4096, 'n') + "...[cut, 102400 bytes in all]");
}

void TestOrloServerLog::outsideTextStaysInItsLine()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, expected);
    {
        // The inner block destroys the log before its file is read back.
        orlo::CServerLog log;
        std::string errInfo;
        QVERIFY2(log.open(logFile().toStdString(), errInfo), errInfo.c_str());
        log.warning(text.toStdString());
        // A second entry proves that the line after the outside text starts cleanly.
        log.info("next");
    }
    QCOMPARE(Texts(logFile()), QStringList({expected, QStringLiteral("next")}));
}

void TestOrloServerLog::startOnALaterDayArchivesTheOldFile()
{
    const QDateTime earlier = QDateTime::currentDateTime().addDays(-3);
    WriteFile(logFile(), "old line\n", earlier);
    orlo::CServerLog log;
    std::string errInfo;
    QVERIFY2(log.open(logFile().toStdString(), errInfo), errInfo.c_str());
    log.info("new line");

    // The archive carries the day the old file was last modified, not today's. The log is still
    // open here, so its line must already be on disk.
    QCOMPARE(ReadAll(archiveFolder() + QStringLiteral("/OrloNetServer_%1.log").arg(DayOf(earlier))),
             QByteArray("old line\n"));
    QCOMPARE(Texts(logFile()), QStringList{QStringLiteral("new line")});
}

void TestOrloServerLog::fullFileMovesIntoNumberedArchives()
{
    const std::string text(100, 'x');
    {
        // A line is 39 header characters, 101 of text and a newline, 141 in all. Three make 423
        // bytes and a fourth would make 564, past 500.
        orlo::CServerLog log(500); // three lines a file
        std::string errInfo;
        QVERIFY2(log.open(logFile().toStdString(), errInfo), errInfo.c_str());
        for (int i = 0; i < 9; ++i)
            log.info(text + std::to_string(i));
    }
    const int today = DayOf(QDateTime::currentDateTime());
    const QStringList parts{QStringLiteral("OrloNetServer_%1_1.log").arg(today),
                            QStringLiteral("OrloNetServer_%1_2.log").arg(today)};
    QCOMPARE(archiveNames(), parts);
    QStringList texts;
    // Oldest first: part 1, part 2, then the live file, so the final digits must run from 0 to 8
    // with no line lost or repeated.
    for (const QString& path : {archiveFolder() + "/" + parts.at(0), archiveFolder() + "/" + parts.at(1), logFile()}) {
        QVERIFY(QFileInfo(path).size() <= 500);
        texts << Texts(path);
    }
    QCOMPARE(texts.size(), 9);
    for (int i = 0; i < texts.size(); ++i)
        QCOMPARE(texts.at(i), QString::fromStdString(text + std::to_string(i)));
}

void TestOrloServerLog::archivesOfBothKindsShareTheThirtyKept()
{
    QStringList dayArchives;
    // The thirty planted days run from 100 to 71 days ago, all older than the parts made below.
    const QDateTime oldest = QDateTime::currentDateTime().addDays(-100);
    for (int i = 0; i < 30; ++i) {
        dayArchives << archiveFolder() + QStringLiteral("/OrloNetServer_%1.log").arg(DayOf(oldest.addDays(i)));
        WriteFile(dayArchives.last(), "archived\n", oldest.addDays(i));
    }
    const QString foreign = archiveFolder() + QStringLiteral("/Gleanix_20260101.log");
    // Older than every archive of the log, so pruning by age alone would remove it first.
    WriteFile(foreign, "x", oldest.addYears(-1));
    {
        // One line takes about 240 bytes, so a second never fits into 300.
        orlo::CServerLog log(300);
        std::string errInfo;
        QVERIFY2(log.open(logFile().toStdString(), errInfo), errInfo.c_str());
        for (int i = 0; i < 5; ++i)
            log.info(std::string(200, 'y')); // a line each file: four parts move into the archives
    }
    QCOMPARE(archiveNames().size(), 31); // 30 of the log's and the foreign file
    // 30 day archives and 4 new parts make 34, so the four oldest, indexes 0 to 3, must be gone.
    for (int i = 0; i < dayArchives.size(); ++i)
        QCOMPARE(QFile::exists(dayArchives.at(i)), i >= 4); // the oldest went first
    QVERIFY(QFile::exists(foreign));
}

void TestOrloServerLog::fullFileThatCannotBeArchivedTakesNoMore()
{
    // Dated today so that only the size limit, not a change of day, calls for archiving.
    WriteFile(logFile(), QByteArray(900, 'o') + "\n", QDateTime::currentDateTime());
    // A plain file in the folder's place keeps the archive folder from being created.
    WriteFile(archiveFolder(), "a file, not a folder", QDateTime::currentDateTime());
    {
        orlo::CServerLog log(1000);
        std::string errInfo;
        QVERIFY2(log.open(logFile().toStdString(), errInfo), errInfo.c_str());
        // 901 bytes and a line of about 44 make 945, within 1000. Each line of z needs about 140
        // more and must be dropped.
        log.info("fits");
        for (int i = 0; i < 50; ++i)
            log.info(std::string(100, 'z'));
    }
    const QByteArray content = ReadAll(logFile());
    QVERIFY(content.size() <= 1000);
    // The old content must survive: neither truncating nor overwriting the file is an accepted way
    // to make room.
    QVERIFY(content.startsWith(QByteArray(900, 'o') + "\n"));
    QVERIFY(content.endsWith("| fits\n"));
}

QTEST_GUILESS_MAIN(TestOrloServerLog)
#include "tst_orloserverlog.moc"
