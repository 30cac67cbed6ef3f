#pragma once

#include <QColor>
#include <QRect>
#include <QSizeF>
#include <QVector>
#include <QWidget>

#include <memory>
#include <vector>

namespace Poppler {
class Document;
class Page;
} // namespace Poppler

// The pages of a PDF document laid out one below the other on a matte background.
// Only the part of a page that is to be painted is rendered, so that a high zoom
// costs no more memory than the view's size.
class CPdfPageCanvas final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int PageGap = 8;

    CPdfPageCanvas(const QColor& matteColor, bool bReverseVideo, QWidget* parent = nullptr);
    ~CPdfPageCanvas() override;

    // The document stays the caller's and must outlive the canvas's use of it;
    // null empties the canvas.
    void setDocument(Poppler::Document* pDocument);
    int pageCount() const;
    // Page size in points (1/72 inch), from page 0.
    QSizeF pageSize(int nPage) const;

    // Shows the pages nFirst to nLast (from 0) with the scale of each shown page in
    // pixels per point.
    void showPages(int nFirst, int nLast, const QVector<double>& pixelsPerPoint);

protected:
    void paintEvent(QPaintEvent* pEvent) override;

private:
    struct SPlacedPage {
        int page = 0;
        double pixelsPerPoint = 1;
        QRect rect;
    };

    std::vector<std::unique_ptr<Poppler::Page>> m_pages;
    QVector<SPlacedPage> m_placed;
    QColor m_matteColor;
    bool m_reverseVideo = false;
};
