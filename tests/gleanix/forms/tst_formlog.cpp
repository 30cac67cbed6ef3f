// The log screen as the operator uses it: the log lines, the export steps in the
// status bar and the copy of log files to a USB stick.

#include "FormHarness.h"
#include "LogCapture.h"
#include "NcTestInstallation.h"

#include "Log.h"
#include "form/GleanixFormLog.h"
#include "form/LogExportInfo.h"

#include <QDir>
#include <QListWidget>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Element 0 holds the message of the last action, element 1 the row count.
QString statusText(const SlGfwDialogForm *pForm, int nIndex)
{
    return pForm->statusBar().elementText(nIndex);
}

// False also when fewer bytes were written than given. The file is closed on return, so the caller
// can use it at once.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Reads the log file anew at each call. The tests poll it with QTRY_COMPARE, because a logged line
// is not necessarily in the file when LogInfo() returns.
int logLineCount()
{
    QStringList lines;
    ReadLogFile(lines);
    return lines.size();
}

} // namespace

class TestFormLog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void showsTheLogLinesOnAttach();
    void showsTheTailOfAHugeLogEscaped();
    void exportStatus_data();
    void exportStatus();
    void usbExportOfThreeFiles();
    void failedFolderEndsTheFileButNotTheExport();

private:
    // Replaced for each test and each data row, so a row sees no log lines of the one before it.
    std::unique_ptr<CLogCapture> m_pLog;
    std::unique_ptr<CFormHarness> m_pHarness;
};

void TestFormLog::init()
{
    // The main component starts the log on its own folder; the capture takes it over.
    m_pHarness = std::make_unique<CFormHarness>();
    QVERIFY2(m_pHarness->isValid(), qPrintable(m_pHarness->errorText()));
    m_pLog = std::make_unique<CLogCapture>();
}

void TestFormLog::cleanup()
{
    // The harness goes first, so the capture is still in place while the screens are taken down.
    m_pHarness.reset();
    m_pLog.reset();
}

void TestFormLog::showsTheLogLinesOnAttach()
{
    LogInfo(QStringLiteral("first line"));
    LogInfo(QStringLiteral("second line"));
    // Without this wait the screen could open before both lines are in the file, and the row count
    // would vary.
    QTRY_COMPARE(logLineCount(), 2);

    auto *pForm = m_pHarness->show<GleanixFormLog>(QStringLiteral("screenLog"));
    QVERIFY(pForm);
    QCOMPARE(pForm->captionBar().elementText(0), QStringLiteral("Gleanix - Log"));
    QCOMPARE(pForm->statusBar().elementCount(), 2);
    QCOMPARE(pForm->statusBar().elementAlignment(1), Qt::Alignment(Qt::AlignRight));
    auto *pList = pForm->findChild<QListWidget *>();
    QVERIFY(pList);
    QCOMPARE(pList->count(), 2);
    // Only the end is compared, because the text before it differs from run to run.
    QVERIFY(pList->item(1)->text().endsWith(QLatin1String(" | second line")));
    QCOMPARE(statusText(pForm, 0), QStringLiteral("Refresh log succeeded"));
    QCOMPARE(statusText(pForm, 1), QStringLiteral("Rows 2"));

    // Lines written later appear on the refresh softkey and on the next visit.
    LogInfo(QStringLiteral("third line"));
    QTRY_COMPARE(logLineCount(), 3);
    // The open list does not follow the log by itself: the third line is in the file, but the list
    // stays at 2 until softkey 1 is pressed.
    QCOMPARE(pList->count(), 2);
    QVERIFY(m_pHarness->press(QStringLiteral("myVr"), 1));
    QCOMPARE(pList->count(), 3);
    QCOMPARE(statusText(pForm, 1), QStringLiteral("Rows 3"));

    LogInfo(QStringLiteral("fourth line"));
    QTRY_COMPARE(logLineCount(), 4);
    QVERIFY(m_pHarness->show(QStringLiteral("screenTest")));
    // The second visit has to give the same form object; the check of pList that follows relies on
    // it.
    QCOMPARE(m_pHarness->show<GleanixFormLog>(QStringLiteral("screenLog")), pForm);
    QCOMPARE(pList->count(), 4);
}

// A log file of 50 MB (grown by an older version, or while its folder refused the archive)
// opens with its newest lines; control characters that reached the file show as escapes.
void TestFormLog::showsTheTailOfAHugeLogEscaped()
{
    QTemporaryDir dir;
    const QString logFile = dir.filePath(QStringLiteral("Gleanix.log"));
    QFile file(logFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Each line is 469 bytes long, so 50 MB take about 111,800 of them.
    const QByteArray line = "2027-01-03 10:00:00.000 | INF | 0001 | Check file exists succeeded. " + QByteArray(400, 'p') + "\n";
    int count = 0;
    for (; file.size() < 50 * 1024 * 1024; ++count)
        file.write(line);
    // The carriage return is inside the last line. The screen must keep it as one row with "\x0d"
    // in it and not begin a row with "FORGED".
    file.write("2027-01-03 10:00:00.001 | INF | 0001 | last\x1b[2J\rFORGED\n");
    ++count;
    // Closing writes out the buffered rest before the log is started on this file.
    file.close();
    // The log is running on the capture's file, so it is stopped before it is started again on the
    // prepared one.
    StopLog();
    StartLog(logFile, 60000);

    auto *pForm = m_pHarness->show<GleanixFormLog>(QStringLiteral("screenLog"));
    QVERIFY(pForm);
    auto *pList = pForm->findChild<QListWidget *>();
    QVERIFY(pList);
    // The upper limit, a tenth of the lines, is about 11,180 here. It shows that only a part of
    // the file was loaded, the lower limit that it is still a useful part.
    QVERIFY2(pList->count() > 1000 && pList->count() < count / 10, qPrintable(QString::number(pList->count())));
    QCOMPARE(pList->item(pList->count() - 1)->text(),
             QStringLiteral("2027-01-03 10:00:00.001 | INF | 0001 | last\\x1b[2J\\x0dFORGED"));
    // The first row is a complete line: cutting the file somewhere in its middle must not leave
    // half a line at the top. The line feed is added because rows are kept without it.
    QCOMPARE(pList->item(0)->text().toUtf8() + "\n", line);
    // The status counts the rows shown, not the lines in the file.
    QCOMPARE(statusText(pForm, 1), QStringLiteral("Rows %1").arg(pList->count()));
}

// Kind 1 is a network peer, kind 0 a USB target. State 1 is running, 2 succeeded and 3 failed. A
// code other than 0 is added to the failure message in brackets.
void TestFormLog::exportStatus_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("logLine");

    // The running state is only shown; the empty last column means that nothing is logged for it.
    QTest::newRow("ipv4 peer exporting") << 1 << "ipv4:192.0.2.5:8510" << 1 << 0
                                         << "Exporting Gleanix.log to 192.0.2.5:8510" << "";
    QTest::newRow("ipv4 peer succeeded") << 1 << "ipv4:192.0.2.5:8510" << 2 << 0
                                         << "Export Gleanix.log to 192.0.2.5:8510 succeeded"
                                         << "INF Export Gleanix.log to 192.0.2.5:8510 succeeded";
    // The address itself has colons, so only the last one separates the port: "fe80::1" and
    // "8510".
    QTest::newRow("ipv6 peer up to the last colon") << 1 << "ipv6:fe80::1:8510" << 2 << 0
                                                    << "Export Gleanix.log to fe80::1:8510 succeeded"
                                                    << "INF Export Gleanix.log to fe80::1:8510 succeeded";
    // A target that does not parse is shown whole, with its "ipv4:" in front, so the operator
    // still sees what was given.
    QTest::newRow("port not a number") << 1 << "ipv4:192.0.2.5:http" << 3 << 0
                                       << "Export Gleanix.log to ipv4:192.0.2.5:http failed"
                                       << "ERR Export Gleanix.log to ipv4:192.0.2.5:http failed";
    // For kind 0 the target is never taken apart, even if it looks like a peer.
    QTest::newRow("usb target shown as it is") << 0 << "ipv4:USB:1" << 2 << 0
                                               << "Export Gleanix.log to ipv4:USB:1 succeeded"
                                               << "INF Export Gleanix.log to ipv4:USB:1 succeeded";
    // The code is above the largest int and travels as a negative number; the message must show
    // the same 32 bits in unsigned hex form.
    QTest::newRow("failed with a service code")
        << 0 << "USB/logs" << 3 << int(0x81501031u) << "Export Gleanix.log to USB/logs failed (0x81501031)"
        << "ERR Export Gleanix.log to USB/logs failed (0x81501031)";
    // A state outside 1 to 3 clears the message and logs nothing.
    QTest::newRow("unknown state") << 1 << "ipv4:192.0.2.5:8510" << 7 << 0 << "" << "";
}

void TestFormLog::exportStatus()
{
    QFETCH(int, kind);
    QFETCH(QString, target);
    QFETCH(int, state);
    QFETCH(int, code);
    QFETCH(QString, message);
    QFETCH(QString, logLine);

    auto *pForm = m_pHarness->show<GleanixFormLog>(QStringLiteral("screenLog"));
    QVERIFY(pForm);
    // Empties the capture of the lines written while the screen opened, so that only those of the
    // export are compared below.
    m_pLog->takeTexts();
    // The way the main component reports network steps.
    QVERIFY(QMetaObject::invokeMethod(pForm, "showExportStatus", Q_ARG(QString, QStringLiteral("/a/logs/Gleanix.log")),
                                      Q_ARG(int, kind), Q_ARG(QString, target), Q_ARG(int, state),
                                      Q_ARG(int, code)));
    // The call gives a full path, but the message names only the file.
    QCOMPARE(statusText(pForm, 0), message);
    // An export message also clears the row count beside it.
    QCOMPARE(statusText(pForm, 1), QString());
    const QStringList expected = logLine.isEmpty() ? QStringList() : QStringList{logLine};
    QCOMPARE(m_pLog->takeTexts(), expected);
}

void TestFormLog::usbExportOfThreeFiles()
{
    CNcTestInstallation nc;
    QVERIFY(nc.startInstance());
    QTemporaryDir dir;
    const QString usb = dir.filePath(QStringLiteral("usb"));
    QVERIFY(QDir().mkpath(usb));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("Gleanix.log")), "current\n"));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("Gleanix_20260527.log")), "archived\n"));

    auto *pForm = m_pHarness->show<GleanixFormLog>(QStringLiteral("screenLog"));
    QVERIFY(pForm);
    QStringList messages;
    // The signal tells only that some bar element changed, so a text equal to the last one is
    // skipped. What remains is the sequence of messages the operator sees.
    connect(pForm, &SlGfwDialogForm::signalBarsChanged, this, [&messages, pForm]() {
        const QString text = pForm->statusBar().elementText(0);
        if (messages.isEmpty() || messages.last() != text)
            messages.append(text);
    });
    LogExportInfo info;
    info.exportKind = LogExportInfo::UsbStick;
    // The second name has blanks around it, which the export has to strip, and the third file does
    // not exist. The "logs" folder is not there either: the export creates it.
    info.files = QStringList{dir.filePath(QStringLiteral("Gleanix.log")), QStringLiteral(" %1 ").arg(dir.filePath(QStringLiteral("Gleanix_20260527.log"))),
                             dir.filePath(QStringLiteral("Missing.log"))};
    info.usbTargets.append(qMakePair(usb + QStringLiteral("/logs"), QStringLiteral("USB/logs")));
    pForm->exportFiles(info);

    // Three files give two messages each, a start and a result. They are complete as soon as
    // exportFiles() returns, so nothing is waited for.
    QCOMPARE(messages.size(), 6);
    QCOMPARE(messages.mid(0, 5),
             (QStringList{QStringLiteral("Exporting Gleanix.log to USB/logs"),
                          QStringLiteral("Export Gleanix.log to USB/logs succeeded"),
                          QStringLiteral("Exporting Gleanix_20260527.log to USB/logs"),
                          QStringLiteral("Export Gleanix_20260527.log to USB/logs succeeded"),
                          QStringLiteral("Exporting Missing.log to USB/logs")}));
    // Only the start is compared; the error code is left open.
    QVERIFY2(messages.last().startsWith(QLatin1String("Export Missing.log to USB/logs failed (0x")),
             qPrintable(messages.last()));
    QCOMPARE(statusText(pForm, 0), messages.last());
    QFile copy(usb + QStringLiteral("/logs/Gleanix_20260527.log"));
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), QByteArray("archived\n"));
    QVERIFY(QFile::exists(usb + QStringLiteral("/logs/Gleanix.log")));
}

void TestFormLog::failedFolderEndsTheFileButNotTheExport()
{
    CNcTestInstallation nc;
    QVERIFY(nc.startInstance());
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath(QStringLiteral("a.log")), "a\n"));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("b.log")), "b\n"));
    // A plain file stands where the first target needs a folder, so "plain/sub" cannot be created.
    QVERIFY(writeFile(dir.filePath(QStringLiteral("plain")), "not a folder\n"));

    auto *pForm = m_pHarness->show<GleanixFormLog>(QStringLiteral("screenLog"));
    QVERIFY(pForm);
    m_pLog->takeTexts();
    LogExportInfo info;
    info.files = QStringList{dir.filePath(QStringLiteral("a.log")), dir.filePath(QStringLiteral("b.log"))};
    info.usbTargets.append(qMakePair(dir.filePath(QStringLiteral("plain/sub")), QStringLiteral("Bad/sub")));
    info.usbTargets.append(qMakePair(dir.filePath(QStringLiteral("good")), QStringLiteral("Good")));
    pForm->exportFiles(info);

    const QStringList lines = m_pLog->takeTexts();
    // Two files and two targets could give four results. Each file ends at its first failing
    // folder, so there is one error line per file and none for "Good".
    QCOMPARE(lines.size(), 2);
    for (int i = 0; i < lines.size(); ++i) {
        const QString name = i == 0 ? QStringLiteral("a.log") : QStringLiteral("b.log");
        QVERIFY2(lines.at(i).startsWith(QStringLiteral("ERR Export %1 to Bad/sub failed (0x").arg(name)),
                 qPrintable(lines.at(i)));
    }
    // The good folder comes second in the list and must not be reached after the failure of the
    // first.
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("good/a.log"))));
}

QTEST_MAIN(TestFormLog)
#include "tst_formlog.moc"
