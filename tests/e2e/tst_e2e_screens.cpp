// The operator screens end to end: a report uploaded by the real client appears
// on the report screen of the real host, also when it came before the screen was
// first shown.

#include "HostFixture.h"

#include <QJsonArray>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QtTest>

namespace {

QString barText(const QJsonObject &state, const QString &bar, int nIndex)
{
    return state.value(bar).toObject().value(QStringLiteral("texts")).toArray().at(nIndex).toString();
}

bool writePdf(const QString &path)
{
    QPdfWriter writer(path);
    QPainter painter(&writer);
    painter.drawText(100, 100, QStringLiteral("Measurement report"));
    return painter.end();
}

} // namespace

class TestE2eScreens : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void uploadedReportIsShown();

private:
    int cli(const QStringList &args, QString &errText);

    CHostFixture m_host;
    quint16 m_port = 0;
    QTemporaryDir m_dir;
};

void TestE2eScreens::initTestCase()
{
    QString errInfo;
    QVERIFY2(m_host.prepare(errInfo), qPrintable(errInfo));
    QVERIFY2(m_host.startWithServer(m_port, errInfo), qPrintable(errInfo));
}

void TestE2eScreens::cleanupTestCase()
{
    QString errInfo;
    QVERIFY2(m_host.stop(errInfo), qPrintable(errInfo));
    m_host.setKeepInstallation(QTest::currentTestFailed());
}

int TestE2eScreens::cli(const QStringList &args, QString &errText)
{
    QProcess process;
    process.start(CHostFixture::executable(QStringLiteral("orlo-cli")),
                  QStringList{QStringLiteral("--server"), QStringLiteral("127.0.0.1:%1").arg(m_port),
                              QStringLiteral("--app-dir"), m_host.applDir()}
                      + args);
    if (!process.waitForFinished(60000))
        process.kill();
    errText = QString::fromUtf8(process.readAllStandardError()).trimmed();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

void TestE2eScreens::uploadedReportIsShown()
{
    // The first report arrives before the report screen was ever shown.
    const QString early = m_dir.filePath(QStringLiteral("early.pdf"));
    const QString report = m_dir.filePath(QStringLiteral("part.final.pdf"));
    QVERIFY(writePdf(early) && writePdf(report));
    QString errText;
    QCOMPARE(cli({QStringLiteral("upload"), QStringLiteral("report"), early}, errText), 0);
    QJsonObject state;
    QString errInfo;
    QVERIFY2(m_host.ctl({QStringLiteral("screen"), QStringLiteral("screenReport")}, state, errInfo), qPrintable(errInfo));
    QCOMPARE(barText(state, QStringLiteral("caption"), 0), QStringLiteral("early"));
    QVERIFY(QDateTime::fromString(barText(state, QStringLiteral("caption"), 1), QStringLiteral("MM/dd/yyyy hh:mm:ss")).isValid());
    QVERIFY(CHostFixture::softkey(state, QStringLiteral("myVr"), 3).value(QStringLiteral("enabled")).toBool());

    // The next one replaces it while the screen is shown.
    QCOMPARE(cli({QStringLiteral("upload"), QStringLiteral("report"), report}, errText), 0);
    QTRY_COMPARE_WITH_TIMEOUT(barText(m_host.show(), QStringLiteral("caption"), 0), QStringLiteral("part.final"), 15000);
    state = m_host.show();
    QCOMPARE(barText(state, QStringLiteral("status"), 0), QStringLiteral("Received report file"));
    for (int nIndex = 1; nIndex <= 3; ++nIndex)
        QVERIFY(CHostFixture::softkey(state, QStringLiteral("myVr"), nIndex).value(QStringLiteral("enabled")).toBool());
}

QTEST_MAIN(TestE2eScreens)
#include "tst_e2e_screens.moc"
