#pragma once

#include <SlGfwDialogForm.h>

#include <QStringList>
#include <QVector>

class QButtonGroup;
class SlGfwCheckBox;
class SlGfwComboBox;
class SlGfwLabel;
class SlGfwLineEdit;
class SlGfwRadioButton;
class SlPmActivateDefFiles;

// The settings screen: the nine settings of TVXNC.INI as editors, saved through
// CAppCfg (which validates them), folders picked with the file browser, the
// work-offset axes map edited on its own screen and the activation of the TVX_
// definitions in the NC's UGUD.DEF. Softkey 2 (save) is enabled while the editors
// differ from the stored configuration, softkey 3 (browse) while the focus is in
// an editable path field.
class GleanixFormSettings final : public SlGfwDialogForm
{
    Q_OBJECT

public:
    GleanixFormSettings(QWidget *parent, const QString &name, Qt::WindowFlags flags = {});
    ~GleanixFormSettings() override;

    bool eventFilter(QObject *pWatched, QEvent *pEvent) override;

public slots:
    void onFunction(const QString &name, const QString &args, bool &handled) override;
    void attachedToScreen(const QString &screenName) override;

    void slotLineEditTextChanged(const QString &newText, QWidget *source);
    void slotRaidoButtonToggled(bool checked);
    void slotComboBoxValueChanged(QWidget *source);
    void slotCheckboxStateChanged(int state);
    void slotJobData4ActivateUGUD(const QStringList &filesToActivate, const QString &gudsExistingData);
    void slotJobCompleted4ActivateUGUD(const QVector<long> &errCodes, const QStringList &errDatas,
                                       bool bCanceled);

private:
    // The nine values in the order of CAppCfg::GetValues.
    struct SValues {
        QString target, workOffset, wofsAxes, netServerEnable, netServerIP, netServerPort, macroDir,
            programDir, resultFile;
    };

    void createWidgets();
    void addRow(int nRow, const QString &title, QWidget *pEditor);
    void connectWidgets();
    bool hasWidgets() const;

    void readSettings();
    bool offerStoredAddress(const QString &stored);
    void updateState();
    void saveSettings();
    bool storeEditorValues();
    void showFileBrowser(QWidget *pFocused);
    void mapWofsAxes();
    void activateUgud();
    void startUgudActivation(const QString &fileText);
    bool saveUgudFile(const QString &fileText, QString &errInfo) const;

    SValues editorValues() const;
    QString workOffsetText() const;
    void setRowVisible(int nRow, bool bVisible);
    SlGfwLineEdit *browseTarget(QWidget *pWidget) const;
    void updateBrowseSoftkey(QWidget *pFocused);
    QString execModal(const QString &screenName, const QString &args);
    bool ask(const QString &question);
    void activationFailed(const QString &status, const QString &logText);

    bool refreshOnAttach = true;

    SlGfwCheckBox *m_pServerEnable = nullptr;
    SlGfwComboBox *m_pServerIP = nullptr;
    SlGfwLineEdit *m_pServerPort = nullptr;
    SlGfwLineEdit *m_pTarget = nullptr;
    SlGfwLineEdit *m_pProgramDir = nullptr;
    SlGfwLineEdit *m_pMacroDir = nullptr;
    SlGfwLineEdit *m_pResultFile = nullptr;
    SlGfwRadioButton *m_pFine = nullptr;
    SlGfwRadioButton *m_pCoarse = nullptr;
    SlGfwLineEdit *m_pWofsAxes = nullptr;
    QVector<SlGfwLabel *> m_labels;  // row 1 to 9 at index 0 to 8
    QButtonGroup *m_pWorkOffsetGroup = nullptr;
    SlPmActivateDefFiles *m_pActivateDefFiles = nullptr;
};
