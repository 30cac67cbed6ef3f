#pragma once

#include "DeviceInfo.h"
#include "NodeInfo.h"
#include "NodeInfoArray.h"
#include "SlFileSvcExport.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QVector>

// The HMI's file service: files and folders of the NC ("//NC/..."), of network
// shares ("//host/share/...") and of the local disk, program selection and
// folder listings. Every operation returns a `long`, 0 for success, else a
// code of the virtual NC (vnc/NcErrors.h): among them 0x81501031 for a path or
// name longer than the NC allows and 0x8300c4bc for the selected program while
// the channel executes it. init() must come first and fini() last; in between
// the object serves any number of calls. All calls and signals are in the
// thread that owns the object.
class SLFILESVC_EXPORT SlQFileSvc : public QObject {
    Q_OBJECT

public:
    explicit SlQFileSvc(QObject* parent = nullptr);
    ~SlQFileSvc() override;

    // Connects to the NC; NotInitialised when already initialised, NotRunning
    // when there is no NC.
    long init();
    // Cancels pending listings (each reports canceled) and disconnects.
    long fini();

    // overwrite = true replaces an existing target. Both paths may be of any kind.
    long copyFile(const QString& source, const QString& target, bool overwrite);
    long moveFile(const QString& source, const QString& target, bool overwrite);
    // withParents = true also creates missing parent folders; an existing
    // folder is success.
    long createFolder(const QString& path, bool withParents);
    // overwrite = true empties an existing file; false fails on one.
    long createFile(const QString& path, bool overwrite);
    // A file, or an empty folder.
    long remove(const QString& path);
    long exist(const QString& path, bool& exists);
    long isPathNC(const QString& path, bool& isNC);
    // "/_N_MPF_DIR/_N_MAIN_MPF" -> "//NC/MPF.DIR/MAIN.MPF"; other paths unchanged.
    long getLogicalPath(const QString& path, QString& logical);
    // "//NC/MPF.DIR/MAIN.MPF" -> "/_N_MPF_DIR/_N_MAIN_MPF"; other paths unchanged.
    long getRealPath(const QString& path, QString& real);
    // Selects an NC program (.MPF, .SPF) for execution; only channel 1 exists.
    long select(const QString& path, unsigned long channel);

    // Entries ordered by name (ignoring case).
    long listFolder(const QString& path, QVector<NodeInfo>& nodes);
    // Lists in the background; the result arrives as listCompleted with the
    // request id and the listing's code (0, or for example NotFound), after
    // this call has returned. requestId is never 0.
    long listFolderEx(const QString& path, long& requestId);
    // Drops a pending listing; canceled(requestId) follows instead of
    // listCompleted. UnknownRequest when it has already completed.
    long cancel(long requestId);

    // Storage devices of the computer; type 1 lists the fixed disks.
    long listWindowsDevices(int type, QVector<DeviceInfo>& devices);
    // Drives (folders, as SlPmLogicalDrive::eesPath gives them) whose plugging in
    // and removal are reported as driveMounted / driveUnmounted with the path as
    // registered. The signals arrive from the event loop, after the host's change;
    // a notification still pending when the drives are unregistered is dropped.
    // A new registration replaces the previous one.
    long registerForDriveNotifications(const QStringList& drives);
    long unregisterFromDriveNotifications();

signals:
    void listCompleted(long requestId, NodeInfoArray& nodes, long error);
    void canceled(long requestId);
    void driveMounted(const QString& drive);
    void driveUnmounted(const QString& drive);

private:
    // A fault set on the operation, else whether the service is ready.
    long checkReady(const char* operation, const QString& subject, const QString& subject2 = QString()) const;
    // faultCode, when not 0, is the listing's result; bCanceled: reported as canceled.
    void completeListing(long requestId, long faultCode, bool bCanceled);
    void deliverDriveEvent(const QString& drivePath, bool bMounted);

    bool m_initialised = false;
    long m_lastRequestId = 0;
    QHash<long, QString> m_pendingListings;
    QStringList m_notifiedDrives;
};
