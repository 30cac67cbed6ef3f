#pragma once

#include <cstdio>
#include <mutex>
#include <string>

namespace orlo {

// The library's own small log: one file in its logs folder, moved into the
// archives folder beside it when the day changes ("OrloNetServer_20260528.log")
// and when it would grow past maxFileBytes (the day's earlier parts as
// "OrloNetServer_20260528_1.log" and so on); the newest 30 archives are kept, so
// the log's disk is bounded. Each line's text is cut and its control characters
// escaped (Printable): whatever a client sends, a line stays one line.
// Thread-safe. Secrets never go in here.
class CServerLog final {
public:
    enum class Level { Debug, Info, Warning, Error };

    static constexpr long kDefaultMaxFileBytes = 10L * 1024 * 1024;
    static constexpr int kArchivesKept = 30;
    static constexpr std::size_t kMaxTextBytes = 4096;

    explicit CServerLog(long maxFileBytes = kDefaultMaxFileBytes);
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
    // The file is moved aside when the line's day is another than the file's,
    // or when the line would not fit; false when it is full and could not be.
    bool makeRoom(int day, std::size_t lineBytes);
    bool archive(const std::string& archivePath);
    std::string archivePath(int day, int part) const;
    int nextPart(int day) const;
    void pruneArchives() const;
    bool reopen();

    const long m_maxFileBytes;
    std::mutex m_mutex;
    std::FILE* m_file = nullptr; // guarded by m_mutex, as the members below
    long m_fileBytes = 0;
    int m_fileDay = 0; // yyyyMMdd of the file's lines, 0 while it has none
    std::string m_filePath;
    std::string m_archiveDir;
    std::string m_baseName; // OrloNetServer
    std::string m_suffix; // .log
};

} // namespace orlo
