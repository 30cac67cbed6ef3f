#pragma once

#include "form/LogExportInfo.h"

#include <SlGfwDialogForm.h>

class FileBrowserWidget;
class QButtonGroup;
class SlGfwCheckBox;
class SlGfwLabel;
class SlGfwRadioButton;
class SlGrGrid;

// The modal log export screen: the operator ticks log files and picks a folder
// on a USB stick or connected network clients; "doOK" returns the choice as a
// LogExportInfo. Nothing is copied or sent here.
class GleanixFormLogExport final : public SlGfwDialogForm
{
    Q_OBJECT
    Q_PROPERTY(QString propCaption MEMBER propCaption)
    Q_PROPERTY(QString propBackScreen MEMBER propBackScreen)

public:
    GleanixFormLogExport(QWidget *parent, const QString &name, Qt::WindowFlags flags = {});
    ~GleanixFormLogExport() override;

    QString propCaption;
    QString propBackScreen;

    // The choice as the widgets show it now; complete() tells whether OK may return it.
    LogExportInfo choice() const;
    static bool isComplete(const LogExportInfo &info);

public slots:
    void onFunction(const QString &name, const QString &args, bool &handled) override;
    void attachedToScreen(const QString &screenName) override;
    void detachedFromScreen(const QString &screenName) override;

private slots:
    void slotExportTo(bool checked);
    void slotCheckAllLogFile(int state);
    void slotCheckAllORLOClient(int state);
    void slotCheckOneLogFile(int nRow, int nCol);
    void slotCheckOneORLOClient(int nRow, int nCol);
    void slotUSBStickSelectPath();
    void slotUSBStickNotify(const QString &drvName, const QString &drvPath, bool isMounted);

private:
    SlGrGrid *createGrid(const QString &objectName, const QString &checkTitle, const QString &nameTitle,
                         const QString &hiddenTitle);
    void fillLogFiles();
    void fillClients();
    void appendRow(SlGrGrid *pGrid, bool bChecked, const QString &name, const QString &path);
    void finishGrid(SlGrGrid *pGrid);
    void checkAll(SlGrGrid *pGrid, bool bChecked);
    void updateOkSoftkey();

    int m_exportKind = LogExportInfo::UsbStick;
    SlGrGrid *m_pLogFileGrid = nullptr;
    SlGfwCheckBox *m_pLogFileAll = nullptr;
    SlGfwLabel *m_pExportTo = nullptr;
    SlGfwRadioButton *m_pUsbStick = nullptr;
    SlGfwRadioButton *m_pOrloNet = nullptr;
    QButtonGroup *m_pKindGroup = nullptr;
    FileBrowserWidget *m_pUsbBrowser = nullptr;
    SlGrGrid *m_pClientGrid = nullptr;
    SlGfwCheckBox *m_pClientAll = nullptr;
};
