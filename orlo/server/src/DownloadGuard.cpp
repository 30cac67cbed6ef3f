/*
 * Answers whether a path lies in a download folder and whether a file is one of the secret files.
 * ownsPath compares text only, so the file need not exist, while ownedFile resolves links on disk
 * and returns the real path. Secret files are recognised by device and inode, so another name for
 * the same file matches too.
 */
#include "DownloadGuard.h"

#include "ServerSettings.h"

#include <filesystem>
#include <sys/stat.h>

namespace orlo {

namespace {

namespace fs = std::filesystem;

// The path with "." and ".." resolved by text and no separator at its end.
std::string Lexical(const std::string& path)
{
    // "/data/x/../y/" becomes "/data/y/" and then "/data/y"; "/" stays.
    std::string text = fs::path(path).lexically_normal().string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

bool Within(const std::string& path, const std::string& folder)
{
    // "/data" contains "/data/a" but neither itself nor "/database/a".
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0
        && (folder == "/" || path[folder.size()] == '/');
}

} // namespace

CDownloadGuard::CDownloadGuard(const CServerSettings& settings)
    : m_settings(settings)
{
}

bool CDownloadGuard::ownsPath(const std::string& path) const
{
    if (path.empty() || path[0] != '/' || path.compare(0, 2, "//") == 0)
        return false;
    const std::string lexical = Lexical(path);
    for (const std::string& folder : m_settings.downloadFolders()) {
        if (Within(lexical, Lexical(folder)))
            return true;
    }
    return false;
}

bool CDownloadGuard::ownedFile(const std::string& path, std::string& realPath) const
{
    std::error_code error;
    const fs::path real = fs::canonical(path, error);
    if (error || !fs::is_regular_file(real, error))
        return false;
    for (const std::string& folder : m_settings.downloadFolders()) {
        // A folder that cannot be resolved is skipped, and the next successful call clears error.
        const fs::path realFolder = fs::canonical(folder, error);
        if (!error && Within(real.string(), realFolder.string())) {
            realPath = real.string();
            return true;
        }
    }
    return false;
}

bool CDownloadGuard::isSecret(int fd) const
{
    struct stat file {};
    // A failing fstat counts as secret, whereas isSecretPath answers false when stat fails.
    return fstat(fd, &file) != 0 || isSecretIdentity(file.st_dev, file.st_ino);
}

bool CDownloadGuard::isSecretPath(const std::string& path) const
{
    struct stat file {};
    return stat(path.c_str(), &file) == 0 && isSecretIdentity(file.st_dev, file.st_ino);
}

bool CDownloadGuard::isSecretIdentity(unsigned long long device, unsigned long long inode) const
{
    for (const std::string& secret : m_settings.secretFiles()) {
        struct stat st {};
        if (stat(secret.c_str(), &st) == 0 && st.st_dev == device && st.st_ino == inode)
            return true;
    }
    return false;
}

} // namespace orlo
