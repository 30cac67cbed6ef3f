/*
 * Shares a local Windows folder on the network and gives one trustee, named by its SID, full
 * access to the share and to the files in it. shareFolder checks and converts the Qt texts and
 * logs the outcome; shareFolderNative does the work. It builds one access descriptor, applies it
 * to the folder and its contents, and then replaces the share of that name. The two grant
 * functions use the same descriptor without creating a share. The descriptor object must outlive
 * each call that is handed its pointer.
 */
#include "FolderShare.h"

#include "Log.h"

#include <QStringList>

#include <windows.h>
#include <aclapi.h>
#include <lm.h>

#include <vector>

namespace {

// Level 502 is the one that belongs to SHARE_INFO_502; the number and the structure passed to
// NetShareAdd must change together.
const DWORD kShareInfoLevel = 502;
// AllocateAndInitializeSid takes exactly eight sub-authority arguments.
const size_t kMaxSubAuthorities = 8;
// On Windows this pattern also matches names without a dot.
const wchar_t* const kAllEntries = L"*.*";

// "S-1-<authority>-<sub-authority>..." with one to eight sub-authorities; the authority is
// decimal, or hexadecimal with "0x" (48 bits at most), as Windows writes SIDs.
bool parseSid(const std::wstring& text, SID_IDENTIFIER_AUTHORITY& authority,
              std::vector<DWORD>& subAuthorities)
{
    const QStringList parts = QString::fromStdWString(text).split(QLatin1Char('-'));
    // "S", the revision and the authority make three parts, so 4 to 11 parts are valid.
    // "S-1-5-32-544" has five: authority 5, sub-authorities 32 and 544.
    if (parts.size() < 4 || parts.size() > 3 + static_cast<int>(kMaxSubAuthorities) ||
        parts.at(0).compare(QLatin1String("S"), Qt::CaseInsensitive) != 0 ||
        parts.at(1) != QLatin1String("1"))
        return false;
    bool ok = false;
    const QString& authorityText = parts.at(2);
    const quint64 value = authorityText.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)
                              ? authorityText.mid(2).toULongLong(&ok, 16)
                              : authorityText.toULongLong(&ok, 10);
    // The authority field has six bytes, so any bit from 48 upwards cannot be stored.
    if (!ok || value >> 48)
        return false;
    // The most significant byte comes first: authority 5 becomes 0, 0, 0, 0, 0, 5, since only the
    // last index shifts by 0.
    for (int i = 0; i < 6; ++i)
        authority.Value[i] = static_cast<BYTE>(value >> (8 * (5 - i)));
    subAuthorities.clear();
    for (int i = 3; i < parts.size(); ++i) {
        subAuthorities.push_back(parts.at(i).toUInt(&ok, 10));
        // Refuses an empty part, as in "S-1-5-", and a number beyond 32 bits.
        if (!ok)
            return false;
    }
    return true;
}

// A security descriptor whose access list grants the trustee all access rights, inherited by
// files and sub-folders. Owns the trustee's SID, the access list and the descriptor.
class CFullAccessDescriptor final {
public:
    explicit CFullAccessDescriptor(const std::wstring& trustee) { build(trustee); }
    ~CFullAccessDescriptor()
    {
        // The descriptor refers to the access list by pointer, so it is released before the list.
        // The SID came from AllocateAndInitializeSid and needs FreeSid, unlike the other two.
        // Parts that a failed build left behind are released here too.
        if (m_descriptor)
            LocalFree(m_descriptor);
        if (m_acl)
            LocalFree(m_acl);
        if (m_sid)
            FreeSid(m_sid);
    }
    // A copy would release the same three blocks a second time.
    CFullAccessDescriptor(const CFullAccessDescriptor&) = delete;
    CFullAccessDescriptor& operator=(const CFullAccessDescriptor&) = delete;

    // Null when the trustee is not a valid SID or Windows refused a step.
    PSECURITY_DESCRIPTOR descriptor() const { return m_descriptor; }

private:
    void build(const std::wstring& trustee)
    {
        SID_IDENTIFIER_AUTHORITY authority = {};
        std::vector<DWORD> sub;
        if (!parseSid(trustee, authority, sub))
            return;
        // Taken before the resize below, which pads the list with zeros to eight entries; the
        // count tells Windows how many of them belong to the SID.
        const BYTE count = static_cast<BYTE>(sub.size());
        sub.resize(kMaxSubAuthorities, 0);
        if (!AllocateAndInitializeSid(&authority, count, sub[0], sub[1], sub[2], sub[3], sub[4],
                                      sub[5], sub[6], sub[7], &m_sid)) {
            m_sid = nullptr;
            return;
        }

        EXPLICIT_ACCESS_A access = {};
        access.grfAccessPermissions = GENERIC_ALL;
        access.grfAccessMode = GRANT_ACCESS;
        access.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
        access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
        access.Trustee.TrusteeType = TRUSTEE_IS_UNKNOWN;
        access.Trustee.ptstrName = static_cast<LPSTR>(m_sid);
        // No existing list is passed in, so the new one holds this single entry and nothing is
        // merged from earlier rights.
        if (SetEntriesInAclA(1, &access, nullptr, &m_acl) != ERROR_SUCCESS) {
            m_acl = nullptr;
            return;
        }

        PSECURITY_DESCRIPTOR descriptor = LocalAlloc(LPTR, SECURITY_DESCRIPTOR_MIN_LENGTH);
        if (!descriptor)
            return;
        // TRUE marks the access list as present, and the final FALSE says that it was set
        // explicitly and not by default.
        if (!InitializeSecurityDescriptor(descriptor, SECURITY_DESCRIPTOR_REVISION) ||
            !SetSecurityDescriptorDacl(descriptor, TRUE, m_acl, FALSE)) {
            LocalFree(descriptor);
            return;
        }
        // Stored only after every step succeeded, so a non-null descriptor() always stands for a
        // complete descriptor.
        m_descriptor = descriptor;
    }

    PSID m_sid = nullptr;
    PACL m_acl = nullptr;
    PSECURITY_DESCRIPTOR m_descriptor = nullptr;
};

void applyDescriptor(const std::wstring& path, PSECURITY_DESCRIPTOR descriptor)
{
    // Only the access list is replaced; owner and group stay as they are. A path that does not
    // exist is skipped.
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
        SetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, descriptor);
}

// Covers what lies below the folder but not the folder itself, which the caller handles when
// needed. Existing entries must be visited one by one because SetFileSecurityW does not pass
// inheritable rights on to them.
void applyDescriptorRecursive(const std::wstring& folder, PSECURITY_DESCRIPTOR descriptor)
{
    std::wstring base = folder;
    // Trailing separators are dropped so that exactly one follows: "C:\data\\" and "C:\data" both
    // become "C:\data\".
    while (!base.empty() && (base.back() == L'\\' || base.back() == L'/'))
        base.pop_back();
    base += L'\\';

    WIN32_FIND_DATAW data;
    const HANDLE search = FindFirstFileW((base + kAllEntries).c_str(), &data);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::wstring name = data.cFileName;
        // "." and ".." would make the walk loop or climb out of the folder. Reparse points such as
        // junctions are skipped for the same reason, as their target may lie elsewhere or further
        // up.
        if (name == L"." || name == L".." || (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
            continue;
        const std::wstring path = base + name;
        // A sub-folder's contents are done before the sub-folder itself.
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            applyDescriptorRecursive(path, descriptor);
        applyDescriptor(path, descriptor);
    } while (FindNextFileW(search, &data));
    FindClose(search);
}

bool isFolder(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring computerName()
{
    WCHAR name[MAX_PATH + 1] = {};
    // On input the size of the buffer including the terminator, on return the length of the name
    // without it.
    DWORD size = MAX_PATH + 1;
    return GetComputerNameW(name, &size) ? std::wstring(name, size) : std::wstring();
}

std::wstring shareErrorText(NET_API_STATUS result)
{
    // Only result codes listed here get a text of their own; others keep their number so that they
    // can be looked up.
    switch (result) {
    case ERROR_ACCESS_DENIED:
        return L"The user does not have access to the requested information";
    case ERROR_INVALID_PARAMETER:
        return L"The specified parameter is not valid";
    case ERROR_INVALID_NAME:
        return L"The character or file system name is not valid";
    case ERROR_INVALID_LEVEL:
        return L"The value specified for the level parameter is not valid";
    case NERR_UnknownDevDir:
        return L"The device or directory does not exist";
    case NERR_RedirectedPath:
        return L"The operation is not valid for a redirected resource. The specified device "
               L"name is assigned to a shared resource";
    case NERR_DuplicateShare:
        return L"The share name is already in use on this server";
    default:
        return L"Unknown error " + std::to_wstring(result);
    }
}

bool hasDriveLetter(const QString& path)
{
    // Requires a path such as "D:/reports" or "d:\reports". A network path like "\\server\x"
    // fails, because its second character is no colon.
    if (path.size() < 2 || path.at(1) != QLatin1Char(':'))
        return false;
    const QChar drive = path.at(0).toUpper();
    return drive >= QLatin1Char('A') && drive <= QLatin1Char('Z');
}

}  // namespace

bool shareFolder(const QString& folderPath, const QString& shareName, const QString& trustee)
{
    // Refused without a log entry, unlike the failures further down.
    if (!hasDriveLetter(folderPath))
        return false;
    // The configuration keeps "/" separators; the server service stores the path as given.
    QString nativePath = folderPath;
    nativePath.replace(QLatin1Char('/'), QLatin1Char('\\'));
    std::wstring uncPath;
    std::wstring errInfo;
    if (!shareFolderNative(nativePath.toStdWString(), shareName.toStdWString(),
                           trustee.toStdWString(), uncPath, errInfo)) {
        LogError(QStringLiteral("The folder %1 cannot be shared. ErrInfo=%2")
                     .arg(folderPath, QString::fromStdWString(errInfo)));
        return false;
    }
    LogInfo(QStringLiteral("The folder %1 is shared : %2")
                .arg(folderPath, QString::fromStdWString(uncPath)));
    return true;
}

bool shareFolderNative(const std::wstring& folderPath, const std::wstring& shareName,
                       const std::wstring& trustee, std::wstring& uncPath, std::wstring& errInfo)
{
    if (folderPath.empty() || shareName.empty()) {
        errInfo = L"The specified parameter is not valid";
        return false;
    }
    // A path that names a file is refused here as well.
    if (!isFolder(folderPath)) {
        errInfo = L"The folder does not exist";
        return false;
    }
    // Without a valid trustee the share would get no access list at all, which Windows reads
    // as full access for everybody.
    const CFullAccessDescriptor access(trustee);
    if (!access.descriptor()) {
        errInfo = L"The share trustee is not a valid security identifier";
        return false;
    }

    // The folder first, then its contents, because the recursive walk leaves out its starting
    // folder.
    applyDescriptor(folderPath, access.descriptor());
    applyDescriptorRecursive(folderPath, access.descriptor());
    // An existing share of this name would make NetShareAdd answer NERR_DuplicateShare. The result
    // is not looked at, since having no such share is the normal case on first use. From here
    // until NetShareAdd succeeds, the name is not shared.
    NetShareDel(nullptr, const_cast<LMSTR>(shareName.c_str()), 0);

    SHARE_INFO_502 info = {};
    // The structure has non-const pointers and only borrows the texts, which stay alive in the
    // caller during the call.
    info.shi502_netname = const_cast<LMSTR>(shareName.c_str());
    info.shi502_type = STYPE_DISKTREE;
    info.shi502_remark = nullptr;
    info.shi502_permissions = ACCESS_ALL;
    info.shi502_max_uses = SHI_USES_UNLIMITED;
    info.shi502_current_uses = 0;
    info.shi502_path = const_cast<LMSTR>(folderPath.c_str());
    info.shi502_passwd = nullptr;
    // Limits access through the share to the trustee, in addition to the rights set on the files
    // above.
    info.shi502_security_descriptor = access.descriptor();
    // The null server name means this computer.
    const NET_API_STATUS result =
        NetShareAdd(nullptr, kShareInfoLevel, reinterpret_cast<LPBYTE>(&info), nullptr);
    if (result != NERR_Success) {
        errInfo = shareErrorText(result);
        return false;
    }
    // Set only on success: share "data" on computer "PC1" gives "\\PC1\data".
    uncPath = L"\\\\" + computerName() + L"\\" + shareName;
    return true;
}

void grantFullAccess(const std::wstring& path, const std::wstring& trustee)
{
    const CFullAccessDescriptor access(trustee);
    // An invalid trustee changes nothing, and the caller is not told.
    if (access.descriptor())
        applyDescriptor(path, access.descriptor());
}

void grantFullAccessRecursive(const std::wstring& folder, const std::wstring& trustee)
{
    const CFullAccessDescriptor access(trustee);
    // The folder itself keeps its rights; grantFullAccess is the call for it.
    if (access.descriptor())
        applyDescriptorRecursive(folder, access.descriptor());
}
