/*
 * Reads the installation's declared drives from a JSON file and mounts or unmounts one of them by
 * moving its folder. A drive counts as mounted exactly while its folder exists, so the disk holds
 * the state and none is cached here. Mounting and unmounting first read the declaration again and
 * look the drive up by its resolved path. Only then is the folder moved, and a successful move is
 * announced through CDriveEvents.
 */
#include "LogicalDriveTable.h"

#include "DriveEvents.h"
#include "GleanixLayout.h"

#include <algorithm>

#include <QDir>
#include <QStringList>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QStringList& driveKinds()
{
    static const QStringList kinds{QStringLiteral("tcu"), QStringLiteral("local"), QStringLiteral("net")};
    return kinds;
}

const QStringList& netTypes()
{
    static const QStringList types{QStringLiteral("ftp"), QStringLiteral("smb"), QStringLiteral("nfs")};
    return types;
}

// Declared and requested paths both pass through here, so setMounted can compare them as plain
// strings. With installDir "/opt/hmi", the path "drives/../usb/" becomes "/opt/hmi/usb".
QString resolvePath(const QString& installDir, const QString& path)
{
    // A folder on disk: QDir would take a leading ':' for one of Qt's resources.
    const bool bAbsolute = path.startsWith(QLatin1Char('/'));
    return QDir::cleanPath(bAbsolute ? path : installDir + QLatin1Char('/') + path);
}

// A key that is missing or holds no string reads as an empty text, so the checks below catch it
// too. On failure the drive may be partly filled.
bool parseDrive(const QString& installDir, const QJsonObject& object, SLogicalDriveDecl& drive, QString& errInfo)
{
    drive.displayText = object.value(QStringLiteral("displayText")).toString();
    drive.symbolicName = object.value(QStringLiteral("symbolicName")).toString();
    const QString path = object.value(QStringLiteral("path")).toString();
    drive.kind = object.value(QStringLiteral("kind")).toString();
    // Only the netType ignores case: "SMB" is accepted, while a kind "Net" is refused.
    drive.netType = object.value(QStringLiteral("netType")).toString().toLower();
    if (drive.symbolicName.isEmpty() || path.isEmpty()) {
        errInfo = QStringLiteral("a drive needs a symbolicName and a path");
        return false;
    }
    if (!driveKinds().contains(drive.kind)) {
        errInfo = QStringLiteral("the drive %1 has the kind \"%2\" (tcu, local or net)").arg(drive.symbolicName, drive.kind);
        return false;
    }
    // Both sides must agree: "net" with "smb" passes (true, true), "local" with "ftp" fails
    // (false, true), and so does "net" without a type (true, false).
    if ((drive.kind == QLatin1String("net")) != netTypes().contains(drive.netType)) {
        errInfo = QStringLiteral("the drive %1: a net drive needs the netType ftp, smb or nfs, others none")
                      .arg(drive.symbolicName);
        return false;
    }
    if (drive.displayText.isEmpty()) {
        drive.displayText = drive.symbolicName;
    }
    drive.path = resolvePath(installDir, path);
    return true;
}

// An unmounted drive waits beside its mounted place: "/opt/hmi/usb" goes to
// "/opt/hmi/.unplugged/usb".
QString unpluggedPath(const QString& drivePath)
{
    const QFileInfo folder(drivePath);
    return folder.absolutePath() + QStringLiteral("/.unplugged/") + folder.fileName();
}

bool plugIn(const QString& drivePath, QString& errInfo)
{
    if (QFileInfo(drivePath).exists()) {
        errInfo = QStringLiteral("the drive %1 is mounted already").arg(drivePath);
        return false;
    }
    const QString stored = unpluggedPath(drivePath);
    // A folder put aside by pullOut comes back with its files; without one the drive starts as an
    // empty folder.
    const bool bOk = QFileInfo(stored).isDir() ? QDir().rename(stored, drivePath) : QDir().mkpath(drivePath);
    if (!bOk) {
        errInfo = QStringLiteral("cannot mount the drive %1").arg(drivePath);
    }
    return bOk;
}

bool pullOut(const QString& drivePath, QString& errInfo)
{
    if (!QFileInfo(drivePath).isDir()) {
        errInfo = QStringLiteral("the drive %1 is not mounted").arg(drivePath);
        return false;
    }
    const QString stored = unpluggedPath(drivePath);
    if (QFileInfo(stored).exists()) {
        errInfo = QStringLiteral("cannot unmount the drive %1: %2 is in the way").arg(drivePath, stored);
        return false;
    }
    // The rename does not create missing parent folders, so ".unplugged" has to exist first.
    if (!QDir().mkpath(QFileInfo(stored).absolutePath()) || !QDir().rename(drivePath, stored)) {
        errInfo = QStringLiteral("cannot unmount the drive %1").arg(drivePath);
        return false;
    }
    return true;
}

} // namespace

QString CLogicalDriveTable::declarationFile(const QString& installDir)
{
    return QStringLiteral("%1/%2/logdrive.json").arg(installDir, QLatin1String(GleanixLayout::HmiCfgDir));
}

// A missing file is a success with no drives. One bad entry refuses the whole declaration and
// leaves the list empty.
bool CLogicalDriveTable::read(const QString& installDir, QVector<SLogicalDriveDecl>& drives, QString& errInfo)
{
    drives.clear();
    QFile file(declarationFile(installDir));
    if (!file.exists()) {
        return true;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        errInfo = QStringLiteral("cannot read %1").arg(file.fileName());
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    // Harmless before the error check: after a failed parse the document is null and the value
    // undefined.
    const QJsonValue list = document.object().value(QStringLiteral("drives"));
    if (parseError.error != QJsonParseError::NoError || !list.isArray()) {
        errInfo = QStringLiteral("%1 is no drive declaration (an object with a \"drives\" list)").arg(file.fileName());
        return false;
    }
    for (const QJsonValue& entry : list.toArray()) {
        SLogicalDriveDecl drive;
        // An entry that is no object converts to an empty one and fails for its missing
        // symbolicName.
        if (!parseDrive(installDir, entry.toObject(), drive, errInfo)) {
            errInfo = QStringLiteral("%1: %2").arg(file.fileName(), errInfo);
            drives.clear();
            return false;
        }
        drives.append(drive);
    }
    return true;
}

bool CLogicalDriveTable::isMounted(const SLogicalDriveDecl& drive)
{
    return QFileInfo(drive.path).isDir();
}

bool CLogicalDriveTable::setMounted(const QString& installDir, const QString& path, bool bMount, QString& drivePath,
                                    QString& errInfo)
{
    QVector<SLogicalDriveDecl> drives;
    if (!read(installDir, drives, errInfo)) {
        return false;
    }
    const QString wanted = resolvePath(installDir, path);
    // If two drives share a path, the first declared one is taken.
    const auto found = std::find_if(drives.cbegin(), drives.cend(),
                                    [&wanted](const SLogicalDriveDecl& drive) { return drive.path == wanted; });
    if (found == drives.cend()) {
        errInfo = QStringLiteral("no drive is declared at %1").arg(wanted);
        return false;
    }
    drivePath = found->path;
    if (!(bMount ? plugIn(drivePath, errInfo) : pullOut(drivePath, errInfo))) {
        return false;
    }
    // Sent after the move, so isMounted already gives the new state; a failed move sends nothing.
    CDriveEvents::instance().notify(drivePath, bMount);
    return true;
}
