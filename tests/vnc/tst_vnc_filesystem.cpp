#include "NcTestInstallation.h"

#include <NcErrors.h>
#include <VirtualNc.h>

#include <QtTest>

#include <memory>

// The NC file system, network shares and local files behind the file
// service; program selection and its protection.
class TestVncFileSystem final : public QObject {
    Q_OBJECT

private slots:
    // Qt Test finds these two by name and calls them around each run of a test function, so
    // renaming one would silently drop it.
    void init();
    void cleanup();

    void mapsNcPathsToTheInstallation();
    void convertsLogicalAndRealPaths_data();
    void convertsLogicalAndRealPaths();
    void refusesTooLongNames_data();
    void refusesTooLongNames();
    void refusesInvalidNames_data();
    void refusesInvalidNames();
    void keepsTheNcStructure_data();
    void keepsTheNcStructure();
    void protectsTheRunningProgram();
    void copiesAndMovesWithOverwriteRules();
    void copiesToTheLocalDiskWholeAndInPlaceOfTheOld();
    void replacesAnNcFileFromALocalOneAndRemovesTheOld();
    void removesFilesAndEmptyFolders();
    void listsFoldersByName();
    void servesNetworkShares();
    void passesLocalPathsThrough();
    void selectsPrograms_data();
    void selectsPrograms();
    void selectsNoOtherProgramWhileRunning();

private:
    // The reference belongs to m_nc, so it is valid only between init() and cleanup().
    const CNcFileSystem& files() const { return m_nc->fileSystem(); }
    QString localFile(const QString& name, const QByteArray& content) const;

    // Declared before m_nc so that, by reverse destruction order, the NC goes before the
    // installation it works in, even where cleanup() did not reset them.
    std::unique_ptr<CNcTestInstallation> m_installation;
    std::unique_ptr<CVirtualNc> m_nc;
};

namespace {

bool WriteLeftover(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("left") == 4;
}

} // namespace

// The NC is started on the path of the new installation, so the installation has to exist first.
// QVERIFY2 shows the NC's own error text if the start fails.
void TestVncFileSystem::init()
{
    m_installation = std::make_unique<CNcTestInstallation>();
    m_nc = std::make_unique<CVirtualNc>();
    QString errInfo;
    QVERIFY2(m_nc->start(m_installation->path(), CNcTestInstallation::defaultModel(), errInfo), qPrintable(errInfo));
}

// The NC is released first, while the folder it was started on still has its owner.
// keepOnFailure() has to come before the reset, as it needs the living installation object.
void TestVncFileSystem::cleanup()
{
    m_nc.reset();
    m_installation->keepOnFailure();
    m_installation.reset();
}

// Returns the path that writeFile() reports, which the tests pass on as the source or target of a
// copy.
QString TestVncFileSystem::localFile(const QString& name, const QByteArray& content) const
{
    return m_installation->writeFile(QStringLiteral("local/") + name, content);
}

void TestVncFileSystem::mapsNcPathsToTheInstallation()
{
    const QString source = localFile(QStringLiteral("gauge.mpf"), "G0 X0\nM30\n");
    QCOMPARE(files().copyFile(source, QStringLiteral("//NC/MPF.DIR/gauge.mpf"), true), NcError::Ok);
    QFile stored(m_installation->ncFolder() + QStringLiteral("/MPF.DIR/GAUGE.MPF"));
    QVERIFY(stored.open(QIODevice::ReadOnly));
    QCOMPARE(stored.readAll(), QByteArray("G0 X0\nM30\n"));

    bool exists = false;
    QCOMPARE(files().exists(QStringLiteral("\\\\nc\\mpf.dir\\Gauge.Mpf"), exists), NcError::Ok);
    QVERIFY(exists);
    QCOMPARE(files().exists(QStringLiteral("//NC/MPF.DIR/PART2.MPF"), exists), NcError::Ok);
    QVERIFY(!exists);
    QByteArray content;
    QCOMPARE(files().readFile(QStringLiteral("//NC/MPF.DIR/GAUGE.MPF"), content), NcError::Ok);
    QCOMPARE(content, QByteArray("G0 X0\nM30\n"));
    for (const QString& directory : CNcFileSystem::ncDirectories())
        QVERIFY(QFileInfo(m_installation->ncFolder() + QLatin1Char('/') + directory).isDir());
}

// In the real form each element gets the prefix _N_, and the dot before its suffix becomes an
// underscore: MAIN.MPF turns into _N_MAIN_MPF. On the way back only the last underscore may become
// a dot, or MY_CYCLE_1.SPF would come out wrong.
void TestVncFileSystem::convertsLogicalAndRealPaths_data()
{
    QTest::addColumn<QString>("logical");
    QTest::addColumn<QString>("real");
    QTest::newRow("program") << "//NC/MPF.DIR/MAIN.MPF" << "/_N_MPF_DIR/_N_MAIN_MPF";
    QTest::newRow("workpiece") << "//NC/WKS.DIR/TARVEX.WPD/RESULT.MPF" << "/_N_WKS_DIR/_N_TARVEX_WPD/_N_RESULT_MPF";
    QTest::newRow("underscore in name") << "//NC/SPF.DIR/MY_CYCLE_1.SPF" << "/_N_SPF_DIR/_N_MY_CYCLE_1_SPF";
    QTest::newRow("directory") << "//NC/DEF.DIR" << "/_N_DEF_DIR";
    QTest::newRow("NC root") << "//NC" << "/";
}

void TestVncFileSystem::convertsLogicalAndRealPaths()
{
    QFETCH(QString, logical);
    QFETCH(QString, real);
    QString converted;
    QCOMPARE(files().realPath(logical, converted), NcError::Ok);
    QCOMPARE(converted, real);
    // Lower-case input must give the same upper-case result, so the conversion also normalizes the
    // spelling.
    QCOMPARE(files().realPath(logical.toLower(), converted), NcError::Ok);
    QCOMPARE(converted, real);
    // The root is converted in one direction only; "/" is not fed back to logicalPath() here.
    if (real != QLatin1String("/")) {
        QCOMPARE(files().logicalPath(real, converted), NcError::Ok);
        QCOMPARE(converted, logical);
    }
    // logicalPath() also takes a path that is already logical and then just normalizes it.
    QCOMPARE(files().logicalPath(logical.toLower(), converted), NcError::Ok);
    QCOMPARE(converted, logical);
}

// Length is judged for the name and the suffix separately and for folders on the way as well, not
// just for the last element. The 40 characters without a dot also lack a suffix, yet the expected
// code is PathTooLong, so the length has to be judged before the form. In a real path the prefix
// _N_ does not count as part of the name.
void TestVncFileSystem::refusesTooLongNames_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("25 characters before the dot") << "//NC/MPF.DIR/" + QString(25, 'A') + ".MPF";
    QTest::newRow("4 characters after the dot") << "//NC/MPF.DIR/MAIN.MPFX";
    QTest::newRow("long name without dot") << "//NC/MPF.DIR/" + QString(40, 'A');
    QTest::newRow("long workpiece") << "//NC/WKS.DIR/" + QString(30, 'W') + ".WPD/A.MPF";
    QTest::newRow("real path of a long name") << "/_N_MPF_DIR/_N_" + QString(25, 'A') + "_MPF";
}

void TestVncFileSystem::refusesTooLongNames()
{
    QFETCH(QString, path);
    // The source exists, so the copy can fail only because of the target path.
    const QString source = localFile(QStringLiteral("a.mpf"), "M30\n");
    bool exists = false;
    QCOMPARE(files().copyFile(source, path, true), NcError::PathTooLong);
    QCOMPARE(files().exists(path, exists), NcError::PathTooLong);
    QCOMPARE(files().createFile(path, true), NcError::PathTooLong);
    // Pins the number itself, so that renumbering the constant is noticed even though the
    // comparisons above would still pass.
    QCOMPARE(NcError::PathTooLong, 0x81501031L);
}

// These names are short enough but malformed. MAIN without a suffix gives InvalidPath here,
// whereas the overlong name without a dot gives PathTooLong. The parent element is refused
// outright and not resolved, although the path would end in another NC directory. In a real path
// each element needs its prefix, not just the first.
void TestVncFileSystem::refusesInvalidNames_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("dash") << "//NC/MPF.DIR/MY-PART.MPF";
    QTest::newRow("blank") << "//NC/MPF.DIR/MY PART.MPF";
    QTest::newRow("two dots") << "//NC/MPF.DIR/A.B.MPF";
    QTest::newRow("no suffix") << "//NC/MPF.DIR/MAIN";
    QTest::newRow("parent element") << "//NC/MPF.DIR/../DEF.DIR/UGUD.DEF";
    QTest::newRow("real path without prefix") << "/_N_MPF_DIR/MAIN_MPF";
}

void TestVncFileSystem::refusesInvalidNames()
{
    QFETCH(QString, path);
    bool exists = false;
    // A malformed path is reported in the return code, unlike an absent file, which gives Ok and a
    // false flag.
    QCOMPARE(files().exists(path, exists), NcError::InvalidPath);
}

// The rows describe a fixed tree. The top takes neither new files nor new folders, WKS.DIR takes
// WPD folders but no files, and MPF.DIR and the workpieces take files but no folders. The code
// column is long because the type of a streamed value must match its column exactly.
void TestVncFileSystem::keepsTheNcStructure_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("isFolder");
    QTest::addColumn<long>("code");
    QTest::newRow("workpiece folder") << "//NC/WKS.DIR/PART.WPD" << true << NcError::Ok;
    QTest::newRow("file in a workpiece") << "//NC/WKS.DIR/TARVEX.WPD/RESULT.MPF" << false << NcError::Ok;
    QTest::newRow("file in MPF.DIR") << "//NC/MPF.DIR/MAIN.MPF" << false << NcError::Ok;
    QTest::newRow("folder in MPF.DIR") << "//NC/MPF.DIR/SUB.DIR" << true << NcError::NotAllowed;
    QTest::newRow("other folder in WKS.DIR") << "//NC/WKS.DIR/SUB.DIR" << true << NcError::NotAllowed;
    QTest::newRow("file in WKS.DIR") << "//NC/WKS.DIR/MAIN.MPF" << false << NcError::NotAllowed;
    QTest::newRow("file at the top") << "//NC/MAIN.MPF" << false << NcError::NotAllowed;
    QTest::newRow("new top directory") << "//NC/ABC.DIR" << true << NcError::NotAllowed;
    QTest::newRow("folder in a workpiece") << "//NC/WKS.DIR/TARVEX.WPD/SUB.WPD" << true << NcError::NotAllowed;
}

void TestVncFileSystem::keepsTheNcStructure()
{
    QFETCH(QString, path);
    QFETCH(bool, isFolder);
    // createFolder with parents, so that only the structure rules decide.
    QCOMPARE(files().createFolder(QStringLiteral("//NC/WKS.DIR/TARVEX.WPD"), false), NcError::Ok);
    // QTEST fetches the expected value from the named column itself, so code needs no QFETCH
    // above.
    if (isFolder)
        QTEST(files().createFolder(path, true), "code");
    else
        QTEST(files().createFile(path, false), "code");
}

// The protection begins with the start of the program, not with its selection, and lasts until the
// reset. The steps depend on each other, since each one moves the channel into the state the next
// checks need.
void TestVncFileSystem::protectsTheRunningProgram()
{
    const QString program = QStringLiteral("//NC/WKS.DIR/TARVEX.WPD/FIND.MPF");
    const QString source = localFile(QStringLiteral("find.mpf"), "M30\n");
    QCOMPARE(files().createFolder(QStringLiteral("//NC/WKS.DIR/TARVEX.WPD"), false), NcError::Ok);
    QCOMPARE(files().copyFile(source, program, true), NcError::Ok);
    QCOMPARE(m_nc->selectProgram(program, 1), NcError::Ok);
    // Selected but not running: it may be replaced.
    QCOMPARE(files().copyFile(source, program, true), NcError::Ok);

    QCOMPARE(m_nc->startProgram(), NcError::Ok);
    // The lower-case spelling must be recognized as the same program, so a plain text comparison
    // of the paths would not be enough.
    QCOMPARE(files().copyFile(source, QStringLiteral("//nc/wks.dir/tarvex.wpd/find.mpf"), true), NcError::ProgramInUse);
    // The program is protected as the target of a move and, in the next check, as its source. The
    // refused move must leave the local file in place, since the copies further down read it
    // again.
    QCOMPARE(files().moveFile(source, program, true), NcError::ProgramInUse);
    QCOMPARE(files().moveFile(program, QStringLiteral("//NC/MPF.DIR/FIND.MPF"), true), NcError::ProgramInUse);
    QCOMPARE(files().remove(program), NcError::ProgramInUse);
    QCOMPARE(files().createFile(program, true), NcError::ProgramInUse);
    // Pins the numeric value in the same way as for PathTooLong.
    QCOMPARE(NcError::ProgramInUse, 0x8300c4bcL);
    // Other files of the same folder are not affected.
    QCOMPARE(files().copyFile(source, QStringLiteral("//NC/WKS.DIR/TARVEX.WPD/OTHER.MPF"), true), NcError::Ok);

    // A stop alone does not release the file; only the reset does.
    m_nc->stopProgram();
    QCOMPARE(files().copyFile(source, program, true), NcError::ProgramInUse);
    m_nc->resetProgram();
    QCOMPARE(files().copyFile(source, program, true), NcError::Ok);
}

// A download's copy into the temporary folder: several MiB, over an older file,
// with nothing left behind but the target, and independent of the NC file.
void TestVncFileSystem::copiesToTheLocalDiskWholeAndInPlaceOfTheOld()
{
    QByteArray content(3 * 1024 * 1024 + 17, '\0');
    for (int i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 7 + i / 4096);
    const QString program = QStringLiteral("//NC/MPF.DIR/BIG.MPF");
    QCOMPARE(files().copyFile(localFile(QStringLiteral("big.mpf"), content), program, true), NcError::Ok);
    const QString target = localFile(QStringLiteral("out/big.tmp"), "older and longer than nothing");
    QCOMPARE(files().copyFile(program, target, true), NcError::Ok);
    QFile copy(target);
    QVERIFY(copy.open(QIODevice::ReadWrite));
    QVERIFY(copy.readAll() == content);
    QCOMPARE(QDir(QFileInfo(target).path()).entryList(QDir::Files | QDir::Hidden), QStringList{"big.tmp"});
    // A copy of its own: changing it leaves the NC program as it was.
    QVERIFY(copy.seek(4096) && copy.write("changed", 7) == 7 && copy.flush());
    QByteArray stored;
    QCOMPARE(files().readFile(program, stored), NcError::Ok);
    QVERIFY(stored == content);
    QCOMPARE(files().copyFile(program, target, false), NcError::AlreadyExists);
}

// Covers the overwrite flag first for copies, then the errors for missing or unsuitable ends, then
// moves. The short contents "first" and "second" tell which source the target holds at each point.
void TestVncFileSystem::copiesAndMovesWithOverwriteRules()
{
    const QString first = localFile(QStringLiteral("first.txt"), "first");
    const QString second = localFile(QStringLiteral("second.txt"), "second");
    const QString target = QStringLiteral("//NC/SPF.DIR/CYCLE.SPF");
    QCOMPARE(files().copyFile(first, target, false), NcError::Ok);
    QCOMPARE(files().copyFile(second, target, false), NcError::AlreadyExists);
    QCOMPARE(files().copyFile(second, target, true), NcError::Ok);
    QByteArray content;
    QCOMPARE(files().readFile(target, content), NcError::Ok);
    QCOMPARE(content, QByteArray("second"));

    // A missing source and a missing target folder both give NotFound; the copy does not create
    // the folder.
    QCOMPARE(files().copyFile(m_installation->path() + QStringLiteral("/none.txt"), target, true), NcError::NotFound);
    QCOMPARE(files().copyFile(first, m_installation->path() + QStringLiteral("/missing/x.txt"), true),
             NcError::NotFound);
    // A folder is refused at either end, even with overwriting allowed. The second check names an
    // existing local file as the target, and the copies below still need its content.
    QCOMPARE(files().copyFile(first, QStringLiteral("//NC/SPF.DIR"), true), NcError::WrongKind);
    QCOMPARE(files().copyFile(QStringLiteral("//NC/SPF.DIR"), first, true), NcError::WrongKind);

    const QString moved = QStringLiteral("//NC/SPF.DIR/MOVED.SPF");
    QCOMPARE(files().copyFile(first, moved, true), NcError::Ok);
    // The refused move must leave its source alone, because the next line moves the same file.
    QCOMPARE(files().moveFile(moved, target, false), NcError::AlreadyExists);
    QCOMPARE(files().moveFile(moved, target, true), NcError::Ok);
    QCOMPARE(files().readFile(target, content), NcError::Ok);
    QCOMPARE(content, QByteArray("first"));
    // Starts as true, so that the false expected below must come from the call.
    bool exists = true;
    QCOMPARE(files().exists(moved, exists), NcError::Ok);
    QVERIFY(!exists);
    // Moving a file onto itself (any letter case) changes nothing.
    QCOMPARE(files().moveFile(target, QStringLiteral("//nc/spf.dir/cycle.spf"), true), NcError::Ok);
    // A move that cleared its target first would have deleted its own source in the step above.
    QCOMPARE(files().exists(target, exists), NcError::Ok);
    QVERIFY(exists);
}

// A local file moved onto an NC file replaces it in one step, as a rename does: a reader of
// the old file keeps the old content, the source is gone, and the old content leaves the
// disk without waiting for the move, also when a former run could not remove it.
void TestVncFileSystem::replacesAnNcFileFromALocalOneAndRemovesTheOld()
{
    const QString discarded = m_installation->path() + QStringLiteral("/vnc/.discarded");
    const QString target = QStringLiteral("//NC/WKS.DIR/TARVEX.WPD/PART.MPF");
    QCOMPARE(files().createFolder(QStringLiteral("//NC/WKS.DIR/TARVEX.WPD"), true), NcError::Ok);
    QCOMPARE(files().copyFile(localFile(QStringLiteral("old.mpf"), "old"), target, true), NcError::Ok);
    QString local;
    QCOMPARE(files().localPath(target, local), NcError::Ok);
    QFile reader(local);
    QVERIFY(reader.open(QIODevice::ReadOnly));

    for (const QByteArray& content : {QByteArray("new"), QByteArray("newer")}) {
        const QString source = localFile(QStringLiteral("upload.tmp"), content);
        QCOMPARE(files().moveFile(source, target, true), NcError::Ok);
        QVERIFY(!QFile::exists(source));
        QByteArray stored;
        QCOMPARE(files().readFile(target, stored), NcError::Ok);
        QCOMPARE(stored, content);
        QTRY_COMPARE(QDir(discarded).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
    QCOMPARE(reader.readAll(), QByteArray("old"));
    QVector<CNcFileSystem::SEntry> entries;
    QCOMPARE(files().listFolder(QStringLiteral("//NC/WKS.DIR/TARVEX.WPD"), entries), NcError::Ok);
    QCOMPARE(entries.size(), 1);

    m_nc.reset();
    QVERIFY(WriteLeftover(discarded + QStringLiteral("/7")));
    m_nc = std::make_unique<CVirtualNc>();
    QString errInfo;
    QVERIFY2(m_nc->start(m_installation->path(), CNcTestInstallation::defaultModel(), errInfo), qPrintable(errInfo));
    QCOMPARE(QDir(discarded).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// The order matters: the folder can go only after its file has gone, and the second removal of
// that file must report NotFound and not pass quietly.
void TestVncFileSystem::removesFilesAndEmptyFolders()
{
    QCOMPARE(files().createFolder(QStringLiteral("//NC/WKS.DIR/JOB.WPD"), false), NcError::Ok);
    QCOMPARE(files().createFile(QStringLiteral("//NC/WKS.DIR/JOB.WPD/A.MPF"), false), NcError::Ok);
    QCOMPARE(files().createFile(QStringLiteral("//NC/WKS.DIR/JOB.WPD/A.MPF"), false), NcError::AlreadyExists);
    QCOMPARE(files().remove(QStringLiteral("//NC/WKS.DIR/JOB.WPD")), NcError::NotEmpty);
    QCOMPARE(files().remove(QStringLiteral("//NC/WKS.DIR/JOB.WPD/A.MPF")), NcError::Ok);
    QCOMPARE(files().remove(QStringLiteral("//NC/WKS.DIR/JOB.WPD/A.MPF")), NcError::NotFound);
    QCOMPARE(files().remove(QStringLiteral("//NC/WKS.DIR/JOB.WPD")), NcError::Ok);
    // WKS.DIR belongs to the fixed structure, so it cannot be removed whatever it holds.
    QCOMPARE(files().remove(QStringLiteral("//NC/WKS.DIR")), NcError::NotAllowed);
    // Creating a folder twice is Ok both times, whereas the second createFile() above gave
    // AlreadyExists.
    QCOMPARE(files().createFolder(QStringLiteral("//NC/WKS.DIR/A.WPD"), false), NcError::Ok);
    QCOMPARE(files().createFolder(QStringLiteral("//NC/WKS.DIR/A.WPD"), false), NcError::Ok);
}

void TestVncFileSystem::listsFoldersByName()
{
    QCOMPARE(files().createFolder(QStringLiteral("//NC/WKS.DIR/TARVEX.WPD"), false), NcError::Ok);
    QCOMPARE(files().createFile(QStringLiteral("//NC/WKS.DIR/TARVEX.WPD/b.mpf"), false), NcError::Ok);
    // Written straight to disk past the file service, with a known size of 3 bytes and after
    // B.MPF, so that the expected order cannot simply be the order of creation.
    m_installation->writeFile(QStringLiteral("vnc/nc/WKS.DIR/TARVEX.WPD/A.SPF"), "abc");
    // Not a name the NC can hold (a half-written copy looks like this).
    m_installation->writeFile(QStringLiteral("vnc/nc/WKS.DIR/TARVEX.WPD/A.SPF.x1Yz"), "");

    QVector<CNcFileSystem::SEntry> entries;
    QCOMPARE(files().listFolder(QStringLiteral("//nc/wks.dir/tarvex.wpd"), entries), NcError::Ok);
    // Three files lie in the folder, but the ill-named one is skipped.
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries.at(0).name, QStringLiteral("A.SPF"));
    QCOMPARE(entries.at(0).path, QStringLiteral("//NC/WKS.DIR/TARVEX.WPD/A.SPF"));
    QCOMPARE(entries.at(0).size, qint64(3));
    // The time is in seconds since the epoch. The wide tolerance of an hour catches a wrong unit
    // without depending on exact clocks.
    QVERIFY(qAbs(entries.at(0).modified - QDateTime::currentSecsSinceEpoch()) < 3600);
    QCOMPARE(entries.at(1).name, QStringLiteral("B.MPF"));

    // The vector still holds two entries, so a count of 4 also shows that the call replaces old
    // content and does not append to it.
    QCOMPARE(files().listFolder(QStringLiteral("//NC"), entries), NcError::Ok);
    QCOMPARE(entries.size(), 4);
    QVERIFY(std::all_of(entries.begin(), entries.end(), [](const CNcFileSystem::SEntry& e) { return e.isFolder; }));
    // CUS.DIR is a well-formed name but none of the directories of this NC. A file in place of a
    // folder gives WrongKind instead.
    QCOMPARE(files().listFolder(QStringLiteral("//NC/CUS.DIR"), entries), NcError::NotFound);
    QCOMPARE(files().listFolder(QStringLiteral("//NC/WKS.DIR/TARVEX.WPD/A.SPF"), entries), NcError::WrongKind);
}

// A share is kept on disk under vnc/net, then host, then share name, which makes the result
// visible without any network.
void TestVncFileSystem::servesNetworkShares()
{
    const QString source = localFile(QStringLiteral("x.req"), "3 1 0 5 1.5");
    QCOMPARE(files().createFolder(QStringLiteral("//127.0.0.1/tarvex/req"), false), NcError::Ok);
    // The share is spelled in upper case here but must end up in the lower-case folder created
    // above, as the next check on disk shows.
    QCOMPARE(files().copyFile(source, QStringLiteral("//127.0.0.1/TARVEX/req/x.req"), true), NcError::Ok);
    QVERIFY(QFileInfo::exists(m_installation->path() + QStringLiteral("/vnc/net/127.0.0.1/tarvex/req/x.req")));

    QVector<CNcFileSystem::SEntry> entries;
    QCOMPARE(files().listFolder(QStringLiteral("//127.0.0.1/tarvex/req"), entries), NcError::Ok);
    QCOMPARE(entries.size(), 1);
    // Names on a share stay in lower case, unlike names on the NC.
    QCOMPARE(entries.at(0).path, QStringLiteral("//127.0.0.1/tarvex/req/x.req"));
    bool isNc = CNcFileSystem::isNcPath(QStringLiteral("//127.0.0.1/tarvex/req"));
    QVERIFY(!isNc);

    bool exists = false;
    // An unknown share or host is an error in the return code, not an Ok with a false flag.
    // Climbing out of the share with parent elements, or naming a host without a share, is already
    // refused as an invalid path.
    QCOMPARE(files().exists(QStringLiteral("//127.0.0.1/other/x.req"), exists), NcError::NotFound);
    QCOMPARE(files().exists(QStringLiteral("//10.1.1.1/tarvex/x.req"), exists), NcError::NotFound);
    QCOMPARE(files().exists(QStringLiteral("//127.0.0.1/tarvex/../../x"), exists), NcError::InvalidPath);
    QCOMPARE(files().exists(QStringLiteral("//127.0.0.1"), exists), NcError::InvalidPath);
}

// Local paths are copied like others, but both conversions must hand them back unchanged.
void TestVncFileSystem::passesLocalPathsThrough()
{
    const QString source = localFile(QStringLiteral("report.pdf"), "%PDF");
    const QString target = m_installation->path() + QStringLiteral("/local/copy.pdf");
    QCOMPARE(files().copyFile(source, target, false), NcError::Ok);
    QString converted;
    QCOMPARE(files().logicalPath(target, converted), NcError::Ok);
    QCOMPARE(converted, target);
    QCOMPARE(files().realPath(target, converted), NcError::Ok);
    QCOMPARE(converted, target);
    QVERIFY(!CNcFileSystem::isNcPath(target));
    QVERIFY(CNcFileSystem::isNcPath(QStringLiteral("//nc")));
    // The first element must be NC as a whole; a host whose name merely starts with those letters
    // is not the NC.
    QVERIFY(!CNcFileSystem::isNcPath(QStringLiteral("//NCX/share")));
}

// The channel is written as 1ul because a plain 1 is an int and would not match the unsigned long
// column. A definition file and a folder that do exist give NotAProgram, while a missing program
// gives NotFound.
void TestVncFileSystem::selectsPrograms_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<unsigned long>("channel");
    QTest::addColumn<long>("code");
    QTest::newRow("workpiece program") << "//NC/WKS.DIR/TARVEX.WPD/MAIN.MPF" << 1ul << NcError::Ok;
    QTest::newRow("subprogram") << "//NC/SPF.DIR/CYCLE.SPF" << 1ul << NcError::Ok;
    QTest::newRow("real path") << "/_N_SPF_DIR/_N_CYCLE_SPF" << 1ul << NcError::Ok;
    QTest::newRow("channel 2") << "//NC/SPF.DIR/CYCLE.SPF" << 2ul << NcError::InvalidChannel;
    QTest::newRow("missing") << "//NC/MPF.DIR/NONE.MPF" << 1ul << NcError::NotFound;
    QTest::newRow("definition file") << "//NC/DEF.DIR/UGUD.DEF" << 1ul << NcError::NotAProgram;
    QTest::newRow("workpiece folder") << "//NC/WKS.DIR/TARVEX.WPD" << 1ul << NcError::NotAProgram;
}

void TestVncFileSystem::selectsPrograms()
{
    QFETCH(QString, path);
    QFETCH(unsigned long, channel);
    QFETCH(long, code);
    // All candidates are created for each row, so that NotFound or NotAProgram depends on the path
    // under test and not on a gap in the setup.
    QCOMPARE(files().createFolder(QStringLiteral("//NC/WKS.DIR/TARVEX.WPD"), false), NcError::Ok);
    for (const char* file : {"//NC/WKS.DIR/TARVEX.WPD/MAIN.MPF", "//NC/SPF.DIR/CYCLE.SPF", "//NC/DEF.DIR/UGUD.DEF"})
        QCOMPARE(files().createFile(QString::fromLatin1(file), true), NcError::Ok);
    // Set up after the files are created, so that it records only what the selection itself emits.
    QSignalSpy changed(m_nc.get(), &CVirtualNc::signalValueChanged);
    QCOMPARE(m_nc->selectProgram(path, channel), code);
    QVariant selected;
    QCOMPARE(m_nc->read(QStringLiteral("/Channel/ProgramInfo/selectedWorkPProg[u1,1]"), selected), NcError::Ok);
    if (code != NcError::Ok) {
        // The NC is new, so a refused selection has to leave the variable as an empty string.
        QCOMPARE(selected, QVariant(QString()));
        return;
    }
    // The variable reports the real form whichever form was passed in. realPath() also takes a
    // path that is already real, so one comparison serves both kinds of row.
    QString real;
    QCOMPARE(files().realPath(path, real), NcError::Ok);
    QCOMPARE(selected, QVariant(real));
    // Exactly one change is reported, so subscribers are not woken twice for one selection.
    QCOMPARE(changed.count(), 1);
}

// A refused selection must not disturb the current one: A.MPF stays selected, and
// selectedProgram() gives it in its real form.
void TestVncFileSystem::selectsNoOtherProgramWhileRunning()
{
    QCOMPARE(files().createFile(QStringLiteral("//NC/MPF.DIR/A.MPF"), true), NcError::Ok);
    QCOMPARE(files().createFile(QStringLiteral("//NC/MPF.DIR/B.MPF"), true), NcError::Ok);
    QCOMPARE(m_nc->selectProgram(QStringLiteral("//NC/MPF.DIR/A.MPF"), 1), NcError::Ok);
    QCOMPARE(m_nc->startProgram(), NcError::Ok);
    QCOMPARE(m_nc->selectProgram(QStringLiteral("//NC/MPF.DIR/B.MPF"), 1), NcError::ChannelActive);
    QCOMPARE(m_nc->selectedProgram(), QStringLiteral("/_N_MPF_DIR/_N_A_MPF"));
}

// The generated main runs the tests with a QCoreApplication, so no display is needed. The moc
// output has to be included below because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestVncFileSystem)
#include "tst_vnc_filesystem.moc"
