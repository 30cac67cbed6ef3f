// Network shares: a process-wide share table with the checks and codes of the Windows server
// service. Only information level 502 is supported, the one the plug-in uses.
#include "StandinState.h"

#include <lm.h>

namespace {

const DWORD kBadNetPath = 53;  // ERROR_BAD_NETPATH: only the local server exists here
const NET_API_STATUS kNetNameNotFound = 2310;  // NERR_NetNameNotFound
const DWORD kNetNameParameter = 1;  // SHARE_NETNAME_PARMNUM
const DWORD kTypeParameter = 3;  // SHARE_TYPE_PARMNUM
const QString kInvalidNameCharacters = QStringLiteral("\"/\\[]:|<>+;,?*=");

NET_API_STATUS invalidParameter(LPDWORD parm_err, DWORD parameter)
{
    if (parm_err)
        *parm_err = parameter;
    return ERROR_INVALID_PARAMETER;
}

// Control characters, those below the space, are refused along with the listed ones.
bool hasInvalidCharacter(const QString& name)
{
    for (const QChar c : name) {
        if (c < QLatin1Char(' ') || kInvalidNameCharacters.contains(c))
            return true;
    }
    return false;
}

// Any text counts as another server, even this machine's own name.
bool isLocalServer(LMSTR servername)
{
    return !servername || !*servername;
}

}  // namespace

extern "C" {

// The table is written in the last step, so a failed call leaves it as it was. The order of the
// checks decides the code: a missing folder is reported before a duplicate name.
NET_API_STATUS NET_API_FUNCTION NetShareAdd(LMSTR servername, DWORD level, LPBYTE buf,
                                            LPDWORD parm_err)
{
    StandinState& state = standinState();
    const std::lock_guard<std::mutex> lock(state.mutex);
    // Used up by this one call, whatever its arguments; the next call runs the normal checks
    // again.
    if (state.shareResultForced) {
        state.shareResultForced = false;
        return state.forcedShareResult;
    }
    if (!isLocalServer(servername))
        return kBadNetPath;
    if (level != 502)
        return ERROR_INVALID_LEVEL;
    if (!buf)
        return ERROR_INVALID_PARAMETER;

    const auto* info = reinterpret_cast<const SHARE_INFO_502*>(buf);
    const QString name = fromWide(info->shi502_netname);
    // A name that is null, empty or over 80 characters sets parm_err to 1.
    if (name.isEmpty() || name.size() > NNLEN)
        return invalidParameter(parm_err, kNetNameParameter);
    if (hasInvalidCharacter(name))
        return ERROR_INVALID_NAME;
    if (info->shi502_type != STYPE_DISKTREE)
        return invalidParameter(parm_err, kTypeParameter);
    const QString path = fromWide(info->shi502_path);
    // The mapped folder must exist now, but the share stores the Windows path as it was given.
    if (!isFolder(toLocalPath(state, path)))
        return NERR_UnknownDevDir;
    // The key is in upper case, so Data and DATA collide, while share.name keeps the caller's
    // spelling.
    if (state.shares.count(name.toUpper()))
        return NERR_DuplicateShare;

    StandinShare share;
    share.hasSecurityDescriptor = info->shi502_security_descriptor != nullptr;
    // A null descriptor is accepted and leaves access empty. One without an access list does too,
    // so hasSecurityDescriptor tells the two apart. A list already released with LocalFree is
    // refused.
    if (share.hasSecurityDescriptor &&
        !descriptorEntries(state, info->shi502_security_descriptor, share.access))
        return ERROR_INVALID_PARAMETER;
    share.name = name.toStdWString();
    share.path = path.toStdWString();
    share.type = info->shi502_type;
    share.permissions = info->shi502_permissions;
    share.maxUses = info->shi502_max_uses;
    share.currentUses = info->shi502_current_uses;
    share.remark = fromWide(info->shi502_remark).toStdWString();
    share.password = fromWide(info->shi502_passwd).toStdWString();
    state.shares[name.toUpper()] = share;
    return NERR_Success;
}

NET_API_STATUS NET_API_FUNCTION NetShareDel(LMSTR servername, LMSTR netname, DWORD reserved)
{
    (void)reserved;
    if (!isLocalServer(servername))
        return kBadNetPath;
    StandinState& state = standinState();
    const std::lock_guard<std::mutex> lock(state.mutex);
    // A null name becomes an empty key, which NetShareAdd does not let into the table, so it gives
    // kNetNameNotFound. The shared folder itself is not touched.
    return state.shares.erase(fromWide(netname).toUpper()) ? NERR_Success : kNetNameNotFound;
}

}  // extern "C"
