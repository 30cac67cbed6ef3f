// Setting up a new machine end to end: its NC has no TVX_ variables until the operator
// activates UGUD on the settings screen of the real host; afterwards a part program's
// request file that writes TVX_VAR is served. A set-up installation has them at once.

#include "HostFixture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QtTest>

namespace {

const QString TvxFile = QStringLiteral("/NC/_N_NC_GD3_ACX/TVX_FILE");
// Element 5 as the part program counts it.
const QString TvxVar5 = QStringLiteral("/NC/_N_NC_GD3_ACX/TVX_VAR[6]");
constexpr int LongWaitMs = 15000;

} // namespace

class TestE2eUgud : public QObject
{
    Q_OBJECT

private slots:
    void newMachineIsSetUpFromTheSettingsScreen();
    void setUpInstallationHasTheDefinitions();

private:
    static bool ncHas(CHostFixture &host, const QString &address, QJsonObject *pAnswer = nullptr);
    static bool press(CHostFixture &host, int nIndex, const QString &expectedScreen);
    // The request folder of the default target //127.0.0.1/tarvex.
    static QString reqFolder(const CHostFixture &host);
};

bool TestE2eUgud::ncHas(CHostFixture &host, const QString &address, QJsonObject *pAnswer)
{
    QJsonObject answer;
    QString errInfo;
    const bool bOk = host.ctl({QStringLiteral("nc"), QStringLiteral("get"), address}, answer, errInfo);
    if (pAnswer)
        *pAnswer = answer;
    return bOk;
}

bool TestE2eUgud::press(CHostFixture &host, int nIndex, const QString &expectedScreen)
{
    QJsonObject answer;
    QString errInfo;
    if (!host.ctl({QStringLiteral("softkey"), QStringLiteral("myVr"), QString::number(nIndex)}, answer, errInfo)) {
        qWarning("softkey %d: %s", nIndex, qPrintable(errInfo));
        return false;
    }
    if (QTest::qWaitFor([&]() { return host.show().value(QStringLiteral("screen")).toString() == expectedScreen; },
                        LongWaitMs))
        return true;
    qWarning("softkey %d: screen %s not shown", nIndex, qPrintable(expectedScreen));
    return false;
}

QString TestE2eUgud::reqFolder(const CHostFixture &host)
{
    return host.installDir() + QStringLiteral("/vnc/net/127.0.0.1/tarvex/req");
}

void TestE2eUgud::newMachineIsSetUpFromTheSettingsScreen()
{
    CHostFixture host;
    QString errInfo;
    QVERIFY2(host.prepare(errInfo, QString(), {QStringLiteral("--new-machine")}), qPrintable(errInfo));
    QVERIFY2(host.start(errInfo), qPrintable(errInfo));
    QVERIFY(!ncHas(host, TvxFile));

    // A request before the activation fails: there is no TVX_VAR to write.
    QVERIFY(CHostFixture::writeFile(reqFolder(host) + QStringLiteral("/early.req"), "3 1 0 5 1.5\n"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(reqFolder(host) + QStringLiteral("/early.REP")), LongWaitMs);

    QCOMPARE(host.show().value(QStringLiteral("screen")).toString(), QStringLiteral("screenSettings"));
    // A UGUD.DEF that cannot be copied off the NC: the screen offers no confirmation.
    const QString ugudPath = host.installDir() + QStringLiteral("/vnc/nc/DEF.DIR/UGUD.DEF");
    QVERIFY(QDir().mkpath(ugudPath));
    QVERIFY(press(host, 4, QStringLiteral("screenUGUD")));
    QJsonObject ugud = host.show();
    QCOMPARE(CHostFixture::barText(ugud, QStringLiteral("status"), 0), QStringLiteral("Cannot load UGUD file"));
    QVERIFY(!CHostFixture::softkey(ugud, QStringLiteral("myVr"), 8).value(QStringLiteral("enabled")).toBool());
    QVERIFY(press(host, 7, QStringLiteral("screenSettings")));
    QVERIFY(QDir(ugudPath).removeRecursively());

    // The next visit loads it, and nothing of the failed one is left on the screen.
    QVERIFY(press(host, 4, QStringLiteral("screenUGUD")));
    ugud = host.show();
    QCOMPARE(CHostFixture::barText(ugud, QStringLiteral("caption"), 0), QStringLiteral("Activate UGUD"));
    QCOMPARE(CHostFixture::barText(ugud, QStringLiteral("status"), 0), QString());
    QVERIFY(CHostFixture::softkey(ugud, QStringLiteral("myVr"), 8).value(QStringLiteral("enabled")).toBool());
    QVERIFY(press(host, 8, QStringLiteral("screenMessage")));
    QVERIFY(press(host, 8, QStringLiteral("screenSettings")));
    QTRY_COMPARE_WITH_TIMEOUT(CHostFixture::barText(host.show(), QStringLiteral("status"), 0),
                              QStringLiteral("Activate UGUD succeeded. Please restart HMI."), LongWaitMs);
    QVERIFY2(host.waitForLog(QStringLiteral("Activate UGUD succeeded"), errInfo), qPrintable(errInfo));
    QVERIFY(ncHas(host, TvxFile));

    // The part program's request now reaches TVX_VAR.
    QVERIFY(CHostFixture::writeFile(reqFolder(host) + QStringLiteral("/write.req"), "3 1 0 5 2.5\n"));
    QVERIFY2(host.waitForLog(QStringLiteral("Write variable succeeded. ReqFile=write.req, Index=5, Value=2.5"),
                             errInfo),
             qPrintable(errInfo));
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(reqFolder(host) + QStringLiteral("/write.req")), LongWaitMs);
    QJsonObject answer;
    QVERIFY(ncHas(host, TvxVar5, &answer));
    QCOMPARE(answer.value(QStringLiteral("value")).toDouble(), 2.5);

    QVERIFY2(host.stop(errInfo), qPrintable(errInfo));
    host.setKeepInstallation(QTest::currentTestFailed());
}

void TestE2eUgud::setUpInstallationHasTheDefinitions()
{
    CHostFixture host;
    QString errInfo;
    QVERIFY2(host.prepare(errInfo), qPrintable(errInfo));
    QVERIFY2(host.start(errInfo), qPrintable(errInfo));
    QVERIFY(ncHas(host, TvxFile));
    QVERIFY(ncHas(host, TvxVar5));

    QFile ugud(host.installDir() + QStringLiteral("/vnc/nc/DEF.DIR/UGUD.DEF"));
    QVERIFY(ugud.open(QIODevice::ReadOnly));
    const QByteArray content = ugud.readAll();
    QVERIFY2(content.startsWith("; NC Server Variables\nDEF NCK INT TVX_FILE\n") && content.endsWith("\nM30\n"),
             content.constData());
    QVERIFY2(host.stop(errInfo), qPrintable(errInfo));
    host.setKeepInstallation(QTest::currentTestFailed());
}

QTEST_GUILESS_MAIN(TestE2eUgud)
#include "tst_e2e_ugud.moc"
