/*
 * Lays out the instance's folders below one base folder and prepares the log and settings in
 * init(). The order there matters: the folders must exist before the log file is opened, and
 * loading the settings needs the open log.
 */
#include "ServerEnv.h"

#include "ServerUtil.h"

namespace orlo {

namespace {
std::string WithoutTrailingSeparators(std::string path)
{
    // Keeps a lone "/" intact, while "/opt/app//" becomes "/opt/app" before "/orlo" is appended.
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\'))
        path.pop_back();
    return path;
}
} // namespace

// The other paths are built from m_baseDir, so it has to stay the first member declared.
CServerEnv::CServerEnv(std::string appDir, CCallbackTable callbacks)
    : m_baseDir(WithoutTrailingSeparators(std::move(appDir)) + "/orlo")
    , m_journalDir(m_baseDir + "/journal")
    , m_answerDir(m_baseDir + "/answer")
    , m_uploadDir(m_baseDir + "/upload")
    , m_requestDir(m_baseDir + "/request")
    , m_logDir(m_baseDir + "/logs")
    , m_callbacks(callbacks)
{
}

bool CServerEnv::init(std::string& errInfo)
{
    for (const std::string* dir : {&m_baseDir, &m_journalDir, &m_answerDir, &m_uploadDir, &m_requestDir, &m_logDir}) {
        if (!MakeFolders(*dir, 0700, errInfo))
            return false;
    }
    if (!m_log.open(m_logDir + "/OrloNetServer.log", errInfo))
        return false;
    if (!m_settings.load(m_baseDir, m_log, errInfo)) {
        m_log.error("Cannot load settings. ErrInfo=" + errInfo);
        return false;
    }
    m_log.info("Instance created. Folder=" + m_baseDir);
    return true;
}

} // namespace orlo
