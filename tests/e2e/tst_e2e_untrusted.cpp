// What a client with the token sends cannot harm the machine's records or its NC, end to
// end through the real host, the server library and orlo-cli: a name with line breaks or of
// 100 KiB leaves one short line in either log, and the Log screen shows it escaped; the Log
// screen on a huge log file opens with its tail; NaN and infinities never reach the NC; a
// program outside the installation's folders is refused as a download is.
#include "HostFixture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Looks like a genuine log entry. Sent after a line break, it would stand as a line of its own in
// a log that wrote names unescaped.
const QString Forged = QStringLiteral("2027-01-03 10:00:00.000 | INF | 1 | FORGED");
const QString OutsideFolders = QStringLiteral("Access denied: outside the folders of this installation");
// R parameter 1 and TVX_VAR[5] as the part program counts it: data addresses count from 1.
const QString TvxVar5 = QStringLiteral("/NC/_N_NC_GD3_ACX/TVX_VAR[6]");

// A file that cannot be opened reads as empty text, so a caller that polls a log simply goes on
// waiting until it is there.
QString readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Every text a list widget of the screen shows, found wherever the show answer nests it.
void collectItems(const QJsonValue &value, QStringList &items)
{
    if (value.isArray()) {
        for (const QJsonValue &element : value.toArray())
            collectItems(element, items);
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            // Only an array under the key "items" is taken as list texts; anything else, even an
            // "items" of another type, is searched further down.
            if (it.key() == QLatin1String("items") && it.value().isArray()) {
                for (const QJsonValue &item : it.value().toArray())
                    items << item.toString();
            } else {
                collectItems(it.value(), items);
            }
        }
    }
}

// The lines of a log that begin as a forged one does.
QStringList forgedLines(const QString &log)
{
    QStringList lines;
    for (const QString &line : log.split(QLatin1Char('\n'))) {
        // Only the beginning of a line counts. An escaped name keeps the same text in the middle
        // of its entry, and that is no forgery.
        if (line.startsWith(Forged) || line.startsWith(QLatin1String("FORGED")))
            lines << line;
    }
    return lines;
}

} // namespace

// The tests share one host with its server, started once. Requests go in through orlo-cli as a
// client sends them, while the results are read back past the client: from the two log files, from
// the NC and from the Log screen. Both logs grow over all tests, so a test must look for text that
// its own request leaves. Only the test of the huge log starts a host of its own.
class TestE2eUntrusted : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void hugeNameLeavesOneShortLine_data();
    void hugeNameLeavesOneShortLine();
    void lineBreaksInANameStayInItsLine_data();
    void lineBreaksInANameStayInItsLine();
    void nonFiniteRParametersAreNotWritten_data();
    void nonFiniteRParametersAreNotWritten();
    void nonFiniteRequestFileIsAnsweredFailed_data();
    void nonFiniteRequestFileIsAnsweredFailed();
    void selectionOutsideTheInstallationIsRefused_data();
    void selectionOutsideTheInstallationIsRefused();
    void logScreenOnAHugeLogShowsItsTail();

private:
    QJsonObject cli(const QStringList &args);
    // The texts of the Log screen after a refresh.
    QStringList logScreenItems(CHostFixture &host);
    QString serverLog() const { return readFile(m_host.applDir() + QStringLiteral("/orlo/logs/OrloNetServer.log")); }
    QString ncValue(const QString &address);

    CHostFixture m_host;
    // Holds the local files that the requests send; the folder goes away with the object.
    QTemporaryDir m_work;
    // Filled in by startWithServer; cli() needs it, so no request can go out before initTestCase.
    quint16 m_port = 0;
};

void TestE2eUntrusted::initTestCase()
{
    QVERIFY(m_work.isValid());
    QString errInfo;
    QVERIFY2(m_host.prepare(errInfo), qPrintable(errInfo));
    QVERIFY2(m_host.startWithServer(m_port, errInfo), qPrintable(errInfo));
}

void TestE2eUntrusted::cleanupTestCase()
{
    QString errInfo;
    QVERIFY2(m_host.stop(errInfo), qPrintable(errInfo));
    m_host.setKeepInstallation(QTest::currentTestFailed());
}

QJsonObject TestE2eUntrusted::cli(const QStringList &args)
{
    return m_host.cliJson(m_port, args);
}

QStringList TestE2eUntrusted::logScreenItems(CHostFixture &host)
{
    QJsonObject answer;
    QString errInfo;
    // The order matters: the screen must be open before its softkey refreshes it, and the widgets
    // are read last. Each call overwrites the answer, so only that of "widgets" is searched. The
    // first call that fails ends the chain, and the caller gets an empty list.
    if (!host.ctl({QStringLiteral("screen"), QStringLiteral("screenLog")}, answer, errInfo)
        || !host.ctl({QStringLiteral("softkey"), QStringLiteral("myVr"), QStringLiteral("1")}, answer, errInfo)
        || !host.ctl({QStringLiteral("widgets")}, answer, errInfo)) {
        qWarning("%s", qPrintable(errInfo));
        return {};
    }
    QStringList items;
    collectItems(answer, items);
    return items;
}

QString TestE2eUntrusted::ncValue(const QString &address)
{
    QJsonObject answer;
    QString errInfo;
    // An error comes back as text beginning with "error", which a caller must rule out before it
    // compares two values; two equal errors would otherwise look like an unchanged value.
    if (!m_host.ctl({QStringLiteral("nc"), QStringLiteral("get"), address}, answer, errInfo))
        return QStringLiteral("error: ") + errInfo;
    // Without the status field, the compact JSON holds just what was read, and two reads can be
    // compared as text.
    answer.remove(QStringLiteral("ok"));
    return QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact));
}

// 100 KiB of path or name cost a log one line of about a KiB, cut with a mark, and the
// ErrInfo that says why stays in it.
void TestE2eUntrusted::hugeNameLeavesOneShortLine_data()
{
    QTest::addColumn<QStringList>("request"); // "%n" stands for the name, "%f" for a local file
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("log");         // "gleanix" or "server"
    QTest::addColumn<QString>("action");      // what the line begins with
    QTest::addColumn<QString>("ending");      // what it ends with after the cut

    // The slash and 102399 letters make 102400 characters, the number that the cut mark of the
    // server's log must name.
    const QString path = QStringLiteral("/") + QString(100 * 1024 - 1, QLatin1Char('p'));
    // The longest path the server passes on to the plug-in; a longer one it refuses itself.
    const QString longestPath = path.left(4095);
    // At 4095 characters the path still reaches the plug-in, so the entry is in the Gleanix log,
    // whose mark counts characters; the server's mark counts bytes.
    QTest::newRow("CheckFileExists") << QStringList{"exists", "%n"} << longestPath << "gleanix"
                                     << "Check file exists failed. Peer=" << QString("...[cut, 4095 characters in all], ErrInfo=" + OutsideFolders);
    QTest::newRow("path too long") << QStringList{"exists", "%n"} << path << "server"
                                   << "Call refused: path too long. Peer=" << QString("...[cut, 102400 bytes in all]");
    // A file name, so the leading slash is dropped; the P at the end brings the length back to
    // 102400.
    QTest::newRow("refused upload") << QStringList{"upload", "program", "%f", "--name", "%n"} << path.mid(1) + "P" << "server"
                                    << "Call refused: invalid file name. Peer="
                                    << "...[cut, 102400 bytes in all], ErrInfo=File name is longer than 255 bytes";
}

void TestE2eUntrusted::hugeNameLeavesOneShortLine()
{
    QFETCH(QStringList, request);
    QFETCH(QString, name);
    QFETCH(QString, log);
    QFETCH(QString, action);
    QFETCH(QString, ending);
    const QString localFile = m_work.filePath(QStringLiteral("local.MPF"));
    QVERIFY(CHostFixture::writeFile(localFile, "M30\n"));
    for (QString &word : request)
        word.replace(QStringLiteral("%n"), name).replace(QStringLiteral("%f"), localFile);

    const QJsonObject answer = cli(request);
    // The default true makes an answer without the field fail the check.
    QCOMPARE(answer.value(QStringLiteral("ok")).toBool(true), false);
    const auto logText = [&] { return log == QLatin1String("gleanix") ? m_host.readLog() : serverLog(); };
    const QString begin = QStringLiteral("| ") + action;
    QTRY_VERIFY_WITH_TIMEOUT(logText().contains(begin), 20000);
    const QString text = logText();
    // The latest entry with this action, from the separator before the action to the line break.
    // The time stamp in front is not part of the measured text.
    const QString line = text.mid(text.lastIndexOf(begin)).section(QLatin1Char('\n'), 0, 0);
    // The name's first KiB, then the mark: the whole line stays short.
    QVERIFY2(line.endsWith(name.mid(1024 - 16, 16) + ending), qPrintable(line.right(200)));
    // Beside 1024 characters of the name this leaves some 270 for the action, the peer and the
    // ending.
    QVERIFY2(line.size() < 1300, qPrintable(QString::number(line.size())));
}

void TestE2eUntrusted::lineBreaksInANameStayInItsLine_data()
{
    QTest::addColumn<QStringList>("request"); // "%n" stands for the name, "%f" for a local file
    QTest::addColumn<QString>("log");         // "gleanix" or "server"
    QTest::addColumn<QString>("logged");      // the escaped name as the line shows it, within

    // The backslashes are doubled for C++: the log must show the eight characters \x0d\x0a as
    // plain text in place of the two control characters.
    const QString escaped = QStringLiteral("\\x0d\\x0a") + Forged;
    // Each row ends its name with a tag of its own, here -SEL, so that the entry of one row cannot
    // satisfy the wait of another. %peer stands for the client's address, which the test does not
    // know beforehand.
    QTest::newRow("SelectProgram") << QStringList{"select", "A.MPF%n"} << "gleanix"
                                   << "Select program failed. Peer=%peer, Program=//NC/WKS.DIR/TARVEX.WPD/A.MPF" + escaped
                                          + "-SEL, ErrInfo=Program does not exist";
    QTest::newRow("CheckFileExists") << QStringList{"exists", "//NC/MPF.DIR/B.MPF%n"} << "gleanix"
                                     << "File=//NC/MPF.DIR/B.MPF" + escaped + "-CHK";
    QTest::newRow("DownloadFile") << QStringList{"download", "//NC/MPF.DIR/C.MPF%n", "%f"} << "gleanix"
                                  << "File=//NC/MPF.DIR/C.MPF" + escaped + "-DL";
    QTest::newRow("refused upload") << QStringList{"upload", "program", "%f", "--name", "D.MPF%n"} << "server"
                                    << "FileName=D.MPF" + escaped + "-UPL";
    // %r stands for the path of a request file whose own name on disk contains the line breaks.
    QTest::newRow("refused request file") << QStringList{"req", "%r"} << "server"
                                          << "FileName=E.req" + escaped + "-REQ";
}

void TestE2eUntrusted::lineBreaksInANameStayInItsLine()
{
    QFETCH(QStringList, request);
    QFETCH(QString, log);
    QFETCH(QString, logged);
    // Takes the row's tag out of the expected text: of "...FORGED-SEL, ErrInfo=Program does not
    // exist" first what follows FORGED, then what stands before the comma, which leaves "-SEL".
    const QString tag = logged.section(QStringLiteral("FORGED"), 1).section(QLatin1Char(','), 0, 0);
    const QString name = QStringLiteral("\r\n") + Forged + tag;
    const QString localFile = m_work.filePath(QStringLiteral("local.MPF"));
    QVERIFY(CHostFixture::writeFile(localFile, "M30\n"));
    const QString requestFile = m_work.filePath(QStringLiteral("E.req") + name);
    QVERIFY(CHostFixture::writeFile(requestFile, "3 1 0 5 1.5\n"));
    for (QString &word : request)
        word.replace(QStringLiteral("%n"), name).replace(QStringLiteral("%f"), localFile).replace(QStringLiteral("%r"), requestFile);

    const QJsonObject answer = cli(request);
    // Each request must fail except "exists", which may answer a question about a missing file
    // with ok.
    QVERIFY2(!answer.value(QStringLiteral("ok")).toBool(true) || request.first() == QLatin1String("exists"),
             qPrintable(QJsonDocument(answer).toJson()));
    const auto logText = [&] { return log == QLatin1String("gleanix") ? m_host.readLog() : serverLog(); };
    // What follows %peer, or the whole text where a row has no %peer, since the last section is
    // then the only one.
    const QString within = logged.section(QStringLiteral("%peer"), -1);
    QTRY_VERIFY_WITH_TIMEOUT(logText().contains(within), 20000);
    // Looks through the whole log, so a forged line left by an earlier row or test would fail here
    // too.
    QCOMPARE(forgedLines(logText()), QStringList());
    if (log == QLatin1String("gleanix")) {
        const QStringList items = logScreenItems(m_host);
        // The screen must show the entry with the escape still in it; joined again below, its
        // items must not yield a forged line either.
        QVERIFY(std::any_of(items.begin(), items.end(), [&](const QString &item) { return item.contains(within); }));
        QCOMPARE(forgedLines(items.join(QLatin1Char('\n'))), QStringList());
    }
}

void TestE2eUntrusted::nonFiniteRParametersAreNotWritten_data()
{
    QTest::addColumn<QStringList>("values");
    QTest::newRow("NaN, infinity, minus infinity") << QStringList{"nan", "inf", "-inf"};
    // The good numbers around the NaN show whether a write is refused as a whole or carried out up
    // to the bad value.
    QTest::newRow("one NaN among numbers") << QStringList{"1.5", "nan", "2.5"};
}

void TestE2eUntrusted::nonFiniteRParametersAreNotWritten()
{
    QFETCH(QStringList, values);
    // Known values in R1 to R3 first, so that the read at the end can tell a refused write from a
    // partial one.
    QVERIFY(cli({QStringLiteral("write-r"), QStringLiteral("1"), QStringLiteral("7"), QStringLiteral("8"),
                 QStringLiteral("9")})
                .value(QStringLiteral("ok"))
                .toBool());
    const QJsonObject answer = cli(QStringList{QStringLiteral("write-r"), QStringLiteral("1")} + values);
    QCOMPARE(answer.value(QStringLiteral("err_info")).toString(), QStringLiteral("Invalid values"));
    QCOMPARE(answer.value(QStringLiteral("ok")).toBool(true), false);
    const QJsonObject read = cli({QStringLiteral("read-r"), QStringLiteral("1"), QStringLiteral("3")});
    // Still 7, 8, 9: had the row "1.5, nan, 2.5" been written up to the NaN, R1 would now be 1.5.
    QCOMPARE(read.value(QStringLiteral("values")).toArray(), QJsonArray({7.0, 8.0, 9.0}));
}

void TestE2eUntrusted::nonFiniteRequestFileIsAnsweredFailed_data()
{
    QTest::addColumn<QString>("firstLine");
    QTest::addColumn<QString>("unchanged"); // an NC address
    QTest::addColumn<QString>("logged");
    // The fourth field is the element as the part program counts it, so 5 belongs to the address
    // TVX_VAR[6], and the fifth is the value.
    QTest::newRow("TVX_VAR write of NaN") << "3 1 0 5 nan" << TvxVar5
                                          << "Write variable failed. ReqFile=%1, ErrInfo=Invalid parameter Value";
    QTest::newRow("TVX_VAR write of infinity") << "3 1 0 5 inf" << TvxVar5
                                               << "Write variable failed. ReqFile=%1, ErrInfo=Invalid parameter Value";
    // Diameter and length are the last two fields. Both are non-finite here and the entry names
    // the diameter; in the next row # takes the diameter's place, and the entry names the length.
    QTest::newRow("tool offset of NaN and infinity")
        << "2 1 0 1 0 0 nan inf" << "/Tool/Compensation/edgeData[u1,c1,15]"
        << "Update tool offset failed. ReqFile=%1, ErrInfo=Invalid parameter Diameter";
    QTest::newRow("tool length of minus infinity")
        << "2 1 0 1 0 0 # -inf" << "/Tool/Compensation/edgeData[u1,c1,12]"
        << "Update tool offset failed. ReqFile=%1, ErrInfo=Invalid parameter Length";
}

void TestE2eUntrusted::nonFiniteRequestFileIsAnsweredFailed()
{
    QFETCH(QString, firstLine);
    QFETCH(QString, unchanged);
    QFETCH(QString, logged);
    const QString before = ncValue(unchanged);
    // The address must be readable to begin with, or the comparison at the end would only compare
    // two error texts.
    QVERIFY2(!before.startsWith(QLatin1String("error")), qPrintable(before));
    const QString file = m_work.filePath(QStringLiteral("nonfinite.req"));
    QVERIFY(CHostFixture::writeFile(file, (firstLine + QStringLiteral("\n")).toUtf8()));

    const QJsonObject answer = cli({QStringLiteral("req"), file});
    QCOMPARE(answer.value(QStringLiteral("state")).toString(), QStringLiteral("failed"));
    // Only the text after %1 is looked for, such as ", ErrInfo=Invalid parameter Length", so the
    // check does not depend on how the log names the request file.
    QTRY_VERIFY_WITH_TIMEOUT(m_host.readLog().contains(logged.section(QStringLiteral("%1"), 1)), 20000);
    QCOMPARE(ncValue(unchanged), before);
}

void TestE2eUntrusted::selectionOutsideTheInstallationIsRefused_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("errInfo");
    // This row and the next expect the same refusal for a file that is there and one that is not,
    // so the answer does not tell a client what exists outside the folders.
    QTest::newRow("a system file") << "/etc/passwd" << OutsideFolders;
    QTest::newRow("a missing system file") << "/etc/no-such-program" << OutsideFolders;
    QTest::newRow("the library's token") << "@/orlo/OrloNetServer.token" << OutsideFolders;
    // The path begins in the logs folder and leaves it again for the same token file, so a check
    // of the path's beginning alone would not be enough.
    QTest::newRow("out of the logs by dot-dot") << "@/logs/../orlo/OrloNetServer.token" << OutsideFolders;
    // The counterpart: a path inside the NC's folders passes the folder check and fails only
    // because there is no such program.
    QTest::newRow("a missing NC program") << "//NC/WKS.DIR/NOPE.MPF" << "Program does not exist";
}

void TestE2eUntrusted::selectionOutsideTheInstallationIsRefused()
{
    QFETCH(QString, program);
    QFETCH(QString, errInfo);
    // @ stands for the application folder, known only once the host is prepared; the other
    // programs contain none and stay as they are.
    program.replace(QLatin1Char('@'), m_host.applDir());
    const QJsonObject answer = cli({QStringLiteral("select"), program});
    QCOMPARE(answer.value(QStringLiteral("err_info")).toString(), errInfo);
    QCOMPARE(answer.value(QStringLiteral("ok")).toBool(true), false);
}

// A Gleanix.log of 50 MB that the writer cannot move aside (its archive folder is a file):
// the writer adds nothing to it, and the Log screen shows its newest lines only.
void TestE2eUntrusted::logScreenOnAHugeLogShowsItsTail()
{
    // A host of its own, because the log must have its size before the host starts.
    CHostFixture host;
    QString errInfo;
    QVERIFY2(host.prepare(errInfo), qPrintable(errInfo));
    // The host has not run yet, so the log's folder may still be missing; mkpath also succeeds
    // when it is there.
    QVERIFY(QDir().mkpath(QFileInfo(host.logFile()).path()));
    QVERIFY(CHostFixture::writeFile(QFileInfo(host.logFile()).path() + QStringLiteral("/archives"), "not a folder"));
    QFile file(host.logFile());
    QVERIFY(file.open(QIODevice::WriteOnly));
    const QByteArray line = "2027-01-03 09:00:00.000 | INF | 0001 | Check file exists succeeded. " + QByteArray(400, 'q') + '\n';
    int count = 0;
    // size() counts buffered bytes too. With 469 bytes a line, the loop ends after about 111,800
    // lines.
    for (; file.size() < 50 * 1024 * 1024; ++count)
        file.write(line);
    file.write("2027-01-03 09:00:00.001 | INF | 0001 | the last line\n");
    file.close();
    // Taken before the start, so that a single entry added by the running host would show in the
    // comparison below.
    const qint64 size = QFileInfo(host.logFile()).size();
    QVERIFY2(host.start(errInfo), qPrintable(errInfo));

    const QStringList items = logScreenItems(host);
    // Fewer than a tenth of the lines, about 11,000, proves that the screen did not load the whole
    // file; the check for an empty list also guards last() below.
    QVERIFY2(!items.isEmpty() && items.size() < count / 10, qPrintable(QString::number(items.size())));
    QCOMPARE(items.last(), QStringLiteral("2027-01-03 09:00:00.001 | INF | 0001 | the last line"));
    QCOMPARE(QFileInfo(host.logFile()).size(), size);
    QVERIFY2(host.stop(errInfo), qPrintable(errInfo));
    host.setKeepInstallation(QTest::currentTestFailed());
}

// The test process needs no GUI of its own: the screens belong to the host, which it reaches
// through the fixture.
QTEST_GUILESS_MAIN(TestE2eUntrusted)
#include "tst_e2e_untrusted.moc"
