/*
 * Holds the process-wide state and maps Windows paths to local ones, on which the attribute and
 * folder checks work. The exported functions lock the state's mutex themselves; the path and
 * attribute helpers do not, so code that passes the state to them must hold the lock. Memory
 * blocks and access lists are released through one function, which tells them apart by the table
 * that knows the address. The Standin functions set up and read the same tables as the Windows
 * calls.
 */
#include "StandinState.h"

#include <QDir>
#include <QFileInfo>

#include <cstdlib>

StandinState& standinState()
{
    // Built on the first call, so it is ready even if another file's static initialisation needs
    // it.
    static StandinState state;
    return state;
}

QString fromWide(LPCWSTR text)
{
    return text ? QString::fromWCharArray(text) : QString();
}

QString toLocalPath(const StandinState& state, const QString& windowsPath)
{
    if (windowsPath.size() < 2 || windowsPath.at(1) != QLatin1Char(':'))
        return QString();
    const auto drive = state.drives.find(windowsPath.at(0).toUpper().unicode());
    if (drive == state.drives.end())
        return QString();
    QString rest = windowsPath.mid(2);
    rest.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir::cleanPath(drive->second + QLatin1Char('/') + rest);
}

DWORD attributesOf(const QString& localPath)
{
    const QFileInfo info(localPath);
    // Tested before exists(), which follows links: a link with a missing target still has
    // attributes (0x400) instead of counting as absent.
    if (info.isSymLink())
        return FILE_ATTRIBUTE_REPARSE_POINT | (info.isDir() ? FILE_ATTRIBUTE_DIRECTORY : 0);
    if (localPath.isEmpty() || !info.exists())
        return INVALID_FILE_ATTRIBUTES;
    return info.isDir() ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
}

bool isFolder(const QString& localPath)
{
    const DWORD attributes = attributesOf(localPath);
    // The first test is needed because INVALID_FILE_ATTRIBUTES has the directory bit set too.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

extern "C" {

HLOCAL WINAPI LocalAlloc(UINT uFlags, SIZE_T uBytes)
{
    (void)uFlags;  // every block is fixed and zero-initialised
    // A request for 0 bytes still gets one byte, so null is left to mean that memory ran out.
    void* block = std::calloc(1, uBytes ? uBytes : 1);
    if (block) {
        StandinState& state = standinState();
        const std::lock_guard<std::mutex> lock(state.mutex);
        state.localBlocks.insert(block);
    }
    return block;
}

HLOCAL WINAPI LocalFree(HLOCAL hMem)
{
    if (!hMem)
        return nullptr;
    StandinState& state = standinState();
    const std::lock_guard<std::mutex> lock(state.mutex);
    // Leaving the table first makes a second release harmless to the heap: the address is no
    // longer found and is returned as a failure.
    if (state.localBlocks.erase(hMem)) {
        std::free(hMem);
        return nullptr;
    }
    if (state.acls.erase(hMem)) {
        delete static_cast<ACL*>(hMem);
        return nullptr;
    }
    return hMem;  // not a block of ours: Windows fails the call the same way
}

}  // extern "C"

// Upper case makes d and D one drive. A new folder replaces the old mapping, and it is not checked
// for existence.
void StandinMapDrive(wchar_t letter, const char* folder)
{
    StandinState& state = standinState();
    const std::lock_guard<std::mutex> lock(state.mutex);
    const wchar_t drive = QChar(letter).toUpper().unicode();
    if (!folder || !*folder)
        state.drives.erase(drive);
    else
        state.drives[drive] = QDir::cleanPath(QString::fromUtf8(folder));
}

// SIDs, access lists, memory blocks and open searches stay, because callers may still hold them.
// StandinLiveObjects therefore gives the same count after a reset.
void StandinReset()
{
    StandinState& state = standinState();
    const std::lock_guard<std::mutex> lock(state.mutex);
    state.drives.clear();
    state.fileAccess.clear();
    state.shares.clear();
    state.shareResultForced = false;
}

void StandinForceNetShareAddResult(DWORD result)
{
    StandinState& state = standinState();
    const std::lock_guard<std::mutex> lock(state.mutex);
    // A flag beside the code, so that 0 (success) can be forced as well.
    state.shareResultForced = true;
    state.forcedShareResult = result;
}

bool StandinGetShare(const std::wstring& name, StandinShare& share)
{
    StandinState& state = standinState();
    const std::lock_guard<std::mutex> lock(state.mutex);
    const auto found = state.shares.find(QString::fromStdWString(name).toUpper());
    if (found == state.shares.end())
        return false;
    share = found->second;
    return true;
}

bool StandinGetFileAccess(const std::string& localPath, std::vector<StandinAccessEntry>& entries)
{
    StandinState& state = standinState();
    const std::lock_guard<std::mutex> lock(state.mutex);
    // Cleaned like the stored keys, so /srv/d/a/ finds the entry for /srv/d/a.
    const auto found =
        state.fileAccess.find(QDir::cleanPath(QString::fromStdString(localPath)).toStdString());
    if (found == state.fileAccess.end())
        return false;
    entries = found->second;
    return true;
}

size_t StandinLiveObjects()
{
    StandinState& state = standinState();
    const std::lock_guard<std::mutex> lock(state.mutex);
    // Lists copied into shares or file records are not counted, just those the caller still has to
    // release.
    return state.localBlocks.size() + state.sids.size() + state.acls.size() + state.finds.size();
}
