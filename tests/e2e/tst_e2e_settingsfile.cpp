// TVXNC.INI end to end: the real host reads the file as a machine builder writes it by hand,
// and takes every save of it while it runs, whichever way an editor saves.

#include "HostFixture.h"

#include <QFile>
#include <QSaveFile>
#include <QThread>
#include <QtTest>

namespace {

// Upper bound of one wait in waitForValue. The wait ends as soon as the line appears, so the full
// time passes only when a value never arrives.
constexpr int ReloadTimeoutMs = 8000;

bool writeInPlace(const QString &path, const QByteArray &content, int nPauseMs)
{
    // As an editor that truncates the file and then writes it.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || !file.flush())
        return false;
    // The file lies empty on disk during the pause, so the host may well read it with no settings
    // in it before the content follows.
    QThread::msleep(static_cast<unsigned long>(nPauseMs));
    return file.write(content) == content.size();
}

// QSaveFile writes to a temporary file and commit() renames it over the path, so a reader sees the
// old or the new content but no half of either. Without the commit the old file stays.
bool replace(const QString &path, const QByteArray &content)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.commit();
}

bool recreate(const QString &path, const QByteArray &content)
{
    // The path is gone for a moment and then names a new file. A missing file makes remove() fail,
    // and with it the whole call.
    return QFile::remove(path) && writeInPlace(path, content, 0);
}

QByteArray settings(int nPort)
{
    return "[TVXNC]\r\nworkoffset=COARSE\r\norlonetserverport=" + QByteArray::number(nPort) + "\r\n";
}

} // namespace

// One host runs through all tests, and Qt Test calls the slots in the order of their declaration.
// The first test needs the file of initTestCase, which the later ones overwrite.
class TestE2eSettingsFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void handWrittenLinesReadAsWritten();
    void linesOfQtSettingsReadAsMeant();
    void everySaveIsTaken();

private:
    QString iniFile() const { return m_host.cfgDir() + QStringLiteral("/TVXNC.INI"); }
    bool waitForValue(const QString &line);

    CHostFixture m_host;
    // Index of the first log line that waitForValue looks at; 0 takes in the lines of the start.
    int m_nLogMark = 0;
};

void TestE2eSettingsFile::initTestCase()
{
    QString errInfo;
    QVERIFY2(m_host.prepare(errInfo), qPrintable(errInfo));
    QFile file(iniFile());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Written before the host starts. The values hold what an INI reader easily trips over: a
    // backslash at the end of a line, blanks around the equals sign, a semicolon and a comma
    // inside a value.
    file.write("; machine 4711, edited by hand\r\n"
               "[TVXNC]\r\n"
               "target=D:\\Tarvex\\Data\\\r\n"
               "workoffset=COARSE\r\n"
               "tvxprogramdir = //NC/WKS.DIR/A;B.WPD \r\n"
               "tvxmacrodir=//NC/SPF.DIR,2026\r\n");
    file.close();
    QVERIFY2(m_host.start(errInfo), qPrintable(errInfo));
}

void TestE2eSettingsFile::cleanupTestCase()
{
    QString errInfo;
    QVERIFY2(m_host.stop(errInfo), qPrintable(errInfo));
}

void TestE2eSettingsFile::cleanup()
{
    if (QTest::currentTestFailed())
        m_host.setKeepInstallation(true);
}

// Whether the log shows the value line after the latest mark (the lines of one reload).
bool TestE2eSettingsFile::waitForValue(const QString &line)
{
    return QTest::qWaitFor(
        [&] {
            const QStringList lines = m_host.readLog().split(QLatin1Char('\n'));
            for (int i = m_nLogMark; i < lines.size(); ++i) {
                // The separator in front and the match at the line's end make the whole message
                // count, so a value with anything before or after it does not pass.
                if (lines.at(i).endsWith(QStringLiteral(" | ") + line))
                    return true;
            }
            return false;
        },
        ReloadTimeoutMs);
}

void TestE2eSettingsFile::handWrittenLinesReadAsWritten()
{
    for (const char *line : {"Target Path = D:/Tarvex/Data", "Work Offset Type = COARSE",
                             "TVX Program Folder = //NC/WKS.DIR/A;B.WPD", "TVX Macro Folder = //NC/SPF.DIR,2026"})
        QVERIFY2(waitForValue(QString::fromLatin1(line)), line);
}

// As Qt's settings class writes the file (the earlier version, other tools), and with names
// in other cases, as they are read on Windows.
void TestE2eSettingsFile::linesOfQtSettingsReadAsMeant()
{
    // After a final line break split() yields one empty element more, so size - 1 is the index of
    // the next line written: "a\nb\n" gives three elements and the mark 2.
    m_nLogMark = m_host.readLog().split(QLatin1Char('\n')).size() - 1;
    // In the file the target ends in Pr\xfc\x66ung: the f is escaped too, because as a hex digit
    // it would otherwise belong to the escape before it. The macro folder's doubled backslashes
    // stand for \\srv\share\, which the host shows as //srv/share.
    QVERIFY(replace(iniFile(), "[tvxnc]\r\n"
                               "Target=//127.0.0.1/Pr\\xfc\\x66ung\r\n"
                               "tvxprogramdir=\"//NC/WKS.DIR/A;B.WPD\"\r\n"
                               "TVXMACRODIR=\\\\\\\\srv\\\\share\\\\\r\n"));
    for (const QString &line : {QStringLiteral("Target Path = //127.0.0.1/Pr\u00fcfung"),
                                QStringLiteral("TVX Program Folder = //NC/WKS.DIR/A;B.WPD"),
                                QStringLiteral("TVX Macro Folder = //srv/share")})
        QVERIFY2(waitForValue(line), qPrintable(line));
}

void TestE2eSettingsFile::everySaveIsTaken()
{
    for (int nRound = 1; nRound <= 24; ++nRound) {
        m_nLogMark = m_host.readLog().split(QLatin1Char('\n')).size() - 1;
        // A port of its own for each round, 9001 to 9024, so that no earlier reload can pass for
        // this one.
        const int nPort = 9000 + nRound;
        switch (nRound % 4) {
        case 0:
            QVERIFY(replace(iniFile(), settings(nPort)));
            break;
        case 1:
            QVERIFY(recreate(iniFile(), settings(nPort)));
            break;
        default:
            // Remainders 2 and 3 come here, with pauses from 0 to 6 ms: round 7 does not pause,
            // round 6 waits 6 ms. The empty file thus meets the host's reading at different
            // moments.
            QVERIFY(writeInPlace(iniFile(), settings(nPort), nRound % 7));
        }
        QVERIFY2(waitForValue(QStringLiteral("ORLO Net Server Port = %1").arg(nPort)), qPrintable(QString::number(nRound)));
    }
}

QTEST_GUILESS_MAIN(TestE2eSettingsFile)
#include "tst_e2e_settingsfile.moc"
