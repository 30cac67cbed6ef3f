// Which files a metrology client may check and fetch, end to end: the real host with the
// plug-in and the server library, asked by the real orlo-cli. The plug-in confines clients to
// the NC and the folders the installation names; the server library never sends its own
// secrets and serves the folders its settings add.

#include "HostFixture.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QtTest>

// Runs orlo-cli as a separate process against one started host and compares its JSON answer, the
// bytes it saved and the plug-in's log with table rows. initTestCase lays out folders, settings, a
// link and sample files, then starts the host and writes one program into the NC; both table tests
// share that state and change nothing in the installation. Qt Test calls each _data slot first and
// then the test of the same name once per row. The rows name paths with short marks, because the
// real folders are known only at run time, and each test expands them before it calls cli().
class TestE2eDownloads : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void downloadsAllowedAndRefused_data();
    void downloadsAllowedAndRefused();
    void existsAnswersByTheSameRule_data();
    void existsAnswersByTheSameRule();

private:
    QJsonObject cli(const QStringList &args);
    CHostFixture m_host;
    QTemporaryDir m_work;
    QString m_extraFolder; // added by the server library's settings
    // Stays 0 until startWithServer() has run. cli() builds the server address from it, so cli()
    // needs a started host.
    quint16 m_port = 0;
};

void TestE2eDownloads::initTestCase()
{
    QString errInfo;
    QVERIFY2(m_host.prepare(errInfo), qPrintable(errInfo));
    m_extraFolder = m_work.filePath(QStringLiteral("extra"));
    QVERIFY(QDir().mkpath(m_extraFolder));
    QVERIFY(CHostFixture::writeFile(m_extraFolder + QStringLiteral("/EXTRA.TXT"), "extra"));
    // The library's own folder is added too, so that its secrets are reached through a folder
    // it serves; /proc/sys/kernel holds files that report a size of 0.
    const QString orloDir = m_host.applDir() + QStringLiteral("/orlo");
    QVERIFY(QDir().mkpath(orloDir));
    // Has to be on disk before the host starts. The second entry carries a blank on either side on
    // purpose, so the list is also tried with entries that need trimming. The two-argument arg()
    // fills %1 and %2 in one pass, so a percent sign inside a folder name is not replaced again.
    QVERIFY(CHostFixture::writeFile(orloDir + QStringLiteral("/OrloNetServer.ini"),
                      QStringLiteral("[OrloNetServer]\ndownload_folders=%1; %2 ;/proc/sys/kernel\n")
                          .arg(m_extraFolder, orloDir)
                          .toUtf8()));
    QVERIFY(QDir().mkpath(m_host.applDir() + QStringLiteral("/logs")));
    QVERIFY(CHostFixture::writeFile(m_host.applDir() + QStringLiteral("/logs/old.log"), "old log"));
    // The link lies inside a served folder but its target does not. The row "link out of the log
    // folder" uses it to show that the resolved target decides, not the place of the link.
    QVERIFY(QFile::link(QStringLiteral("/etc/passwd"), m_host.applDir() + QStringLiteral("/logs/passwd.log")));
    // The default target is the network share //127.0.0.1/tarvex, which the NC's file
    // service reaches and the server library cannot open by that name.
    QVERIFY(CHostFixture::writeFile(m_host.installDir() + QStringLiteral("/vnc/net/127.0.0.1/tarvex/t.txt"), "target"));
    QVERIFY(CHostFixture::writeFile(m_host.applDir() + QStringLiteral("/orlo/journal/Tarvex1.cna"), "journal"));
    QVERIFY(CHostFixture::writeFile(m_host.applDir() + QStringLiteral("/report/R.pdf"), "%PDF-1.4"));
    QVERIFY2(m_host.startWithServer(m_port, errInfo), qPrintable(errInfo));
    QVERIFY(CHostFixture::writeFile(m_work.filePath(QStringLiteral("DL.MPF")), "G0 X1\nM30\n"));
    QJsonObject answer;
    // The program goes in through the host's control command, so this step has to follow the
    // start, unlike the files above that are placed straight on disk.
    QVERIFY2(m_host.ctl({QStringLiteral("nc"), QStringLiteral("write"), QStringLiteral("//NC/MPF.DIR/DL.MPF"),
                         m_work.filePath(QStringLiteral("DL.MPF"))},
                        answer, errInfo),
             qPrintable(errInfo));
}

void TestE2eDownloads::cleanupTestCase()
{
    QString errInfo;
    QVERIFY2(m_host.stop(errInfo), qPrintable(errInfo));
}

// Returns an empty object when the client prints no valid JSON, for instance after it was killed
// at 60 s. Callers need no extra check: "ok" then reads as false, which fails a row that expects
// success, and "err_info" reads as empty, which fails a row that expects a refusal.
QJsonObject TestE2eDownloads::cli(const QStringList &args)
{
    QProcess process;
    process.start(CHostFixture::executable(QStringLiteral("orlo-cli")),
                  QStringList{QStringLiteral("--server"), QStringLiteral("127.0.0.1:%1").arg(m_port),
                              QStringLiteral("--app-dir"), m_host.applDir(), QStringLiteral("--json")}
                      + args);
    if (!process.waitForFinished(60000))
        process.kill();
    return QJsonDocument::fromJson(process.readAllStandardOutput()).object();
}

namespace {

// Both texts are compared for equality with the client's answer, so a change of wording in the
// product has to be repeated here.
const QString OutsideFolders = QStringLiteral("Access denied: outside the folders of this installation");
const QString LibrarySecret = QStringLiteral("Access denied: a file of the server library's own");

} // namespace

void TestE2eDownloads::downloadsAllowedAndRefused_data()
{
    QTest::addColumn<QString>("path");    // "@" stands for the application folder, "+" for the extra folder
    QTest::addColumn<QString>("errInfo"); // empty: sent
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("byPlugin");   // answered by the plug-in (and logged there), not by the library alone

    QTest::newRow("NC program") << "//NC/MPF.DIR/DL.MPF" << "" << QByteArray("G0 X1\nM30\n") << true;
    QTest::newRow("the target folder on its share") << "//127.0.0.1/tarvex/t.txt" << "" << QByteArray("target") << true;
    QTest::newRow("the journal folder") << "@/orlo/journal/Tarvex1.cna" << "" << QByteArray("journal") << false;
    QTest::newRow("the report folder") << "@/report/R.pdf" << "" << QByteArray("%PDF-1.4") << true;
    QTest::newRow("the plug-in's log folder") << "@/logs/old.log" << "" << QByteArray("old log") << true;
    // The share is a permitted folder, so the answer is about the file and not about access. This
    // keeps "not found" apart from "denied".
    QTest::newRow("missing file on the share") << "//127.0.0.1/tarvex/none.txt" << "File not found" << QByteArray()
                                               << true;
    QTest::newRow("a folder of the library's settings") << "+/EXTRA.TXT" << "" << QByteArray("extra") << false;
    // The expected content is 6 bytes although the file reports 0. A sender that trusted the
    // reported size would deliver an empty file and fail here.
    QTest::newRow("a file that reports size 0") << "/proc/sys/kernel/ostype" << "" << QByteArray("Linux\n") << false;
    QTest::newRow("system file") << "/etc/passwd" << OutsideFolders << QByteArray() << true;
    QTest::newRow("the host's environment") << "/proc/self/environ" << OutsideFolders << QByteArray() << true;
    QTest::newRow("relative path") << "logs/old.log" << "Relative paths are refused" << QByteArray() << true;
    QTest::newRow("link out of the log folder") << "@/logs/passwd.log" << OutsideFolders << QByteArray() << true;
    // The text of this path begins with the log folder, yet it names a file one level above it. A
    // plain comparison of prefixes would let it pass.
    QTest::newRow("dot-dot out of the log folder") << "@/logs/../cfg.ini" << OutsideFolders << QByteArray() << true;
    QTest::newRow("the library's token") << "@/orlo/OrloNetServer.token" << LibrarySecret << QByteArray() << false;
    QTest::newRow("the library's settings") << "@/orlo/OrloNetServer.ini" << LibrarySecret << QByteArray() << false;
    QTest::newRow("the token by dot-dot from the logs") << "@/logs/../orlo/OrloNetServer.token" << LibrarySecret
                                                        << QByteArray() << false;
}

// What the client gets and what the plug-in's log says agree: nothing is logged as sent that
// the client does not receive.
void TestE2eDownloads::downloadsAllowedAndRefused()
{
    QFETCH(QString, path);
    QFETCH(QString, errInfo);
    QFETCH(QByteArray, content);
    QFETCH(bool, byPlugin);
    // "@/logs/old.log" becomes the application folder followed by "/logs/old.log". A path without
    // a mark, such as "/etc/passwd", stays as it is.
    path.replace(QLatin1Char('@'), m_host.applDir()).replace(QLatin1Char('+'), m_extraFolder);

    const QString local = m_work.filePath(QStringLiteral("downloaded"));
    // The rows share one local name. A file left by an earlier successful row would otherwise
    // break the check below that a refused download leaves nothing behind.
    QFile::remove(local);
    const QJsonObject answer = cli({QStringLiteral("download"), path, local});
    QCOMPARE(answer.value(QStringLiteral("err_info")).toString(), errInfo);
    QCOMPARE(answer.value(QStringLiteral("ok")).toBool(), errInfo.isEmpty());
    if (errInfo.isEmpty()) {
        QFile file(local);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), content);
    } else {
        QVERIFY(!QFile::exists(local));
    }
    if (!byPlugin)
        return;
    // The line break at the end of both patterns pins the end of the log line, so a success line
    // with anything after the path does not match. Path and error text are escaped before they are
    // inserted, because they contain dots and other characters with a meaning in a pattern.
    const QString outcome = errInfo.isEmpty() ? QStringLiteral("Download file succeeded\\. Peer=ipv4:127\\.0\\.0\\.1:\\d+, File=%1\n")
                                              : QStringLiteral("Download file failed\\. Peer=ipv4:127\\.0\\.0\\.1:\\d+, File=%1, ErrInfo=%2\n");
    const QRegularExpression line(QStringLiteral("\\| ")
                                  + outcome.arg(QRegularExpression::escape(path), QRegularExpression::escape(errInfo)));
    // The log is written by another process and may lag behind the client's answer, hence the
    // polling. The whole log is searched each time; that is enough because no two rows ask for the
    // same path.
    QTRY_VERIFY_WITH_TIMEOUT(line.match(m_host.readLog()).hasMatch(), 15000);
}

void TestE2eDownloads::existsAnswersByTheSameRule_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("errInfo");
    QTest::addColumn<bool>("exists");

    // A missing file in a permitted folder is a successful call with exists=false, while a refused
    // path also gives false but with an error text. The rows therefore state both values.
    QTest::newRow("missing file in the log folder") << "@/logs/none.log" << "" << false;
    QTest::newRow("log file") << "@/logs/old.log" << "" << true;
    QTest::newRow("missing file in a folder of the settings") << "+/NONE.TXT" << "" << false;
    QTest::newRow("file in a folder of the settings") << "+/EXTRA.TXT" << "" << true;
    QTest::newRow("system file") << "/etc/passwd" << OutsideFolders << false;
    QTest::newRow("relative path") << "logs/old.log" << "Relative paths are refused" << false;
    QTest::newRow("the library's token") << "@/orlo/OrloNetServer.token" << LibrarySecret << false;
}

void TestE2eDownloads::existsAnswersByTheSameRule()
{
    QFETCH(QString, path);
    QFETCH(QString, errInfo);
    QFETCH(bool, exists);
    path.replace(QLatin1Char('@'), m_host.applDir()).replace(QLatin1Char('+'), m_extraFolder);

    const QJsonObject answer = cli({QStringLiteral("exists"), path});
    QCOMPARE(answer.value(QStringLiteral("err_info")).toString(), errInfo);
    QCOMPARE(answer.value(QStringLiteral("ok")).toBool(), errInfo.isEmpty());
    QCOMPARE(answer.value(QStringLiteral("exists")).toBool(), exists);
}

QTEST_GUILESS_MAIN(TestE2eDownloads)
#include "tst_e2e_downloads.moc"
