/*
 * Gives the tests one shared set of function pointers into the server library, which stay null
 * until load() has resolved them.
 */
#pragma once

#include "OrloNetServer.h"

#include <QLibrary>
#include <QString>

// libOrloNetServer.so loaded at run time and resolved by name, the way the
// plug-in uses it.
class CServerLibrary final {
public:
    static CServerLibrary& instance();

    bool load(QString& errInfo);

    // decltype only takes the signature from the server's header; the function itself is not
    // referenced, so the tests need not link against the library.
    decltype(&CreateInstance) createInstance = nullptr;
    decltype(&StartServer) startServer = nullptr;
    decltype(&StopServer) stopServer = nullptr;
    decltype(&ReleaseInstance) releaseInstance = nullptr;
    decltype(&NotifyMachineStatus) notifyMachineStatus = nullptr;
    decltype(&NotifyProgramStatus) notifyProgramStatus = nullptr;
    decltype(&NotifyAxisPos) notifyAxisPos = nullptr;
    decltype(&NotifyJournal) notifyJournal = nullptr;
    decltype(&NotifyLogFile) notifyLogFile = nullptr;

private:
    CServerLibrary() = default;
    QLibrary m_library;
};
