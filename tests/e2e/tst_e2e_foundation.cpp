// The plug-in in the real host: its entry points, its start-up lines, the
// configuration file watch and the yes/no question of the message screen.

#include "HostFixture.h"

#include <QFile>
#include <QJsonArray>
#include <QLibrary>
#include <QRegularExpression>
#include <QtTest>

namespace {

// Labels that must reappear when the configuration is read again. iniEditedAndDeletedWhileRunning
// looks for each as " | label = ", so a label counts only as the start of a logged text, not
// inside a longer one.
const char *const NineValueLabels[] = {
    "Target Path", "TVX Program Folder", "TVX Macro Folder", "TVX Result File", "Work Offset Type",
    "Work Offset Axes Map", "ORLO Net Server Enable", "ORLO Net Server IP", "ORLO Net Server Port",
};

QString pluginFile()
{
    return CHostFixture::buildDir() + QStringLiteral("/lib/libgleanix.so");
}

QStringList logLines(const CHostFixture &host)
{
    // Dropping empty pieces removes the one after the final newline, so lines.at(n) is the n-th
    // line that has content.
    return host.readLog().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The text of a line "yyyy-MM-dd hh:mm:ss.zzz | LVL | tid | text".
QString lineText(const QString &line)
{
    // Taking field 3 up to the end keeps a text whole even if it contains " | " itself. "... | INF
    // | 1a2b | Starting" gives "Starting"; a line with fewer than three separators gives an empty
    // string.
    return line.section(QStringLiteral(" | "), 3);
}

} // namespace

// The tests share no state. Apart from entryPointsAreUnmangled, which loads the library into the
// test process, each one builds its own host and takes it through prepare, start, checks and stop.
// Configuration files can only be altered after prepare, because cfgDir() has to hold them first.
class TestE2eFoundation : public QObject
{
    Q_OBJECT

private slots:
    void entryPointsAreUnmangled();
    void startUpLines();
    void missingIniStopsTheStartButNotTheHost();
    void iniEditedAndDeletedWhileRunning();
    void questionAnsweredThroughTheControlSocket_data();
    void questionAnsweredThroughTheControlSocket();
    void serverSoftkeyDisabledWithoutServer();
};

void TestE2eFoundation::entryPointsAreUnmangled()
{
    // The library is given by its full path, so the system search path plays no part in which file
    // is loaded.
    QLibrary library(pluginFile());
    QVERIFY2(library.load(), qPrintable(library.errorString()));
    using VersionFn = const char *(*)();
    // resolve looks for the exact symbol name and returns null for a C++-mangled export, so a lost
    // C linkage shows up here. The null check has to come before the call below.
    auto version = reinterpret_cast<VersionFn>(library.resolve("slVerGetVersion"));
    QVERIFY(version);
    QVERIFY(library.resolve("sl_gfw_instantiate_plugin"));
    // The whole string is compared, including the line break after the colon and the one at the
    // end.
    QCOMPARE(QByteArray(version()), QByteArray("@(#) $program_version_id:\n01.01.00.00\n"));
}

void TestE2eFoundation::startUpLines()
{
    CHostFixture host;
    QString errInfo;
    QVERIFY2(host.prepare(errInfo), qPrintable(errInfo));
    QVERIFY2(host.start(errInfo), qPrintable(errInfo));
    // The log is read only after this line has appeared; reading it right after start could find
    // the start-up lines still missing.
    QVERIFY2(host.waitForLog(QStringLiteral("ORLO Net Server Port = 8510"), errInfo), qPrintable(errInfo));

    const QStringList lines = logLines(host);
    // Guards the at(0) to at(2) calls below, which would assert on a shorter list.
    QVERIFY(lines.size() >= 3);
    QCOMPARE(lines.at(0), QString(76, QLatin1Char('=')));
    // Anchored at the start only: it fixes the time stamp with milliseconds, the level INF and a
    // thread id of at least four lower-case hex digits, and leaves the text free.
    const QRegularExpression header(QStringLiteral(
        R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \| INF \| [0-9a-f]{4,} \| )"));
    QVERIFY2(header.match(lines.at(1)).hasMatch(), qPrintable(lines.at(1)));
    QCOMPARE(lineText(lines.at(1)), QStringLiteral("Starting Gleanix (Build 20260528) for PCU"));
    // The thread id differs from run to run, so %1 is taken from field 2 of the same line. %2
    // fills both the library folder and ApplDir, which ties the two to one directory.
    QCOMPARE(lineText(lines.at(2)),
             QStringLiteral("MainTID = %1, LibFile = %2/libgleanix.so, ApplDir = %2, CfgFile = %3/TVXNC.INI")
                 .arg(lines.at(2).section(QStringLiteral(" | "), 2, 2), host.applDir(), host.cfgDir()));

    QVERIFY2(host.stop(errInfo), qPrintable(errInfo));
    host.setKeepInstallation(QTest::currentTestFailed());
}

void TestE2eFoundation::missingIniStopsTheStartButNotTheHost()
{
    CHostFixture host;
    QString errInfo;
    QVERIFY2(host.prepare(errInfo), qPrintable(errInfo));
    const QString ini = host.cfgDir() + QStringLiteral("/TVXNC.INI");
    // Must happen between prepare and start, so that the plug-in finds no file on its first read.
    // A successful remove also proves that prepare had put one there.
    QVERIFY(QFile::remove(ini));
    QVERIFY2(host.start(errInfo), qPrintable(errInfo));
    QVERIFY2(host.waitForLog(QStringLiteral("Cannot start Gleanix (Build 20260528) for PCU"), errInfo),
             qPrintable(errInfo));
    QVERIFY(host.readLog().contains(QStringLiteral("The ini file %1 does not exist").arg(ini)));
    // The plug-in gives up but must not take the host down: the process still runs, and it still
    // answers show() with the plug-in's dialog.
    QVERIFY(host.isRunning());
    QCOMPARE(host.show().value(QStringLiteral("dialog")).toString(), QStringLiteral("Gleanix"));
    QVERIFY2(host.stop(errInfo), qPrintable(errInfo));
    host.setKeepInstallation(QTest::currentTestFailed());
}

void TestE2eFoundation::iniEditedAndDeletedWhileRunning()
{
    CHostFixture host;
    QString errInfo;
    QVERIFY2(host.prepare(errInfo), qPrintable(errInfo));
    QVERIFY2(host.start(errInfo), qPrintable(errInfo));
    // Waits for the first set of values, so that the edit below meets a plug-in that has already
    // read the old file.
    QVERIFY2(host.waitForLog(QStringLiteral("ORLO Net Server Port = 8510"), errInfo), qPrintable(errInfo));

    const QString ini = host.cfgDir() + QStringLiteral("/TVXNC.INI");
    QFile file(ini);
    // The file is rewritten in place and keeps its name, which makes this a change rather than the
    // deletion tested further down.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Only two keys are written. The loop over the labels therefore also checks that values
    // without a key in the file are still logged.
    file.write("[TVXNC]\nworkoffset=COARSE\norlonetserverport=8600\n");
    file.close();
    QVERIFY2(host.waitForLog(QStringLiteral("The ini file %1 has been changed").arg(ini), errInfo),
             qPrintable(errInfo));
    QVERIFY2(host.waitForLog(QStringLiteral("ORLO Net Server Port = 8600"), errInfo), qPrintable(errInfo));
    const QString log = host.readLog();
    // Start-up has already logged the same labels, so only the part from the change notice on
    // counts. The wait above ensures that the notice is found.
    const QString afterChange = log.mid(log.indexOf(QStringLiteral("has been changed")));
    for (const char *label : NineValueLabels)
        QVERIFY2(afterChange.contains(QStringLiteral(" | ") + QLatin1String(label) + QStringLiteral(" = ")),
                 label);
    QVERIFY(afterChange.contains(QStringLiteral("Work Offset Type = COARSE")));

    // Second half of the test: the plug-in has to notice the loss and write the file again on its
    // own.
    QVERIFY(QFile::remove(ini));
    QVERIFY2(host.waitForLog(QStringLiteral("The ini file %1 has been deleted or renamed").arg(ini), errInfo),
             qPrintable(errInfo));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(ini), 10000);
    QSettings settings(ini, QSettings::IniFormat);
    // The new file must hold 8600, the port from the edit, and not 8510 from the first start. That
    // shows it is written from the values in use.
    QTRY_COMPARE_WITH_TIMEOUT(settings.value(QStringLiteral("TVXNC/orlonetserverport")).toString(),
                              QStringLiteral("8600"), 5000);

    QVERIFY2(host.stop(errInfo), qPrintable(errInfo));
    host.setKeepInstallation(QTest::currentTestFailed());
}

void TestE2eFoundation::questionAnsweredThroughTheControlSocket_data()
{
    QTest::addColumn<int>("softkey");
    QTest::addColumn<bool>("answeredYes");
    // Softkey 8 confirms and must lead to "Rows 1"; softkey 7 declines and must leave "Rows 0".
    QTest::newRow("doOK") << 8 << true;
    QTest::newRow("doCancel") << 7 << false;
}

// The test screen asks before it sets TVX_FILE; only a confirmed question adds
// its outcome to the list.
void TestE2eFoundation::questionAnsweredThroughTheControlSocket()
{
    QFETCH(int, softkey);
    QFETCH(bool, answeredYes);
    CHostFixture host;
    QString errInfo;
    QVERIFY2(host.prepare(errInfo), qPrintable(errInfo));
    QVERIFY2(host.start(errInfo), qPrintable(errInfo));
    QJsonObject answer;
    QVERIFY2(host.ctl({"screen", "screenTest"}, answer, errInfo), qPrintable(errInfo));
    // Softkey 1 of the test screen raises the question, so that screen has to be opened first.
    QVERIFY2(host.ctl({"softkey", "myVr", "1"}, answer, errInfo), qPrintable(errInfo));

    // One snapshot serves the three checks below. There is no polling: the test relies on the
    // question being up when ctl returns.
    const QJsonObject question = host.show();
    QCOMPARE(question.value(QStringLiteral("screen")).toString(), QStringLiteral("screenMessage"));
    QCOMPARE(question.value(QStringLiteral("caption")).toObject().value(QStringLiteral("texts")).toArray().at(0).toString(),
             QStringLiteral("Query"));
    QCOMPARE(CHostFixture::softkey(question, QStringLiteral("myVr"), 8).value(QStringLiteral("enabled")).toBool(), true);

    QVERIFY2(host.ctl({"softkey", "myVr", QString::number(softkey)}, answer, errInfo), qPrintable(errInfo));
    // Either answer must lead back to the test screen; the row count alone tells the two apart.
    const QJsonObject back = host.show();
    QCOMPARE(back.value(QStringLiteral("screen")).toString(), QStringLiteral("screenTest"));
    const QString rows = back.value(QStringLiteral("status")).toObject().value(QStringLiteral("texts")).toArray().at(0).toString();
    QCOMPARE(rows, answeredYes ? QStringLiteral("Rows 1") : QStringLiteral("Rows 0"));
    // Only the confirmed case has a line to wait for. For the declined one, the unchanged row
    // count is the proof.
    if (answeredYes)
        QVERIFY2(host.waitForLog(QStringLiteral("| TST | "), errInfo), qPrintable(errInfo));

    QVERIFY2(host.stop(errInfo), qPrintable(errInfo));
    host.setKeepInstallation(QTest::currentTestFailed());
}

void TestE2eFoundation::serverSoftkeyDisabledWithoutServer()
{
    CHostFixture host;
    QString errInfo;
    QVERIFY2(host.prepare(errInfo), qPrintable(errInfo));
    QVERIFY2(host.start(errInfo), qPrintable(errInfo));
    QJsonObject answer;
    QVERIFY2(host.ctl({"screen", "screenTest"}, answer, errInfo), qPrintable(errInfo));
    const QJsonObject state = host.show();
    // A missing JSON value also reads as false, so this check alone would pass on a failed lookup.
    // Softkey 2 on the same bar, expected to be enabled, shows that the lookup works.
    QCOMPARE(CHostFixture::softkey(state, QStringLiteral("myHu"), 3).value(QStringLiteral("enabled")).toBool(), false);
    QCOMPARE(CHostFixture::softkey(state, QStringLiteral("myHu"), 2).value(QStringLiteral("enabled")).toBool(), true);
    QVERIFY2(host.stop(errInfo), qPrintable(errInfo));
    host.setKeepInstallation(QTest::currentTestFailed());
}

// The test process needs an event loop for the polling macros but no GUI; the screens belong to
// the host process.
QTEST_GUILESS_MAIN(TestE2eFoundation)
#include "tst_e2e_foundation.moc"
