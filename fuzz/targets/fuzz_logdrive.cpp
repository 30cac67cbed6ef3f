// The installation's declaration of logical drives (logdrive.json). Properties: a refusal
// says why and declares nothing; every declared drive has a name and an absolute, clean
// folder; a drive inside the installation that is pulled out and plugged in again comes back
// with its content, and neither step touches anything outside the installation.

#include "FuzzSupport.h"
#include "FuzzSandbox.h"

#include "LogicalDriveTable.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kInstall = QStringLiteral("install");

bool isRoundTripCandidate(const QString& installDir, const SLogicalDriveDecl& drive)
{
    // Only folders strictly inside the installation, and not the one holding the declaration
    // itself (pulling that out would take the declaration away).
    const QString declaration = CLogicalDriveTable::declarationFile(installDir);
    return drive.path.startsWith(installDir + QLatin1Char('/')) && !declaration.startsWith(drive.path + QLatin1Char('/'));
}

void checkRoundTrip(const CFuzzSandbox& sandbox, const QString& installDir, const SLogicalDriveDecl& drive)
{
    const QString marker = drive.path + QStringLiteral("/marker.txt");
    if (!QFileInfo(drive.path).isDir() || QFileInfo(drive.path).isSymLink())
        return;
    FUZZ_REQUIRE(FuzzWriteFile(marker, "content"), QStringLiteral("cannot write ") + marker);
    QString drivePath;
    QString errInfo;
    if (CLogicalDriveTable::setMounted(installDir, drive.path, false, drivePath, errInfo)) {
        FUZZ_REQUIRE(!QFileInfo::exists(drive.path), QStringLiteral("%1 still there after unmounting").arg(drive.path));
        FUZZ_REQUIRE(CLogicalDriveTable::setMounted(installDir, drive.path, true, drivePath, errInfo),
                     QStringLiteral("%1 does not mount again: %2").arg(drive.path, errInfo));
        FUZZ_REQUIRE(QFileInfo::exists(marker), QStringLiteral("%1 lost its content").arg(drive.path));
    }
    const QStringList stray = sandbox.strayEntries();
    FUZZ_REQUIRE(stray.isEmpty(), QStringLiteral("written beside the installation: ") + stray.join(QLatin1Char(' ')));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzEnsureApplication();
    static CFuzzSandbox sandbox({kInstall});
    sandbox.reset(kInstall);
    const QString installDir = QDir::cleanPath(sandbox.path(kInstall));
    const QString file = CLogicalDriveTable::declarationFile(installDir);
    FUZZ_REQUIRE(FuzzWriteFile(file, FuzzBytes(data, size)), QStringLiteral("cannot write ") + file);
    QDir().mkpath(installDir + QStringLiteral("/media/usb"));

    QVector<SLogicalDriveDecl> drives;
    QString errInfo;
    if (!CLogicalDriveTable::read(installDir, drives, errInfo)) {
        FUZZ_REQUIRE(!errInfo.isEmpty() && drives.isEmpty(), QStringLiteral("refusal \"%1\" with %2 drives").arg(errInfo).arg(drives.size()));
        return 0;
    }
    for (const SLogicalDriveDecl& drive : qAsConst(drives)) {
        FUZZ_REQUIRE(!drive.symbolicName.isEmpty(), QStringLiteral("drive without a name"));
        FUZZ_REQUIRE(QDir::isAbsolutePath(drive.path) && drive.path == QDir::cleanPath(drive.path),
                     QStringLiteral("drive folder \"%1\"").arg(drive.path));
        if (isRoundTripCandidate(installDir, drive))
            checkRoundTrip(sandbox, installDir, drive);
    }
    return 0;
}
