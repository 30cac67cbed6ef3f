// Stand-in of the LAN Manager declarations the plug-in uses: disk shares at information
// level 502 and their removal.
#pragma once

#include <windows.h>

#define NET_API_FUNCTION

typedef DWORD NET_API_STATUS;
typedef WCHAR* LMSTR;

#define NERR_Success 0
#define NERR_UnknownDevDir 2116
#define NERR_RedirectedPath 2117
#define NERR_DuplicateShare 2118

// Counts characters without the terminator: a name of 80 passes, one of 81 is refused.
#define NNLEN 80

#define STYPE_DISKTREE 0
#define SHI_USES_UNLIMITED ((DWORD)-1)

#define ACCESS_READ 0x01
#define ACCESS_WRITE 0x02
#define ACCESS_CREATE 0x04
#define ACCESS_EXEC 0x08
#define ACCESS_DELETE 0x10
#define ACCESS_ATRIB 0x20
#define ACCESS_PERM 0x40
// The seven bits add up to 0x7F.
#define ACCESS_ALL (ACCESS_READ | ACCESS_WRITE | ACCESS_CREATE | ACCESS_EXEC | ACCESS_DELETE | \
                    ACCESS_ATRIB | ACCESS_PERM)

// NetShareAdd copies the strings and the access list, so the caller keeps ownership and may
// release them after the call.
typedef struct _SHARE_INFO_502 {
    LMSTR shi502_netname;
    DWORD shi502_type;
    LMSTR shi502_remark;
    DWORD shi502_permissions;
    DWORD shi502_max_uses;
    DWORD shi502_current_uses;
    LMSTR shi502_path;
    LMSTR shi502_passwd;
    DWORD shi502_reserved;
    PSECURITY_DESCRIPTOR shi502_security_descriptor;
} SHARE_INFO_502, *PSHARE_INFO_502;

#ifdef __cplusplus
extern "C" {
#endif

// buf is a SHARE_INFO_502 cast to LPBYTE. parm_err may be null; it is written when the name's
// length or the share type is refused.
WINSTANDIN_API NET_API_STATUS NET_API_FUNCTION NetShareAdd(LMSTR servername, DWORD level,
                                                           LPBYTE buf, LPDWORD parm_err);
WINSTANDIN_API NET_API_STATUS NET_API_FUNCTION NetShareDel(LMSTR servername, LMSTR netname,
                                                           DWORD reserved);

#ifdef __cplusplus
}
#endif
