// File attributes, folder enumeration and the computer name.
#include "StandinState.h"

#include <QDir>
#include <QRegExp>
#include <QSysInfo>

#include <algorithm>

namespace {

bool matchesPattern(const QString& name, const QString& pattern)
{
    // As on Windows, "*.*" also matches names without a dot.
    if (pattern == QLatin1String("*") || pattern == QLatin1String("*.*"))
        return true;
    // exactMatch needs the whole name to fit: *.txt takes A.TXT but not a.txt.bak.
    return QRegExp(pattern, Qt::CaseInsensitive, QRegExp::Wildcard).exactMatch(name);
}

void fillFindData(const std::pair<std::wstring, DWORD>& entry, LPWIN32_FIND_DATAW data)
{
    data->dwFileAttributes = entry.second;
    // A name longer than 259 characters is cut, so the terminator still fits into cFileName.
    const size_t length = std::min<size_t>(entry.first.size(), MAX_PATH - 1);
    std::copy_n(entry.first.data(), length, data->cFileName);
    data->cFileName[length] = L'\0';
}

}  // namespace

extern "C" {

// A null name, an unmapped drive and a missing file all end as INVALID_FILE_ATTRIBUTES, the first
// two by way of an empty local path.
DWORD WINAPI GetFileAttributesW(LPCWSTR lpFileName)
{
    StandinState& state = standinState();
    const std::lock_guard<std::mutex> lock(state.mutex);
    return attributesOf(toLocalPath(state, fromWide(lpFileName)));
}

// Takes a snapshot of the matching names and attributes. FindNextFileW walks through that, so
// later changes in the folder do not show up.
HANDLE WINAPI FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData)
{
    if (!lpFileName || !lpFindFileData)
        return INVALID_HANDLE_VALUE;
    const QString text = fromWide(lpFileName);
    // D:\data\*.txt splits into D:\data and *.txt. For D:\* the folder part is D:, which maps to
    // the root of the drive.
    const int separator = std::max(text.lastIndexOf(QLatin1Char('/')),
                                   text.lastIndexOf(QLatin1Char('\\')));
    if (separator < 0)
        return INVALID_HANDLE_VALUE;
    const QString pattern = text.mid(separator + 1);

    StandinState& state = standinState();
    const std::lock_guard<std::mutex> lock(state.mutex);
    const QString folder = toLocalPath(state, text.left(separator));
    if (!isFolder(folder))
        return INVALID_HANDLE_VALUE;

    StandinFindState find;
    // The listing below leaves these two out, so they are added by hand. With the pattern * even
    // an empty folder therefore gives results, and the caller has to skip them.
    QStringList names{QStringLiteral("."), QStringLiteral("..")};
    names += QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                        QDir::NoDotAndDotDot,
                                    QDir::Name);
    for (const QString& name : qAsConst(names)) {
        if (matchesPattern(name, pattern))
            find.entries.emplace_back(name.toStdWString(),
                                      attributesOf(folder + QLatin1Char('/') + name));
    }
    if (find.entries.empty())
        return INVALID_HANDLE_VALUE;

    // Its address stays unique while the search is open; the byte itself is not used.
    auto* handle = new char;  // identity of the search
    StandinFindState& stored = state.finds[handle] = std::move(find);
    // Hands out entry 0 and leaves next at 1, where FindNextFileW goes on. The check above
    // guarantees that entry 0 exists.
    fillFindData(stored.entries[stored.next++], lpFindFileData);
    return handle;
}

BOOL WINAPI FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData)
{
    StandinState& state = standinState();
    const std::lock_guard<std::mutex> lock(state.mutex);
    // The handle is looked up, not dereferenced, so a closed or invalid one just gives FALSE.
    const auto found = state.finds.find(hFindFile);
    if (found == state.finds.end() || !lpFindFileData)
        return FALSE;
    StandinFindState& find = found->second;
    if (find.next >= find.entries.size())
        return FALSE;
    fillFindData(find.entries[find.next++], lpFindFileData);
    return TRUE;
}

BOOL WINAPI FindClose(HANDLE hFindFile)
{
    StandinState& state = standinState();
    const std::lock_guard<std::mutex> lock(state.mutex);
    // Erasing comes first: a second close finds nothing and does not delete the byte twice.
    if (!state.finds.erase(hFindFile))
        return FALSE;
    delete static_cast<char*>(hFindFile);
    return TRUE;
}

BOOL WINAPI GetComputerNameW(LPWSTR lpBuffer, LPDWORD nSize)
{
    if (!nSize)
        return FALSE;
    const std::wstring name = QSysInfo::machineHostName().toStdWString();
    // For the name "panel" the buffer needs 6 characters: with fewer, nSize becomes 6 and the call
    // fails. On success it becomes 5, without the terminator.
    if (!lpBuffer || *nSize < name.size() + 1) {
        *nSize = static_cast<DWORD>(name.size() + 1);
        return FALSE;
    }
    std::copy(name.begin(), name.end(), lpBuffer);
    lpBuffer[name.size()] = L'\0';
    *nSize = static_cast<DWORD>(name.size());
    return TRUE;
}

}  // extern "C"
