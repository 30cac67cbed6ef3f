/*
 * Loads the server library once per process and fills the function pointers through which the
 * tests call it.
 */
#include "ServerLibrary.h"

CServerLibrary& CServerLibrary::instance()
{
    static CServerLibrary library;
    return library;
}

bool CServerLibrary::load(QString& errInfo)
{
    if (m_library.isLoaded())
        return true;
    m_library.setFileName(QStringLiteral(ORLO_SERVER_LIBRARY));
    if (!m_library.load()) {
        errInfo = m_library.errorString();
        return false;
    }
    bool all = true;
    // Takes the pointer type from the field passed in, so a name and its field must belong
    // together. The search goes on after a missing name, so errInfo ends up naming the last one
    // not found.
    const auto resolve = [&](auto& fn, const char* name) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(m_library.resolve(name));
        if (!fn) {
            errInfo = QStringLiteral("%1 not exported").arg(QLatin1String(name));
            all = false;
        }
    };
    resolve(createInstance, "CreateInstance");
    resolve(startServer, "StartServer");
    resolve(stopServer, "StopServer");
    resolve(releaseInstance, "ReleaseInstance");
    resolve(notifyMachineStatus, "NotifyMachineStatus");
    resolve(notifyProgramStatus, "NotifyProgramStatus");
    resolve(notifyAxisPos, "NotifyAxisPos");
    resolve(notifyJournal, "NotifyJournal");
    resolve(notifyLogFile, "NotifyLogFile");
    return all;
}
