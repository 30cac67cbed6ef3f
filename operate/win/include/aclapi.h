// Stand-in of the access-control-list declarations the plug-in uses (explicit access entries
// and SetEntriesInAclA).
#pragma once

#include <windows.h>

typedef enum _ACCESS_MODE {
    NOT_USED_ACCESS = 0,
    GRANT_ACCESS,
    SET_ACCESS,
    DENY_ACCESS,
    REVOKE_ACCESS
} ACCESS_MODE;

typedef enum _MULTIPLE_TRUSTEE_OPERATION {
    NO_MULTIPLE_TRUSTEE,
    TRUSTEE_IS_IMPERSONATE
} MULTIPLE_TRUSTEE_OPERATION;

// Decides how ptstrName is read: as a SID pointer cast to LPSTR, or as the text of an account
// name.
typedef enum _TRUSTEE_FORM {
    TRUSTEE_IS_SID,
    TRUSTEE_IS_NAME
} TRUSTEE_FORM;

typedef enum _TRUSTEE_TYPE {
    TRUSTEE_IS_UNKNOWN,
    TRUSTEE_IS_USER,
    TRUSTEE_IS_GROUP,
    TRUSTEE_IS_DOMAIN,
    TRUSTEE_IS_ALIAS,
    TRUSTEE_IS_WELL_KNOWN_GROUP
} TRUSTEE_TYPE;

#define NO_INHERITANCE 0x0
// Joins the bits for objects (1) and containers (2), so files and subfolders both inherit the
// entry.
#define SUB_CONTAINERS_AND_OBJECTS_INHERIT 0x3

typedef struct _TRUSTEE_A {
    struct _TRUSTEE_A* pMultipleTrustee;
    MULTIPLE_TRUSTEE_OPERATION MultipleTrusteeOperation;
    TRUSTEE_FORM TrusteeForm;
    TRUSTEE_TYPE TrusteeType;
    LPSTR ptstrName;
} TRUSTEE_A, *PTRUSTEE_A;

typedef struct _EXPLICIT_ACCESS_A {
    DWORD grfAccessPermissions;
    ACCESS_MODE grfAccessMode;
    DWORD grfInheritance;
    TRUSTEE_A Trustee;
} EXPLICIT_ACCESS_A, *PEXPLICIT_ACCESS_A;

#ifdef __cplusplus
extern "C" {
#endif

// The caller owns the list returned in NewAcl and releases it with LocalFree. OldAcl may be null
// and stays unchanged.
WINSTANDIN_API DWORD WINAPI SetEntriesInAclA(ULONG cCountOfExplicitEntries,
                                             PEXPLICIT_ACCESS_A pListOfExplicitEntries,
                                             PACL OldAcl, PACL* NewAcl);

#ifdef __cplusplus
}
#endif
