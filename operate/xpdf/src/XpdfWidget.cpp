/*
 * Loads a PDF through Poppler and shows it in a scroll area around a CPdfPageCanvas. A loaded file
 * and changes of zoom, mode or page end in relayout, which picks the page range, asks
 * pixelsPerPoint for each scale and hands both to the canvas. Page numbers count from 1 in the
 * public methods and in m_currentPage, from 0 in the private helpers and the canvas. The document
 * is owned here while the canvas holds pages made from it, so the canvas is emptied before the
 * document is destroyed.
 */
#include "XpdfWidget.h"

#include "PdfPageCanvas.h"

#include <poppler-qt5.h>

#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// The view's own scroll bar is always there, so that fitting the width does not
// change the width it fits to.
int scrollBarWidth(const QScrollArea* pScrollArea)
{
    return pScrollArea->verticalScrollBar()->sizeHint().width();
}

} // namespace

int XpdfWidget::init(const QString& configFileName)
{
    if (configFileName.isEmpty()) {
        return pdfOk;
    }
    const QFileInfo config(configFileName);
    return config.isFile() && config.isReadable() ? pdfOk : pdfErrOpenFile;
}

XpdfWidget::XpdfWidget(const QColor& paperColor, const QColor& matteColor, bool bReverseVideo, QWidget* parent)
    : QWidget(parent)
    , m_paperColor(paperColor)
{
    m_pCanvas = new CPdfPageCanvas(matteColor, bReverseVideo);
    m_pScrollArea = new QScrollArea(this);
    m_pScrollArea->setWidget(m_pCanvas);
    // The canvas sets its own size in showPages; the scroll area must not stretch it.
    m_pScrollArea->setWidgetResizable(false);
    m_pScrollArea->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_pScrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette matte = m_pScrollArea->palette();
    matte.setColor(QPalette::Window, matteColor);
    m_pScrollArea->setPalette(matte);
    m_pScrollArea->setBackgroundRole(QPalette::Window);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->addWidget(m_pScrollArea);
    // Mouse events go to the canvas, so panning has to pick them up there through eventFilter.
    m_pCanvas->installEventFilter(this);
    setFocusPolicy(Qt::StrongFocus);
}

// The canvas's pages refer to the document; they go first.
XpdfWidget::~XpdfWidget()
{
    closeFile();
}

int XpdfWidget::loadFile(const QString& fileName, const QString& password)
{
    closeFile();
    if (!QFileInfo(fileName).isFile()) {
        return pdfErrOpenFile;
    }
    const QByteArray passwordBytes = password.toUtf8();
    // The same bytes are tried as owner and as user password, so either one opens the file.
    std::unique_ptr<Poppler::Document> document(Poppler::Document::load(fileName, passwordBytes, passwordBytes));
    if (!document) {
        return pdfErrDamaged;
    }
    // Poppler still returns a document object when the password does not fit; it is only locked.
    if (document->isLocked()) {
        return pdfErrEncrypted;
    }
    document->setPaperColor(m_paperColor);
    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);
    m_document = std::move(document);
    m_fileName = fileName;
    m_currentPage = 1;
    m_pCanvas->setDocument(m_document.get());
    relayout();
    m_pScrollArea->verticalScrollBar()->setValue(0);
    return pdfOk;
}

QString XpdfWidget::getFileName() const
{
    return m_fileName;
}

void XpdfWidget::closeFile()
{
    m_pCanvas->setDocument(nullptr);
    m_document.reset();
    m_fileName.clear();
    m_currentPage = 1;
}

int XpdfWidget::getNumPages() const
{
    return m_pCanvas->pageCount();
}

void XpdfWidget::setZoom(double zoom)
{
    // Zero, NaN and negative values other than zoomToWidth leave the zoom as it was; 1000 becomes
    // 800 and 2 becomes 5.
    if (zoom == zoomToWidth) {
        m_zoom = zoomToWidth;
    } else if (zoom > 0) {
        m_zoom = qBound(minZoomPercent, zoom, maxZoomPercent);
    } else {
        return;
    }
    relayout();
}

double XpdfWidget::getZoom() const
{
    return m_zoom;
}

double XpdfWidget::getZoomPercent(int nPage) const
{
    if (m_zoom != zoomToWidth) {
        return m_zoom;
    }
    if (m_pCanvas->pageSize(nPage - 1).isEmpty()) {
        return 100;
    }
    // Inverse of the percentage formula in pixelsPerPoint: at 96 dpi, 2 pixels per point give 2 *
    // 72 / 96 * 100 = 150.
    return pixelsPerPoint(nPage - 1) * 72.0 / logicalDpiX() * 100.0;
}

void XpdfWidget::setContinuousMode(bool bContinuous)
{
    // m_currentPage is kept while all pages are shown, so going back to single pages returns to
    // it.
    m_continuous = bContinuous;
    relayout();
}

bool XpdfWidget::getContinuousMode() const
{
    return m_continuous;
}

void XpdfWidget::enableHyperlinks(bool bEnable)
{
    m_hyperlinks = bEnable;
}

bool XpdfWidget::hyperlinksEnabled() const
{
    return m_hyperlinks;
}

void XpdfWidget::enableSelect(bool bEnable)
{
    m_select = bEnable;
}

bool XpdfWidget::selectEnabled() const
{
    return m_select;
}

void XpdfWidget::enablePan(bool bEnable)
{
    m_pan = bEnable;
    m_pCanvas->setCursor(bEnable ? Qt::OpenHandCursor : Qt::ArrowCursor);
}

bool XpdfWidget::panEnabled() const
{
    return m_pan;
}

bool XpdfWidget::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    if (pWatched == m_pCanvas && m_pan && pan(pEvent)) {
        return true;
    }
    return QWidget::eventFilter(pWatched, pEvent);
}

void XpdfWidget::keyPressEvent(QKeyEvent* pEvent)
{
    const int nPages = getNumPages();
    if (!m_continuous && nPages > 0 && (pEvent->key() == Qt::Key_PageDown || pEvent->key() == Qt::Key_PageUp)) {
        const int nStep = pEvent->key() == Qt::Key_PageDown ? 1 : -1;
        // At the first or last page the number stays put, but the view still jumps back to the
        // top.
        m_currentPage = qBound(1, m_currentPage + nStep, nPages);
        relayout();
        m_pScrollArea->verticalScrollBar()->setValue(0);
        return;
    }
    QWidget::keyPressEvent(pEvent);
}

void XpdfWidget::resizeEvent(QResizeEvent* pEvent)
{
    QWidget::resizeEvent(pEvent);
    if (m_zoom == zoomToWidth) {
        relayout();
    }
}

void XpdfWidget::relayout()
{
    const int nPages = getNumPages();
    const int nFirst = m_continuous ? 0 : m_currentPage - 1;
    // Without pages nLast becomes -1 in both modes, so the loop is skipped and the canvas shows
    // nothing.
    const int nLast = m_continuous ? nPages - 1 : qMin(m_currentPage - 1, nPages - 1);
    QVector<double> scales;
    for (int nPage = nFirst; nPage <= nLast; ++nPage) {
        scales.append(pixelsPerPoint(nPage));
    }
    m_pCanvas->showPages(nFirst, nLast, scales);
}

// 100 % shows a page at its printed size at the screen's resolution.
double XpdfWidget::pixelsPerPoint(int nPage) const
{
    if (m_zoom != zoomToWidth) {
        // 150 % at 96 dpi gives 1.5 * 96 / 72 = 2 pixels per point.
        return m_zoom / 100.0 * logicalDpiX() / 72.0;
    }
    const double pageWidth = m_pCanvas->pageSize(nPage).width();
    // A page without a size gets scale 1 instead of a division by zero. A 595 point page in 1190
    // available pixels gets 2, which is within the limits at 96 dpi (0.067 to 10.67).
    const double fitting = pageWidth > 0 ? availableWidth() / pageWidth : 1.0;
    const double lowest = minZoomPercent / 100.0 * logicalDpiX() / 72.0;
    const double highest = maxZoomPercent / 100.0 * logicalDpiX() / 72.0;
    return qBound(lowest, fitting, highest);
}

int XpdfWidget::availableWidth() const
{
    const int nFrame = 2 * m_pScrollArea->frameWidth();
    // The gap on both sides is taken off too, since showPages adds it to the canvas width; without
    // that a fitted page would need a horizontal scroll bar.
    return qMax(1, m_pScrollArea->width() - nFrame - scrollBarWidth(m_pScrollArea) - 2 * CPdfPageCanvas::PageGap);
}

bool XpdfWidget::pan(QEvent* pEvent)
{
    switch (pEvent->type()) {
    case QEvent::MouseButtonPress: {
        auto* pMouse = static_cast<QMouseEvent*>(pEvent);
        if (pMouse->button() != Qt::LeftButton) {
            return false;
        }
        // Global positions are used because the canvas itself moves under the mouse while it
        // scrolls, which would distort positions relative to it.
        m_panStart = pMouse->globalPos();
        m_pCanvas->setCursor(Qt::ClosedHandCursor);
        return true;
    }
    case QEvent::MouseMove: {
        auto* pMouse = static_cast<QMouseEvent*>(pEvent);
        if (!(pMouse->buttons() & Qt::LeftButton)) {
            return false;
        }
        const QPoint delta = pMouse->globalPos() - m_panStart;
        m_panStart = pMouse->globalPos();
        // Dragging right by 10 lowers the horizontal value by 10, so the page follows the mouse.
        m_pScrollArea->horizontalScrollBar()->setValue(m_pScrollArea->horizontalScrollBar()->value() - delta.x());
        m_pScrollArea->verticalScrollBar()->setValue(m_pScrollArea->verticalScrollBar()->value() - delta.y());
        return true;
    }
    case QEvent::MouseButtonRelease:
        m_pCanvas->setCursor(Qt::OpenHandCursor);
        return true;
    default:
        return false;
    }
}
