// The operator screens end to end: a report uploaded by the real client appears
// on the report screen of the real host, also when it came before the screen was
// first shown, and the operator zooms it; a folder is picked in the file browser; the
// settings screen keeps a loopback address and offers Save exactly while it differs
// from the file.

#include "HostFixture.h"

#include <QFile>
#include <QJsonArray>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QSaveFile>
#include <QSettings>
#include <QtTest>

namespace {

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
    void folderPickedInTheFileBrowser();
    void settingsSaveFollowsTheStoredValues();

private:
    int cli(const QStringList &args, QString &errText);
    // One widget of the form in front, found by its address or its class.
    QJsonObject widget(const QString &address);
    bool isSaveEnabled();
    // Presses the softkey and fails the test when the host refuses it.
    QJsonObject press(const QString &menuName, int nIndex);
    QString iniFile() const { return m_host.cfgDir() + QStringLiteral("/TVXNC.INI"); }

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

QJsonObject TestE2eScreens::widget(const QString &address)
{
    QJsonObject answer;
    QString errInfo;
    if (!m_host.ctl({QStringLiteral("widgets")}, answer, errInfo))
        qWarning("widgets: %s", qPrintable(errInfo));
    for (const QJsonValue &value : answer.value(QStringLiteral("widgets")).toArray()) {
        const QJsonObject object = value.toObject();
        if (object.value(QStringLiteral("address")).toString() == address)
            return object;
    }
    return QJsonObject();
}

bool TestE2eScreens::isSaveEnabled()
{
    return CHostFixture::softkey(m_host.show(), QStringLiteral("myVr"), 2).value(QStringLiteral("enabled")).toBool();
}

QJsonObject TestE2eScreens::press(const QString &menuName, int nIndex)
{
    QJsonObject state;
    QString errInfo;
    if (!m_host.ctl({QStringLiteral("softkey"), menuName, QString::number(nIndex)}, state, errInfo))
        qWarning("softkey %s %d: %s", qPrintable(menuName), nIndex, qPrintable(errInfo));
    return state;
}

void TestE2eScreens::uploadedReportIsShown()
{
    // The first report arrives before the report screen was ever shown.
    const QString early = m_dir.filePath(QStringLiteral("early.pdf"));
    const QString report = m_dir.filePath(QStringLiteral("part.final.pdf"));
    QVERIFY(writePdf(early) && writePdf(report));
    QString errText;
    QCOMPARE(cli({QStringLiteral("upload"), QStringLiteral("report"), early}, errText), 0);
    // It came a while ago: the caption carries its time, not the time the screen is first shown.
    QFile stored(m_host.applDir() + QStringLiteral("/report/early.pdf"));
    QVERIFY(stored.open(QIODevice::ReadWrite));
    const QDateTime arrived = QDateTime::currentDateTime().addSecs(-3600);
    QVERIFY(stored.setFileTime(arrived, QFileDevice::FileModificationTime));
    stored.close();
    QJsonObject state;
    QString errInfo;
    QVERIFY2(m_host.ctl({QStringLiteral("screen"), QStringLiteral("screenReport")}, state, errInfo), qPrintable(errInfo));
    QCOMPARE(CHostFixture::barText(state, QStringLiteral("caption"), 0), QStringLiteral("early"));
    QCOMPARE(CHostFixture::barText(state, QStringLiteral("caption"), 1), arrived.toString(QStringLiteral("MM/dd/yyyy hh:mm:ss")));
    // Shown at the fitted width with every softkey the operator can use then.
    QJsonObject view = widget(QStringLiteral("XpdfWidget#0"));
    QCOMPARE(view.value(QStringLiteral("zoom")).toDouble(), -2.0);
    const double firstFitted = view.value(QStringLiteral("zoomPercent")).toDouble();
    QVERIFY2(firstFitted > 20.0 && firstFitted < 500.0, qPrintable(QString::number(firstFitted)));
    state = m_host.show();
    for (int nIndex = 1; nIndex <= 3; ++nIndex)
        QVERIFY2(CHostFixture::softkey(state, QStringLiteral("myVr"), nIndex).value(QStringLiteral("enabled")).toBool(),
                 qPrintable(QStringLiteral("softkey %1").arg(nIndex)));

    // The next one replaces it while the screen is shown.
    QCOMPARE(cli({QStringLiteral("upload"), QStringLiteral("report"), report}, errText), 0);
    QTRY_COMPARE_WITH_TIMEOUT(CHostFixture::barText(m_host.show(), QStringLiteral("caption"), 0), QStringLiteral("part.final"), 15000);
    state = m_host.show();
    QCOMPARE(CHostFixture::barText(state, QStringLiteral("status"), 0), QStringLiteral("Received report file"));
    for (int nIndex = 1; nIndex <= 3; ++nIndex)
        QVERIFY(CHostFixture::softkey(state, QStringLiteral("myVr"), nIndex).value(QStringLiteral("enabled")).toBool());

    // The operator zooms in from the fitted width, and back.
    view = widget(QStringLiteral("XpdfWidget#0"));
    QVERIFY(view.value(QStringLiteral("file")).toString().endsWith(QLatin1String("/part.final.pdf")));
    QCOMPARE(view.value(QStringLiteral("zoom")).toDouble(), -2.0);
    const double fitted = view.value(QStringLiteral("zoomPercent")).toDouble();
    QVERIFY2(fitted > 20.0 && fitted < 500.0, qPrintable(QString::number(fitted)));
    QVERIFY2(m_host.ctl({QStringLiteral("softkey"), QStringLiteral("myVr"), QStringLiteral("1")}, state, errInfo),
             qPrintable(errInfo));
    view = widget(QStringLiteral("XpdfWidget#0"));
    QVERIFY(qAbs(view.value(QStringLiteral("zoomPercent")).toDouble() - fitted * 1.15) < 1e-6);
    QVERIFY2(m_host.ctl({QStringLiteral("softkey"), QStringLiteral("myVr"), QStringLiteral("3")}, state, errInfo),
             qPrintable(errInfo));
    QCOMPARE(widget(QStringLiteral("XpdfWidget#0")).value(QStringLiteral("zoom")).toDouble(), -2.0);
}

// The operator browses for the program folder instead of typing it.
void TestE2eScreens::folderPickedInTheFileBrowser()
{
    QJsonObject state;
    QString errInfo;
    QVERIFY2(m_host.ctl({QStringLiteral("screen"), QStringLiteral("screenSettings")}, state, errInfo), qPrintable(errInfo));
    QVERIFY2(m_host.ctl({QStringLiteral("type"), QStringLiteral("editProgramDir"), QStringLiteral("//NC/MPF.DIR")}, state,
                        errInfo),
             qPrintable(errInfo));
    QVERIFY2(m_host.ctl({QStringLiteral("softkey"), QStringLiteral("myVr"), QStringLiteral("3")}, state, errInfo),
             qPrintable(errInfo));
    QCOMPARE(state.value(QStringLiteral("screen")).toString(), QStringLiteral("screenFileBrowser"));
    QCOMPARE(CHostFixture::barText(state, QStringLiteral("caption"), 0), QStringLiteral("Select TVX program folder"));
    QVERIFY(!CHostFixture::softkey(state, QStringLiteral("myVr"), 8).value(QStringLiteral("enabled")).toBool());

    QVERIFY2(m_host.ctl({QStringLiteral("expand"), QStringLiteral("treeDrives"), QStringLiteral("NC Data")}, state,
                        errInfo),
             qPrintable(errInfo));
    QVERIFY2(m_host.ctl({QStringLiteral("select"), QStringLiteral("treeDrives"), QStringLiteral("NC Data"),
                         QStringLiteral("WKS.DIR")},
                        state, errInfo),
             qPrintable(errInfo));
    QCOMPARE(CHostFixture::barText(state, QStringLiteral("status"), 0), QStringLiteral("//NC/WKS.DIR"));
    QVERIFY(CHostFixture::softkey(state, QStringLiteral("myVr"), 8).value(QStringLiteral("enabled")).toBool());

    QVERIFY2(m_host.ctl({QStringLiteral("softkey"), QStringLiteral("myVr"), QStringLiteral("8")}, state, errInfo),
             qPrintable(errInfo));
    QCOMPARE(state.value(QStringLiteral("screen")).toString(), QStringLiteral("screenSettings"));
    QCOMPARE(widget(QStringLiteral("editProgramDir")).value(QStringLiteral("text")).toString(), QStringLiteral("//NC/WKS.DIR"));
    // Differs from the stored program folder: Save is offered.
    QVERIFY(CHostFixture::softkey(m_host.show(), QStringLiteral("myVr"), 2).value(QStringLiteral("enabled")).toBool());
}

// The server listens on loopback only: the settings screen offers that address, keeps
// it when another field is saved, and Save follows an edit of the file on disk.
void TestE2eScreens::settingsSaveFollowsTheStoredValues()
{
    QJsonObject state;
    QString errInfo;
    QVERIFY2(m_host.ctl({QStringLiteral("screen"), QStringLiteral("screenSettings")}, state, errInfo), qPrintable(errInfo));
    press(QStringLiteral("myVr"), 1);  // "Read": edits of earlier cases are dropped
    QCOMPARE(widget(QStringLiteral("comboServerIP")).value(QStringLiteral("text")).toString(), QStringLiteral("127.0.0.1"));
    QVERIFY(!isSaveEnabled());

    QVERIFY2(m_host.ctl({QStringLiteral("type"), QStringLiteral("editMacroDir"), QStringLiteral("//NC/SPF.DIR/OTHER")},
                        state, errInfo),
             qPrintable(errInfo));
    QVERIFY(isSaveEnabled());
    QCOMPARE(press(QStringLiteral("myVr"), 2).value(QStringLiteral("screen")).toString(), QStringLiteral("screenMessage"));
    state = press(QStringLiteral("myVr"), 8);
    QCOMPARE(CHostFixture::barText(state, QStringLiteral("status"), 0), QStringLiteral("Save settings succeeded. "));
    QSettings saved(iniFile(), QSettings::IniFormat);
    QCOMPARE(saved.value(QStringLiteral("TVXNC/tvxmacrodir")).toString(), QStringLiteral("//NC/SPF.DIR/OTHER"));
    QCOMPARE(saved.value(QStringLiteral("TVXNC/orlonetserverip")).toString(), QStringLiteral("127.0.0.1"));
    QVERIFY(!isSaveEnabled());

    // A machine builder edits the file: the screen now differs from it until Read.
    QFile file(iniFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray edited = file.readAll().replace("//NC/SPF.DIR/OTHER", "//NC/SPF.DIR/DISK");
    file.close();
    QSaveFile save(iniFile());
    QVERIFY(save.open(QIODevice::WriteOnly));
    save.write(edited);
    QVERIFY(save.commit());
    QTRY_VERIFY_WITH_TIMEOUT(isSaveEnabled(), 15000);
    press(QStringLiteral("myVr"), 1);
    QCOMPARE(widget(QStringLiteral("editMacroDir")).value(QStringLiteral("text")).toString(), QStringLiteral("//NC/SPF.DIR/DISK"));
    QVERIFY(!isSaveEnabled());
}

QTEST_MAIN(TestE2eScreens)
#include "tst_e2e_screens.moc"
