/*
 * Lets the operator pick a path in a modal visit and hands it back to the calling screen.
 * Attaching begins the visit, disables OK and shows the drives; from then on the browser's two
 * signals drive the status bar, and the selection signal also decides whether OK is enabled. The
 * visit ends in onFunction, which returns the result, and detaching closes the drives again.
 */
#include "form/GleanixFormFileBrowser.h"

#include "ScreenHelpers.h"
#include "widget/FileBrowserWidget.h"


#include <QGridLayout>

namespace {

constexpr Qt::Alignment Centered = Qt::AlignHCenter | Qt::AlignVCenter;
const char ScreenName[] = "screenFileBrowser";
const char MenuName[] = "myVr";
constexpr unsigned int OkSoftkey = 8;

} // namespace

GleanixFormFileBrowser::GleanixFormFileBrowser(QWidget *parent, const QString &name, Qt::WindowFlags flags)
    : SlGfwDialogForm(parent, name, flags)
{
    setGeometricNavigationEnabled(false);
    m_pBrowser = new FileBrowserWidget(this);
    auto *pLayout = new QGridLayout(this);
    pLayout->addWidget(m_pBrowser, 1, 1, 1, 1);
    connect(m_pBrowser, &FileBrowserWidget::signalSelectionChanged, this,
            &GleanixFormFileBrowser::slotBrowserSelectPath);
    connect(m_pBrowser, &FileBrowserWidget::signalDriveNotify, this,
            &GleanixFormFileBrowser::slotBrowserDriveNotify);
    setCaptionBarElementCount(1);
    setCaptionBarElementAlignment(Centered, 0);
    setStatusBarElementCount(1);
    setStatusBarVisible(true);
    setStatusBarElementAlignment(Qt::AlignLeft, 0);
}

GleanixFormFileBrowser::~GleanixFormFileBrowser() = default;

void GleanixFormFileBrowser::attachedToScreen(const QString &screenName)
{
    BeginModalVisit(this, propCaption);
    // Nothing is selected yet, so OK starts disabled. This comes before showDrives, so a selection
    // signalled while the drives are being shown can still enable it.
    SetSoftkeyEnabled(dialog(), QString::fromLatin1(ScreenName), OkSoftkey, false, QString::fromLatin1(MenuName));
    if (m_pBrowser)
        m_pBrowser->showDrives(propIsBrowseFile, propDriveTypes);
    SlGfwDialogForm::attachedToScreen(screenName);
}

void GleanixFormFileBrowser::detachedFromScreen(const QString &screenName)
{
    if (m_pBrowser)
        m_pBrowser->closeDrives();
    SlGfwDialogForm::detachedFromScreen(screenName);
}

void GleanixFormFileBrowser::onFunction(const QString &name, const QString &args, bool &handled)
{
    // Only doOK carries a path; any other name yields the empty text, which stands for cancel. The
    // base class gets the function only if it is still unhandled after the attempt to return.
    const QString result = name == QLatin1String("doOK") ? selectedPath() : QString();
    if (ReturnFromModalScreen(this, QVariant(result), propBackScreen))
        handled = true;
    if (!handled)
        SlGfwDialogForm::onFunction(name, args, handled);
}

QString GleanixFormFileBrowser::selectedPath() const
{
    QString displayPath;
    bool isMounted = false;
    return m_pBrowser ? m_pBrowser->selectedPath(displayPath, isMounted) : QString();
}

void GleanixFormFileBrowser::slotBrowserSelectPath()
{
    const QString path = selectedPath();
    // The selection update that follows a drive notice keeps the notice readable.
    if (!m_driveNoticeShown)
        setStatusBarElementText(path, 0);
    // A notice outlasts one selection signal: after "The driver D: is unmounted" the first
    // selection leaves that text and the second shows its path. OK follows the path both times.
    m_driveNoticeShown = false;
    SetSoftkeyEnabled(dialog(), QString::fromLatin1(ScreenName), OkSoftkey, !path.isEmpty(),
                      QString::fromLatin1(MenuName));
}

void GleanixFormFileBrowser::slotBrowserDriveNotify(const QString &drvName, const QString &, bool isMounted)
{
    setStatusBarElementText(QStringLiteral("The driver %1 is %2")
                                .arg(drvName, isMounted ? QStringLiteral("mounted") : QStringLiteral("unmounted")),
                            0);
    m_driveNoticeShown = true;
}
