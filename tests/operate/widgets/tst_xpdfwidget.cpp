/*
 * Checks XpdfWidget against a small PDF that the test writes itself into a temporary folder.
 * initTestCase() makes that report once and initialises the widget library. Qt Test then calls
 * init() and cleanup() around each test function and each data row, so a test starts with a new
 * view that has nothing loaded. The tests load the report and compare return codes, file name,
 * page count and zoom, or grab the widget and count pixels of an exact colour.
 */
#include <XpdfWidget.h>

#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Both colours go into the view's constructor and are counted again in the grabbed image, so they
// have to differ from each other and from the black of the report.
const QColor Paper(255, 255, 255);
const QColor Matte(128, 128, 128);

// Two A4 pages, the first with a black block in its upper left quarter.
QString writeReport(const QString& folder)
{
    const QString fileName = folder + QStringLiteral("/part.final.pdf");
    QPdfWriter writer(fileName);
    writer.setPageSize(QPageSize(QPageSize::A4));
    // At 72 dpi one painter unit is one PDF point, so the 200 x 200 block covers 200 points each
    // way.
    writer.setResolution(72);
    QPainter painter(&writer);
    painter.fillRect(QRect(60, 60, 200, 200), Qt::black);
    painter.drawText(QPoint(60, 320), QStringLiteral("Measurement report"));
    writer.newPage();
    painter.drawText(QPoint(60, 100), QStringLiteral("Page 2"));
    // Finishes the PDF, so the file is complete before its name is handed to a reader.
    painter.end();
    return fileName;
}

// Counts exact matches only: a blended pixel at the edge of a letter is neither black nor paper.
// The callers convert to RGB32 first, which makes each pixel opaque, as the colours compared with
// it are.
int countPixels(const QImage& image, const QColor& colour)
{
    int nCount = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            nCount += image.pixelColor(x, y) == colour ? 1 : 0;
        }
    }
    return nCount;
}

} // namespace

// The PDF view: loading, zoom, fitting the width, rendering and closing.
class TestXpdfWidget final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void initAcceptsNoOrAReadableConfiguration();
    void loadsAndClosesAReport();
    void failedLoadsLeaveTheViewEmpty_data();
    void failedLoadsLeaveTheViewEmpty();
    void zoomsInPercent_data();
    void zoomsInPercent();
    void fitsThePageWidth();
    void rendersThePages();

private:
    // Holds the report and the broken file of the failing load; the folder and its content go when
    // the test object is destroyed.
    QTemporaryDir m_dir;
    QString m_report;
    std::unique_ptr<XpdfWidget> m_pView;
};

void TestXpdfWidget::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_report = writeReport(m_dir.path());
    QVERIFY(QFile::exists(m_report));
    // An empty name means no configuration file, which has to be accepted too. It runs here
    // because initTestCase() comes before the first view is built.
    QCOMPARE(XpdfWidget::init(QString()), XpdfWidget::pdfOk);
}

// Runs before each data row as well, so a zoom or a file from one row cannot leak into the next.
void TestXpdfWidget::init()
{
    m_pView = std::make_unique<XpdfWidget>(Paper, Matte, false);
    m_pView->resize(640, 480);
    m_pView->setContinuousMode(true);
    m_pView->enableHyperlinks(false);
    m_pView->enableSelect(false);
    m_pView->enablePan(false);
}

// Also called after a failed check, so a view left open by a test that stopped early is still
// destroyed.
void TestXpdfWidget::cleanup()
{
    m_pView.reset();
}

void TestXpdfWidget::initAcceptsNoOrAReadableConfiguration()
{
    // The PDF serves as a configuration file that can be opened but holds no settings: the result
    // is still pdfOk. Only the name that cannot be opened gives an error.
    QCOMPARE(XpdfWidget::init(m_report), XpdfWidget::pdfOk);
    QCOMPARE(XpdfWidget::init(m_dir.path() + QStringLiteral("/missing.cfg")), XpdfWidget::pdfErrOpenFile);
}

void TestXpdfWidget::loadsAndClosesAReport()
{
    QCOMPARE(m_pView->getFileName(), QString());
    QCOMPARE(m_pView->loadFile(m_report, QString()), XpdfWidget::pdfOk);
    QCOMPARE(m_pView->getFileName(), m_report);
    QCOMPARE(m_pView->getNumPages(), 2);
    m_pView->closeFile();
    QCOMPARE(m_pView->getFileName(), QString());
    QCOMPARE(m_pView->getNumPages(), 0);
    // Loading again after closing, and replacing a loaded file.
    QCOMPARE(m_pView->loadFile(m_report), XpdfWidget::pdfOk);
    QCOMPARE(m_pView->loadFile(m_report), XpdfWidget::pdfOk);
    QCOMPARE(m_pView->getNumPages(), 2);
}

void TestXpdfWidget::failedLoadsLeaveTheViewEmpty_data()
{
    // A row with empty content gets no file on disk, which is how the "missing" case comes about;
    // the other row writes its bytes to broken.pdf first.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("error");
    QTest::newRow("missing") << QStringLiteral("missing.pdf") << QByteArray() << XpdfWidget::pdfErrOpenFile;
    QTest::newRow("no pdf") << QStringLiteral("broken.pdf") << QByteArray("no PDF at all") << XpdfWidget::pdfErrDamaged;
}

void TestXpdfWidget::failedLoadsLeaveTheViewEmpty()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(int, error);
    const QString fileName = m_dir.path() + QLatin1Char('/') + name;
    // The inner scope closes the file, and so flushes it, before the view tries to load it.
    if (!content.isEmpty()) {
        QFile file(fileName);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // A good file is loaded first, so the checks below prove that a failed load drops the former
    // document instead of keeping it.
    QCOMPARE(m_pView->loadFile(m_report), XpdfWidget::pdfOk);
    QCOMPARE(m_pView->loadFile(fileName), error);
    QCOMPARE(m_pView->getFileName(), QString());
    QCOMPARE(m_pView->getNumPages(), 0);
}

void TestXpdfWidget::zoomsInPercent_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<double>("percent");
    QTest::newRow("100") << 100.0 << 100.0;
    // The products are what one zoom step of 15 % gives: 450 * 1.15 = 517.5 and 22 * 0.85 = 18.7.
    // QCOMPARE compares doubles with a small tolerance, so rounding in the product does no harm.
    QTest::newRow("zoom in from 450") << 450.0 * 1.15 << 517.5;
    QTest::newRow("zoom out from 22") << 22.0 * 0.85 << 18.7;
    // Values outside the range are clamped, not refused: 5000 ends at maxZoomPercent and 1 at
    // minZoomPercent.
    QTest::newRow("above the maximum") << 5000.0 << XpdfWidget::maxZoomPercent;
    QTest::newRow("below the minimum") << 1.0 << XpdfWidget::minZoomPercent;
}

void TestXpdfWidget::zoomsInPercent()
{
    QFETCH(double, zoom);
    QFETCH(double, percent);
    QCOMPARE(m_pView->loadFile(m_report), XpdfWidget::pdfOk);
    m_pView->setZoom(zoom);
    QCOMPARE(m_pView->getZoomPercent(1), percent);
    QCOMPARE(m_pView->getZoom(), percent);
    // Not a zoom: ignored.
    m_pView->setZoom(0);
    QCOMPARE(m_pView->getZoomPercent(1), percent);
}

void TestXpdfWidget::fitsThePageWidth()
{
    QCOMPARE(m_pView->loadFile(m_report), XpdfWidget::pdfOk);
    // Set before the window is shown, so the width has to be fitted once the real viewport size is
    // known. getZoom() keeps returning the mode, while getZoomPercent() gives the percentage that
    // results from it.
    m_pView->setZoom(XpdfWidget::zoomToWidth);
    m_pView->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_pView.get()));
    QCOMPARE(m_pView->getZoom(), XpdfWidget::zoomToWidth);
    auto* pScrollArea = m_pView->findChild<QScrollArea*>();
    QVERIFY(pScrollArea != nullptr);
    const double narrow = m_pView->getZoomPercent(1);
    QVERIFY(narrow > 0);
    // The content may be up to 4 pixels narrower than the viewport but not wider, since a wider
    // one would bring up the horizontal scroll bar checked below.
    QVERIFY(pScrollArea->widget()->width() <= pScrollArea->viewport()->width());
    QVERIFY(pScrollArea->widget()->width() >= pScrollArea->viewport()->width() - 4);
    QCOMPARE(pScrollArea->horizontalScrollBar()->maximum(), 0);

    m_pView->resize(1280, 480);
    // Twice the window width should give about twice the zoom; 1.8 leaves room for parts that do
    // not grow with it. The check is repeated for a while because the new layout may only be ready
    // after further events.
    QTRY_VERIFY(m_pView->getZoomPercent(1) > 1.8 * narrow);
    QVERIFY(pScrollArea->widget()->width() <= pScrollArea->viewport()->width());
    // Without a file, or for a page it does not have, the view says 100 %.
    QCOMPARE(m_pView->getZoomPercent(3), 100.0);
    m_pView->closeFile();
    QCOMPARE(m_pView->getZoomPercent(1), 100.0);
}

void TestXpdfWidget::rendersThePages()
{
    QCOMPARE(m_pView->loadFile(m_report), XpdfWidget::pdfOk);
    m_pView->setZoom(100);
    m_pView->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_pView.get()));
    const QImage shown = m_pView->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The limits are far below the expected areas, so they show that block, paper and matte are
    // drawn without depending on exact sizes or fonts.
    QVERIFY(countPixels(shown, Qt::black) > 1000);
    QVERIFY(countPixels(shown, Paper) > 1000);
    QVERIFY(countPixels(shown, Matte) > 100);

    // A separate view with the third constructor argument set. It does not pass through init(), so
    // it keeps the widget's defaults for continuous mode, links, selection and panning.
    XpdfWidget reversed(Paper, Matte, true);
    reversed.resize(640, 480);
    QCOMPARE(reversed.loadFile(m_report), XpdfWidget::pdfOk);
    reversed.setZoom(100);
    reversed.show();
    QVERIFY(QTest::qWaitForWindowExposed(&reversed));
    const QImage inverted = reversed.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QVERIFY(countPixels(inverted, Qt::white) > 1000);
    QVERIFY(countPixels(inverted, Qt::black) > 1000);

    // The window stays open, so the grab paints it again without a document. Neither paper nor
    // matte is black, so a single black pixel would be a remnant of the page.
    m_pView->closeFile();
    const QImage empty = m_pView->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(countPixels(empty, Qt::black), 0);
}

QTEST_MAIN(TestXpdfWidget)
#include "tst_xpdfwidget.moc"
