// Controls and observations of the Windows stand-in, for the host and the tests. Not part of
// the Windows interface: the plug-in never includes this header.
//
// The stand-in models a Windows machine whose drives are local folders: "D:\a\b" names
// <folder mapped to D>/a/b. Paths on unmapped drives, and paths without a drive letter, do
// not exist. Shares and the access lists applied to files live in process-wide tables.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// One entry of an access list as the stand-in recorded it.
struct StandinAccessEntry {
    std::string trustee;  // "S-1-1-0" for a SID trustee, the account name otherwise
    DWORD permissions = 0;
    int mode = 0;  // ACCESS_MODE
    DWORD inheritance = 0;
};

// One network share as NetShareAdd stored it.
struct StandinShare {
    std::wstring name;
    std::wstring path;  // as given to NetShareAdd
    DWORD type = 0;
    DWORD permissions = 0;
    DWORD maxUses = 0;
    DWORD currentUses = 0;
    std::wstring remark;
    std::wstring password;
    bool hasSecurityDescriptor = false;
    std::vector<StandinAccessEntry> access;  // the descriptor's access list
};

// Maps a drive letter (either case) to a local folder; a null or empty folder removes it.
WINSTANDIN_API void StandinMapDrive(wchar_t letter, const char* folder);

// Clears drives, shares, recorded access lists and a forced share result.
WINSTANDIN_API void StandinReset();

// The next NetShareAdd returns this code without touching the share table.
WINSTANDIN_API void StandinForceNetShareAddResult(DWORD result);

// Looks a share up by name (ignoring case, as Windows does).
WINSTANDIN_API bool StandinGetShare(const std::wstring& name, StandinShare& share);

// The access list last applied with SetFileSecurityW to the local path (after drive mapping,
// "/" separators, no trailing separator).
WINSTANDIN_API bool StandinGetFileAccess(const std::string& localPath,
                                         std::vector<StandinAccessEntry>& entries);

// Number of SIDs, access lists, local memory blocks and search handles not yet freed.
WINSTANDIN_API size_t StandinLiveObjects();
