#pragma once

#include <string>

namespace orlo {

class CServerSettings;

// What the library itself decides about a file that a client asks to check or fetch. The host
// confines clients to the NC and the folders its configuration names; the library knows its
// own files and settings: its secrets (token, TLS key, settings file) never leave, whatever
// path or link leads to them, and the folders of its setting download_folders it serves
// itself, without asking the host.
class CDownloadGuard final {
public:
    static constexpr const char* kSecretRefused = "Access denied: a file of the server library's own";

    explicit CDownloadGuard(const CServerSettings& settings);

    // True when path, an absolute path, lies inside one of the setting's folders; then the
    // library answers for it.
    bool ownsPath(const std::string& path) const;
    // For a path the library owns: the file's real path when it exists as a regular file
    // inside the folder (no link leads out of it).
    bool ownedFile(const std::string& path, std::string& realPath) const;
    // Whether the open file, or the file at path, is one of the library's secrets (compared
    // by file identity, so no link or other spelling leads to one).
    bool isSecret(int fd) const;
    bool isSecretPath(const std::string& path) const;

private:
    bool isSecretIdentity(unsigned long long device, unsigned long long inode) const;

    const CServerSettings& m_settings;
};

} // namespace orlo
