#pragma once

#include <cstdio>
#include <mutex>
#include <string>

namespace orlo {

// The library's own small log: one file in its logs folder, rotated into
// ".1" when it grows past a few MiB. Thread-safe. Secrets never go in here.
class CServerLog final {
public:
    enum class Level { Debug, Info, Warning, Error };

    CServerLog() = default;
    ~CServerLog();
    CServerLog(const CServerLog&) = delete;
    CServerLog& operator=(const CServerLog&) = delete;

    bool open(const std::string& filePath, std::string& errInfo);
    void write(Level level, const std::string& text);

    void info(const std::string& text) { write(Level::Info, text); }
    void warning(const std::string& text) { write(Level::Warning, text); }
    void error(const std::string& text) { write(Level::Error, text); }

    const std::string& filePath() const { return m_filePath; }

private:
    void rotateIfLarge();

    static constexpr long kRotateBytes = 4L * 1024 * 1024;

    std::mutex m_mutex;
    std::FILE* m_file = nullptr; // guarded by m_mutex
    std::string m_filePath;
};

} // namespace orlo
