#pragma once

#include <QStringList>

class CHostShell;
class CHostWindow;

// The host's own control commands: show, softkey, screen, screenshot and quit.
class CHostCommands
{
public:
    CHostCommands(CHostShell* pShell, CHostWindow* pWindow);
    // Removes the commands from the registry again.
    ~CHostCommands();

    CHostCommands(const CHostCommands&) = delete;
    CHostCommands& operator=(const CHostCommands&) = delete;

private:
    void addShow();
    void addSoftkey();
    void addScreen();
    void addScreenshot();
    void addQuit();

    CHostShell* m_pShell = nullptr;
    CHostWindow* m_pWindow = nullptr;
    QStringList m_commands;
};
