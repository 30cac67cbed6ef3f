/*
 * Checks the process-wide fault registry without an NC. Faults go in as words, through add() or
 * from a file, and name a service, an operation and a code, with optional match, times and delay.
 * A call then asks for its fault through take(), which hands out the first one that fits, or
 * through failed(), which also waits out the delay. Since the tests share the one registry,
 * cleanup() has to empty it after each test and each row.
 */
#include <NcFaultRegistry.h>

#include <QtTest>

// The fault registry on its own: which call a fault hits, how often, and a machine's
// faults file.
class TestVncFaults final : public QObject {
    Q_OBJECT

private slots:
    void cleanup();

    void firstMatchingFaultHitsTheCall_data();
    void firstMatchingFaultHitsTheCall();
    void faultIsSpentAfterItsTimes();
    void synchronousCallWaitsOutTheDelay();
    void loadsFaultsFile();
    void badLineOfFaultsFileSetsNothing();

private:
    static bool add(const QString& words);
    // A faults file with the content in the folder; its name.
    static QString writeFaults(const QTemporaryDir& dir, const QByteArray& content);
};

void TestVncFaults::cleanup()
{
    CNcFaultRegistry::instance().clear();
}

// Takes a fault as one text, in the form of a line of the faults file. It is split at single
// blanks, so two blanks in a row would yield an empty word.
bool TestVncFaults::add(const QString& words)
{
    QString errInfo;
    const bool bAdded = CNcFaultRegistry::instance().add(words.split(QLatin1Char(' ')), errInfo);
    if (!bAdded)
        qWarning("%s: %s", qPrintable(words), qPrintable(errInfo));
    return bAdded;
}

QString TestVncFaults::writeFaults(const QTemporaryDir& dir, const QByteArray& content)
{
    QFile file(dir.filePath(QStringLiteral("faults")));
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return QString();
    return file.fileName();
}

void TestVncFaults::firstMatchingFaultHitsTheCall_data()
{
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("subject2");
    QTest::addColumn<long>("code");

    // The match is a part of the subject and ignores case: result.MPF is found at the end of this
    // path.
    QTest::newRow("matched, other letter case") << "//NC/WKS.DIR/TARVEX.WPD/RESULT.MPF" << QString() << 0x81501004L;
    QTest::newRow("matched by the second subject") << "/tmp/x.mpf" << "//NC/MPF.DIR/result.mpf" << 0x81501004L;
    // Contains no result.MPF, so the first fault is passed over and the one without a match
    // applies.
    QTest::newRow("second fault, without match") << "//NC/MPF.DIR/MAIN.MPF" << QString() << -5L;
}

void TestVncFaults::firstMatchingFaultHitsTheCall()
{
    QFETCH(QString, subject);
    QFETCH(QString, subject2);
    QFETCH(long, code);

    // The order of adding decides. The general fault in the next line would fit each row as well,
    // so it has to come after the one with the match.
    QVERIFY(add(QStringLiteral("file copyFile 0x81501004 --match result.MPF")));
    QVERIFY(add(QStringLiteral("file copyFile -5")));
    QVERIFY(add(QStringLiteral("file moveFile 7")));
    CNcFaultRegistry::SHit fault;
    QVERIFY(CNcFaultRegistry::take("file", "copyFile", subject, fault, subject2));
    QCOMPARE(fault.code, code);
    // Another operation of the same service is not touched by them.
    QVERIFY(!CNcFaultRegistry::take("file", "exist", subject, fault));
}

void TestVncFaults::faultIsSpentAfterItsTimes()
{
    QVERIFY(add(QStringLiteral("pm JobCompleted cancel --times 2 --delay 250")));
    CNcFaultRegistry::SHit fault;
    QVERIFY(CNcFaultRegistry::take("pm", "JobCompleted", QString(), fault));
    QVERIFY(fault.cancel);
    QCOMPARE(fault.delayMs, 250);
    // The first hit used up one of the two times, and the count left is visible in the list.
    QCOMPARE(CNcFaultRegistry::instance().faults().first().times, 1);
    QVERIFY(CNcFaultRegistry::take("pm", "JobCompleted", QString(), fault));
    // The last hit removes the fault from the registry, so the third call goes through.
    QVERIFY(CNcFaultRegistry::instance().faults().isEmpty());
    QVERIFY(!CNcFaultRegistry::take("pm", "JobCompleted", QString(), fault));
}

// A late but good answer is no failure; a late refusal fails once its delay is over.
void TestVncFaults::synchronousCallWaitsOutTheDelay()
{
    // Both faults fit the same call. As each lasts for one hit, the first call gets the late
    // answer 0 and the second the late refusal -81.
    QVERIFY(add(QStringLiteral("pi start 0 --delay 200 --times 1")));
    QVERIFY(add(QStringLiteral("pi start -81 --delay 100 --times 1")));
    long code = 0;
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!CNcFaultRegistry::failed("pi", "start", code));
    QVERIFY(timer.elapsed() >= 200);
    QVERIFY(CNcFaultRegistry::failed("pi", "start", code));
    QCOMPARE(code, -81L);
    // The timer was not restarted: 200 ms of the first call and 100 ms of the second add up to
    // 300.
    QVERIFY(timer.elapsed() >= 300);
    // A caller that waits less gives up.
    QVERIFY(!CNcFaultRegistry::answersWithin(CNcFaultRegistry::SHit{0, false, 5000}, 10));
}

void TestVncFaults::loadsFaultsFile()
{
    QTemporaryDir dir;
    const QString file =
        writeFaults(dir, "# from power-on\n\nalarm init -4 --times 1\n  data  advise 0x300002   --match TVX_FILE\n");
    QString errInfo;
    QVERIFY(CNcFaultRegistry::instance().load(file, errInfo));
    const QVector<CNcFaultRegistry::SFault> faults = CNcFaultRegistry::instance().faults();
    QCOMPARE(faults.size(), 2);
    QCOMPARE(faults.at(0).code, -4L);
    QCOMPARE(faults.at(1).match, QStringLiteral("TVX_FILE"));
    // A file that does not exist counts as loaded, and the faults set before stay in place.
    QVERIFY(CNcFaultRegistry::instance().load(dir.filePath(QStringLiteral("none")), errInfo));
    QCOMPARE(CNcFaultRegistry::instance().faults().size(), 2);
}

void TestVncFaults::badLineOfFaultsFileSetsNothing()
{
    QTemporaryDir dir;
    // The first line is valid by itself. It must not take effect either, as a file is taken over
    // as a whole or not at all.
    const QString file = writeFaults(dir, "alarm init -4\ndata reed 1\n");
    QString errInfo;
    QVERIFY(!CNcFaultRegistry::instance().load(file, errInfo));
    // The message starts with the file and the line number, counted from 1, so the bad line can be
    // found.
    QVERIFY2(errInfo.startsWith(file + QStringLiteral(":2: no operation 'data reed'")), qPrintable(errInfo));
    QVERIFY(CNcFaultRegistry::instance().faults().isEmpty());
}

QTEST_GUILESS_MAIN(TestVncFaults)
#include "tst_vnc_faults.moc"
