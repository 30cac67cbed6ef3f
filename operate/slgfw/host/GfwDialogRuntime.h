#pragma once

#include "GfwDialogConfig.h"
#include "GfwPropertyItem.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>

#include <functional>

class QEventLoop;
class SlGfwDialogForm;
class SlGfwHmiDialog;
class SlGfwScreen;

// The host side of one HMI dialog: it creates the declared screens, creates each form
// through the factory when it is first needed, switches screens and areas, runs modal
// screens and dispatches softkey presses. SlGfwHmiDialog forwards its operations here
// while the runtime exists. The runtime owns the screens and the forms; the dialog
// object stays the host's.
class SLGFW_EXPORT CGfwDialogRuntime : public QObject
{
    Q_OBJECT

public:
    // Creates the form of a class under its object name, or answers null.
    using FormFactory = std::function<SlGfwDialogForm*(const QString& formClass, const QString& formName)>;

    CGfwDialogRuntime(SlGfwHmiDialog* pDialog, const CGfwDialogConfig& config, FormFactory formFactory,
                      QObject* parent = nullptr);
    // Shuts down (see shutdown).
    ~CGfwDialogRuntime() override;

    SlGfwHmiDialog* dialog() const;
    const CGfwDialogConfig& config() const;

    // Shows the configuration's start screen.
    long start();
    // Detaches the active form, deletes the forms and the screens and hands the dialog
    // back to itself. Later calls do nothing.
    void shutdown();

    QString area() const;
    QString activeScreen() const;
    SlGfwScreen* screen(const QString& screenName) const;
    // A form that has been created, or null.
    SlGfwDialogForm* form(const QString& formName) const;
    SlGfwDialogForm* activeForm() const;
    QList<SlGfwDialogForm*> forms() const;
    int formRefCount(const QString& formName) const;
    // Screens of the execModalScreen calls still waiting, the outermost first.
    QStringList modalScreens() const;
    // Whether the innermost waiting execModalScreen has its result and its screen has
    // been left, so that it returns as soon as control gets back to its event loop.
    bool isModalCallReturning() const;

    // Whether the softkey of the active screen can be pressed now; errInfo says why not.
    bool canPressSoftkey(const QString& menuName, int nIndex, QString& errInfo) const;
    // A press: the active form's onFunction with the declared function name and, when
    // the form leaves it unhandled, the declared navigation. Disabled softkeys and
    // softkeys without declaration do nothing; false then.
    bool pressSoftkey(const QString& menuName, int nIndex);

    // The operations behind SlGfwHmiDialog.
    SlGfwDialogForm* formRef(const QString& formName);
    void releaseFormRef(const QString& formName);
    long switchToScreen(const QString& screenName, const QString& args);
    long switchToArea(const QString& area, const QString& dialogName, const QString& args);
    QVariant execModalScreen(const QString& screenName, const QString& args);

signals:
    void signalFormCreated(SlGfwDialogForm* pForm);
    void signalActiveScreenChanged(const QString& screenName);
    void signalAreaChanged(const QString& area);

private:
    struct ModalCall {
        QString screenName;
        QEventLoop* pLoop = nullptr;
    };

    SlGfwDialogForm* ensureForm(const QString& formName);
    bool applyProperties(const QString& args);
    void leaveActiveScreen();
    void enterScreen(const CGfwScreenDecl& screen, SlGfwDialogForm* pForm);
    void updateModalCalls();
    bool isModalCallDone(const ModalCall& call) const;
    QString activeFormName() const;

    SlGfwHmiDialog* m_pDialog = nullptr;
    CGfwDialogConfig m_config;
    FormFactory m_formFactory;
    QHash<QString, SlGfwScreen*> m_screens;
    QHash<QString, QPointer<SlGfwDialogForm>> m_forms;
    QHash<QString, int> m_formRefCounts;
    QString m_area;
    QString m_activeScreen;
    QList<ModalCall> m_modalCalls;
    bool m_switching = false;
    bool m_shutDown = false;
};
