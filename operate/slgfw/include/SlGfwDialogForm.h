#pragma once

#include "SlGfwBaseForm.h"
#include "SlGfwElementBar.h"

class CGfwDialogRuntime;
class SlGfwHmiDialog;

// A form that a dialog places on one of its screens, with a caption bar and a status
// bar of numbered text elements. The framework calls the virtual slots: onFunction for
// each softkey press on the form's screen, attachedToScreen and detachedFromScreen when
// the screen is shown and left.
class SLGFW_EXPORT SlGfwDialogForm : public SlGfwBaseForm
{
    Q_OBJECT

public:
    explicit SlGfwDialogForm(QWidget* parent = nullptr, const QString& name = QString(),
                             Qt::WindowFlags flags = Qt::WindowFlags());
    ~SlGfwDialogForm() override;

    // The dialog the form is placed in; null until the framework has placed it.
    SlGfwHmiDialog* dialog() const;

    void setGeometricNavigationEnabled(bool bEnabled);
    bool isGeometricNavigationEnabled() const;

    void setCaptionBarVisible(bool bVisible);
    void setCaptionBarElementCount(int nCount);
    void setCaptionBarElementAlignment(Qt::Alignment alignment, int nIndex);
    void setCaptionBarElementText(const QString& text, int nIndex);
    const SlGfwElementBar& captionBar() const;

    void setStatusBarVisible(bool bVisible);
    void setStatusBarElementCount(int nCount);
    void setStatusBarElementAlignment(Qt::Alignment alignment, int nIndex);
    void setStatusBarElementText(const QString& text, int nIndex);
    const SlGfwElementBar& statusBar() const;

    // The base version passes events on unchanged.
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

public slots:
    // The base versions do nothing; onFunction leaves handled as it is, and a press
    // not handled by the form falls back to the framework's own handling of the
    // softkey (navigation declared in the dialog configuration).
    virtual void onFunction(const QString& name, const QString& args, bool& handled);
    virtual void attachedToScreen(const QString& screenName);
    virtual void detachedFromScreen(const QString& screenName);

signals:
    // A caption or status bar element, its count or the bar's visibility changed.
    void signalBarsChanged();

private:
    friend class CGfwDialogRuntime;

    void notifyBarsChanged(bool bChanged);

    SlGfwHmiDialog* m_pDialog = nullptr;
    bool m_geometricNavigation = true;
    SlGfwElementBar m_captionBar;
    SlGfwElementBar m_statusBar;
};
