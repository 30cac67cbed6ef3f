#pragma once

#include <SlGfwDialogForm.h>

class FileBrowserWidget;

// The modal file browser: shows the drives of propDriveTypes and returns the folder (or,
// with propIsBrowseFile, the file) the operator selected, or the empty text on cancel.
class GleanixFormFileBrowser final : public SlGfwDialogForm
{
    Q_OBJECT
    Q_PROPERTY(QString propCaption MEMBER propCaption)
    Q_PROPERTY(QString propBackScreen MEMBER propBackScreen)
    Q_PROPERTY(bool propIsBrowseFile MEMBER propIsBrowseFile)
    Q_PROPERTY(int propDriveTypes MEMBER propDriveTypes)
    Q_PROPERTY(QString propCurrentPath MEMBER propCurrentPath)

public:
    GleanixFormFileBrowser(QWidget *parent, const QString &name, Qt::WindowFlags flags = {});
    ~GleanixFormFileBrowser() override;

    QString propCaption;
    QString propBackScreen;
    bool propIsBrowseFile = false;
    int propDriveTypes = 0;
    // The caller's current path; the tree does not preselect it.
    QString propCurrentPath;

    void onFunction(const QString &name, const QString &args, bool &handled) override;
    void attachedToScreen(const QString &screenName) override;
    void detachedFromScreen(const QString &screenName) override;

    FileBrowserWidget *browser() const { return m_pBrowser; }

public slots:
    void slotBrowserSelectPath();
    void slotBrowserDriveNotify(const QString &drvName, const QString &drvPath, bool isMounted);

private:
    QString selectedPath() const;

    FileBrowserWidget *m_pBrowser = nullptr;
    bool m_driveNoticeShown = false;
};
