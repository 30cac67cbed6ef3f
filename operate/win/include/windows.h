// Stand-in of the few Win32 declarations the plug-in uses on its PCU: file attributes and
// enumeration, the computer name, local memory and file security. Only what the plug-in
// calls is declared; the stand-in library implements it over the local file system.
#pragma once

#include <cstddef>
#include <cstdint>

#define WINAPI
// Keeps these functions exported even when the library is built with hidden visibility.
#define WINSTANDIN_API __attribute__((visibility("default")))

typedef int BOOL;
typedef unsigned char BYTE;
typedef unsigned short WORD;
// A fixed width, because unsigned long has 64 bits on 64-bit Linux. (DWORD)-1 is thus 0xFFFFFFFF
// there too.
typedef uint32_t DWORD;
typedef unsigned int UINT;
typedef unsigned long ULONG;
typedef size_t SIZE_T;
typedef BYTE* LPBYTE;
typedef DWORD* LPDWORD;
typedef char CHAR;
typedef CHAR* LPSTR;
// wchar_t has 4 bytes on Linux and 2 on Windows, so wide text must be converted, not reinterpreted
// as UTF-16.
typedef wchar_t WCHAR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef void* PVOID;
typedef void* LPVOID;
typedef void* HANDLE;
typedef void* HLOCAL;

#define TRUE 1
#define FALSE 0
// Includes the terminator, which leaves 259 characters for a name.
#define MAX_PATH 260

#define ERROR_SUCCESS 0
#define ERROR_ACCESS_DENIED 5
#define ERROR_INVALID_PARAMETER 87
#define ERROR_INVALID_NAME 123
#define ERROR_INVALID_LEVEL 124

// Files and folders
#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)
// All bits are set, the directory bit among them. Compare with this value before testing single
// attributes, or a missing path looks like a folder.
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
// Set for symbolic links; a link to a folder carries the directory bit as well, giving 0x410.
#define FILE_ATTRIBUTE_REPARSE_POINT 0x00000400

typedef struct _WIN32_FIND_DATAW {
    DWORD dwFileAttributes;
    WCHAR cFileName[MAX_PATH];
} WIN32_FIND_DATAW, *LPWIN32_FIND_DATAW;

// Local memory
#define LPTR 0x0040

// Security
typedef DWORD ACCESS_MASK;
typedef DWORD SECURITY_INFORMATION;
typedef PVOID PSID;
typedef PVOID PSECURITY_DESCRIPTOR;

#define GENERIC_ALL 0x10000000
#define DACL_SECURITY_INFORMATION 0x00000004
#define SECURITY_DESCRIPTOR_REVISION 1

typedef struct _SID_IDENTIFIER_AUTHORITY {
    BYTE Value[6];
} SID_IDENTIFIER_AUTHORITY, *PSID_IDENTIFIER_AUTHORITY;

// Only a header. The entries live in a table under the header's address, so a copied ACL is not
// recognised.
typedef struct _ACL {
    BYTE AclRevision;
    BYTE Sbz1;
    WORD AclSize;
    WORD AceCount;
    WORD Sbz2;
} ACL, *PACL;

// Dacl is a borrowed pointer: the list must stay alive until the descriptor has been used.
typedef struct _SECURITY_DESCRIPTOR {
    BYTE Revision;
    BYTE Sbz1;
    WORD Control;
    PSID Owner;
    PSID Group;
    PACL Sacl;
    PACL Dacl;
} SECURITY_DESCRIPTOR;

// Taken from sizeof because the pointers change the size: 40 bytes on a 64-bit system.
#define SECURITY_DESCRIPTOR_MIN_LENGTH (sizeof(SECURITY_DESCRIPTOR))

#ifdef __cplusplus
extern "C" {
#endif

WINSTANDIN_API DWORD WINAPI GetFileAttributesW(LPCWSTR lpFileName);
// A handle other than INVALID_HANDLE_VALUE must be given to FindClose, even after the enumeration
// has run to its end.
WINSTANDIN_API HANDLE WINAPI FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData);
WINSTANDIN_API BOOL WINAPI FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData);
WINSTANDIN_API BOOL WINAPI FindClose(HANDLE hFindFile);

// nSize goes in as the buffer's size in characters and comes back as the length, or as the size
// needed when the call fails.
WINSTANDIN_API BOOL WINAPI GetComputerNameW(LPWSTR lpBuffer, LPDWORD nSize);

WINSTANDIN_API HLOCAL WINAPI LocalAlloc(UINT uFlags, SIZE_T uBytes);
// Also releases the access lists made by SetEntriesInAclA. Null means success.
WINSTANDIN_API HLOCAL WINAPI LocalFree(HLOCAL hMem);

WINSTANDIN_API BOOL WINAPI AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY pIdentifierAuthority,
                                                    BYTE nSubAuthorityCount, DWORD nSubAuthority0,
                                                    DWORD nSubAuthority1, DWORD nSubAuthority2,
                                                    DWORD nSubAuthority3, DWORD nSubAuthority4,
                                                    DWORD nSubAuthority5, DWORD nSubAuthority6,
                                                    DWORD nSubAuthority7, PSID* pSid);
WINSTANDIN_API PVOID WINAPI FreeSid(PSID pSid);
WINSTANDIN_API BOOL WINAPI InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR pSecurityDescriptor,
                                                        DWORD dwRevision);
WINSTANDIN_API BOOL WINAPI SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR pSecurityDescriptor,
                                                     BOOL bDaclPresent, PACL pDacl,
                                                     BOOL bDaclDefaulted);
WINSTANDIN_API BOOL WINAPI SetFileSecurityW(LPCWSTR lpFileName,
                                            SECURITY_INFORMATION SecurityInformation,
                                            PSECURITY_DESCRIPTOR pSecurityDescriptor);

#ifdef __cplusplus
}
#endif
