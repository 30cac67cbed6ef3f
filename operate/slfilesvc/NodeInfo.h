#pragma once

#include <QMetaType>
#include <QString>

// One entry of a folder listing.
struct NodeInfo {
    QString name;               // entry name as stored (NC names in upper case)
    QString path;               // full path: the listed folder's path + "/" + name
    bool isFolder = false;
    qint64 size = 0;            // bytes; 0 for folders
    qint64 modificationTime = 0; // seconds since 1970-01-01 UTC; the ordering key of a listing
};

Q_DECLARE_METATYPE(NodeInfo)
