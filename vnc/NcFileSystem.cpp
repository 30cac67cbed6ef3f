/*
 * Turns the path spellings callers use into files on the local disk and carries out file
 * operations under the NC's naming and placement rules. A path first goes through resolve, which
 * fills an SResolved with its kind, its local file and a display form; the operation then checks
 * that result before it touches the disk. New content is prepared under another name and put in
 * place by a rename or an exchange of names. setUp has to come first, since resolving reads the
 * roots and the share list it stores. Outcomes are NcError codes, apart from setUp's bool.
 */
#include "NcFileSystem.h"

#include "DiscardedFiles.h"
#include "FileCopy.h"
#include "NcErrors.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryFile>

#include <cstdio>

#include <fcntl.h>
#include <linux/fs.h>
#include <unistd.h>

namespace {

const QString NcPrefix = QStringLiteral("//NC");
const QString RealPrefix = QStringLiteral("/_N_");
// Both are compared with elements that resolveNc has upper-cased, so they must stay in upper case.
const QString WorkpieceDirectory = QStringLiteral("WKS.DIR");
const QString WorkpieceSuffix = QStringLiteral(".WPD");

QString normalised(const QString& path)
{
    QString result = path;
    return result.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

bool isRealNcPath(const QString& path)
{
    return path.startsWith(RealPrefix, Qt::CaseInsensitive);
}

// Checks one NC name (BASE.SUFFIX) and returns Ok, PathTooLong or InvalidPath.
long checkNcName(const QString& name)
{
    // The length is judged before the characters, so a name that is too long and also malformed
    // gives PathTooLong. A name with one dot is measured part by part; the check of the whole
    // length catches names with no dot or several.
    const QStringList parts = name.split(QLatin1Char('.'));
    if (parts.size() == 2
        && (parts.at(0).size() > CNcFileSystem::MaxBaseNameLength || parts.at(1).size() > CNcFileSystem::MaxSuffixLength))
        return NcError::PathTooLong;
    if (name.size() > CNcFileSystem::MaxBaseNameLength + CNcFileSystem::MaxSuffixLength + 1)
        return NcError::PathTooLong;
    // Exactly one dot with something on both sides is required, so the elements "." and ".." fail
    // here and an NC path cannot climb out of its root.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_]+\\.[A-Za-z0-9]+$"));
    return pattern.match(name).hasMatch() ? NcError::Ok : NcError::InvalidPath;
}

// "/_N_MAIN_MPF" elements -> "MAIN.MPF"; empty when not convertible.
QString logicalName(const QString& realName)
{
    if (!realName.startsWith(QLatin1String("_N_"), Qt::CaseInsensitive))
        return QString();
    const QString rest = realName.mid(3);
    // The last underscore stands for the dot, as the base may hold underscores itself:
    // "_N_TVX_PART_MPF" gives "TVX_PART.MPF". A missing underscore, an empty base or an empty
    // suffix makes the name not convertible.
    const int split = rest.lastIndexOf(QLatin1Char('_'));
    if (split <= 0 || split == rest.size() - 1)
        return QString();
    return rest.left(split) + QLatin1Char('.') + rest.mid(split + 1);
}

// The way back from logicalName: "MAIN.MPF" gives "_N_MAIN_MPF". It replaces every dot, so it
// relies on a name that checkNcName has accepted and that has just one.
QString realName(const QString& name)
{
    QString result = name;
    return QStringLiteral("_N_") + result.replace(QLatin1Char('.'), QLatin1Char('_'));
}

QString joined(const QString& folder, const QString& name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// Works on the descriptors, past Qt's own buffers, so nothing may have been written through out
// before. The size is read once at the start; a source that shrinks meanwhile makes the copy fail.
long CopyData(QFile& in, QFileDevice& out)
{
    return CFileCopy::copy(in.handle(), out.handle(), in.size()) ? NcError::Ok : NcError::IoError;
}

// The target appears complete or not at all. Inside the NC's own storage it is
// also on the disk before the copy counts as done (QSaveFile syncs); on the
// local disk, as a copy of the platform does, it is left to the page cache.
long copyContent(const QString& from, const QString& to, bool durable)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return NcError::IoError;
    if (durable) {
        QSaveFile out(to);
        if (!out.open(QIODevice::WriteOnly))
            return NcError::IoError;
        // Without commit QSaveFile drops its temporary file and the old target stays as it was.
        const long result = CopyData(in, out);
        return result == NcError::Ok && out.commit() ? NcError::Ok : NcError::IoError;
    }
    // The temporary file lies next to the target, so that the rename below stays within one file
    // system. It is created for its owner alone, hence the permissions are taken over from the
    // source. Each early return leaves its removal to the destructor.
    QTemporaryFile out(to + QStringLiteral(".XXXXXX"));
    if (!out.open() || !out.setPermissions(in.permissions()))
        return NcError::IoError;
    const long result = CopyData(in, out);
    if (result != NcError::Ok)
        return result;
    out.close();
    // rename() replaces an existing target in one step.
    if (std::rename(QFile::encodeName(out.fileName()).constData(), QFile::encodeName(to).constData()) != 0)
        return NcError::IoError;
    // The temporary name no longer exists after the rename; the destructor must not try to remove
    // it.
    out.setAutoRemove(false);
    return NcError::Ok;
}

} // namespace

const QStringList& CNcFileSystem::ncDirectories()
{
    static const QStringList directories{WorkpieceDirectory, QStringLiteral("MPF.DIR"), QStringLiteral("SPF.DIR"),
                                         QStringLiteral("DEF.DIR")};
    return directories;
}

CNcFileSystem::CNcFileSystem()
    : m_discarded(std::make_unique<CDiscardedFiles>())
{
}

// Defined here because std::unique_ptr needs the complete type of CDiscardedFiles to delete it.
CNcFileSystem::~CNcFileSystem() = default;

// Stores the roots and shares first and creates the folders afterwards, so a failure leaves the
// new settings in place, with errInfo naming the folder. Folders that exist already are fine,
// which lets the same roots be used again in a later run.
bool CNcFileSystem::setUp(const QString& ncRoot, const QString& networkRoot, const QStringList& shares,
                          QString& errInfo)
{
    m_ncRoot = ncRoot;
    m_networkRoot = networkRoot;
    m_shares.clear();
    QStringList folders;
    for (const QString& directory : ncDirectories())
        folders.append(joined(ncRoot, directory));
    for (const QString& share : shares) {
        // "//Host/Share" becomes the key "host/share", which is also the folder below the network
        // root. resolveNetwork builds its key in the same way, and the two must stay alike.
        const QString key = normalised(share).mid(2).toLower();
        m_shares.insert(key);
        folders.append(joined(networkRoot, key));
    }
    for (const QString& folder : qAsConst(folders)) {
        if (!QDir().mkpath(folder)) {
            errInfo = QStringLiteral("Cannot create the folder %1").arg(folder);
            return false;
        }
    }
    // Without it, moves replace files as they are, only slower.
    m_discarded->setUp(joined(QFileInfo(ncRoot).absolutePath(), QStringLiteral(".discarded")));
    return true;
}

// The character after the prefix decides: "//nc" and "//NC/MPF.DIR" are NC paths, while
// "//NCU/DATA" is a network path.
bool CNcFileSystem::isNcPath(const QString& path)
{
    const QString text = normalised(path);
    return text.startsWith(NcPrefix, Qt::CaseInsensitive)
        && (text.size() == NcPrefix.size() || text.at(NcPrefix.size()) == QLatin1Char('/'));
}

// The order of the tests matters: "//NC" also begins with the "//" of a network path, and "/_N_"
// would otherwise pass as an absolute local path. Only the NC branch fills elements and real, so
// callers look at kind before they use either. The file need not exist.
long CNcFileSystem::resolve(const QString& path, SResolved& resolved) const
{
    const QString text = normalised(path);
    if (text.trimmed().isEmpty())
        return NcError::InvalidPath;
    if (isNcPath(text))
        return resolveNc(text, resolved);
    if (isRealNcPath(text)) {
        // A real path is translated element by element and then treated as a logical one:
        // "/_N_MPF_DIR/_N_MAIN_MPF" goes on as "//NC/MPF.DIR/MAIN.MPF". One element that cannot be
        // converted rejects the whole path.
        QStringList names;
        for (const QString& element : text.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            names.append(logicalName(element));
            if (names.last().isEmpty())
                return NcError::InvalidPath;
        }
        return resolveNc(NcPrefix + QLatin1Char('/') + names.join(QLatin1Char('/')), resolved);
    }
    if (text.startsWith(QLatin1String("//")))
        return resolveNetwork(text, resolved);
    resolved.kind = EKind::Local;
    resolved.local = QDir::cleanPath(text);
    resolved.display = resolved.local;
    return NcError::Ok;
}

// Builds three forms side by side: "//nc/mpf.dir/main.mpf" gives the display
// "//NC/MPF.DIR/MAIN.MPF", the real path "/_N_MPF_DIR/_N_MAIN_MPF" and the local file below
// m_ncRoot. Names are checked here, but not whether the NC's structure allows the place; that is
// left to checkPlacement.
long CNcFileSystem::resolveNc(const QString& path, SResolved& resolved) const
{
    resolved.kind = EKind::Nc;
    resolved.elements = path.mid(NcPrefix.size()).toUpper().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    resolved.display = NcPrefix;
    resolved.real.clear();
    resolved.local = m_ncRoot;
    for (const QString& element : qAsConst(resolved.elements)) {
        const long checked = checkNcName(element);
        if (checked != NcError::Ok)
            return checked;
        resolved.display += QLatin1Char('/') + element;
        resolved.real += QLatin1Char('/') + realName(element);
        // Looked up level by level, because each folder on the disk may be stored in a letter case
        // of its own and the next lookup needs the one found.
        resolved.local = joined(resolved.local, findStored(resolved.local, element));
    }
    if (resolved.real.isEmpty())
        resolved.real = QStringLiteral("/");
    return resolved.display.size() > MaxPathLength ? NcError::PathTooLong : NcError::Ok;
}

// Host and share are matched without regard to case, but the elements below them are used as
// written, with no search for another spelling.
long CNcFileSystem::resolveNetwork(const QString& path, SResolved& resolved) const
{
    const QStringList elements = path.mid(2).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (elements.size() < 2)
        return NcError::InvalidPath;
    const QString share = (elements.at(0) + QLatin1Char('/') + elements.at(1)).toLower();
    if (!m_shares.contains(share))
        return NcError::NotFound;
    resolved.kind = EKind::Network;
    resolved.local = joined(m_networkRoot, share);
    resolved.display = QStringLiteral("//") + elements.at(0) + QLatin1Char('/') + elements.at(1);
    // A ".." would lead out of the share's folder, so dot elements are refused instead of being
    // resolved.
    for (int i = 2; i < elements.size(); ++i) {
        if (elements.at(i) == QLatin1String(".") || elements.at(i) == QLatin1String(".."))
            return NcError::InvalidPath;
        resolved.local = joined(resolved.local, elements.at(i));
        resolved.display = joined(resolved.display, elements.at(i));
    }
    return NcError::Ok;
}

// An exact match wins; otherwise the first entry that differs only in case is taken. With no match
// the name comes back unchanged, so a new NC file gets the upper-case name from resolveNc.
QString CNcFileSystem::findStored(const QString& folder, const QString& name) const
{
    if (QFileInfo::exists(joined(folder, name)))
        return name;
    const QStringList stored = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    for (const QString& entry : stored) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return entry;
    }
    return name;
}

// The number of elements tells the level. Level 1 holds only the fixed directories, level 2 holds
// workpiece folders in WKS.DIR and files elsewhere, and level 3 holds files of a workpiece. So the
// file "//NC/WKS.DIR/PART.WPD/MAIN.MPF" is allowed, a folder in MPF.DIR is not. "//NC" itself has
// no elements and ends in the default.
long CNcFileSystem::checkPlacement(const SResolved& target, bool isFolder) const
{
    if (target.kind != EKind::Nc)
        return NcError::Ok;
    const QStringList& e = target.elements;
    const bool inWorkpieces = !e.isEmpty() && e.first() == WorkpieceDirectory;
    switch (e.size()) {
    case 1:
        return isFolder && ncDirectories().contains(e.first()) ? NcError::Ok : NcError::NotAllowed;
    case 2:
        if (inWorkpieces)
            return isFolder && e.at(1).endsWith(WorkpieceSuffix) ? NcError::Ok : NcError::NotAllowed;
        return isFolder ? NcError::NotAllowed : NcError::Ok;
    case 3:
        return inWorkpieces && !isFolder ? NcError::Ok : NcError::NotAllowed;
    default:
        return NcError::NotAllowed;
    }
}

// m_inUse is asked with the real path, and only for NC files; while it is not set, no file counts
// as in use.
long CNcFileSystem::checkNotInUse(const SResolved& file) const
{
    return file.kind == EKind::Nc && m_inUse && m_inUse(file.real) ? NcError::ProgramInUse : NcError::Ok;
}

// The order decides which error a caller sees: a folder under the target name is WrongKind even
// with overwrite, and an existing file is reported before a missing parent, a wrong place or a
// program in use.
long CNcFileSystem::checkFileTarget(const SResolved& target, bool overwrite) const
{
    const QFileInfo info(target.local);
    if (info.isDir())
        return NcError::WrongKind;
    if (info.exists() && !overwrite)
        return NcError::AlreadyExists;
    if (!QFileInfo(info.absolutePath()).isDir())
        return NcError::NotFound;
    const long placed = checkPlacement(target, false);
    return placed != NcError::Ok ? placed : checkNotInUse(target);
}

// Checks the source fully but only resolves the target, because moveFile has to compare the two
// before the target's own checks apply.
long CNcFileSystem::resolveTransfer(const QString& source, const QString& target, SResolved& from,
                                    SResolved& to) const
{
    long result = resolve(source, from);
    if (result == NcError::Ok)
        result = resolve(target, to);
    if (result != NcError::Ok)
        return result;
    const QFileInfo info(from.local);
    if (!info.exists())
        return NcError::NotFound;
    return info.isDir() ? NcError::WrongKind : NcError::Ok;
}

// The source may be in use, as it is only read. A target in the NC or on a share is written
// durably, a local one is not.
long CNcFileSystem::copyFile(const QString& source, const QString& target, bool overwrite) const
{
    SResolved from;
    SResolved to;
    long result = resolveTransfer(source, target, from, to);
    if (result == NcError::Ok)
        result = checkFileTarget(to, overwrite);
    return result != NcError::Ok ? result : copyContent(from.local, to.local, to.kind != EKind::Local);
}

long CNcFileSystem::writeFile(const QString& path, const QByteArray& content) const
{
    SResolved file;
    long result = resolve(path, file);
    if (result == NcError::Ok)
        result = checkFileTarget(file, true);
    if (result != NcError::Ok)
        return result;
    QSaveFile out(file.local);
    // The chain stops at the first failure, so a short write is never committed and the former
    // content remains.
    const bool written = out.open(QIODevice::WriteOnly) && out.write(content) == content.size() && out.commit();
    return written ? NcError::Ok : NcError::IoError;
}

long CNcFileSystem::moveFile(const QString& source, const QString& target, bool overwrite) const
{
    SResolved from;
    SResolved to;
    long result = resolveTransfer(source, target, from, to);
    if (result != NcError::Ok)
        return result;
    // Has to precede the target checks: without overwrite, a file moved onto itself would
    // otherwise be refused as AlreadyExists.
    if (QFileInfo(to.local) == QFileInfo(from.local))
        return NcError::Ok;
    // Unlike a copy, a move takes the source's name away, so the source must not be in use either.
    result = checkNotInUse(from);
    if (result == NcError::Ok)
        result = checkFileTarget(to, overwrite);
    if (result != NcError::Ok)
        return result;
    bool exchanged = false;
    if (to.kind != EKind::Local && from.kind == EKind::Local) {
        result = replaceByExchange(from.local, to.local, exchanged);
        // An exchange needs both names to exist on one file system. For a new target it therefore
        // fails, and the plain rename below takes over.
        if (exchanged)
            return result;
    }
    // rename() replaces the target in one step; across file systems it fails
    // and the file is copied instead.
    if (std::rename(QFile::encodeName(from.local).constData(), QFile::encodeName(to.local).constData()) == 0)
        return NcError::Ok;
    result = copyContent(from.local, to.local, to.kind != EKind::Local);
    // The source goes only after the copy is complete. If it cannot be removed, the result is
    // IoError although the target already holds the content.
    if (result == NcError::Ok && !QFile::remove(from.local))
        result = NcError::IoError;
    return result;
}

// A rename that replaces a file makes ext4 write the new content out first and frees the
// old one's pages inside the call: tens of milliseconds for a program of some MiB, with the
// disk busy. Swapping the two names is one step as well and does neither; the old content,
// now under the local name that is going anyway, is removed behind. Only for a local
// source: no name in the NC's storage ever shows the old content.
long CNcFileSystem::replaceByExchange(const QString& from, const QString& to, bool& exchanged) const
{
    const QByteArray source = QFile::encodeName(from);
    exchanged = ::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, QFile::encodeName(to).constData(),
                            RENAME_EXCHANGE)
        == 0;
    // Ok without an exchange only means that nothing has happened yet; the caller has to look at
    // exchanged. After one, the old content is handed to m_discarded or, failing that, unlinked at
    // once. IoError means that it still lies under the source name while the target is already
    // new.
    if (!exchanged || m_discarded->take(from) || ::unlink(source.constData()) == 0)
        return NcError::Ok;
    return NcError::IoError;
}

long CNcFileSystem::createFolder(const QString& path, bool withParents) const
{
    SResolved folder;
    long result = resolve(path, folder);
    if (result != NcError::Ok)
        return result;
    const QFileInfo info(folder.local);
    // A folder that is already there is a success, so callers can ask for it repeatedly; a file of
    // that name is not.
    if (info.isDir())
        return NcError::Ok;
    if (info.exists())
        return NcError::AlreadyExists;
    result = checkPlacement(folder, true);
    if (result != NcError::Ok)
        return result;
    // mkpath creates missing parents in any case, so without withParents their absence has to be
    // caught here.
    if (!withParents && !QFileInfo(info.absolutePath()).isDir())
        return NcError::NotFound;
    return QDir().mkpath(folder.local) ? NcError::Ok : NcError::IoError;
}

long CNcFileSystem::createFile(const QString& path, bool overwrite) const
{
    SResolved file;
    long result = resolve(path, file);
    if (result == NcError::Ok)
        result = checkFileTarget(file, overwrite);
    if (result != NcError::Ok)
        return result;
    QSaveFile out(file.local);
    // Committing with nothing written leaves an empty file; with overwrite it replaces the content
    // of an existing one.
    return out.open(QIODevice::WriteOnly) && out.commit() ? NcError::Ok : NcError::IoError;
}

long CNcFileSystem::remove(const QString& path) const
{
    SResolved entry;
    const long result = resolve(path, entry);
    if (result != NcError::Ok)
        return result;
    const QFileInfo info(entry.local);
    if (!info.exists())
        return NcError::NotFound;
    // Fewer than two elements means "//NC" itself or one of its fixed directories, which have to
    // stay.
    if (entry.kind == EKind::Nc && entry.elements.size() < 2)
        return NcError::NotAllowed;
    if (info.isDir()) {
        if (!QDir(entry.local).isEmpty())
            return NcError::NotEmpty;
        return QDir().rmdir(entry.local) ? NcError::Ok : NcError::IoError;
    }
    // Reached by files only; a folder that passes the test above is empty and holds no program
    // that could be in use.
    const long inUse = checkNotInUse(entry);
    if (inUse != NcError::Ok)
        return inUse;
    return QFile::remove(entry.local) ? NcError::Ok : NcError::IoError;
}

// A missing file is not an error: the result is Ok and exists is false. When the path cannot be
// resolved, exists keeps its former value.
long CNcFileSystem::exists(const QString& path, bool& exists) const
{
    SResolved entry;
    const long result = resolve(path, entry);
    if (result == NcError::Ok)
        exists = QFileInfo::exists(entry.local);
    return result;
}

long CNcFileSystem::listFolder(const QString& path, QVector<SEntry>& entries) const
{
    SResolved folder;
    const long result = resolve(path, folder);
    if (result != NcError::Ok)
        return result;
    const QFileInfo info(folder.local);
    if (!info.exists())
        return NcError::NotFound;
    if (!info.isDir())
        return NcError::WrongKind;
    const QFileInfoList found = QDir(folder.local).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot,
                                                                 QDir::Name | QDir::IgnoreCase);
    // Cleared only now, so the caller's list is untouched when the folder is missing or is a file.
    entries.clear();
    for (const QFileInfo& item : found) {
        // Only names the NC can hold are NC files (a half-written copy is not).
        if (folder.kind == EKind::Nc && checkNcName(item.fileName()) != NcError::Ok)
            continue;
        SEntry entry;
        entry.name = item.fileName();
        // Built from the display form, so a folder asked for by its real path lists its entries
        // with logical paths.
        entry.path = joined(folder.display, entry.name);
        entry.isFolder = item.isDir();
        entry.size = entry.isFolder ? 0 : item.size();
        entry.modified = item.lastModified().toSecsSinceEpoch();
        entries.append(entry);
    }
    return NcError::Ok;
}

// Common frame of the three conversions below: pick chooses the form, and text is set only when
// the path resolves. Nothing here asks whether the file exists.
long CNcFileSystem::resolvedText(const QString& path, QString& text,
                                 const std::function<QString(const SResolved&)>& pick) const
{
    SResolved entry;
    const long result = resolve(path, entry);
    if (result == NcError::Ok)
        text = pick(entry);
    return result;
}

long CNcFileSystem::logicalPath(const QString& path, QString& logical) const
{
    return resolvedText(path, logical, [&path](const SResolved& entry) {
        // Paths outside the NC come back just as the caller wrote them, not in the cleaned display
        // form.
        return entry.kind == EKind::Nc ? entry.display : path;
    });
}

long CNcFileSystem::realPath(const QString& path, QString& real) const
{
    return resolvedText(path, real, [&path](const SResolved& entry) {
        return entry.kind == EKind::Nc ? entry.real : path;
    });
}

long CNcFileSystem::localPath(const QString& path, QString& local) const
{
    return resolvedText(path, local, [](const SResolved& entry) { return entry.local; });
}

// Reads the whole file into memory. There is no check for use, so a program can be read while it
// is executing.
long CNcFileSystem::readFile(const QString& path, QByteArray& content) const
{
    SResolved entry;
    const long result = resolve(path, entry);
    if (result != NcError::Ok)
        return result;
    const QFileInfo info(entry.local);
    if (!info.exists())
        return NcError::NotFound;
    if (info.isDir())
        return NcError::WrongKind;
    QFile in(entry.local);
    if (!in.open(QIODevice::ReadOnly))
        return NcError::IoError;
    content = in.readAll();
    return NcError::Ok;
}
