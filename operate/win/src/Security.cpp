// SIDs, access lists, security descriptors and file security. Access lists are kept as the
// entries they were built from; SetFileSecurityW records them per local path.
#include "StandinState.h"

#include <aclapi.h>

namespace {

const WORD kDaclPresent = 0x0004;  // SE_DACL_PRESENT

// Authority 1 with the single sub-authority 0 gives S-1-1-0.
std::string sidText(const SID_IDENTIFIER_AUTHORITY& authority, const DWORD* subAuthorities,
                    BYTE count)
{
    // Six bytes, the most significant first, make 48 bits, too many for a DWORD. {0,0,0,0,0,5}
    // gives 5.
    quint64 value = 0;
    for (BYTE byte : authority.Value)
        value = (value << 8) | byte;
    // Windows writes authorities above 32 bits in hexadecimal.
    QString text = value >> 32 ? QStringLiteral("S-1-0x%1").arg(value, 12, 16, QLatin1Char('0'))
                               : QStringLiteral("S-1-%1").arg(value);
    for (BYTE i = 0; i < count; ++i)
        text += QStringLiteral("-%1").arg(subAuthorities[i]);
    return text.toStdString();
}

}  // namespace

// The caller must hold the state's mutex. This function must not take it itself, since std::mutex
// is not recursive and the callers have locked it already.
bool descriptorEntries(const StandinState& state, PSECURITY_DESCRIPTOR descriptor,
                       std::vector<StandinAccessEntry>& entries)
{
    const auto* sd = static_cast<const SECURITY_DESCRIPTOR*>(descriptor);
    if (!sd || sd->Revision != SECURITY_DESCRIPTOR_REVISION)
        return false;
    entries.clear();
    // A descriptor without an access list counts as valid and gives no entries, the same result as
    // an empty list.
    if (!sd->Dacl)
        return true;
    // Finds the list by its address without reading the ACL, so a pointer that did not come from
    // SetEntriesInAclA fails here.
    const auto found = state.acls.find(sd->Dacl);
    if (found == state.acls.end())
        return false;
    entries = found->second;
    return true;
}

extern "C" {

BOOL WINAPI AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY pIdentifierAuthority,
                                     BYTE nSubAuthorityCount, DWORD nSubAuthority0,
                                     DWORD nSubAuthority1, DWORD nSubAuthority2,
                                     DWORD nSubAuthority3, DWORD nSubAuthority4,
                                     DWORD nSubAuthority5, DWORD nSubAuthority6,
                                     DWORD nSubAuthority7, PSID* pSid)
{
    if (!pIdentifierAuthority || !pSid || nSubAuthorityCount < 1 || nSubAuthorityCount > 8)
        return FALSE;
    // All eight values are collected, but sidText uses just the first nSubAuthorityCount of them.
    const DWORD subAuthorities[8] = {nSubAuthority0, nSubAuthority1, nSubAuthority2,
                                     nSubAuthority3, nSubAuthority4, nSubAuthority5,
                                     nSubAuthority6, nSubAuthority7};
    auto* sid = new char;  // identity of the SID
    StandinState& state = standinState();
    const std::lock_guard<std::mutex> lock(state.mutex);
    state.sids[sid] = sidText(*pIdentifierAuthority, subAuthorities, nSubAuthorityCount);
    *pSid = sid;
    return TRUE;
}

PVOID WINAPI FreeSid(PSID pSid)
{
    StandinState& state = standinState();
    const std::lock_guard<std::mutex> lock(state.mutex);
    // Null means success. An unknown or already freed SID is handed back and not deleted.
    if (!state.sids.erase(pSid))
        return pSid;
    delete static_cast<char*>(pSid);
    return nullptr;
}

// Builds a new list from the entries of OldAcl followed by the explicit ones. Nothing is merged: a
// trustee named twice has two entries.
DWORD WINAPI SetEntriesInAclA(ULONG cCountOfExplicitEntries,
                              PEXPLICIT_ACCESS_A pListOfExplicitEntries, PACL OldAcl,
                              PACL* NewAcl)
{
    if (!NewAcl || (cCountOfExplicitEntries && !pListOfExplicitEntries))
        return ERROR_INVALID_PARAMETER;
    StandinState& state = standinState();
    const std::lock_guard<std::mutex> lock(state.mutex);
    // Collected locally first, so a bad trustee halfway through leaves no list allocated and
    // NewAcl unwritten.
    std::vector<StandinAccessEntry> entries;
    if (OldAcl) {
        const auto old = state.acls.find(OldAcl);
        if (old == state.acls.end())
            return ERROR_INVALID_PARAMETER;
        entries = old->second;
    }
    for (ULONG i = 0; i < cCountOfExplicitEntries; ++i) {
        const EXPLICIT_ACCESS_A& access = pListOfExplicitEntries[i];
        StandinAccessEntry entry;
        if (access.Trustee.TrusteeForm == TRUSTEE_IS_SID) {
            // In this form ptstrName carries the SID pointer. Its address is the key, so the SID
            // must come from AllocateAndInitializeSid and not be freed yet.
            const auto sid = state.sids.find(access.Trustee.ptstrName);
            if (sid == state.sids.end())
                return ERROR_INVALID_PARAMETER;
            entry.trustee = sid->second;
        } else if (access.Trustee.TrusteeForm == TRUSTEE_IS_NAME && access.Trustee.ptstrName) {
            // The name is copied, so the caller's buffer is free again after the call.
            entry.trustee = access.Trustee.ptstrName;
        } else {
            return ERROR_INVALID_PARAMETER;
        }
        entry.permissions = access.grfAccessPermissions;
        entry.mode = access.grfAccessMode;
        entry.inheritance = access.grfInheritance;
        entries.push_back(entry);
    }
    // Allocated with new, which is why LocalFree releases it with delete and not with free.
    auto* acl = new ACL{};
    acl->AclRevision = 2;
    acl->AceCount = static_cast<WORD>(entries.size());
    // The address of the header ties it to its entries; LocalFree removes both together.
    state.acls[acl] = std::move(entries);
    *NewAcl = acl;
    return ERROR_SUCCESS;
}

// The caller supplies the memory, at least SECURITY_DESCRIPTOR_MIN_LENGTH bytes. All fields are
// reset, so a list set earlier is dropped but not freed.
BOOL WINAPI InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR pSecurityDescriptor,
                                         DWORD dwRevision)
{
    if (!pSecurityDescriptor || dwRevision != SECURITY_DESCRIPTOR_REVISION)
        return FALSE;
    auto* sd = static_cast<SECURITY_DESCRIPTOR*>(pSecurityDescriptor);
    *sd = SECURITY_DESCRIPTOR{};
    sd->Revision = SECURITY_DESCRIPTOR_REVISION;
    return TRUE;
}

BOOL WINAPI SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR pSecurityDescriptor,
                                      BOOL bDaclPresent, PACL pDacl, BOOL bDaclDefaulted)
{
    (void)bDaclDefaulted;
    auto* sd = static_cast<SECURITY_DESCRIPTOR*>(pSecurityDescriptor);
    // The revision shows that InitializeSecurityDescriptor has run; it has to come first.
    if (!sd || sd->Revision != SECURITY_DESCRIPTOR_REVISION)
        return FALSE;
    // Only the pointer is kept. The list must live until SetFileSecurityW or NetShareAdd has
    // copied its entries. Without bDaclPresent, pDacl is ignored.
    sd->Dacl = bDaclPresent ? pDacl : nullptr;
    // Kept in step with the pointer, but descriptorEntries goes by Dacl alone.
    sd->Control = bDaclPresent ? (sd->Control | kDaclPresent) : (sd->Control & ~kDaclPresent);
    return TRUE;
}

BOOL WINAPI SetFileSecurityW(LPCWSTR lpFileName, SECURITY_INFORMATION SecurityInformation,
                             PSECURITY_DESCRIPTOR pSecurityDescriptor)
{
    StandinState& state = standinState();
    const std::lock_guard<std::mutex> lock(state.mutex);
    const QString local = toLocalPath(state, fromWide(lpFileName));
    std::vector<StandinAccessEntry> entries;
    // All conditions are checked before anything is recorded, so a failed call keeps the path's
    // earlier list.
    if (attributesOf(local) == INVALID_FILE_ATTRIBUTES ||
        !(SecurityInformation & DACL_SECURITY_INFORMATION) ||
        !descriptorEntries(state, pSecurityDescriptor, entries))
        return FALSE;
    // Replaces the earlier list instead of adding to it. This is a record only: the permissions of
    // the file on disk stay as they are.
    state.fileAccess[local.toStdString()] = std::move(entries);
    return TRUE;
}

}  // extern "C"
