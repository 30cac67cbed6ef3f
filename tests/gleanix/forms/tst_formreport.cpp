// The report screen as the operator and the report upload use it: loading and
// closing a report, its caption, and the zoom softkeys with their limits.

#include "FormHarness.h"

#include "form/GleanixFormReport.h"

#include <XpdfWidget.h>

#include <QPainter>
#include <QPdfWriter>
#include <QtTest>

namespace {

// Writes a PDF with one line of text. end() completes the document and returns false if the
// painter was not active, for example because the path could not be written.
bool writePdf(const QString &path)
{
    QPdfWriter writer(path);
    QPainter painter(&writer);
    painter.drawText(100, 100, QStringLiteral("Measurement report"));
    return painter.end();
}

} // namespace

// Each test gets a new harness and a new form, but the two temporary folders live as long as the
// test object. What a test leaves in them is seen by the next one.
class TestFormReport : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void captionFollowsTheLoadedReport();
    void closeOnlyTheShownReport();
    void zoomLimits_data();
    void zoomLimits();
    void resetFitsTheWidth();
    void showsTheReportOfAnEarlierUpload();

private:
    // The report screen first shown, on the application folder of the test (its
    // report folder holds what the test put there).
    void createForm();
    // The screen shown again: the form updates its softkeys on attach.
    void reattach();
    // Tells whether a softkey of the report screen is enabled: 1 zooms in, 2 zooms out and 3
    // resets the zoom.
    bool softkey(int nIndex) const { return m_pHarness->isSoftkeyEnabled(QStringLiteral("screenReport"), nIndex); }

    std::unique_ptr<CFormHarness> m_pHarness;
    // This pointer and the next one refer to widgets of the harness and are valid only while it
    // lives; cleanup() clears them with it.
    GleanixFormReport *m_pForm = nullptr;
    XpdfWidget *m_pView = nullptr;
    QTemporaryDir m_dir;
    // Shared by all tests. The form picks up a report found here when it is created, so a test
    // that puts one in has to remove it again.
    QTemporaryDir m_applDir;
    QString m_report;
};


void TestFormReport::init()
{
    createForm();
    // A QVERIFY that fails in createForm() returns from that function only. This check stops
    // init() before the null pointers are used.
    QVERIFY(m_pView);
    // The size of the form on the host's screen, so that fitting the width gives a real zoom.
    m_pForm->resize(800, 600);
    m_pForm->show();
    // The second dot is deliberate: only the last suffix may be cut for the caption, which gives
    // "part.final" and not "part".
    m_report = m_dir.filePath(QStringLiteral("part.final.pdf"));
    QVERIFY(writePdf(m_report));
}

void TestFormReport::createForm()
{
    m_pHarness = std::make_unique<CFormHarness>();
    QVERIFY2(m_pHarness->isValid(), qPrintable(m_pHarness->errorText()));
    // Must come before the form is first shown, because the form looks into the report folder when
    // it is created.
    CFormHarness::useApplDir(m_applDir.path());
    m_pForm = m_pHarness->show<GleanixFormReport>(QStringLiteral("screenReport"));
    QVERIFY(m_pForm);
    m_pView = m_pForm->findChild<XpdfWidget *>();
}

// Also called by a test in the middle of its run. Qt Test calls it once more afterwards, which
// does no harm because the pointers are then already empty.
void TestFormReport::cleanup()
{
    m_pHarness.reset();
    m_pForm = nullptr;
    m_pView = nullptr;
}

// A zoom set directly on the view does not reach the softkeys. Leaving the screen and coming back
// makes the same form work them out again.
void TestFormReport::reattach()
{
    QVERIFY(m_pHarness->show(QStringLiteral("screenTest")));
    QCOMPARE(m_pHarness->show<GleanixFormReport>(QStringLiteral("screenReport")), m_pForm);
}

void TestFormReport::captionFollowsTheLoadedReport()
{
    QCOMPARE(m_pForm->captionBar().elementText(0), QStringLiteral("Gleanix - Report"));
    QCOMPARE(m_pForm->captionBar().elementText(1), QString());
    // Without a report there is nothing to zoom, so all three softkeys are off.
    QVERIFY(!softkey(1) && !softkey(2) && !softkey(3));

    // The order the report upload uses.
    QVERIFY(QMetaObject::invokeMethod(m_pForm, "closeReport", Q_ARG(QString, QString())));
    m_pForm->setStatusBarElementText(QStringLiteral("Received report file"), 0);
    QVERIFY(QMetaObject::invokeMethod(m_pForm, "loadReport", Q_ARG(QString, m_report)));
    QCOMPARE(m_pView->getFileName(), m_report);
    QCOMPARE(m_pForm->captionBar().elementText(0), QStringLiteral("part.final"));
    // Caption element 1 is a date and time. Only its format is checked, since the value depends on
    // when the test runs.
    QVERIFY(QDateTime::fromString(m_pForm->captionBar().elementText(1), QStringLiteral("MM/dd/yyyy hh:mm:ss")).isValid());
    // The upload sets its message before it loads the report, so loading must leave the status bar
    // alone.
    QCOMPARE(m_pForm->statusBar().elementText(0), QStringLiteral("Received report file"));
    const double zoom = m_pView->getZoomPercent(1);
    // The fitted zoom has to lie inside the limits; otherwise one of the zoom softkeys would
    // rightly be off and the next check would fail.
    QVERIFY2(zoom > 20.0 && zoom < 500.0, qPrintable(QString::number(zoom)));
    QVERIFY(softkey(1) && softkey(2) && softkey(3));

    // A file that cannot be loaded: its name in the caption, nothing to zoom.
    m_pForm->loadReport(m_dir.filePath(QStringLiteral("missing.pdf")));
    QCOMPARE(m_pForm->captionBar().elementText(0), QStringLiteral("missing"));
    QVERIFY(!softkey(1) && !softkey(2) && !softkey(3));
}

void TestFormReport::closeOnlyTheShownReport()
{
    m_pForm->loadReport(m_report);
    // The upload may ask to close a report that is not on the screen. The one shown must stay.
    m_pForm->closeReport(m_dir.filePath(QStringLiteral("other.pdf")));
    QCOMPARE(m_pView->getFileName(), m_report);
    QCOMPARE(m_pForm->captionBar().elementText(0), QStringLiteral("part.final"));

    // The same path in capitals still closes the report, so the names are compared without regard
    // to case.
    m_pForm->closeReport(m_report.toUpper());
    QVERIFY(m_pView->getFileName().isEmpty());
    QCOMPARE(m_pForm->captionBar().elementText(0), QStringLiteral("Gleanix - Report"));
    QVERIFY(!softkey(1) && !softkey(2) && !softkey(3));
}

void TestFormReport::zoomLimits_data()
{
    QTest::addColumn<double>("start");
    QTest::addColumn<int>("softkey");
    QTest::addColumn<double>("expected");
    QTest::addColumn<bool>("zoomInEnabled");
    QTest::addColumn<bool>("zoomOutEnabled");

    // A step in multiplies by 1.15: 450 x 1.15 = 517.5. The step is not cut off at the limit;
    // passing it only turns the softkey off afterwards.
    QTest::newRow("zoom in from 450 %") << 450.0 << 1 << 517.5 << false << true;
    QTest::newRow("zoom in from 100 %") << 100.0 << 1 << 115.0 << true << true;
    // A step out multiplies by 0.85: 22 x 0.85 = 18.7, which is below the lower limit, so zooming
    // out is off and zooming in stays on.
    QTest::newRow("zoom out from 22 %") << 22.0 << 2 << 18.7 << true << false;
    QTest::newRow("zoom out from 100 %") << 100.0 << 2 << 85.0 << true << true;
}

void TestFormReport::zoomLimits()
{
    QFETCH(double, start);
    QFETCH(int, softkey);
    QFETCH(double, expected);
    QFETCH(bool, zoomInEnabled);
    QFETCH(bool, zoomOutEnabled);

    m_pForm->loadReport(m_report);
    m_pView->setZoom(start);
    // Brings the softkeys in line with the start value before one of them is pressed.
    reattach();
    QVERIFY(m_pHarness->press(QStringLiteral("myVr"), softkey));
    // Products such as 22 x 0.85 are not exact in a double, so a small tolerance is needed.
    QVERIFY2(qAbs(m_pView->getZoomPercent(1) - expected) < 1e-9, qPrintable(QString::number(m_pView->getZoomPercent(1))));
    // The fetched column named softkey hides the member function, hence the this-> here and below.
    QCOMPARE(this->softkey(1), zoomInEnabled);
    QCOMPARE(this->softkey(2), zoomOutEnabled);
    QVERIFY(this->softkey(3));
}

void TestFormReport::resetFitsTheWidth()
{
    m_pForm->loadReport(m_report);
    m_pView->setZoom(450.0);
    reattach();
    // One step from 450 % gives 517.5 %, past the upper limit, so the reset has a switched-off
    // softkey to turn on again.
    QVERIFY(m_pHarness->press(QStringLiteral("myVr"), 1));
    QVERIFY(!softkey(1));
    QVERIFY(m_pHarness->press(QStringLiteral("myVr"), 3));
    // After the reset getZoom() returns a negative mode value for fitting the width, not a
    // percentage.
    QCOMPARE(m_pView->getZoom(), -2.0);
    QVERIFY(softkey(1));
}

// A report uploaded before the report screen was ever shown waits in the report
// folder; the form created later shows the newest one there.
void TestFormReport::showsTheReportOfAnEarlierUpload()
{
    // Ends the form made by init(), which was created while the report folder was still empty.
    cleanup();
    const QDir reportDir(m_applDir.filePath(QStringLiteral("report")));
    QVERIFY(reportDir.mkpath(QStringLiteral(".")));
    const QString older = reportDir.filePath(QStringLiteral("older.pdf"));
    const QString newest = reportDir.filePath(QStringLiteral("part.final.pdf"));
    QVERIFY(writePdf(older) && writePdf(newest));
    QFile olderFile(older);
    QVERIFY(olderFile.open(QIODevice::ReadWrite));
    // Both files are written within moments of each other, so the modification time of one is
    // moved back 60 seconds to give a clear order.
    QVERIFY(olderFile.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
    olderFile.close();

    createForm();
    QVERIFY(m_pView);
    QCOMPARE(m_pView->getFileName(), newest);
    QCOMPARE(m_pForm->captionBar().elementText(0), QStringLiteral("part.final"));
    QVERIFY(QDateTime::fromString(m_pForm->captionBar().elementText(1), QStringLiteral("MM/dd/yyyy hh:mm:ss")).isValid());
    QVERIFY(softkey(3));
    // The form has to let go of the report before the folder is deleted. The folder must go
    // because m_applDir is shared, and the next form created would show this report.
    cleanup();
    QVERIFY(QDir(reportDir).removeRecursively());
}

QTEST_MAIN(TestFormReport)
#include "tst_formreport.moc"
