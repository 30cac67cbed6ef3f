#pragma once

#include "GfwDialogConfig.h"

#include <QJsonObject>
#include <QObject>
#include <QStringList>

class CGfwDialogRuntime;
class SlGfwDialogForm;
class SlGfwDialogFormPlugin;
class SlGfwGuiComponentPlugin;
class SlGfwHmiDialog;

// The HMI shell around one plug-in dialog: it creates the dialog and its runtime, knows
// which area is in front (the dialog's own or the stand-in machine area), routes
// softkey presses there and describes what the operator sees. The window and the
// control commands both work through it.
class CHostShell : public QObject
{
    Q_OBJECT

public:
    // The machine area that switchToArea("AreaMachine", ...) brings up.
    static constexpr const char* MachineArea = "AreaMachine";

    CHostShell(SlGfwGuiComponentPlugin* pComponents, SlGfwDialogFormPlugin* pForms, const CGfwDialogConfig& config,
               QObject* parent = nullptr);
    ~CHostShell() override;

    // Creates the dialog with the plug-in; false with errInfo when it cannot.
    bool create(QString& errInfo);
    // Shows the start screen.
    void start();
    // Detaches and deletes the forms, then deletes the dialog (its destructor runs).
    void shutdown();

    SlGfwHmiDialog* dialog() const;
    SlGfwDialogForm* activeForm() const;

    QString area() const;
    bool isDialogAreaShown() const;

    // What the operator sees in the area in front.
    QStringList captionTexts() const;
    bool isCaptionBarVisible() const;
    QStringList statusTexts() const;
    bool isStatusBarVisible() const;
    QString softkeyText(const QString& menuName, int nIndex) const;
    bool isSoftkeyEnabled(const QString& menuName, int nIndex) const;

    bool canPressSoftkey(const QString& menuName, int nIndex, QString& errInfo) const;
    // What an operator can reach through the menus: a top-level screen, and none while
    // a modal screen waits for its answer (leaving it would strand the caller).
    bool canSwitchToScreen(const QString& screenName, QString& errInfo) const;
    bool pressSoftkey(const QString& menuName, int nIndex);

    // False while a modal screen that has been answered is still on its way back to
    // its caller; what the operator sees then is about to change once more.
    bool isSettled() const;

    // Area, screen, modal screens, caption and status texts and all 16 softkeys.
    QJsonObject state() const;

signals:
    void signalChanged();
    void signalFormCreated(SlGfwDialogForm* pForm);

private:
    SlGfwDialogForm* createForm(const QString& formClass, const QString& formName);
    void slotFormCreated(SlGfwDialogForm* pForm);
    QJsonObject barState(const QStringList& texts, bool bVisible) const;

    SlGfwGuiComponentPlugin* m_pComponents = nullptr;
    SlGfwDialogFormPlugin* m_pForms = nullptr;
    CGfwDialogConfig m_config;
    SlGfwHmiDialog* m_pDialog = nullptr;
    CGfwDialogRuntime* m_pRuntime = nullptr;
};
