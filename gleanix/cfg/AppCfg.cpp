#include "cfg/AppCfg.h"

#include "Common.h"
#include "FolderShare.h"
#include "Log.h"
#include "cfg/IniFile.h"

#include <QReadLocker>
#include <QRegularExpression>
#include <QWriteLocker>

namespace {

const QString kGroup = QStringLiteral("TVXNC");
const QString kInstallationGroup = QStringLiteral("Installation");
const QString kShareTrusteeKey = QStringLiteral("sharetrustee");
const QString kDefaultShareTrustee = QStringLiteral("S-1-1-0");
const QString kShareName = QStringLiteral("TARVEX");
const QString kRestartMessage = QStringLiteral("Please restart HMI to use the new settings");

// In the order of validation and of the log lines.
enum Setting {
    Target,
    ProgramDir,
    MacroDir,
    ResultFile,
    WorkOffset,
    WofsAxes,
    NetServerEnable,
    NetServerIP,
    NetServerPort,
    // Not a setting but the number of them; it sizes the table and the value vectors. The port has
    // to stay directly before it, because validate checks for empty values only up to the port.
    SettingCount
};

struct SettingInfo {
    const char* key;
    const char* defaultValue;
    const char* label;
    bool isPath;
};

// Indexed by Setting, so the rows must keep the order of the enum; a swapped row would read and
// write a value under the wrong key.
const SettingInfo kSettings[SettingCount] = {
    {"target", "//127.0.0.1/tarvex", "Target Path", true},
    {"tvxprogramdir", "//NC/WKS.DIR/TARVEX.WPD", "TVX Program Folder", true},
    {"tvxmacrodir", "//NC/SPF.DIR", "TVX Macro Folder", true},
    {"tvxresultfile", "//NC/WKS.DIR/TARVEX.WPD/RESULT.MPF", "TVX Result File", true},
    {"workoffset", "FINE", "Work Offset Type", false},
    {"wofsaxes", "0-0-0-0-0-0", "Work Offset Axes Map", false},
    {"orlonetserverenable", "0", "ORLO Net Server Enable", false},
    {"orlonetserverip", "0.0.0.0", "ORLO Net Server IP", false},
    {"orlonetserverport", "8510", "ORLO Net Server Port", false},
};

// The same number as the default text of the port in the table; the two must change together.
const unsigned short kDefaultPort = 8510;
const char* const kWofsAxisNames[] = {"X", "Y", "Z", "A", "B", "C"};

QString keyOf(int setting)
{
    return QLatin1String(kSettings[setting].key);
}

QString defaultOf(int setting)
{
    return QLatin1String(kSettings[setting].defaultValue);
}

QString labelOf(int setting)
{
    return QLatin1String(kSettings[setting].label);
}

// "/" after "/" repeats a separator that a doubled backslash made (a file where "\\\\" stands
// for "\\"); only a leading "//" of a network or NC path means something.
QString withSingleSeparators(const QString& path)
{
    const bool bNetwork = path.startsWith(QLatin1String("//"));
    QString single = path;
    single.replace(QRegularExpression(QStringLiteral("/{2,}")), QStringLiteral("/"));
    return bNetwork ? QLatin1Char('/') + single : single;
}

QString normalized(int setting, const QString& value)
{
    return kSettings[setting].isPath ? withSingleSeparators(NormalizePath(value.trimmed()).trimmed()) : value.trimmed();
}

// Expects normalized values. The first setting that fails, in the order of the enum, provides the
// message.
bool validate(const QVector<QString>& values, QString& errInfo)
{
    // Stops before the port, which has its own check and message below.
    for (int setting = Target; setting < NetServerPort; ++setting) {
        if (values[setting].isEmpty()) {
            errInfo = QStringLiteral("%1 cannot be empty").arg(labelOf(setting));
            return false;
        }
    }
    unsigned short port = 0;
    if (!ToUShort(values[NetServerPort], port)) {
        errInfo = QStringLiteral("%1 must be an integer between %2 and %3")
                      .arg(labelOf(NetServerPort), QStringLiteral("0"), QStringLiteral("65535"));
        return false;
    }
    return true;
}

// Text that is not a number counts as 0, so a badly written axes map gives 0 for that axis instead
// of an error.
int toIntOrZero(const QString& text)
{
    int value = 0;
    return ToInt(text, value) ? value : 0;
}

}  // namespace

// Created by the first call, which C++ performs once even when threads compete. The file watcher
// belongs to the thread that makes this call.
CAppCfg& CAppCfg::instance()
{
    static CAppCfg cfg;
    return cfg;
}

CAppCfg::CAppCfg() : m_shareTrustee(kDefaultShareTrustee)
{
    // Gives every setting an entry from the start, so value() finds each key even before Load().
    for (int setting = 0; setting < SettingCount; ++setting)
        m_values.insert(keyOf(setting), defaultOf(setting));
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &CAppCfg::OnFileChanged);
}

bool CAppCfg::Load(const QString& applDir, const QString& cfgFile)
{
    // Must come before the new name is stored, because unwatchFile() removes the path held in
    // m_cfgFile.
    unwatchFile();
    m_cfgFile = cfgFile;
    m_ugudNcFile = QStringLiteral("//NC/DEF.DIR/UGUD.DEF");
    m_ugudTempFile = QStringLiteral("%1/UGUD.tmp").arg(applDir);
    m_reportDir = QStringLiteral("%1/report").arg(applDir);
    m_findSphereCenterProgram = QStringLiteral("%1/prg/find_sphere_center.mpf").arg(applDir);
    m_tempDir = QStringLiteral("%1/orlo/temp").arg(applDir);
    // A file that is missing at this point is not created, unlike one that disappears later, and
    // no watch is set.
    if (!ReadIni())
        return false;
    watchFile();
    return true;
}

bool CAppCfg::ReadIni()
{
    if (!FileExists(m_cfgFile)) {
        LogError(QStringLiteral("The ini file %1 does not exist").arg(m_cfgFile));
        return false;
    }
    // An unreadable file reads as an empty one, as a missing key does.
    CIniFile ini;
    QString errInfo;
    ini.read(m_cfgFile, errInfo);
    QVector<QString> values(SettingCount);
    for (int setting = 0; setting < SettingCount; ++setting) {
        // The default covers a missing key, and the next check covers a key without a value: an
        // empty tvxmacrodir entry also gives //NC/SPF.DIR.
        values[setting] = ini.value(kGroup, keyOf(setting), defaultOf(setting));
        if (values[setting].isEmpty())
            values[setting] = defaultOf(setting);
    }
    unsigned short port = 0;
    // An unusable port is replaced here, because validate would otherwise refuse all the other
    // values of the file with it.
    if (!ToUShort(values[NetServerPort], port))
        values[NetServerPort] = defaultOf(NetServerPort);

    QString trustee = ini.value(kInstallationGroup, kShareTrusteeKey, QString());
    if (trustee.isEmpty())
        trustee = kDefaultShareTrustee;
    {
        // Stored before setValues, which may share the target folder for this trustee. The block
        // releases the lock first, since setValues takes it again.
        const QWriteLocker locker(&m_lock);
        m_shareTrustee = trustee;
    }

    setValues(values, errInfo, true);
    return true;
}

bool CAppCfg::WriteIni()
{
    QByteArray content;
    return writeIni(false, content);
}

// With createOnly the content starts out empty and holds just the settings; otherwise they are
// merged into the existing file. The content is handed back so that restoreFile can compare it
// with what is on disk later.
bool CAppCfg::writeIni(bool createOnly, QByteArray& content)
{
    // The file's other lines (comments, other groups) stay as the machine builder wrote them.
    CIniFile ini;
    QString errInfo;
    // An existing file that cannot be read ends the write; going on from an empty content would
    // lose its other lines.
    if (!createOnly && FileExists(m_cfgFile) && !ini.read(m_cfgFile, errInfo))
        return false;
    bool valid = true;
    {
        const QReadLocker locker(&m_lock);
        // setValue stands before the && so that it runs for each setting, even after an earlier
        // one was refused.
        for (int setting = 0; setting < SettingCount; ++setting)
            valid = ini.setValue(kGroup, keyOf(setting), m_values.value(keyOf(setting))) && valid;
        // The default trustee is not written, so the file gets this key only for a different one.
        if (m_shareTrustee != kDefaultShareTrustee)
            valid = ini.setValue(kInstallationGroup, kShareTrusteeKey, m_shareTrustee) && valid;
    }
    content = ini.content();
    // When a value was refused, the file is left untouched.
    return valid && ini.write(m_cfgFile, createOnly, errInfo);
}

// All nine values are strings in an order that differs from the enum, so swapped arguments compile
// unnoticed; the named indexes below do the mapping.
bool CAppCfg::SetValues(const QString& target, const QString& workOffset,
                        const QString& wofsAxes, const QString& netServerEnable,
                        const QString& netServerIP, const QString& netServerPort,
                        const QString& macroDir, const QString& programDir,
                        const QString& resultFile, QString& errInfo, bool logValues)
{
    QVector<QString> values(SettingCount);
    values[Target] = target;
    values[WorkOffset] = workOffset;
    values[WofsAxes] = wofsAxes;
    values[NetServerEnable] = netServerEnable;
    values[NetServerIP] = netServerIP;
    values[NetServerPort] = netServerPort;
    values[MacroDir] = macroDir;
    values[ProgramDir] = programDir;
    values[ResultFile] = resultFile;
    return setValues(values, errInfo, logValues);
}

// All or nothing: a set that fails the check changes no value. On success errInfo can still hold
// the restart message, so callers have to go by the return value and not by an empty errInfo.
bool CAppCfg::setValues(QVector<QString> values, QString& errInfo, bool logValues)
{
    errInfo.clear();
    for (int setting = 0; setting < SettingCount; ++setting)
        values[setting] = normalized(setting, values[setting]);
    if (!validate(values, errInfo))
        return false;

    bool targetChanged = false;
    bool serverChanged = false;
    {
        const QWriteLocker locker(&m_lock);
        // Differences in case alone do not count: //HOST/Tarvex after //host/tarvex is stored, but
        // the folder is not shared again.
        const auto differs = [&](int setting) {
            return values[setting].compare(m_values.value(keyOf(setting)), Qt::CaseInsensitive) != 0;
        };
        targetChanged = differs(Target);
        serverChanged = differs(NetServerEnable) || differs(NetServerIP) || differs(NetServerPort);
        for (int setting = 0; setting < SettingCount; ++setting)
            m_values.insert(keyOf(setting), values[setting]);
    }
    if (logValues) {
        for (int setting = 0; setting < SettingCount; ++setting)
            LogInfo(QStringLiteral("%1 = %2").arg(labelOf(setting), values[setting]));
    }
    // Done after the lock is released, because GetShareTrustee() takes it, as do the getters that
    // receivers of the signal may call.
    if (targetChanged)
        shareFolder(values[Target], kShareName, GetShareTrustee());
    if (serverChanged)
        errInfo = kRestartMessage;
    // Sent for every accepted set, even one equal to the old, so receivers must cope with repeats.
    emit signalValuesChanged();
    return true;
}

bool CAppCfg::GetValues(QString& target, QString& workOffset, QString& wofsAxes,
                        QString& netServerEnable, QString& netServerIP, QString& netServerPort,
                        QString& macroDir, QString& programDir, QString& resultFile) const
{
    // One lock around all nine reads gives the caller a set that belongs together, which separate
    // getter calls could not promise.
    const QReadLocker locker(&m_lock);
    target = m_values.value(keyOf(Target));
    workOffset = m_values.value(keyOf(WorkOffset));
    wofsAxes = m_values.value(keyOf(WofsAxes));
    netServerEnable = m_values.value(keyOf(NetServerEnable));
    netServerIP = m_values.value(keyOf(NetServerIP));
    netServerPort = m_values.value(keyOf(NetServerPort));
    macroDir = m_values.value(keyOf(MacroDir));
    programDir = m_values.value(keyOf(ProgramDir));
    resultFile = m_values.value(keyOf(ResultFile));
    return true;
}

bool CAppCfg::SaveValues(const QString& target, const QString& workOffset,
                         const QString& wofsAxes, const QString& netServerEnable,
                         const QString& netServerIP, const QString& netServerPort,
                         const QString& macroDir, const QString& programDir,
                         const QString& resultFile, QString& errInfo)
{
    // The values take effect in memory before the file is written. When the write fails, they stay
    // in effect, although false is returned.
    if (!SetValues(target, workOffset, wofsAxes, netServerEnable, netServerIP, netServerPort,
                   macroDir, programDir, resultFile, errInfo, false))
        return false;
    // Our own write must not come back as an external change.
    unwatchFile();
    const bool written = WriteIni();
    if (!written)
        errInfo = QStringLiteral("Cannot write file");
    // Set again after a failed write too, or later external changes would go unnoticed.
    watchFile();
    return written;
}

// The path is not needed, as only the ini file is watched. A file that still exists was edited or
// replaced; otherwise it was deleted or renamed.
void CAppCfg::OnFileChanged(const QString& path)
{
    Q_UNUSED(path)
    if (FileExists(m_cfgFile)) {
        LogInfo(QStringLiteral("The ini file %1 has been changed").arg(m_cfgFile));
        reload();
        return;
    }
    restoreFile();
}

void CAppCfg::restoreFile()
{
    LogWarning(QStringLiteral("The ini file %1 has been deleted or renamed").arg(m_cfgFile));
    // Created only where there is no file: an editor that deleted the file may have written
    // its new one meanwhile, and that one holds the values to take.
    QByteArray written;
    // Writes the values held in memory. On failure there are two cases: a file that has appeared
    // meanwhile is read, and without one the method gives up with no watch set. reload() can lead
    // back here, but only when the file has vanished again.
    if (!writeIni(true, written)) {
        if (FileExists(m_cfgFile))
            reload();
        return;
    }
    watchFile();
    // Saved again before the watch was in place: that save would go unreported.
    CIniFile ini;
    QString errInfo;
    // Equal content means that the file still holds what was just written, so there is nothing to
    // read.
    if (!ini.read(m_cfgFile, errInfo) || ini.content() != written)
        ReadIni();
}

void CAppCfg::reload()
{
    // The watch first, then the read: a save that lands after the read reports itself again.
    // A watch renewed after the read would miss a save landing in between; for an editor
    // that truncates the file and then writes it, that is the save with the values, and the
    // read before it found an empty file: every value at its default.
    watchFile();
    // Deleted between the change and the watch: no watch could be set, and a file the
    // editor creates next would go unseen for good.
    if (!FileExists(m_cfgFile)) {
        restoreFile();
        return;
    }
    ReadIni();
}

QString CAppCfg::GetTarget() const
{
    return value(Target);
}

QString CAppCfg::GetProgramDir() const
{
    return value(ProgramDir);
}

QString CAppCfg::GetMacroDir() const
{
    return value(MacroDir);
}

QString CAppCfg::GetResultFile() const
{
    return value(ResultFile);
}

bool CAppCfg::GetNetServerEnable() const
{
    // Exactly "1" switches the server on; other texts, such as "true", leave it off.
    return value(NetServerEnable) == QLatin1String("1");
}

QString CAppCfg::GetNetServerIP() const
{
    return value(NetServerIP);
}

unsigned short CAppCfg::GetNetServerPort() const
{
    unsigned short port = 0;
    return ToUShort(value(NetServerPort), port) ? port : kDefaultPort;
}

bool CAppCfg::IsWorkOffsetFine() const
{
    return value(WorkOffset).compare(QLatin1String("FINE"), Qt::CaseInsensitive) == 0;
}

// Accepts two notations. With dashes the parts may have several digits: "10-2-3" gives 10 for
// index 0. Without dashes each character is one axis: "123" gives 3 for index 2. An index outside
// the text gives 0.
int CAppCfg::GetWofsAxis(int index) const
{
    const QString axes = value(WofsAxes);
    if (index < 0)
        return 0;
    if (!axes.contains(QLatin1Char('-')))
        return index < axes.size() ? toIntOrZero(axes.mid(index, 1)) : 0;
    // Empty parts are kept so that later axes hold their places: in "1--3" index 1 gives 0 and
    // index 2 still gives 3.
    const QStringList parts = axes.split(QLatin1Char('-'), Qt::KeepEmptyParts);
    return index < parts.size() ? toIntOrZero(parts.at(index)) : 0;
}

void CAppCfg::GetWofsAxesMap(QList<int>& axisNumbers, QStringList& axisNames) const
{
    axisNumbers.clear();
    axisNames.clear();
    // Both lists get six entries, one for each name in kWofsAxisNames, and equal positions belong
    // together.
    for (int index = 0; index < 6; ++index) {
        axisNames.append(QLatin1String(kWofsAxisNames[index]));
        axisNumbers.append(GetWofsAxis(index));
    }
}

QString CAppCfg::GetShareTrustee() const
{
    const QReadLocker locker(&m_lock);
    return m_shareTrustee;
}

void CAppCfg::SetAxisList(const QList<AxisInfoType>& axes)
{
    m_axisList = axes;
}

// With withNone an empty entry comes first and the axis indexes move up by one: the axis with
// index 0 gets 1. The loop works on copies, so the stored list keeps its own indexes.
void CAppCfg::GetAxisList(QList<AxisInfoType>& axes, QStringList& names, bool withNone) const
{
    axes.clear();
    names.clear();
    if (withNone) {
        axes.append(AxisInfoType());
        names.append(QString());
    }
    for (AxisInfoType axis : m_axisList) {
        if (withNone)
            axis.index += 1;
        axes.append(axis);
        names.append(axis.name);
    }
}

QString CAppCfg::GetUgudNcFile() const
{
    return m_ugudNcFile;
}

QString CAppCfg::GetUgudTempFile() const
{
    return m_ugudTempFile;
}

QString CAppCfg::GetReportDir() const
{
    return m_reportDir;
}

QString CAppCfg::GetFindSphereCenterProgram() const
{
    return m_findSphereCenterProgram;
}

QString CAppCfg::GetTempDir() const
{
    return m_tempDir;
}

// Takes the lock itself, so it must not be called while m_lock is held for writing; setValues
// reads m_values directly for that reason.
QString CAppCfg::value(int setting) const
{
    const QReadLocker locker(&m_lock);
    return m_values.value(keyOf(setting));
}

void CAppCfg::watchFile()
{
    // Renewed each time: after an editor replaced the file (a new file renamed over the old
    // one), an old watch would follow the old file.
    unwatchFile();
    // Without a file no watch is set; reload() therefore checks again after this call.
    if (FileExists(m_cfgFile))
        m_watcher.addPath(m_cfgFile);
}

void CAppCfg::unwatchFile()
{
    // The watcher drops a path on its own when the file is deleted, so the path may already be
    // gone here.
    if (m_watcher.files().contains(m_cfgFile))
        m_watcher.removePath(m_cfgFile);
}
