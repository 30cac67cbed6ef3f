/*
 * Shows drives and folders as a tree that is filled on demand and tells its owner which path is
 * selected. showDrives adds the drive items, opening a folder lists its content through the file
 * service, and selectedPath reads the answer from the current item. The state lives in the tree
 * items: columns that are hidden by default hold the path and the folder, loaded and mounted
 * flags, and the icon tells an open folder from a closed one. Mount notifications reset a drive's
 * item so that it is listed afresh. closeDrives undoes showDrives; it runs before each new start
 * and in the destructor.
 */
#include "widget/FileBrowserWidget.h"

#include "Common.h"
#include "Log.h"
#include "api/FormatErrorCode.h"

#include <SlGfwBaseForm.h>
#include <SlGfwTreeWidget.h>
#include <SlGfwTreeWidgetItem.h>
#include <SlPmHelper.h>
#include <SlPmLogicalDrive.h>

#include <QGridLayout>
#include <QStyle>

#include <memory>

namespace {

const char TimeFormat[] = "yyyy-MM-dd hh:mm:ss";
const char TcuUsbText[] = "SL_PM_SK_LOCAL_TCU_USB";
constexpr int WindowsFixedDisks = 1;

// The form in which a flag is stored in a cell; isFlagSet reads it back, so both must agree on
// "1".
QString flagText(bool flag)
{
    return flag ? QStringLiteral("1") : QStringLiteral("0");
}

// A null item reads as not set, so the slots can test an item with this one call.
bool isFlagSet(const SlGfwTreeWidgetItem *pItem, int column)
{
    return pItem && pItem->text(column) == QLatin1String("1");
}

bool isNetDriveOf(const SlPmLogicalDrive &drive, std::initializer_list<const char *> types)
{
    if (!drive.isNet())
        return false;
    const QString type = drive.netDriveType();
    for (const char *name : types) {
        if (type == QLatin1String(name))
            return true;
    }
    return false;
}

// A drive is taken when a requested bit and the drive's kind agree. With DriveNetFtp alone, an
// "smb" drive is passed over.
bool isTakenDrive(const SlPmLogicalDrive &drive, int driveTypes)
{
    return ((driveTypes & FileBrowserWidget::DriveTcuUsb) && drive.isEESTcu())
           || ((driveTypes & FileBrowserWidget::DriveNetFtp) && isNetDriveOf(drive, {"ftp"}))
           || ((driveTypes & FileBrowserWidget::DriveNetSmbNfs) && isNetDriveOf(drive, {"smb", "nfs"}));
}

bool isSeparator(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

QString withoutLeadingSeparators(const QString &path)
{
    int start = 0;
    while (start < path.size() && isSeparator(path.at(start)))
        ++start;
    return path.mid(start);
}

// The path inside its drive: "//NC/WKS.DIR" under "//NC" -> "WKS.DIR",
// "/media/usb/LOGS" under "/media/usb" -> "LOGS". A path that does not lie under the
// drive's own path loses its first component instead.
QString pathInDrive(const QString &path, const QString &drivePath)
{
    // Trailing separators are cut so that "/media/usb/" and "/media/usb" give the same result.
    QString root = drivePath;
    while (!root.isEmpty() && isSeparator(root.back()))
        root.chop(1);
    // The character after the root must be a separator or the end of the path; otherwise
    // "/media/usb2/LOGS" would count as lying under "/media/usb". The drive's own path gives the
    // empty text.
    if (!root.isEmpty() && path.startsWith(root) && (path.size() == root.size() || isSeparator(path.at(root.size()))))
        return withoutLeadingSeparators(path.mid(root.size()));
    const QString rest = withoutLeadingSeparators(path);
    const int slash = rest.indexOf(QLatin1Char('/'));
    // "C:/LOGS/A" gives "LOGS/A"; a single component without a slash is returned whole.
    return slash < 0 ? rest : rest.mid(slash + 1);
}

} // namespace

// The column entries must stand in the order in which addItem lists its texts, since cells are
// written and read by column index. The last four columns start hidden and carry data for the
// code.
FileBrowserWidget::FileBrowserWidget(QWidget *parent, Qt::WindowFlags flags)
    : QWidget(parent, flags)
    , m_columns{{QStringLiteral("Name"), 200, false},   {QStringLiteral("Size"), 60, false},
                {QStringLiteral("Time"), 140, false},   {QStringLiteral("Path"), 0, true},
                {QStringLiteral("IsFolder"), 0, true},  {QStringLiteral("IsLoaded"), 0, true},
                {QStringLiteral("IsMounted"), 0, true}}
{
    loadIcons();
    m_pTree = new SlGfwTreeWidget(this, QStringLiteral("treeDrives"));
    m_pTree->setRootIsDecorated(true);
    m_pTree->setItemsExpandable(true);
    // A double click opens or closes a folder here, through the folder's icon state.
    m_pTree->setExpandsOnDoubleClick(false);
    m_pTree->setSelectionMode(QAbstractItemView::SingleSelection);
    applyColumns();
    auto *pLayout = new QGridLayout(this);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->addWidget(m_pTree, 1, 1, 1, 1);
    connect(m_pTree, &SlGfwTreeWidget::itemDoubleClicked, this, &FileBrowserWidget::slotTreeItemDoubleClicked);
    connect(m_pTree, &SlGfwTreeWidget::itemExpanded, this, &FileBrowserWidget::slotTreeItemExpanded);
    connect(m_pTree, &SlGfwTreeWidget::itemCollapsed, this, &FileBrowserWidget::slotTreeItemCollapsed);
    connect(m_pTree, &SlGfwTreeWidget::itemSelectionChanged, this,
            &FileBrowserWidget::slotTreeItemSelectionChanged);
}

FileBrowserWidget::~FileBrowserWidget()
{
    closeDrives();
}

void FileBrowserWidget::loadIcons()
{
    m_folderClosedIcon = findIcon(QStringLiteral("fv_folder_closed.png"), QStyle::SP_DirClosedIcon);
    m_folderOpenedIcon = findIcon(QStringLiteral("fv_folder_opened.png"), QStyle::SP_DirOpenIcon);
    m_fileIcon = findIcon(QStringLiteral("fv_file.png"), QStyle::SP_FileIcon);
}

// The HMI image, or the style's picture of the same kind, so that the open and the closed
// folder always look different: a double click tells them apart.
QIcon FileBrowserWidget::findIcon(const QString &imageFile, int fallback) const
{
    QString fullPath;
    // The style's picture is used when the parent is not an SlGfwBaseForm, when the search finds
    // no file, or when the loaded icon is null.
    auto *pForm = qobject_cast<SlGfwBaseForm *>(parentWidget());
    if (pForm && pForm->searchImageFile(imageFile, fullPath, false) == 0 && !fullPath.isEmpty()) {
        const QIcon icon(fullPath);
        if (!icon.isNull())
            return icon;
    }
    return style()->standardIcon(QStyle::StandardPixmap(fallback));
}

void FileBrowserWidget::applyColumns()
{
    if (!m_pTree)
        return;
    QStringList titles;
    for (const ColumnInfo &column : qAsConst(m_columns))
        titles.append(column.title);
    m_pTree->setColumnCount(ColumnCount);
    m_pTree->setHeaderLabels(titles);
    for (int i = 0; i < m_columns.size(); ++i) {
        m_pTree->setColumnWidth(i, m_columns.at(i).width);
        m_pTree->setColumnHidden(i, m_columns.at(i).hidden);
    }
}

void FileBrowserWidget::setColumnTitle(int column, const QString &title)
{
    if (column < 0 || column >= m_columns.size())
        return;
    // The stored entry changes together with the live header, so applyColumns would set the same
    // title again. The two setters below keep to the same rule.
    m_columns[column].title = title;
    if (m_pTree && m_pTree->headerItem())
        m_pTree->headerItem()->setText(column, title);
}

void FileBrowserWidget::setColumnHidden(int column, bool hidden)
{
    if (column < 0 || column >= m_columns.size())
        return;
    m_columns[column].hidden = hidden;
    if (m_pTree)
        m_pTree->setColumnHidden(column, hidden);
}

void FileBrowserWidget::setColumnWidth(int column, int width)
{
    if (column < 0 || column >= m_columns.size())
        return;
    m_columns[column].width = width;
    if (m_pTree)
        m_pTree->setColumnWidth(column, width);
}

SlGfwTreeWidgetItem *FileBrowserWidget::addItem(SlGfwTreeWidgetItem *pParent, const QString &name,
                                                qint64 size, qint64 time, const QString &path,
                                                bool isFolder, bool isLoaded, bool isMounted)
{
    if (!m_pTree)
        return nullptr;
    // A negative size or time means that there is none to show and leaves the cell empty, as for
    // the drive items, which pass -1 for both. A size of 0 is shown as "0".
    const QStringList texts{name,
                            size >= 0 ? QString::number(size) : QString(),
                            time >= 0 ? TimeToString(uint(time), QLatin1String(TimeFormat)) : QString(),
                            path,
                            flagText(isFolder),
                            flagText(isLoaded),
                            flagText(isMounted)};
    auto *pItem = new SlGfwTreeWidgetItem(texts);
    pItem->setIcon(ColumnName, isFolder ? m_folderClosedIcon : m_fileIcon);
    // A folder not listed yet can still be opened.
    if (isFolder && !isLoaded)
        pItem->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    // The new item is owned by the parent item or by the tree from here on; the returned pointer
    // is good until that branch is cleared.
    if (pParent)
        pParent->addChild(pItem);
    else
        m_pTree->addTopLevelItem(pItem);
    return pItem;
}

void FileBrowserWidget::showDrives(bool isBrowseFile, int driveTypes)
{
    // Starting from the closed state keeps a repeated call from adding the drives twice or
    // registering for notifications twice.
    closeDrives();
    m_isBrowseFile = isBrowseFile;
    const long code = m_fileSvc.init();
    if (code != 0)
        LogError(QStringLiteral("Cannot init filesvc (%1)").arg(formatErrorCode(code)));
    // Added as not loaded, so the first opening lists it. The same holds for the other drives, but
    // not for the system disk item.
    if (driveTypes & DriveNC)
        addItem(nullptr, QStringLiteral("NC Data"), -1, -1, QStringLiteral("//NC"), true, false, true);
    if (driveTypes & DriveSystemDisk)
        addSystemDisk();
    if (driveTypes & (DriveTcuUsb | DriveNetFtp | DriveNetSmbNfs))
        addLogicalDrives(driveTypes);
    // m_drivePaths is filled by addLogicalDrives alone, so nothing is registered when no drive of
    // the wanted kinds was found.
    if (!m_drivePaths.isEmpty())
        registerDrives();
}

void FileBrowserWidget::addSystemDisk()
{
    // The empty path marks this item as a mere container: selectedPath returns nothing for it, and
    // findDriveItem goes on to its children. It counts as loaded because its children come from
    // the device list below and not from listFolder, which opening an unloaded item would call.
    SlGfwTreeWidgetItem *pDisk =
        addItem(nullptr, QStringLiteral("System hard disk"), -1, -1, QString(), true, true, true);
    QVector<DeviceInfo> devices;
    m_fileSvc.listWindowsDevices(WindowsFixedDisks, devices);
    for (const DeviceInfo &device : qAsConst(devices))
        addItem(pDisk, device.name, -1, -1, device.path, true, false, true);
}

void FileBrowserWidget::addLogicalDrives(int driveTypes)
{
    QList<SlPmLogicalDrive *> drives;
    QStringList driveErrors;
    SlPmHelper::createLogicalDriveData(drives, driveErrors);
    for (SlPmLogicalDrive *pDrive : qAsConst(drives)) {
        // Takes over the drive object, so it is freed at the end of each pass, also when continue
        // skips the drive.
        const std::unique_ptr<SlPmLogicalDrive> drive(pDrive);
        if (!drive || drive->eesPath().isEmpty() || !isTakenDrive(*drive, driveTypes))
            continue;
        QString name = drive->displayText(true);
        if (name == QLatin1String(TcuUsbText))
            name = drive->symbolicName();
        addItem(nullptr, name, -1, -1, drive->eesPath(), true, false, drive->isMounted());
        // Remembered under the same path that the item holds, because findDriveItem looks for the
        // item by comparing a notified path with that column.
        m_drivePaths.append(drive->eesPath());
    }
}

void FileBrowserWidget::registerDrives()
{
    const long code = m_fileSvc.registerForDriveNotifications(m_drivePaths);
    if (code != 0)
        LogError(QStringLiteral("Cannot registerForDriveNotifications (%1)").arg(formatErrorCode(code)));
    // Both connection handles are kept so that closeDrives can end exactly these connections. A
    // failed connect gives a handle that tests as false.
    m_mountedConnection =
        connect(&m_fileSvc, &SlQFileSvc::driveMounted, this, &FileBrowserWidget::slotDriveMounted);
    if (!m_mountedConnection)
        LogError(QStringLiteral("Cannot connect signal slot for driveMounted"));
    m_unmountedConnection =
        connect(&m_fileSvc, &SlQFileSvc::driveUnmounted, this, &FileBrowserWidget::slotDriveUnmounted);
    if (!m_unmountedConnection)
        LogError(QStringLiteral("Cannot connect signal slot for driveUnmounted"));
}

void FileBrowserWidget::closeDrives()
{
    // A non-empty list stands for a registration made by registerDrives. Connections and
    // registration are ended before fini closes the service.
    if (!m_drivePaths.isEmpty()) {
        m_drivePaths.clear();
        disconnect(m_mountedConnection);
        disconnect(m_unmountedConnection);
        m_fileSvc.unregisterFromDriveNotifications();
    }
    m_fileSvc.fini();
    if (m_pTree)
        m_pTree->clear();
}

// On an empty result displayPath and isMounted keep the caller's values, so they count only
// together with a path.
QString FileBrowserWidget::selectedPath(QString &displayPath, bool &isMounted) const
{
    SlGfwTreeWidgetItem *pItem = m_pTree ? m_pTree->currentItem() : nullptr;
    const QString path = pItem ? pItem->text(ColumnPath).trimmed() : QString();
    // Folders are wanted when browsing folders, files when browsing files.
    if (path.isEmpty() || isFlagSet(pItem, ColumnIsFolder) == m_isBrowseFile)
        return QString();
    const SlGfwTreeWidgetItem *pDrive = pItem;
    // Climbs to the topmost item that has a path. Below the system disk this stops at the single
    // disk, because the container above it has none.
    while (pDrive->parent() && !pDrive->parent()->text(ColumnPath).isEmpty())
        pDrive = pDrive->parent();
    // Read from the drive, since that is the item setDriveMounted updates.
    isMounted = isFlagSet(pDrive, ColumnIsMounted);
    // For "//NC/WKS.DIR" below the item "NC Data" with the path "//NC" this gives "NC
    // Data/WKS.DIR".
    displayPath = QStringLiteral("%1/%2").arg(pDrive->text(ColumnName),
                                              pathInDrive(path, pDrive->text(ColumnPath).trimmed()));
    return path;
}

void FileBrowserWidget::slotTreeItemExpanded(SlGfwTreeWidgetItem *pItem)
{
    if (!isFlagSet(pItem, ColumnIsFolder))
        return;
    pItem->setIcon(ColumnName, m_folderOpenedIcon);
    // The loaded flag keeps a folder from being listed at every opening; its rows are reused until
    // a mount change resets the drive.
    if (!isFlagSet(pItem, ColumnIsLoaded))
        listChildren(pItem);
}

void FileBrowserWidget::listChildren(SlGfwTreeWidgetItem *pItem)
{
    // takeChildren only detaches the items, so they are deleted here.
    qDeleteAll(pItem->takeChildren());
    QVector<NodeInfo> nodes;
    // A folder that cannot be listed stays empty.
    m_fileSvc.listFolder(pItem->text(ColumnPath), nodes);
    // Passed on to the children, so the flag travels down from the drive one level at a time.
    const bool isMounted = isFlagSet(pItem, ColumnIsMounted);
    for (const NodeInfo &node : qAsConst(nodes)) {
        // Folders are listed in both modes because they lead further down; files appear only when
        // files are browsed.
        if (node.isFolder || m_isBrowseFile) {
            addItem(pItem, node.name, node.size, node.modificationTime, node.path,
                    node.isFolder, false, isMounted);
        }
    }
    // Set whatever listFolder answered, so opening a folder again does not repeat a listing that
    // failed or gave nothing.
    pItem->setText(ColumnIsLoaded, flagText(true));
    // Replaces the fixed indicator from addItem, so a folder that turned out empty no longer
    // offers to be opened.
    pItem->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

void FileBrowserWidget::slotTreeItemCollapsed(SlGfwTreeWidgetItem *pItem)
{
    if (isFlagSet(pItem, ColumnIsFolder))
        pItem->setIcon(ColumnName, m_folderClosedIcon);
}

void FileBrowserWidget::slotTreeItemDoubleClicked(SlGfwTreeWidgetItem *pItem, int)
{
    if (!isFlagSet(pItem, ColumnIsFolder))
        return;
    // Read before either slot runs, because they swap the very icon that the answer depends on.
    const bool open = showsClosedIcon(pItem);
    if (open)
        slotTreeItemExpanded(pItem);
    else
        slotTreeItemCollapsed(pItem);
    // The tree reports the change again; the item is loaded by then, so only the icon is set.
    pItem->setExpanded(open);
}

bool FileBrowserWidget::showsClosedIcon(const SlGfwTreeWidgetItem *pItem) const
{
    // Copies of one QIcon share their cache key, so the icon stored in the item still matches the
    // member. An icon loaded a second time from the same image would have another key, so items
    // must be given the member itself.
    return pItem->icon(ColumnName).cacheKey() == m_folderClosedIcon.cacheKey();
}

void FileBrowserWidget::slotTreeItemSelectionChanged()
{
    emit signalSelectionChanged();
}

void FileBrowserWidget::slotDriveMounted(const QString &drivePath)
{
    setDriveMounted(drivePath, true);
}

void FileBrowserWidget::slotDriveUnmounted(const QString &drivePath)
{
    setDriveMounted(drivePath, false);
}

void FileBrowserWidget::setDriveMounted(const QString &drivePath, bool isMounted)
{
    SlGfwTreeWidgetItem *pItem = findDriveItem(drivePath);
    // A path without an item is ignored, and neither signal is sent.
    if (!pItem)
        return;
    // Mounting and unmounting both bring the item back to an unopened, unlisted drive, since the
    // old children may no longer match the medium.
    qDeleteAll(pItem->takeChildren());
    pItem->setText(ColumnIsMounted, flagText(isMounted));
    pItem->setText(ColumnIsLoaded, flagText(false));
    pItem->setIcon(ColumnName, m_folderClosedIcon);
    pItem->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    // Works as an opening because the closed icon was set above; with the loaded flag cleared, the
    // drive is listed at once. An unmounted drive stays closed.
    if (isMounted)
        slotTreeItemDoubleClicked(pItem, ColumnName);
    emit signalDriveNotify(pItem->text(ColumnName), drivePath, isMounted);
    // Sent although the current item may be the same, because selectedPath can now report another
    // mounted state for it.
    emit signalSelectionChanged();
}

SlGfwTreeWidgetItem *FileBrowserWidget::findDriveItem(const QString &drivePath) const
{
    if (!m_pTree)
        return nullptr;
    for (int i = 0; i < m_pTree->topLevelItemCount(); ++i) {
        SlGfwTreeWidgetItem *pTop = m_pTree->topLevelItem(i);
        if (!isFlagSet(pTop, ColumnIsFolder))
            continue;
        const QString topPath = pTop->text(ColumnPath);
        // The paths are compared as exact text, so case and trailing separators count.
        if (topPath == drivePath)
            return pTop;
        // An item with a path of its own is a drive, and the folders below it are not searched.
        // Only the container with the empty path goes on to its children.
        if (!topPath.isEmpty())
            continue;
        // The system disk lists the PC's disks as its children.
        for (int j = 0; j < pTop->childCount(); ++j) {
            SlGfwTreeWidgetItem *pChild = pTop->child(j);
            if (isFlagSet(pChild, ColumnIsFolder) && pChild->text(ColumnPath) == drivePath)
                return pChild;
        }
    }
    return nullptr;
}
