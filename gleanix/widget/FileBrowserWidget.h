#pragma once

#include <QIcon>
#include <QMetaObject>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

#include <SlQFileSvc.h>

class SlGfwTreeWidget;
class SlGfwTreeWidgetItem;

// A tree of drives, folders and (when browsing files) files reached through the HMI's file
// service: the NC, the PC's disks and the logical drives of the operator panel and the
// network. Folders are listed when first opened; plugging in and removing a logical drive
// re-lists or empties its item. selectedPath reports the chosen folder or file.
class FileBrowserWidget final : public QWidget
{
    Q_OBJECT

public:
    // Bits of the driveTypes argument of showDrives.
    enum DriveType {
        DriveNC = 1,
        DriveSystemDisk = 2,
        DriveTcuUsb = 4,
        DriveNetFtp = 8,
        DriveNetSmbNfs = 16,
    };

    // Columns of the tree; the last four are hidden and carry the item's data.
    enum Column {
        ColumnName = 0,
        ColumnSize = 1,
        ColumnTime = 2,
        ColumnPath = 3,
        ColumnIsFolder = 4,
        ColumnIsLoaded = 5,
        ColumnIsMounted = 6,
        ColumnCount = 7,
    };

    explicit FileBrowserWidget(QWidget *parent, Qt::WindowFlags flags = {});
    ~FileBrowserWidget() override;

    // Rebuilds the tree: folders only (isBrowseFile false) or files, of the drive types given.
    void showDrives(bool isBrowseFile, int driveTypes);
    // Stops drive notifications, finishes the file service and empties the tree.
    void closeDrives();
    // The selected folder (or file, when browsing files), or empty; displayPath names it
    // from its drive ("NC Data/WKS.DIR") and isMounted tells whether the drive is mounted.
    QString selectedPath(QString &displayPath, bool &isMounted) const;

    void setColumnTitle(int column, const QString &title);
    void setColumnHidden(int column, bool hidden);
    void setColumnWidth(int column, int width);

    SlGfwTreeWidget *tree() const { return m_pTree; }

signals:
    void signalSelectionChanged();
    void signalDriveNotify(const QString &drvName, const QString &drvPath, bool isMounted);

public slots:
    void slotTreeItemDoubleClicked(SlGfwTreeWidgetItem *pItem, int column);
    void slotTreeItemExpanded(SlGfwTreeWidgetItem *pItem);
    void slotTreeItemCollapsed(SlGfwTreeWidgetItem *pItem);
    void slotTreeItemSelectionChanged();
    void slotDriveMounted(const QString &drivePath);
    void slotDriveUnmounted(const QString &drivePath);

private:
    struct ColumnInfo {
        QString title;
        int width = 0;
        bool hidden = false;
    };

    void loadIcons();
    QIcon findIcon(const QString &imageFile, int fallback) const;
    void applyColumns();
    SlGfwTreeWidgetItem *addItem(SlGfwTreeWidgetItem *pParent, const QString &name, qint64 size,
                                 qint64 time, const QString &path, bool isFolder, bool isLoaded,
                                 bool isMounted);
    void addSystemDisk();
    void addLogicalDrives(int driveTypes);
    void registerDrives();
    void listChildren(SlGfwTreeWidgetItem *pItem);
    void setDriveMounted(const QString &drivePath, bool isMounted);
    SlGfwTreeWidgetItem *findDriveItem(const QString &drivePath) const;
    bool showsClosedIcon(const SlGfwTreeWidgetItem *pItem) const;

    bool m_isBrowseFile = false;
    QVector<ColumnInfo> m_columns;
    QIcon m_folderClosedIcon;
    QIcon m_folderOpenedIcon;
    QIcon m_fileIcon;
    SlGfwTreeWidget *m_pTree = nullptr;
    SlQFileSvc m_fileSvc;
    QStringList m_drivePaths;
    QMetaObject::Connection m_mountedConnection;
    QMetaObject::Connection m_unmountedConnection;
};
