// Process-wide state of the Windows stand-in, shared by its API families.
#pragma once

#include "WinStandin.h"

#include <QString>

#include <map>
#include <mutex>
#include <set>
#include <utility>

struct StandinFindState {
    std::vector<std::pair<std::wstring, DWORD>> entries;  // name, attributes
    size_t next = 0;
};

// Every member is guarded by mutex.
struct StandinState {
    std::mutex mutex;
    std::map<wchar_t, QString> drives;  // upper-case letter -> local folder
    std::set<void*> localBlocks;
    std::map<void*, std::string> sids;  // PSID -> "S-1-..."
    std::map<void*, std::vector<StandinAccessEntry>> acls;  // PACL -> its entries
    std::map<void*, StandinFindState> finds;  // search handle -> its listing
    std::map<std::string, std::vector<StandinAccessEntry>> fileAccess;  // local path -> list
    std::map<QString, StandinShare> shares;  // upper-case name -> share
    bool shareResultForced = false;
    DWORD forcedShareResult = 0;
};

StandinState& standinState();

QString fromWide(LPCWSTR text);

// The local path a Windows path names, or "" when it names no mapped drive.
// The caller holds the state's mutex.
QString toLocalPath(const StandinState& state, const QString& windowsPath);

// Attributes as Windows reports them, INVALID_FILE_ATTRIBUTES for a missing path.
DWORD attributesOf(const QString& localPath);

// An existing folder (or a link to one).
bool isFolder(const QString& localPath);

// The access list entries of a security descriptor; false for a descriptor that was not
// initialised or whose list is unknown. The caller holds the mutex.
bool descriptorEntries(const StandinState& state, PSECURITY_DESCRIPTOR descriptor,
                       std::vector<StandinAccessEntry>& entries);
