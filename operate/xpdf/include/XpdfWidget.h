#pragma once

#include "XpdfGlobal.h"

#include <QColor>
#include <QWidget>

#include <memory>

class CPdfPageCanvas;
class QScrollArea;

namespace Poppler {
class Document;
}

// A view of one PDF file: its pages rendered at a zoom and shown in a scrolled
// area, in continuous mode one below the other, otherwise one page at a time
// (Page Up / Page Down turn the pages). Panning lets the operator drag the pages
// with the mouse. File and zoom can be read through the meta-object too (the HMI
// shell's operator commands describe the view that way).
class XPDFWIDGET_EXPORT XpdfWidget : public QWidget
{
    Q_OBJECT

public:
    // Results of init and loadFile.
    static constexpr int pdfOk = 0;
    static constexpr int pdfErrOpenFile = 1;
    static constexpr int pdfErrDamaged = 3;
    static constexpr int pdfErrEncrypted = 4;
    // setZoom: fit each page to the width of the view.
    static constexpr double zoomToWidth = -2;
    // Zoom percentages outside this range are brought into it.
    static constexpr double minZoomPercent = 5;
    static constexpr double maxZoomPercent = 800;

    // Called once before the first view is used. The views need no configuration
    // file; a named one must be readable (pdfErrOpenFile otherwise).
    static int init(const QString& configFileName = QString());

    // paperColor is the page background, matteColor the area around the pages;
    // bReverseVideo shows the pages with inverted colours.
    XpdfWidget(const QColor& paperColor, const QColor& matteColor, bool bReverseVideo, QWidget* parent = nullptr);
    ~XpdfWidget() override;

    // Replaces the shown file. On failure the view is empty and getFileName() is
    // empty; pdfErrEncrypted means a missing or wrong password.
    int loadFile(const QString& fileName, const QString& password = QString());
    // The loaded file as given to loadFile, empty when none.
    Q_INVOKABLE QString getFileName() const;
    void closeFile();
    int getNumPages() const;

    // A percentage (100: the page at its printed size on the screen), or zoomToWidth.
    void setZoom(double zoom);
    // As set: a percentage or zoomToWidth.
    Q_INVOKABLE double getZoom() const;
    // The percentage page nPage (from 1) is shown at; with zoomToWidth the one that
    // fits it to the view's width. For no file or another page number, the set
    // percentage (100 with zoomToWidth).
    Q_INVOKABLE double getZoomPercent(int nPage = 1) const;

    void setContinuousMode(bool bContinuous);
    bool getContinuousMode() const;
    // Hyperlinks and text selection are not offered by this view; the settings are
    // kept for the caller.
    void enableHyperlinks(bool bEnable);
    bool hyperlinksEnabled() const;
    void enableSelect(bool bEnable);
    bool selectEnabled() const;
    void enablePan(bool bEnable);
    bool panEnabled() const;

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;

private:
    void relayout();
    double pixelsPerPoint(int nPage) const;
    int availableWidth() const;
    bool pan(QEvent* pEvent);

    QColor m_paperColor;
    std::unique_ptr<Poppler::Document> m_document;
    QString m_fileName;
    QScrollArea* m_pScrollArea = nullptr;
    CPdfPageCanvas* m_pCanvas = nullptr;
    double m_zoom = 100;
    bool m_continuous = true;
    bool m_hyperlinks = false;
    bool m_select = false;
    bool m_pan = false;
    int m_currentPage = 1;
    QPoint m_panStart;
};
