#pragma once

#include "VncExport.h"

#include <QSet>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>

// The files the NC's file service reaches, by the kind of path:
//
// NC paths, "//NC/<DIR>/..." (any letter case, '\' or '/'): the NC file
//   system, kept in a folder of the installation. Its top level holds the
//   directories WKS.DIR, MPF.DIR, SPF.DIR and DEF.DIR; WKS.DIR holds workpiece
//   folders *.WPD; files lie in the directories and in workpiece folders. Every
//   name is BASE.SUFFIX of letters, digits and '_', at most 24 characters
//   before the dot and 3 after it; a whole path has at most 128 characters.
//   Longer ones give NcError::PathTooLong (0x81501031). Names are stored and
//   listed in upper case and found whatever their case.
//   The NC's own ("real") notation of the same file is
//   "/_N_WKS_DIR/_N_PART_WPD/_N_MAIN_MPF".
// Network paths, "//host/share/...": served from a folder of the
//   installation that stands for that share; only the shares of the machine
//   model exist (host and share ignore case).
// Any other path: the local disk, unchanged.
//
// Files are written through QSaveFile, so a copy is either complete or not
// there. The selected program cannot be overwritten, moved or removed while
// the channel executes it (NcError::ProgramInUse, 0x8300c4bc).
class CDiscardedFiles;

class VNC_EXPORT CNcFileSystem final {
public:
    CNcFileSystem();
    ~CNcFileSystem();

    static constexpr int MaxBaseNameLength = 24;
    static constexpr int MaxSuffixLength = 3;
    static constexpr int MaxPathLength = 128;

    struct SEntry {
        QString name;         // as stored
        QString path;         // the listed folder's path (NC: logical) + "/" + name
        bool isFolder = false;
        qint64 size = 0;      // bytes; 0 for folders
        qint64 modified = 0;  // last modification, seconds since 1970-01-01 UTC
    };
    // Asked with the NC real path of a file about to be overwritten, moved or
    // removed; true means the channel executes it.
    using InUseCheck = std::function<bool(const QString& realPath)>;

    // Creates the NC directories below `ncRoot` and the share folders below
    // `networkRoot` ("<networkRoot>/<host>/<share>", lower case).
    bool setUp(const QString& ncRoot, const QString& networkRoot, const QStringList& shares, QString& errInfo);
    void setInUseCheck(InUseCheck check) { m_inUse = std::move(check); }

    static bool isNcPath(const QString& path);
    static const QStringList& ncDirectories();

    long copyFile(const QString& source, const QString& target, bool overwrite) const;
    long moveFile(const QString& source, const QString& target, bool overwrite) const;
    // An existing folder is success. withParents creates missing parents.
    long createFolder(const QString& path, bool withParents) const;
    // overwrite replaces an existing file with an empty one.
    long createFile(const QString& path, bool overwrite) const;
    // Files, and folders that are empty.
    long remove(const QString& path) const;
    long exists(const QString& path, bool& exists) const;
    // Entries ordered by name, ignoring case.
    long listFolder(const QString& path, QVector<SEntry>& entries) const;
    // NC real path -> "//NC/..." in upper case; other paths unchanged.
    long logicalPath(const QString& path, QString& logical) const;
    // "//NC/..." -> NC real path; other paths unchanged.
    long realPath(const QString& path, QString& real) const;
    // The backing file on the local disk.
    long localPath(const QString& path, QString& local) const;
    long readFile(const QString& path, QByteArray& content) const;
    // Creates or replaces a file with the content, as a part program writes
    // its output; the folder must exist.
    long writeFile(const QString& path, const QByteArray& content) const;

private:
    enum class EKind { Nc, Network, Local };
    struct SResolved {
        EKind kind = EKind::Local;
        QString local;
        QString display;        // logical path for NC files, else as given
        QString real;           // NC only
        QStringList elements;   // NC only: names below //NC in upper case
    };

    long resolve(const QString& path, SResolved& resolved) const;
    // Resolves the path and hands one of its spellings out; text stays as it was on failure.
    long resolvedText(const QString& path, QString& text,
                      const std::function<QString(const SResolved&)>& pick) const;
    long resolveNc(const QString& path, SResolved& resolved) const;
    long resolveNetwork(const QString& path, SResolved& resolved) const;
    // Both ends of a copy or move; the source must be an existing file.
    long resolveTransfer(const QString& source, const QString& target, SResolved& from, SResolved& to) const;
    long checkPlacement(const SResolved& target, bool isFolder) const;
    long checkFileTarget(const SResolved& target, bool overwrite) const;
    long checkNotInUse(const SResolved& file) const;
    // Moves from onto the existing file to by swapping the two; exchanged false when it
    // cannot (no such file to, another file system) and nothing changed.
    long replaceByExchange(const QString& from, const QString& to, bool& exchanged) const;
    QString findStored(const QString& folder, const QString& name) const;

    QString m_ncRoot;
    QString m_networkRoot;
    QSet<QString> m_shares; // "host/share", lower case
    InUseCheck m_inUse;
    // The old content of the NC's files that moves replace ("<ncRoot>/../.discarded").
    std::unique_ptr<CDiscardedFiles> m_discarded;
};
