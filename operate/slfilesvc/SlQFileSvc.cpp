/*
 * Forwards file operations, program selection and folder listings to the virtual NC, and reports
 * drives being plugged in or removed. Apart from init(), fini() and cancel(), the public
 * operations pass checkReady() first, which is what allows them to use files() or the NC instance
 * without a further null check. Background listings live in m_pendingListings from listFolderEx()
 * until they complete or are canceled; the entry there, not the timer, decides whether a result is
 * still reported. Drive events come from the process-wide CDriveEvents and are filtered against
 * m_notifiedDrives.
 */
#include "SlQFileSvc.h"

#include "DriveEvents.h"

#include <NcAccessMeter.h>
#include <NcErrors.h>
#include <NcFaultRegistry.h>
#include <VirtualNc.h>

#include <QDir>
#include <QStorageInfo>
#include <QTimer>

namespace {

constexpr int FixedDisks = 1;

// Looked up afresh on every call and null while there is no NC, so no pointer is kept beyond the
// NC's life.
const CNcFileSystem* files()
{
    const CVirtualNc* nc = CVirtualNc::instance();
    return nc ? &nc->fileSystem() : nullptr;
}

QVector<NodeInfo> nodesOf(const QVector<CNcFileSystem::SEntry>& entries)
{
    QVector<NodeInfo> nodes;
    nodes.reserve(entries.size());
    // The braces fill NodeInfo by position, so reordering its fields would silently mix up values
    // here.
    for (const CNcFileSystem::SEntry& entry : entries)
        nodes.append(NodeInfo{entry.name, entry.path, entry.isFolder, entry.size, entry.modified});
    return nodes;
}

long listNodes(const QString& path, QVector<NodeInfo>& nodes)
{
    QVector<CNcFileSystem::SEntry> entries;
    // The NC is tested again because completeListing() gets here later, without checkReady(), when
    // the NC may be gone. On failure the caller's nodes stay as they were.
    const long result = files() ? files()->listFolder(path, entries) : NcError::NotRunning;
    if (result == NcError::Ok)
        nodes = nodesOf(entries);
    return result;
}

} // namespace

SlQFileSvc::SlQFileSvc(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<NodeInfo>();
    qRegisterMetaType<NodeInfoArray>("NodeInfoArray");
    qRegisterMetaType<DeviceInfo>();
    CDriveEvents* pEvents = &CDriveEvents::instance();
    // Queued, so the event is matched against the drives registered at delivery time, not at the
    // time of the host's announcement.
    connect(pEvents, &CDriveEvents::signalDriveMounted, this,
            [this](const QString& drivePath) { deliverDriveEvent(drivePath, true); }, Qt::QueuedConnection);
    connect(pEvents, &CDriveEvents::signalDriveUnmounted, this,
            [this](const QString& drivePath) { deliverDriveEvent(drivePath, false); }, Qt::QueuedConnection);
}

// Pending listings end silently here: receivers must not be called from a
// destructor. fini() reports them as canceled.
SlQFileSvc::~SlQFileSvc() = default;

long SlQFileSvc::checkReady(const char* operation, const QString& subject, const QString& subject2) const
{
    // The order decides which code is seen: a set fault comes first, even on a service that is not
    // initialised, then the missing init(), then the missing NC.
    long fault = NcError::Ok;
    if (CNcFaultRegistry::failed("file", operation, fault, subject, subject2))
        return fault;
    if (!m_initialised)
        return NcError::NotInitialised;
    return files() ? NcError::Ok : NcError::NotRunning;
}

long SlQFileSvc::init()
{
    long fault = NcError::Ok;
    // checkReady() cannot be used here, as it would refuse a service that is not yet initialised.
    if (CNcFaultRegistry::failed("file", "init", fault))
        return fault;
    if (m_initialised)
        return NcError::NotInitialised;
    if (!CVirtualNc::instance())
        return NcError::NotRunning;
    m_initialised = true;
    return NcError::Ok;
}

long SlQFileSvc::fini()
{
    if (!m_initialised)
        return NcError::NotInitialised;
    m_initialised = false;
    m_notifiedDrives.clear();
    // The ids are copied and the table emptied before the first signal, so slots may call back
    // without disturbing the loop. Timers still running find no entry and end silently. The ids
    // come in no particular order.
    const QList<long> pending = m_pendingListings.keys();
    m_pendingListings.clear();
    for (long requestId : pending)
        emit canceled(requestId);
    return NcError::Ok;
}

long SlQFileSvc::copyFile(const QString& source, const QString& target, bool overwrite)
{
    const CNcAccessMeter::CScope metered;
    const long ready = checkReady("copyFile", source, target);
    return ready != NcError::Ok ? ready : files()->copyFile(source, target, overwrite);
}

long SlQFileSvc::moveFile(const QString& source, const QString& target, bool overwrite)
{
    const CNcAccessMeter::CScope metered;
    const long ready = checkReady("moveFile", source, target);
    return ready != NcError::Ok ? ready : files()->moveFile(source, target, overwrite);
}

long SlQFileSvc::createFolder(const QString& path, bool withParents)
{
    const long ready = checkReady("createFolder", path);
    return ready != NcError::Ok ? ready : files()->createFolder(path, withParents);
}

long SlQFileSvc::createFile(const QString& path, bool overwrite)
{
    const long ready = checkReady("createFile", path);
    return ready != NcError::Ok ? ready : files()->createFile(path, overwrite);
}

long SlQFileSvc::remove(const QString& path)
{
    const long ready = checkReady("remove", path);
    return ready != NcError::Ok ? ready : files()->remove(path);
}

long SlQFileSvc::exist(const QString& path, bool& exists)
{
    const long ready = checkReady("exist", path);
    return ready != NcError::Ok ? ready : files()->exists(path, exists);
}

long SlQFileSvc::isPathNC(const QString& path, bool& isNC)
{
    const long ready = checkReady("isPathNC", path);
    // Needs only the text of the path. When the check fails, isNC is left unchanged.
    if (ready == NcError::Ok)
        isNC = CNcFileSystem::isNcPath(path);
    return ready;
}

long SlQFileSvc::getLogicalPath(const QString& path, QString& logical)
{
    const long ready = checkReady("getLogicalPath", path);
    return ready != NcError::Ok ? ready : files()->logicalPath(path, logical);
}

long SlQFileSvc::getRealPath(const QString& path, QString& real)
{
    const long ready = checkReady("getRealPath", path);
    return ready != NcError::Ok ? ready : files()->realPath(path, real);
}

long SlQFileSvc::select(const QString& path, unsigned long channel)
{
    const long ready = checkReady("select", path);
    return ready != NcError::Ok ? ready : CVirtualNc::instance()->selectProgram(path, channel);
}

long SlQFileSvc::listFolder(const QString& path, QVector<NodeInfo>& nodes)
{
    const long ready = checkReady("listFolder", path);
    return ready != NcError::Ok ? ready : listNodes(path, nodes);
}

long SlQFileSvc::listFolderEx(const QString& path, long& requestId)
{
    const long ready = checkReady("listFolderEx", path);
    if (ready != NcError::Ok)
        return ready;
    // The first id is 1. fini() does not reset the counter, so a timer left from before it cannot
    // match a listing started after a new init().
    requestId = ++m_lastRequestId;
    m_pendingListings.insert(requestId, path);
    // requestId refers to the caller's variable, which may be gone when the timer fires; the
    // lambda needs its own copy.
    const long id = requestId;
    CNcFaultRegistry::SHit fault;
    // The return value is not needed: without a hit, the initial values of fault supply the delay,
    // code and cancel flag.
    CNcFaultRegistry::take("file", "listCompleted", path, fault);
    // Even with a delay of 0 this runs from the event loop, so the caller has its id before any
    // signal. As the timer's context, the service takes the pending call with it when destroyed.
    QTimer::singleShot(fault.delayMs, this, [this, id, fault] { completeListing(id, fault.code, fault.cancel); });
    return NcError::Ok;
}

void SlQFileSvc::completeListing(long requestId, long faultCode, bool bCanceled)
{
    // No entry means that cancel() or fini() has already dealt with this request.
    if (!m_pendingListings.contains(requestId))
        return;
    // Taken out before any signal, so a slot that calls cancel() with this id gets UnknownRequest.
    const QString path = m_pendingListings.take(requestId);
    if (bCanceled) {
        emit canceled(requestId);
        return;
    }
    NodeInfoArray nodes;
    // The folder is read now and not when it was requested, so changes made in between show up.
    // With a fault code it is not read and nodes stays empty.
    const long error = faultCode != NcError::Ok ? faultCode : listNodes(path, nodes);
    emit listCompleted(requestId, nodes, error);
}

long SlQFileSvc::cancel(long requestId)
{
    // Removing the entry is what stops the listing; its timer still fires but finds nothing. A
    // second cancel() of the same id fails here.
    if (!m_pendingListings.remove(requestId))
        return NcError::UnknownRequest;
    // Sent from the event loop, so the caller sees this call return before canceled arrives.
    QTimer::singleShot(0, this, [this, requestId] { emit canceled(requestId); });
    return NcError::Ok;
}

long SlQFileSvc::listWindowsDevices(int type, QVector<DeviceInfo>& devices)
{
    const long ready = checkReady("listWindowsDevices", QString());
    if (ready != NcError::Ok)
        return ready;
    // Other types are refused before devices is cleared, so the caller's list survives.
    if (type != FixedDisks)
        return NcError::NotSupported;
    devices.clear();
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (volume.isValid() && volume.isReady())
            devices.append(DeviceInfo{volume.displayName(), volume.rootPath(), type, true});
    }
    return NcError::Ok;
}

long SlQFileSvc::registerForDriveNotifications(const QStringList& drives)
{
    const long ready = checkReady("registerForDriveNotifications", drives.join(QLatin1Char(';')));
    // Replaces the whole list. If the check fails, the earlier registration stays in force.
    if (ready == NcError::Ok)
        m_notifiedDrives = drives;
    return ready;
}

long SlQFileSvc::unregisterFromDriveNotifications()
{
    const long ready = checkReady("unregisterFromDriveNotifications", QString());
    if (ready == NcError::Ok)
        m_notifiedDrives.clear();
    return ready;
}

void SlQFileSvc::deliverDriveEvent(const QString& drivePath, bool bMounted)
{
    // Both sides are normalised, so "/media/usb/" matches "/media/usb". The comparison respects
    // case, and the signal carries the path as it was registered.
    const QString cleanPath = QDir::cleanPath(drivePath);
    for (const QString& registered : qAsConst(m_notifiedDrives)) {
        if (QDir::cleanPath(registered) != cleanPath) {
            continue;
        }
        if (bMounted) {
            emit driveMounted(registered);
        } else {
            emit driveUnmounted(registered);
        }
        // One signal per event, even if the same folder is registered in two spellings.
        return;
    }
}
