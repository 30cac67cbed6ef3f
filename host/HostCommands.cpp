/*
 * Registers the host's control commands as lambdas in the shared CControlCommandRegistry, with one
 * add method for each, called from the constructor. The commands show, screenshot and quit answer
 * at once through their return value, while softkey and screen, which operate the dialog, are
 * deferred and answer through a responder handed to RunOperatorAction. The added names are also
 * kept in m_commands, from which the destructor clears the registry. The lambdas hold plain
 * pointers to the shell and the window, so both must outlive this object.
 */
#include "HostCommands.h"

#include "ControlCommandRegistry.h"
#include "HostShell.h"
#include "HostWindow.h"
#include "OperatorAction.h"
#include "SlGfwHmiDialog.h"
#include "SlGfwScreen.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>

namespace {

bool parseSoftkeyArgs(const QStringList& args, QString& menuName, int& nIndex, QString& errInfo)
{
    // Stays false for a wrong number of arguments as well as for an index that is not a number, so
    // one test covers both. menuName and nIndex may already be written when the result is false.
    bool bOk = false;
    if (args.size() == 2) {
        menuName = args.at(0);
        nIndex = args.at(1).toInt(&bOk);
    }
    const bool bValid = bOk
                        && (menuName == QLatin1String(SlGfwScreen::MenuVertical)
                            || menuName == QLatin1String(SlGfwScreen::MenuHorizontal))
                        && nIndex >= 1 && nIndex <= SlGfwScreen::SoftkeyCount;
    if (!bValid) {
        errInfo = QStringLiteral("usage: softkey myVr|myHu 1-8");
    }
    return bValid;
}

} // namespace

CHostCommands::CHostCommands(CHostShell* pShell, CHostWindow* pWindow)
    : m_pShell(pShell)
    , m_pWindow(pWindow)
{
    addShow();
    addSoftkey();
    addScreen();
    addScreenshot();
    addQuit();
}

CHostCommands::~CHostCommands()
{
    // Once the names are gone, the registry no longer reaches the lambdas and the pointers they
    // captured.
    for (const QString& command : qAsConst(m_commands)) {
        CControlCommandRegistry::instance().remove(command);
    }
}

void CHostCommands::addShow()
{
    CHostShell* pShell = m_pShell;
    CControlCommandRegistry::instance().add(QStringLiteral("show"), QStringLiteral("show"),
                                            [pShell](const QStringList&, QJsonObject& answer, QString&) {
                                                answer = pShell->state();
                                                return true;
                                            });
    m_commands.append(QStringLiteral("show"));
}

void CHostCommands::addSoftkey()
{
    CHostShell* pShell = m_pShell;
    CControlCommandRegistry::instance().addDeferred(
        QStringLiteral("softkey"), QStringLiteral("softkey myVr|myHu 1-8"),
        [pShell](const QStringList& args, const CControlResponder& responder) {
            QString menuName;
            int nIndex = 0;
            QString errInfo;
            // A wrong argument list is answered here and does not reach the shell.
            if (!parseSoftkeyArgs(args, menuName, nIndex, errInfo)) {
                responder.fail(errInfo);
                return;
            }
            RunOperatorAction(
                pShell,
                [pShell, menuName, nIndex](QString& errInfo) {
                    // canPressSoftkey supplies the reason for a refusal in errInfo. pressSoftkey
                    // repeats the check but returns only a bool, so calling it alone would lose
                    // the reason.
                    if (pShell->canPressSoftkey(menuName, nIndex, errInfo)) {
                        pShell->pressSoftkey(menuName, nIndex);
                    }
                },
                responder);
        });
    m_commands.append(QStringLiteral("softkey"));
}

void CHostCommands::addScreen()
{
    CHostShell* pShell = m_pShell;
    CControlCommandRegistry::instance().addDeferred(
        QStringLiteral("screen"), QStringLiteral("screen NAME"),
        [pShell](const QStringList& args, const CControlResponder& responder) {
            if (args.size() != 1) {
                responder.fail(QStringLiteral("usage: screen NAME"));
                return;
            }
            const QString screenName = args.first();
            RunOperatorAction(
                pShell,
                [pShell, screenName](QString& errInfo) {
                    // This refuses modal screens and any switch while one is open, but lets an
                    // undeclared name pass. The result code checked below reports what the dialog
                    // itself refuses.
                    if (!pShell->canSwitchToScreen(screenName, errInfo)) {
                        return;
                    }
                    const long nResult = pShell->dialog()->switchToScreen(screenName);
                    if (nResult != SlGfwHmiDialog::NoError) {
                        errInfo = QStringLiteral("cannot switch to screen %1 (code %2)").arg(screenName).arg(nResult);
                    }
                },
                responder);
        });
    m_commands.append(QStringLiteral("screen"));
}

void CHostCommands::addScreenshot()
{
    CHostWindow* pWindow = m_pWindow;
    CControlCommandRegistry::instance().add(
        QStringLiteral("screenshot"), QStringLiteral("screenshot FILE.png"),
        [pWindow](const QStringList& args, QJsonObject& answer, QString& errInfo) {
            // A relative name would be resolved against the working directory of the host, not
            // that of the caller.
            if (args.size() != 1 || !QDir::isAbsolutePath(args.first())) {
                errInfo = QStringLiteral("usage: screenshot FILE.png (an absolute file name)");
                return false;
            }
            if (!pWindow->grab().save(args.first(), "PNG")) {
                errInfo = QStringLiteral("cannot write the screenshot %1").arg(args.first());
                return false;
            }
            answer.insert(QStringLiteral("file"), args.first());
            return true;
        });
    m_commands.append(QStringLiteral("screenshot"));
}

void CHostCommands::addQuit()
{
    CControlCommandRegistry::instance().add(QStringLiteral("quit"), QStringLiteral("quit"),
                                            [](const QStringList&, QJsonObject&, QString&) {
                                                // Queued, so that quit runs only once control is
                                                // back in the event loop, after this handler has
                                                // returned its result.
                                                QMetaObject::invokeMethod(qApp, &QCoreApplication::quit,
                                                                          Qt::QueuedConnection);
                                                return true;
                                            });
    m_commands.append(QStringLiteral("quit"));
}
