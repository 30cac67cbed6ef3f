/*
 * Shows one PDF in an embedded Xpdf view, with zooming by softkey and a caption holding the
 * report's name and arrival time. Both the constructor, which picks up the newest PDF in the
 * report folder, and loadReport end in showReport, which loads the file and then refreshes
 * softkeys and caption. No zoom or file state is kept here: updateSoftkeys asks the view afresh
 * after a load, close, zoom step, resize or arrival on the screen.
 */
#include "form/GleanixFormReport.h"

#include "Common.h"
#include "ScreenHelpers.h"
#include "cfg/AppCfg.h"

#include <XpdfWidget.h>

#include <QColor>
#include <QDateTime>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>

#include <algorithm>

namespace {

// Given to setZoom in place of a percentage.
constexpr int FitWidth = -2;
// The two factors are not inverse: 100 percent zoomed in and out again gives 100 * 1.15 * 0.85 =
// 97.75.
constexpr double ZoomInFactor = 1.15;
constexpr double ZoomOutFactor = 0.85;
// The limits only switch the softkeys; zoomBy itself does not clamp.
constexpr double MaxZoomPercent = 500.0;
constexpr double MinZoomPercent = 20.0;

enum ReportSoftkey : unsigned int { ZoomInKey = 1, ZoomOutKey = 2, ResetKey = 3 };

const char ScreenName[] = "screenReport";
const char TimeFormat[] = "MM/dd/yyyy hh:mm:ss";
const char MenuName[] = "myVr";

// The report the last upload left in the folder, or "" when there is none.
QString newestReport(const QString &folder)
{
    QFileInfoList reports;
    ListFiles(folder, {QStringLiteral("*.pdf")}, reports, false);
    // max_element returns the end iterator for an empty list, hence the check before the
    // dereference. Of files with equal times the first one wins.
    const auto newest = std::max_element(reports.cbegin(), reports.cend(),
                                         [](const QFileInfo &a, const QFileInfo &b) {
                                             return a.lastModified() < b.lastModified();
                                         });
    return newest != reports.cend() ? newest->filePath() : QString();
}

} // namespace

GleanixFormReport::GleanixFormReport(QWidget *parent, const QString &name, Qt::WindowFlags flags)
    : SlGfwDialogForm(parent, name, flags)
{
    setGeometricNavigationEnabled(false);
    // The library is set up before the first view is created.
    XpdfWidget::init(QString());
    m_pView = new XpdfWidget(QColor(255, 255, 255), QColor(128, 128, 128), false, this);
    m_pView->setZoom(FitWidth);
    m_pView->setContinuousMode(true);
    m_pView->enableHyperlinks(false);
    m_pView->enableSelect(false);
    m_pView->enablePan(false);
    auto *pLayout = new QGridLayout(this);
    pLayout->addWidget(m_pView, 1, 1, 1, 1);
    // At the fitted width the zoom follows the view's size, which it gets only when shown.
    m_pView->installEventFilter(this);

    setCaptionBarElementCount(2);
    setCaptionBarVisible(true);
    setCaptionBarElementAlignment(Qt::AlignLeft, 0);
    setCaptionBarElementAlignment(Qt::AlignRight, 1);
    // Puts up the plain title, which stays if the folder holds no report.
    setCaptionFor(QString(), QString());
    setStatusBarElementCount(1);
    setStatusBarVisible(true);
    setStatusBarElementAlignment(Qt::AlignLeft, 0);

    // The form is created when its screen is first shown, which may be long after a
    // report arrived; the operator sees that report then, with the time it arrived.
    const QString report = newestReport(CAppCfg::instance().GetReportDir());
    if (!report.isEmpty())
        showReport(report, FileModifiedString(report, QLatin1String(TimeFormat)));
}

GleanixFormReport::~GleanixFormReport() = default;

// Covers the case where no report was ever shown, so that showReport has not set the softkeys yet.
void GleanixFormReport::attachedToScreen(const QString &screenName)
{
    updateSoftkeys();
    SlGfwDialogForm::attachedToScreen(screenName);
}

void GleanixFormReport::onFunction(const QString &name, const QString &args, bool &handled)
{
    if (name == QLatin1String("zoomIn")) {
        zoomBy(ZoomInFactor);
        handled = true;
    } else if (name == QLatin1String("zoomOut")) {
        zoomBy(ZoomOutFactor);
        handled = true;
    } else if (name == QLatin1String("resetSize")) {
        resetZoom();
        handled = true;
    }
    // Names other than the three zoom functions go to the base class.
    if (!handled)
        SlGfwDialogForm::onFunction(name, args, handled);
}

bool GleanixFormReport::eventFilter(QObject *pWatched, QEvent *pEvent)
{
    if (pWatched == m_pView && pEvent->type() == QEvent::Resize)
        updateSoftkeys();
    return SlGfwDialogForm::eventFilter(pWatched, pEvent);
}

void GleanixFormReport::loadReport(const QString &filePath)
{
    // A report handed over now arrived now, so the clock is used and not the file's time as in the
    // constructor.
    showReport(filePath, CurrentDateTimeString(QLatin1String(TimeFormat)));
}

void GleanixFormReport::showReport(const QString &filePath, const QString &arrivalTime)
{
    // Load first: updateSoftkeys reads the file name and zoom from the view.
    if (m_pView)
        m_pView->loadFile(filePath, QString());
    updateSoftkeys();
    setCaptionFor(filePath, arrivalTime);
}

void GleanixFormReport::closeReport(const QString &filePath)
{
    if (!m_pView)
        return;
    // A request naming another file leaves view, softkeys and caption as they are.
    if (filePath.isEmpty() || filePath.compare(m_pView->getFileName(), Qt::CaseInsensitive) == 0) {
        m_pView->closeFile();
        updateSoftkeys();
        setCaptionFor(QString(), QString());
    }
}

void GleanixFormReport::setStatusText(const QString &text)
{
    setStatusBarElementText(text, 0);
}

// Multiplies the zoom of page 1, so a step from the fitted width sets a fixed percentage: fitted
// at 80, zooming in gives 92. Only resetZoom returns to fitting.
void GleanixFormReport::zoomBy(double factor)
{
    if (m_pView)
        m_pView->setZoom(m_pView->getZoomPercent(1) * factor);
    updateSoftkeys();
}

void GleanixFormReport::resetZoom()
{
    if (m_pView)
        m_pView->setZoom(FitWidth);
    updateSoftkeys();
}

void GleanixFormReport::updateSoftkeys()
{
    // Without a file all three softkeys are off, whatever the zoom.
    const bool bLoaded = m_pView && !m_pView->getFileName().isEmpty();
    const double zoom = bLoaded ? m_pView->getZoomPercent(1) : 0.0;
    const QString screenName = QString::fromLatin1(ScreenName);
    const QString menuName = QString::fromLatin1(MenuName);
    SetSoftkeyEnabled(dialog(), screenName, ZoomInKey, bLoaded && zoom < MaxZoomPercent, menuName);
    SetSoftkeyEnabled(dialog(), screenName, ZoomOutKey, bLoaded && zoom > MinZoomPercent, menuName);
    SetSoftkeyEnabled(dialog(), screenName, ResetKey, bLoaded, menuName);
}

void GleanixFormReport::setCaptionFor(const QString &filePath, const QString &arrivalTime)
{
    if (filePath.isEmpty()) {
        setCaptionBarElementText(QStringLiteral("Gleanix - Report"), 0);
        // Clears the time too, or that of the closed report would remain.
        setCaptionBarElementText(QString(), 1);
        return;
    }
    setCaptionBarElementText(GetFileBaseName(filePath, QLatin1Char('.')), 0);
    setCaptionBarElementText(arrivalTime, 1);
}
