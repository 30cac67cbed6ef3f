/*
 * Keeps one Poppler page object per page of a document, places a chosen range of them in a column
 * and paints the exposed parts. setDocument fills m_pages and leaves nothing placed, so a
 * showPages call has to follow before a page appears. showPages turns page sizes and scales into
 * the rectangles in m_placed, and paintEvent renders what they cover.
 */
#include "PdfPageCanvas.h"

#include <poppler-qt5.h>

#include <QPaintEvent>
#include <QPainter>

#include <cmath>

CPdfPageCanvas::CPdfPageCanvas(const QColor& matteColor, bool bReverseVideo, QWidget* parent)
    : QWidget(parent)
    , m_matteColor(matteColor)
    , m_reverseVideo(bReverseVideo)
{
    // Qt does not clear the background then, so paintEvent has to fill the whole exposed area
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CPdfPageCanvas::~CPdfPageCanvas() = default;

void CPdfPageCanvas::setDocument(Poppler::Document* pDocument)
{
    // Placed entries index into m_pages, so they go before the pages do.
    m_placed.clear();
    m_pages.clear();
    if (pDocument != nullptr) {
        for (int nPage = 0; nPage < pDocument->numPages(); ++nPage) {
            m_pages.emplace_back(pDocument->page(nPage));
        }
    }
    showPages(0, -1, {});
}

int CPdfPageCanvas::pageCount() const
{
    return static_cast<int>(m_pages.size());
}

QSizeF CPdfPageCanvas::pageSize(int nPage) const
{
    if (nPage < 0 || nPage >= pageCount() || !m_pages.at(nPage)) {
        return {};
    }
    return m_pages.at(nPage)->pageSizeF();
}

void CPdfPageCanvas::showPages(int nFirst, int nLast, const QVector<double>& pixelsPerPoint)
{
    m_placed.clear();
    int nTop = PageGap;
    int nWidth = 0;
    // Two pages of 595 x 842 points at scale 1 land at y = 8 and y = 858 and give a canvas of 611
    // x 1708.
    for (int nPage = nFirst; nPage <= nLast && nPage - nFirst < pixelsPerPoint.size(); ++nPage) {
        const double scale = pixelsPerPoint.at(nPage - nFirst);
        const QSizeF points = pageSize(nPage);
        const QSize pixels(qMax(1, static_cast<int>(std::lround(points.width() * scale))),
                           qMax(1, static_cast<int>(std::lround(points.height() * scale))));
        m_placed.append(SPlacedPage{nPage, scale, QRect(QPoint(PageGap, nTop), pixels)});
        nTop += pixels.height() + PageGap;
        nWidth = qMax(nWidth, pixels.width() + 2 * PageGap);
    }
    resize(qMax(nWidth, 1), qMax(nTop, 1));
    update();
}

void CPdfPageCanvas::paintEvent(QPaintEvent* pEvent)
{
    QPainter painter(this);
    painter.fillRect(pEvent->rect(), m_matteColor);
    for (const SPlacedPage& placed : qAsConst(m_placed)) {
        const QRect exposed = placed.rect.intersected(pEvent->rect());
        const Poppler::Page* pPage = m_pages.at(placed.page).get();
        if (exposed.isEmpty() || pPage == nullptr) {
            continue;
        }
        // Poppler wants dots per inch: a scale of 2 pixels per point is 144 dpi.
        const double dpi = placed.pixelsPerPoint * 72.0;
        const QPoint origin = exposed.topLeft() - placed.rect.topLeft();
        QImage image = pPage->renderToImage(dpi, dpi, origin.x(), origin.y(), exposed.width(), exposed.height());
        if (m_reverseVideo) {
            image.invertPixels();
        }
        painter.drawImage(exposed.topLeft(), image);
    }
}
