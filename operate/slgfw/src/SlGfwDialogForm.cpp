/*
 * Keeps the caption and status bar data of a dialog form and announces changes to it. Each bar
 * setter writes to its SlGfwElementBar and then calls notifyBarsChanged, which emits
 * signalBarsChanged. The setters that take an index pass through reportOutOfRange on the way, so a
 * bad index ends in a warning instead of a signal.
 */
#include "SlGfwDialogForm.h"

#include <QDebug>

namespace {

// An element index the form has not declared is a fault of the form; it is reported
// and left alone so that the other elements stay as they are.
bool reportOutOfRange(bool bDone, const SlGfwDialogForm* pForm, const char* pBar, int nIndex)
{
    if (!bDone) {
        qWarning().noquote() << QStringLiteral("Form %1: %2 bar has no element %3")
                                    .arg(pForm->objectName(), QLatin1String(pBar))
                                    .arg(nIndex);
    }
    // Hands the setter's result on unchanged, so that the call can sit between the bar's setter
    // and notifyBarsChanged.
    return bDone;
}

} // namespace

SlGfwDialogForm::SlGfwDialogForm(QWidget* parent, const QString& name, Qt::WindowFlags flags)
    : SlGfwBaseForm(parent, name, flags)
{
}

SlGfwDialogForm::~SlGfwDialogForm() = default;

SlGfwHmiDialog* SlGfwDialogForm::dialog() const
{
    return m_pDialog;
}

void SlGfwDialogForm::setGeometricNavigationEnabled(bool bEnabled)
{
    m_geometricNavigation = bEnabled;
}

bool SlGfwDialogForm::isGeometricNavigationEnabled() const
{
    return m_geometricNavigation;
}

void SlGfwDialogForm::setCaptionBarVisible(bool bVisible)
{
    m_captionBar.setVisible(bVisible);
    notifyBarsChanged(true);
}

// Emits even when the count stays the same. A count of 0 or less empties the bar, after which
// every index is reported as out of range.
void SlGfwDialogForm::setCaptionBarElementCount(int nCount)
{
    m_captionBar.setElementCount(nCount);
    notifyBarsChanged(true);
}

void SlGfwDialogForm::setCaptionBarElementAlignment(Qt::Alignment alignment, int nIndex)
{
    notifyBarsChanged(reportOutOfRange(m_captionBar.setElementAlignment(alignment, nIndex), this, "caption", nIndex));
}

void SlGfwDialogForm::setCaptionBarElementText(const QString& text, int nIndex)
{
    // A new bar has one element: index 0 works at once, while index 1 only logs a warning until
    // the count is at least 2.
    notifyBarsChanged(reportOutOfRange(m_captionBar.setElementText(text, nIndex), this, "caption", nIndex));
}

const SlGfwElementBar& SlGfwDialogForm::captionBar() const
{
    // A reference to the live bar, not a copy. The signal carries no data, so a listener reads the
    // new state here.
    return m_captionBar;
}

void SlGfwDialogForm::setStatusBarVisible(bool bVisible)
{
    m_statusBar.setVisible(bVisible);
    notifyBarsChanged(true);
}

void SlGfwDialogForm::setStatusBarElementCount(int nCount)
{
    m_statusBar.setElementCount(nCount);
    notifyBarsChanged(true);
}

void SlGfwDialogForm::setStatusBarElementAlignment(Qt::Alignment alignment, int nIndex)
{
    notifyBarsChanged(reportOutOfRange(m_statusBar.setElementAlignment(alignment, nIndex), this, "status", nIndex));
}

void SlGfwDialogForm::setStatusBarElementText(const QString& text, int nIndex)
{
    notifyBarsChanged(reportOutOfRange(m_statusBar.setElementText(text, nIndex), this, "status", nIndex));
}

const SlGfwElementBar& SlGfwDialogForm::statusBar() const
{
    return m_statusBar;
}

bool SlGfwDialogForm::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    return SlGfwBaseForm::eventFilter(pWatched, pEvent);
}

void SlGfwDialogForm::onFunction(const QString& /*name*/, const QString& /*args*/, bool& /*handled*/)
{
}

void SlGfwDialogForm::attachedToScreen(const QString& /*screenName*/)
{
}

void SlGfwDialogForm::detachedFromScreen(const QString& /*screenName*/)
{
}

void SlGfwDialogForm::notifyBarsChanged(bool bChanged)
{
    if (bChanged) {
        emit signalBarsChanged();
    }
}
