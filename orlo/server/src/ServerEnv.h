#pragma once

#include "CallbackTable.h"
#include "ServerLog.h"
#include "ServerSettings.h"

#include <string>

namespace orlo {

// What one instance of the library knows for its whole life: its folders,
// log, settings and the host's callbacks. Fixed after init.
class CServerEnv final {
public:
    CServerEnv(std::string appDir, CCallbackTable callbacks);

    // Creates the folders, opens the log and loads the settings.
    bool init(std::string& errInfo);

    const std::string& journalDir() const { return m_journalDir; }
    const std::string& answerDir() const { return m_answerDir; }
    const std::string& uploadDir() const { return m_uploadDir; }
    const std::string& requestDir() const { return m_requestDir; }

    CServerLog& log() const { return m_log; }
    const CServerSettings& settings() const { return m_settings; }
    const CCallbackTable& callbacks() const { return m_callbacks; }

private:
    const std::string m_baseDir;
    const std::string m_journalDir;
    const std::string m_answerDir;
    const std::string m_uploadDir;
    const std::string m_requestDir;
    const std::string m_logDir;
    const CCallbackTable m_callbacks;
    mutable CServerLog m_log;
    CServerSettings m_settings;
};

} // namespace orlo
