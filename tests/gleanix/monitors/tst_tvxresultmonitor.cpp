// The result-file collection on the virtual NC: the journal file in server mode as a subscribed
// client of the real server library receives it, and in folder mode under the target path.

#include "LogCapture.h"
#include "MonitorServer.h"
#include "NcTestEnvironment.h"

#include "NetServerBinding.h"
#include "api/SiemensAPIOperate.h"
#include "api/SiemensNC.h"
#include "api/SiemensTvxResultMonitor.h"
#include "cfg/AppCfg.h"

#include <VirtualNc.h>

#include <QDateTime>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// The tests set this value to 1 as the trigger and expect the monitor to put it back to 0 once the
// journal is out. A collection that failed leaves it at 1.
const QString kTvxFile = QStringLiteral("/NC/_N_NC_GD3_ACX/TVX_FILE");
const QString kResultFile = QStringLiteral("//NC/WKS.DIR/TARVEX.WPD/RESULT.MPF");
const QByteArray kResults = "N10 R1=12.004\nN20 R2=-0.031\n";
// Fourteen digits are a time stamp down to the second. The pattern is anchored at both ends, so a
// name with an added number such as _001 does not match: the tests that use it also show that a
// first journal gets the plain name.
const QRegularExpression kJournalName(QStringLiteral("^Tarvex\\d{14}\\.cna$"));
constexpr int kTimeoutMs = 10000;

CVirtualNc* nc()
{
    return CVirtualNc::instance();
}

// SetValues takes all nine settings at once, so the current ones are read first and handed back
// unchanged, with only the first (target) and the last (result file) replaced. The error text is
// dropped; callers see only whether the settings were accepted.
bool configure(const QString& target, const QString& resultFile)
{
    QString values[9];
    CAppCfg& cfg = CAppCfg::instance();
    cfg.GetValues(values[0], values[1], values[2], values[3], values[4], values[5], values[6],
                  values[7], values[8]);
    QString errInfo;
    return cfg.SetValues(target, values[1], values[2], values[3], values[4], values[5], values[6],
                         values[7], resultFile, errInfo, false);
}

// A path that cannot be resolved and a file that cannot be opened both give an empty array, just
// like an empty file. Only a comparison with content that is not empty proves that the file is
// there.
QByteArray localContent(const QString& ncPath)
{
    QString local;
    if (nc()->fileSystem().localPath(ncPath, local) != 0)
        return QByteArray();
    QFile file(local);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A folder that does not exist gives an empty list, so the tests can poll the Journal folder
// before anything has created it.
QStringList journalFiles(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files);
}

} // namespace

class TestTvxResultMonitor final : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startCreatesTheResultFile();
    void serverModeSendsTheJournal();
    void folderModeWritesIntoTheTargetPath();
    void missingResultFileKeepsTheTrigger();
    void journalOfTheSameSecondIsNotOverwritten();

private:
    void startMonitor();
    void trigger();

    std::unique_ptr<CNcTestEnvironment> m_env;
    std::unique_ptr<QTemporaryDir> m_target;  // the configured target path, one per test
    std::unique_ptr<CLogCapture> m_log;
    std::unique_ptr<CMonitorServer> m_server;
    std::unique_ptr<CSiemensAPIOperate> m_api;
    std::unique_ptr<CSiemensNC> m_nc;
    std::unique_ptr<CSiemensTvxResultMonitor> m_monitor;
};

// The target path and the result file are configured before a monitor exists, because starting one
// already acts on the configured result file. The monitor itself is left to startMonitor, so that
// a test can stop the server first and get folder mode.
void TestTvxResultMonitor::init()
{
    m_env = std::make_unique<CNcTestEnvironment>();
    QVERIFY2(m_env->start(), qPrintable(m_env->errorText()));
    m_target = std::make_unique<QTemporaryDir>();
    QVERIFY(configure(m_target->path(), kResultFile));
    m_log = std::make_unique<CLogCapture>();
    m_server = std::make_unique<CMonitorServer>();
    QString errInfo;
    QVERIFY2(m_server->start(errInfo), qPrintable(errInfo));
    m_api = std::make_unique<CSiemensAPIOperate>();
    m_nc = std::make_unique<CSiemensNC>(m_target->path(), nullptr);
}

void TestTvxResultMonitor::cleanup()
{
    // The monitor was given plain pointers to m_api and m_nc, so it has to go before them. The
    // target folder goes last, when nothing that writes into it is left.
    m_monitor.reset();
    m_nc.reset();
    m_api.reset();
    m_server.reset();
    m_log.reset();
    CVirtualNc::resetInstance();
    m_env.reset();
    m_target.reset();
}

void TestTvxResultMonitor::startMonitor()
{
    m_monitor = std::make_unique<CSiemensTvxResultMonitor>(m_api.get(), m_nc.get());
    QCOMPARE(m_monitor->start(), 0);
}

// The results are written before the value is set: the value tells the monitor to collect, and it
// takes the file as it finds it then. A failed check in here returns only from this helper; the
// calling test runs on, already marked as failed.
void TestTvxResultMonitor::trigger()
{
    QCOMPARE(nc()->writeFile(kResultFile, kResults), 0L);
    QVERIFY(CNcTestEnvironment::setNcValue(kTvxFile, 1));
}

void TestTvxResultMonitor::startCreatesTheResultFile()
{
    QString local;
    QCOMPARE(nc()->fileSystem().localPath(kResultFile, local), 0L);
    QVERIFY(!QFile::exists(local));
    // The file is checked right after start() without waiting, so start() has to create it before
    // it returns.
    startMonitor();
    QVERIFY(QFile::exists(local));
    QCOMPARE(CMonitorServer::withoutServerLines(m_log->takeTexts()), QStringList());
}

void TestTvxResultMonitor::serverModeSendsTheJournal()
{
    startMonitor();
    trigger();
    QTRY_COMPARE_WITH_TIMEOUT(m_server->events().journals().size(), 1, kTimeoutMs);
    // The journal arrives as fields separated by '|', the file name first and the content last.
    // The content can be taken with last() only because kResults holds no '|' itself.
    const QStringList journal = m_server->events().journals().first().split(QLatin1Char('|'));
    QVERIFY2(kJournalName.match(journal.first()).hasMatch(), qPrintable(journal.first()));
    QCOMPARE(journal.last().toUtf8(), kResults);
    QTRY_COMPARE_WITH_TIMEOUT(CNcTestEnvironment::ncValue(kTvxFile).toInt(), 0, kTimeoutMs);

    // The server library keeps the journal files it sent in a folder of its own.
    const QString folder = GetServerJournalDir();
    QCOMPARE(CMonitorServer::withoutServerLines(m_log->takeTexts()),
             QStringList{QStringLiteral("INF Handle TVX result file succeeded. ResultFile=%1/%2")
                             .arg(folder, journal.first())});
}

void TestTvxResultMonitor::folderModeWritesIntoTheTargetPath()
{
    m_server->stop();
    startMonitor();
    trigger();
    const QString folder = m_target->filePath(QStringLiteral("Journal"));
    QTRY_COMPARE_WITH_TIMEOUT(journalFiles(folder).size(), 1, kTimeoutMs);
    const QString name = journalFiles(folder).first();
    QVERIFY2(kJournalName.match(name).hasMatch(), qPrintable(name));
    QFile journal(QDir(folder).filePath(name));
    QVERIFY(journal.open(QIODevice::ReadOnly));
    QCOMPARE(journal.readAll(), kResults);
    // Collecting copies the result file: the one on the NC is still there with the same content.
    QCOMPARE(localContent(kResultFile), kResults);
    QTRY_COMPARE_WITH_TIMEOUT(CNcTestEnvironment::ncValue(kTvxFile).toInt(), 0, kTimeoutMs);
    // Nothing sent, nothing else logged.
    QCOMPARE(CMonitorServer::withoutServerLines(m_log->takeTexts()),
             QStringList{QStringLiteral("INF Handle TVX result file succeeded. ResultFile=%1/%2")
                             .arg(folder, name)});
}

void TestTvxResultMonitor::missingResultFileKeepsTheTrigger()
{
    m_server->stop();
    startMonitor();
    // The setting changes only after the start, since start() would create a missing result file.
    // The test therefore also needs the monitor to look up the configured path at each trigger.
    const QString missing = QStringLiteral("//NC/WKS.DIR/TARVEX.WPD/MISSING.MPF");
    QVERIFY(configure(m_target->path(), missing));
    QVERIFY(CNcTestEnvironment::setNcValue(kTvxFile, 1));
    const QString failed =
        QStringLiteral(
            "ERR Handle TVX result file failed. ErrInfo=Cannot copy result file %1 to %2/")
            .arg(missing, m_target->filePath(QStringLiteral("Journal")));
    QStringList texts;
    // The macro evaluates its expression repeatedly, and takeTexts removes the lines it returns.
    // Appending them to texts keeps a line that an earlier evaluation has already taken out of the
    // log.
    QTRY_VERIFY_WITH_TIMEOUT(
        !(texts += CMonitorServer::withoutServerLines(m_log->takeTexts())).isEmpty(),
        kTimeoutMs);
    QCOMPARE(texts.size(), 1);
    QVERIFY2(texts.first().startsWith(failed), qPrintable(texts.first()));
    // The copy that failed was headed for a name ending in .cnp, not for the .cna name under which
    // a finished journal appears.
    QVERIFY2(texts.first().contains(QStringLiteral(".cnp, ErrCode=0x")), qPrintable(texts.first()));
    QCOMPARE(CNcTestEnvironment::ncValue(kTvxFile).toInt(), 1);
    QCOMPARE(journalFiles(m_target->filePath(QStringLiteral("Journal"))), QStringList());
}

void TestTvxResultMonitor::journalOfTheSameSecondIsNotOverwritten()
{
    // Journal files of every second the collection can happen in are there already, so it
    // happens in the same second as one of them, whatever the machine's speed.
    constexpr int kSeconds = kTimeoutMs / 1000 + 5;
    m_server->stop();
    const QDir folder(m_target->filePath(QStringLiteral("Journal")));
    QVERIFY(folder.mkpath(QStringLiteral(".")));
    const QDateTime now = QDateTime::currentDateTime();
    QStringList earlier;
    // With a timeout of 10000 ms this makes 10 + 5 = 15 files, for the current second and the 14
    // after it. Each file holds its own stamp as content, so an overwritten one would show.
    for (int i = 0; i < kSeconds; ++i) {
        const QString stamp = now.addSecs(i).toString(QStringLiteral("yyyyMMddhhmmss"));
        earlier.append(QStringLiteral("Tarvex%1.cna").arg(stamp));
        QFile file(folder.filePath(earlier.last()));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(stamp.toUtf8()) == stamp.size());
    }
    startMonitor();
    trigger();
    QTRY_COMPARE_WITH_TIMEOUT(journalFiles(folder.path()).size(), kSeconds + 1, kTimeoutMs);
    QStringList added = journalFiles(folder.path());
    // Taking the earlier names out leaves only the collected journal. In each name, mid(6, 14)
    // skips the six letters of "Tarvex" and yields the 14 digits that were written as content.
    for (const QString& name : qAsConst(earlier)) {
        QVERIFY(added.removeOne(name));
        QFile file(folder.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), name.mid(6, 14).toUtf8());
    }
    QCOMPARE(added.size(), 1);
    // The second of the same second sorts after the first, by name as clients sort them.
    const QString sibling = added.first().left(20) + QStringLiteral(".cna");
    // left(20) is the prefix of 6 letters and the stamp of 14 digits, so sibling is the plain name
    // of the same second. It sorts first because '.' (0x2E) comes before '_' (0x5F).
    QVERIFY2(earlier.contains(sibling), qPrintable(added.first()));
    QCOMPARE(added.first(), added.first().left(20) + QStringLiteral("_001.cna"));
    QVERIFY(sibling < added.first());
    QFile journal(folder.filePath(added.first()));
    QVERIFY(journal.open(QIODevice::ReadOnly));
    QCOMPARE(journal.readAll(), kResults);
}

QTEST_GUILESS_MAIN(TestTvxResultMonitor)
#include "tst_tvxresultmonitor.moc"
