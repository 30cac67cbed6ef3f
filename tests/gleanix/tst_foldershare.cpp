/*
 * Checks that a folder is shared under a name and that its whole tree is opened to one trustee,
 * using simulated Windows calls whose shares and access entries can be read back. Before each test
 * or table row, init() resets that simulation and maps drive D to a temporary folder, so
 * "D:\tarvex" in a call and drive("/tarvex") on disk are the same place. shareFolder is judged by
 * its result, its log lines and the stored share, while shareFolderNative hands back the error
 * text directly. Afterwards cleanup() compares the number of live objects with the count taken at
 * the start.
 */
#include "LogCapture.h"

#include "FolderShare.h"

#include <WinStandin.h>
#include <aclapi.h>
#include <lm.h>

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// The well-known security identifier of the group Everyone. Trustees are passed in this form, not
// as account names, which would depend on the language of the system.
const QString kEveryone = QStringLiteral("S-1-1-0");

// Creates an empty file along with its parent folders, which is enough where just the access
// entries matter.
void writeFile(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

// Builds the network path expected in the log, such as \\HOST\TARVEX. Both values are passed in
// one call, so a percent sign in the first is not taken for a place to fill.
QString uncPath(const QString& shareName)
{
    return QStringLiteral("\\\\%1\\%2").arg(QSysInfo::machineHostName(), shareName);
}

// Access entries are looked up by the real path on disk, not by the path on drive D that the
// tested functions get.
std::string local(const QString& path)
{
    return path.toStdString();
}

}  // namespace

class TestFolderShare final : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pathWithoutDriveLetterIsNotShared_data();
    void pathWithoutDriveLetterIsNotShared();
    void folderTreeIsSharedWithFullAccess();
    void linksAreNeitherFollowedNorChanged();
    void existingShareIsReplaced();
    void shareNameLimit_data();
    void shareNameLimit();
    void shareErrorTexts_data();
    void shareErrorTexts();
    void refusedInput_data();
    void refusedInput();
    void grantFullAccessOnItsOwn();
    void netShareAddCodes_data();
    void netShareAddCodes();

private:
    // The argument is appended as it is, so it has to start with a slash. Without one the result
    // is the root of drive D.
    QString drive(const QString& path = QString()) const
    {
        return m_dir->filePath(QStringLiteral("drive-d")) + path;
    }
    static void verifyFullAccess(const QString& localPath, const QString& trustee);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<CLogCapture> m_log;
    // Objects alive when the test begins, against which cleanup() looks for leaks.
    size_t m_liveObjects = 0;
};

void TestFolderShare::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The tests reuse the share name TARVEX, so a share or a forced result left over from the test
    // before would falsify the next one.
    StandinReset();
    // Also creates the folder drive-d above it, so the drive has an existing root when it is
    // mapped.
    QDir().mkpath(drive(QStringLiteral("/tarvex")));
    StandinMapDrive(L'D', drive().toUtf8().constData());
    m_log = std::make_unique<CLogCapture>();
    // Counted last, so that nothing the setup itself creates is taken for a leak of the tested
    // code.
    m_liveObjects = StandinLiveObjects();
}

void TestFolderShare::cleanup()
{
    QCOMPARE(StandinLiveObjects(), m_liveObjects);  // SIDs, lists, descriptors all freed
    // Ended here because the assignment in init() builds the new capture before it destroys the
    // old one, and two would be alive at once.
    m_log.reset();
    m_dir->setAutoRemove(!QTest::currentTestFailed());
}

// Expects exactly one entry, so a second trustee or a leftover entry fails as well. A failed check
// returns from this function; the calling test goes on but is marked as failed.
void TestFolderShare::verifyFullAccess(const QString& localPath, const QString& trustee)
{
    std::vector<StandinAccessEntry> entries;
    QVERIFY2(StandinGetFileAccess(local(localPath), entries), qPrintable(localPath));
    QCOMPARE(entries.size(), size_t(1));
    QCOMPARE(QString::fromStdString(entries.front().trustee), trustee);
    QCOMPARE(entries.front().permissions, DWORD(GENERIC_ALL));
    QCOMPARE(entries.front().mode, int(GRANT_ACCESS));
    // With this inheritance, files and folders created later below a folder get the same access.
    QCOMPARE(entries.front().inheritance, DWORD(SUB_CONTAINERS_AND_OBJECTS_INHERIT));
}

// Sharing needs a letter followed by a colon. "D" lacks the colon, "1:/tarvex" has a digit instead
// of a letter, and network and NC paths have neither.
void TestFolderShare::pathWithoutDriveLetterIsNotShared_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("network default") << "//127.0.0.1/tarvex";
    QTest::newRow("unc") << "\\\\server\\tarvex";
    QTest::newRow("empty") << "";
    QTest::newRow("letter only") << "D";
    QTest::newRow("digit") << "1:/tarvex";
    QTest::newRow("relative") << "tarvex";
    QTest::newRow("nc path") << "//NC/WKS.DIR";
}

void TestFolderShare::pathWithoutDriveLetterIsNotShared()
{
    QFETCH(QString, path);
    QVERIFY(!shareFolder(path, QStringLiteral("TARVEX"), kEveryone));
    StandinShare share;
    QVERIFY(!StandinGetShare(L"TARVEX", share));
    // Such a path gives false without a log line, unlike a failed attempt to share, which is
    // logged as an error.
    QVERIFY(m_log->takeTexts().isEmpty());
}

void TestFolderShare::folderTreeIsSharedWithFullAccess()
{
    writeFile(drive(QStringLiteral("/tarvex/a.cna")));
    writeFile(drive(QStringLiteral("/tarvex/sub/b.txt")));
    QDir().mkpath(drive(QStringLiteral("/tarvex/sub/deeper.dir")));
    writeFile(drive(QStringLiteral("/tarvex/no suffix")));

    // The drive was mapped with a capital D. The small letter must work too, and it stays as
    // written in the log and in the stored path.
    QVERIFY(shareFolder(QStringLiteral("d:/tarvex"), QStringLiteral("TARVEX"), kEveryone));
    QCOMPARE(m_log->takeTexts(),
             QStringList({"INF The folder d:/tarvex is shared : " + uncPath("TARVEX")}));

    StandinShare share;
    QVERIFY(StandinGetShare(L"TARVEX", share));
    QCOMPARE(QString::fromStdWString(share.name), QStringLiteral("TARVEX"));
    // The share is stored with backslashes, while the log repeats the folder as the caller wrote
    // it.
    QCOMPARE(QString::fromStdWString(share.path), QStringLiteral("d:\\tarvex"));
    QCOMPARE(share.type, DWORD(STYPE_DISKTREE));
    QCOMPARE(share.permissions, DWORD(127));
    QCOMPARE(share.maxUses, DWORD(SHI_USES_UNLIMITED));
    QCOMPARE(share.currentUses, DWORD(0));
    QVERIFY(share.remark.empty());
    QVERIFY(share.password.empty());
    QVERIFY(share.hasSecurityDescriptor);
    // The share carries an access list of its own, separate from the entries on the files. Both
    // must let the trustee in, so both are checked.
    QCOMPARE(share.access.size(), size_t(1));
    QCOMPARE(QString::fromStdString(share.access.front().trustee), kEveryone);
    QCOMPARE(share.access.front().permissions, DWORD(GENERIC_ALL));
    QCOMPARE(share.access.front().inheritance, DWORD(SUB_CONTAINERS_AND_OBJECTS_INHERIT));

    // Covers the shared folder itself, files and folders below it, a folder with a dot in its name
    // and a file without a suffix.
    for (const char* path : {"/tarvex", "/tarvex/a.cna", "/tarvex/sub", "/tarvex/sub/b.txt",
                             "/tarvex/sub/deeper.dir", "/tarvex/no suffix"})
        verifyFullAccess(drive(QLatin1String(path)), kEveryone);
    std::vector<StandinAccessEntry> entries;
    QVERIFY(!StandinGetFileAccess(local(drive()), entries));  // nothing above the folder
}

// Following links would open folders outside the share, and a link back to the shared folder would
// send the walk round in circles.
void TestFolderShare::linksAreNeitherFollowedNorChanged()
{
    writeFile(drive(QStringLiteral("/outside/secret.txt")));
    QVERIFY(QFile::link(drive(QStringLiteral("/outside")), drive(QStringLiteral("/tarvex/out"))));
    QVERIFY(QFile::link(drive(QStringLiteral("/tarvex")), drive(QStringLiteral("/tarvex/loop"))));
    writeFile(drive(QStringLiteral("/tarvex/result.cna")));

    // The slash at the end of the path must not keep the folder from being shared.
    QVERIFY(shareFolder(QStringLiteral("D:/tarvex/"), QStringLiteral("TARVEX"), kEveryone));
    // Shows that the walk did reach the real files, so the missing entries below are not due to a
    // walk that did nothing.
    verifyFullAccess(drive(QStringLiteral("/tarvex/result.cna")), kEveryone);
    std::vector<StandinAccessEntry> entries;
    // Neither the links nor what they lead to may get an entry.
    for (const char* path : {"/outside", "/outside/secret.txt", "/tarvex/out", "/tarvex/loop"})
        QVERIFY2(!StandinGetFileAccess(local(drive(QLatin1String(path))), entries), path);
}

void TestFolderShare::existingShareIsReplaced()
{
    QDir().mkpath(drive(QStringLiteral("/old")));
    QDir().mkpath(drive(QStringLiteral("/other")));
    QVERIFY(shareFolder(QStringLiteral("D:/old"), QStringLiteral("TARVEX"), kEveryone));
    QVERIFY(shareFolder(QStringLiteral("D:/other"), QStringLiteral("OTHER"), kEveryone));
    // The name differs from the first share in case alone and still replaces it, since share names
    // are compared without regard to case.
    QVERIFY(shareFolder(QStringLiteral("D:/tarvex"), QStringLiteral("tarvex"), kEveryone));

    StandinShare share;
    QVERIFY(StandinGetShare(L"TARVEX", share));
    QCOMPARE(QString::fromStdWString(share.path), QStringLiteral("D:\\tarvex"));
    // Replacing one share must leave the others alone.
    QVERIFY(StandinGetShare(L"OTHER", share));
    QCOMPARE(QString::fromStdWString(share.path), QStringLiteral("D:\\other"));
}

// A share name may have up to 80 characters: 80 still works and 81 is refused.
void TestFolderShare::shareNameLimit_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("shared");
    QTest::newRow("80 characters") << 80 << true;
    QTest::newRow("81 characters") << 81 << false;
}

void TestFolderShare::shareNameLimit()
{
    QFETCH(int, length);
    QFETCH(bool, shared);
    const QString name(length, QLatin1Char('N'));
    QCOMPARE(shareFolder(QStringLiteral("D:/tarvex"), name, kEveryone), shared);
    // Exactly one line is logged in either case, an INF line with the network path or an ERR line
    // with the reason.
    QCOMPARE(m_log->takeTexts(),
             QStringList(shared ? "INF The folder D:/tarvex is shared : " + uncPath(name)
                                : QStringLiteral("ERR The folder D:/tarvex cannot be shared. "
                                                 "ErrInfo=The specified parameter is not valid")));
}

// Known codes get a text of their own, and others are named by their number.
void TestFolderShare::shareErrorTexts_data()
{
    QTest::addColumn<uint>("code");
    QTest::addColumn<QString>("errInfo");
    QTest::newRow("5") << 5u << "The user does not have access to the requested information";
    QTest::newRow("87") << 87u << "The specified parameter is not valid";
    QTest::newRow("123") << 123u << "The character or file system name is not valid";
    QTest::newRow("124") << 124u << "The value specified for the level parameter is not valid";
    QTest::newRow("2116") << 2116u << "The device or directory does not exist";
    QTest::newRow("2117") << 2117u
                          << "The operation is not valid for a redirected resource. The "
                             "specified device name is assigned to a shared resource";
    QTest::newRow("2118") << 2118u << "The share name is already in use on this server";
    QTest::newRow("2102") << 2102u << "Unknown error 2102";
    // The largest 32-bit value. Printed as a signed number it would read -1, so the code must stay
    // unsigned on its way into the text.
    QTest::newRow("largest") << 4294967295u << "Unknown error 4294967295";
}

void TestFolderShare::shareErrorTexts()
{
    QFETCH(uint, code);
    QFETCH(QString, errInfo);
    StandinForceNetShareAddResult(code);
    // Filled beforehand to show that a failed call does not touch the network path.
    std::wstring unc = L"unchanged";
    std::wstring info;
    QVERIFY(!shareFolderNative(L"D:\\tarvex", L"TARVEX", kEveryone.toStdWString(), unc, info));
    QCOMPARE(QString::fromStdWString(info), errInfo);
    QCOMPARE(QString::fromStdWString(unc), QStringLiteral("unchanged"));

    // Set again, so that the second call does not depend on whether a forced result lasts for more
    // than one call.
    StandinForceNetShareAddResult(code);
    QVERIFY(!shareFolder(QStringLiteral("D:/tarvex"), QStringLiteral("TARVEX"), kEveryone));
    QCOMPARE(m_log->takeTexts(),
             QStringList({"ERR The folder D:/tarvex cannot be shared. ErrInfo=" + errInfo}));
    // Neither the direct call nor the logging one may leave a share behind after the error.
    StandinShare share;
    QVERIFY(!StandinGetShare(L"TARVEX", share));
}

// A row spoils one of the three inputs and leaves the other two valid, so the error text can be
// traced to that input.
void TestFolderShare::refusedInput_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("shareName");
    QTest::addColumn<QString>("trustee");
    QTest::addColumn<QString>("errInfo");
    const QString invalid = QStringLiteral("The specified parameter is not valid");
    const QString missing = QStringLiteral("The folder does not exist");
    const QString badTrustee =
        QStringLiteral("The share trustee is not a valid security identifier");
    QTest::newRow("empty share name") << "D:\\tarvex" << "" << kEveryone << invalid;
    QTest::newRow("empty folder") << "" << "TARVEX" << kEveryone << invalid;
    QTest::newRow("missing folder") << "D:\\missing" << "TARVEX" << kEveryone << missing;
    // The path exists, as the test creates this file, but a file cannot be shared and gets the
    // same text as a missing folder.
    QTest::newRow("a file") << "D:\\tarvex\\file.txt" << "TARVEX" << kEveryone << missing;
    QTest::newRow("unmapped drive") << "E:\\tarvex" << "TARVEX" << kEveryone << missing;
    QTest::newRow("invalid share name") << "D:\\tarvex" << "TAR*VEX" << kEveryone
                                        << "The character or file system name is not valid";
    QTest::newRow("trustee name") << "D:\\tarvex" << "TARVEX" << "Everyone" << badTrustee;
    // The identifier ends after its authority; at least one further number is required.
    QTest::newRow("trustee without rid") << "D:\\tarvex" << "TARVEX" << "S-1-1" << badTrustee;
    // After S-1-5 come the numbers 1 to 9. Nine sub-authorities are refused, although each number
    // is valid by itself.
    QTest::newRow("trustee with nine rids") << "D:\\tarvex" << "TARVEX"
                                            << "S-1-5-1-2-3-4-5-6-7-8-9" << badTrustee;
    // The number after the S is the revision, and just revision 1 is accepted.
    QTest::newRow("trustee revision 2") << "D:\\tarvex" << "TARVEX" << "S-2-1-0" << badTrustee;
    QTest::newRow("empty trustee") << "D:\\tarvex" << "TARVEX" << "" << badTrustee;
}

void TestFolderShare::refusedInput()
{
    QFETCH(QString, folder);
    QFETCH(QString, shareName);
    QFETCH(QString, trustee);
    QFETCH(QString, errInfo);
    writeFile(drive(QStringLiteral("/tarvex/file.txt")));
    std::wstring unc;
    std::wstring info;
    QVERIFY(!shareFolderNative(folder.toStdWString(), shareName.toStdWString(),
                               trustee.toStdWString(), unc, info));
    QCOMPARE(QString::fromStdWString(info), errInfo);
    StandinShare share;
    QVERIFY(!StandinGetShare(shareName.toStdWString(), share));
}

void TestFolderShare::grantFullAccessOnItsOwn()
{
    writeFile(drive(QStringLiteral("/tarvex/sub/file.txt")));
    // The well-known identifier of the built-in group Users, different from the trustee used
    // elsewhere.
    const std::wstring users = L"S-1-5-32-545";
    // Neither function returns a result that is checked here. A missing folder is passed over and
    // must not disturb the calls that follow.
    grantFullAccess(L"D:\\missing", users);
    grantFullAccessRecursive(L"D:\\missing", users);
    grantFullAccessRecursive(L"D:\\tarvex\\\\/", users);  // separators at the end are dropped

    std::vector<StandinAccessEntry> entries;
    // The recursive function grants access to what lies below the folder but not to the folder
    // itself, which needs a call of grantFullAccess.
    QVERIFY(!StandinGetFileAccess(local(drive(QStringLiteral("/tarvex"))), entries));
    verifyFullAccess(drive(QStringLiteral("/tarvex/sub")), QStringLiteral("S-1-5-32-545"));
    verifyFullAccess(drive(QStringLiteral("/tarvex/sub/file.txt")), QStringLiteral("S-1-5-32-545"));

    // The authority of an identifier has 48 bits. Values that do not fit into 32 bits are written
    // in hexadecimal, and this one must keep its upper bits.
    grantFullAccess(L"D:\\tarvex", L"S-1-0x123456789abc-7");
    verifyFullAccess(drive(QStringLiteral("/tarvex")), QStringLiteral("S-1-0x123456789abc-7"));
    grantFullAccess(L"D:\\tarvex\\sub", L"not a sid");  // ignored
    // The entry from the recursive call is still there, so a bad trustee does not wipe the access
    // that was set before.
    verifyFullAccess(drive(QStringLiteral("/tarvex/sub")), QStringLiteral("S-1-5-32-545"));
}

// Checks the simulated NetShareAdd itself, since the tests above rely on its codes. A share named
// EXISTING is there before a row is tried.
void TestFolderShare::netShareAddCodes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");
    QTest::addColumn<uint>("level");
    QTest::addColumn<uint>("code");
    QTest::newRow("added") << "NEW" << "D:\\tarvex" << 502u << 0u;
    // The names differ just in case, so the existing share blocks the new one with the code for a
    // name in use.
    QTest::newRow("name in use, other case") << "existing" << "D:\\tarvex" << 502u << 2118u;
    QTest::newRow("missing path") << "NEW" << "D:\\missing" << 502u << 2116u;
    QTest::newRow("unmapped drive") << "NEW" << "Q:\\" << 502u << 2116u;
    QTest::newRow("name too long") << QString(81, QLatin1Char('x')) << "D:\\tarvex" << 502u << 87u;
    QTest::newRow("bad character") << "a/b" << "D:\\tarvex" << 502u << 123u;
    // The structure passed on is the one for level 502. Another level must be refused before the
    // data is read in the wrong layout.
    QTest::newRow("other level") << "NEW" << "D:\\tarvex" << 2u << 124u;
}

void TestFolderShare::netShareAddCodes()
{
    QFETCH(QString, name);
    QFETCH(QString, path);
    QFETCH(uint, level);
    QFETCH(uint, code);
    const auto add = [](const QString& shareName, const QString& sharePath, DWORD shareLevel) {
        // The structure holds pointers to writable characters, so the strings are copied into
        // locals that live until the call has returned. Fields that are not set stay zero.
        std::wstring wideName = shareName.toStdWString();
        std::wstring widePath = sharePath.toStdWString();
        SHARE_INFO_502 info = {};
        info.shi502_netname = &wideName[0];
        info.shi502_type = STYPE_DISKTREE;
        info.shi502_path = &widePath[0];
        return NetShareAdd(nullptr, shareLevel, reinterpret_cast<LPBYTE>(&info), nullptr);
    };
    QCOMPARE(uint(add(QStringLiteral("EXISTING"), QStringLiteral("D:\\tarvex"), 502)), 0u);
    QCOMPARE(uint(add(name, path, level)), code);
    StandinShare share;
    // After code 2118 the lookup succeeds too, because it finds the share that was there first.
    // After the other errors there must be none.
    QCOMPARE(StandinGetShare(name.toStdWString(), share), code == 0 || code == 2118);

    // A third spelling of the name, so deleting has to ignore case as well.
    std::wstring existing = L"Existing";
    QCOMPARE(uint(NetShareDel(nullptr, &existing[0], 0)), 0u);
    // Deleting again must fail, which proves that the first call really removed the share.
    QVERIFY(uint(NetShareDel(nullptr, &existing[0], 0)) != 0u);
}

// These tests need no window, so the application is created without a display. The moc file is
// included for the class with Q_OBJECT defined above.
QTEST_GUILESS_MAIN(TestFolderShare)
#include "tst_foldershare.moc"
