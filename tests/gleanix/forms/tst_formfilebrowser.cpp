// The file browser screen and its tree on the virtual NC and an installation with a USB stick
// at the operator panel and a network drive: what is listed per drive type, selection and the
// OK softkey, the returned path, and a stick being unplugged and plugged in again.
#include "GleanixLayout.h"
#include "FormHarness.h"
#include "NcTestEnvironment.h"

#include "Gleanix.h"
#include "form/GleanixFormFileBrowser.h"
#include "widget/FileBrowserWidget.h"

#include <HmiInstallDirectory.h>
#include <LogicalDriveTable.h>
#include <SlGfwTreeWidget.h>
#include <SlGfwTreeWidgetItem.h>

#include <QDir>
#include <QFile>
#include <QtTest>

namespace {

const char Screen[] = "screenFileBrowser";
const char FormName[] = "formFileBrowser";
// Both paths are relative to the installation folder, so the tests build the expected full paths
// with m_install.filePath(). The first text is a key that the tree shows as "USB"; "Reports" is
// shown as it stands.
const char Drives[] = R"({"drives": [
  {"displayText": "SL_PM_SK_LOCAL_TCU_USB", "symbolicName": "USB", "path": "media/usb", "kind": "tcu"},
  {"displayText": "Reports", "symbolicName": "NET1", "path": "media/net", "kind": "net", "netType": "smb"}
]})";

// Builds the property arguments for the screen switch. One arg() call fills all five places at
// once, so a percent sign in a value would not be replaced a second time. propCurrentPath is
// passed empty.
QString browserArgs(bool isBrowseFile, int driveTypes)
{
    return QStringLiteral("-slgfwprop1 formFileBrowser.propCaption=%1 -slgfwprop2 formFileBrowser.propBackScreen=%2 "
                          "-slgfwprop3 formFileBrowser.propIsBrowseFile=%3 -slgfwprop4 formFileBrowser.propDriveTypes=%4 "
                          "-slgfwprop5 formFileBrowser.propCurrentPath=%5")
        .arg(QStringLiteral("Browse"), QStringLiteral("screenTest"), isBrowseFile ? QStringLiteral("true") : QStringLiteral("false"),
             QString::number(driveTypes), QString());
}

// Reads the direct children only, in tree order, so comparing the result with a list checks the
// order as well as the names.
QStringList childNames(const SlGfwTreeWidgetItem* pItem)
{
    QStringList names;
    for (int i = 0; i < pItem->childCount(); ++i)
        names.append(pItem->child(i)->text(FileBrowserWidget::ColumnName));
    return names;
}

} // namespace

class TestFormFileBrowser : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase() once, and init() and cleanup() around each test function and
    // each of its data rows.
    void initTestCase();
    void init();
    void cleanup();

    void driveTypesSelectTheDrives_data();
    void driveTypesSelectTheDrives();
    void folderModeListsFoldersOnlyAndEnablesOk();
    void fileModeSelectsFilesOnly();
    void okReturnsTheSelectionAndCancelNothing();
    void unpluggedStickIsReportedAndListedAnewWhenPluggedIn();

private:
    // Sets m_pForm, which topLevel() and select() use without a check. A test calls this first and
    // verifies the result, or sets m_pForm itself as the modal test does.
    GleanixFormFileBrowser* showBrowser(bool isBrowseFile, int driveTypes);
    SlGfwTreeWidgetItem* topLevel(const QString& name) const;
    void select(SlGfwTreeWidgetItem* pItem) const;
    void writeFile(const QString& relative, const QByteArray& content) const;

    CNcTestEnvironment m_env;
    // Members are destroyed in reverse order, so a harness still alive at the end goes before the
    // folder and the NC environment it works on.
    QTemporaryDir m_install;
    std::unique_ptr<CFormHarness> m_pHarness;
    // Not owned here: it is looked up through the harness and has to be cleared when the harness
    // goes.
    GleanixFormFileBrowser* m_pForm = nullptr;
};

// The installation folder and its drive table have to be in place before init() creates the first
// harness. The folder of the network drive is made once, as no test changes it; the stick's folder
// is made anew for each test.
void TestFormFileBrowser::initTestCase()
{
    QVERIFY2(m_env.start(), qPrintable(m_env.errorText()));
    QVERIFY(m_install.isValid());
    CHmiInstallDirectory::set(m_install.path());
    writeFile(QLatin1String(GleanixLayout::HmiCfgDir) + QStringLiteral("/logdrive.json"), Drives);
    QVERIFY(QDir(m_install.path()).mkpath(QStringLiteral("media/net")));
}

void TestFormFileBrowser::init()
{
    // Whatever an earlier test left on the stick goes first, or exact listings such as "EXPORT",
    // "part.mpf" would fail depending on the order of the tests.
    QDir(m_install.filePath(QStringLiteral("media/usb"))).removeRecursively();
    QVERIFY(QDir(m_install.path()).mkpath(QStringLiteral("media/usb/EXPORT/OLD")));
    writeFile(QStringLiteral("media/usb/part.mpf"), "M30\n");
    m_pHarness = std::make_unique<CFormHarness>();
    QVERIFY2(m_pHarness->isValid(), qPrintable(m_pHarness->errorText()));
    QVERIFY(m_pHarness->show(QStringLiteral("screenTest")));
}

void TestFormFileBrowser::cleanup()
{
    m_pForm = nullptr;
    m_pHarness.reset();
    QString drivePath;
    QString errInfo;
    // A failed check leaves a test at once, perhaps while the stick is out. Plugging it in here
    // gives the next init() the usual state. The result is not checked, because after the other
    // tests the stick is already in place.
    CLogicalDriveTable::setMounted(m_install.path(), QStringLiteral("media/usb"), true, drivePath, errInfo);
}

// Creates missing parent folders, so a nested path needs no preparation. A failing QVERIFY leaves
// only this helper: the test is marked as failed, but the caller goes on. The file is closed, and
// so written out, when the function returns.
void TestFormFileBrowser::writeFile(const QString& relative, const QByteArray& content) const
{
    const QString path = m_install.filePath(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// Looks the form up only after the switch has reported 0. On a failed switch it returns nullptr
// and leaves m_pForm as it was.
GleanixFormFileBrowser* TestFormFileBrowser::showBrowser(bool isBrowseFile, int driveTypes)
{
    if (m_pHarness->runtime()->switchToScreen(QString::fromLatin1(Screen), browserArgs(isBrowseFile, driveTypes)) != 0)
        return nullptr;
    m_pForm = m_pHarness->form<GleanixFormFileBrowser>(QString::fromLatin1(FormName));
    return m_pForm;
}

// Returns nullptr if no drive has that name. The name is the shown text, for example "NC Data",
// not the symbolic name of the drive table.
SlGfwTreeWidgetItem* TestFormFileBrowser::topLevel(const QString& name) const
{
    SlGfwTreeWidget* pTree = m_pForm->browser()->tree();
    for (int i = 0; i < pTree->topLevelItemCount(); ++i) {
        if (pTree->topLevelItem(i)->text(FileBrowserWidget::ColumnName) == name)
            return pTree->topLevelItem(i);
    }
    return nullptr;
}

void TestFormFileBrowser::select(SlGfwTreeWidgetItem* pItem) const
{
    m_pForm->browser()->tree()->setCurrentItem(pItem);
}

// The drive types are bits that add up: 3 is 1 + 2 and gives the NC and the system disk, 31 is 1 +
// 2 + 4 + 8 + 16 and gives every drive. Type 8 lists nothing because the only network drive in the
// table is an smb one, which belongs to 16.
void TestFormFileBrowser::driveTypesSelectTheDrives_data()
{
    QTest::addColumn<int>("driveTypes");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("settings: NC and system disk") << 3 << QStringList{"NC Data", "System hard disk"};
    QTest::newRow("USB of the operator panel") << 4 << QStringList{"USB"};
    QTest::newRow("ftp network drives: none") << 8 << QStringList{};
    QTest::newRow("smb and nfs network drives") << 16 << QStringList{"Reports"};
    QTest::newRow("all") << 31 << QStringList{"NC Data", "System hard disk", "USB", "Reports"};
}

void TestFormFileBrowser::driveTypesSelectTheDrives()
{
    QFETCH(int, driveTypes);
    QFETCH(QStringList, names);
    QVERIFY(showBrowser(false, driveTypes));
    SlGfwTreeWidget* pTree = m_pForm->browser()->tree();
    QStringList shown;
    for (int i = 0; i < pTree->topLevelItemCount(); ++i)
        shown.append(pTree->topLevelItem(i)->text(FileBrowserWidget::ColumnName));
    // Compares the order too: the drives from the table follow the NC and the system disk.
    QCOMPARE(shown, names);
    QCOMPARE(m_pForm->captionBar().elementText(0), QStringLiteral("Browse"));
    // Softkey 8 is OK. Nothing has been selected yet, so it must be off.
    QVERIFY(!m_pHarness->isSoftkeyEnabled(QString::fromLatin1(Screen), 8));
    QCOMPARE(pTree->headerItem()->text(FileBrowserWidget::ColumnName), QStringLiteral("Name"));
    QVERIFY(pTree->isColumnHidden(FileBrowserWidget::ColumnPath));
    QVERIFY(!pTree->isColumnHidden(FileBrowserWidget::ColumnTime));
}

void TestFormFileBrowser::folderModeListsFoldersOnlyAndEnablesOk()
{
    QVERIFY(showBrowser(false, 3));
    // The system disk itself has no path and cannot be chosen.
    select(topLevel(QStringLiteral("System hard disk")));
    QVERIFY(!m_pHarness->isSoftkeyEnabled(QString::fromLatin1(Screen), 8));
    QCOMPARE(m_pHarness->status(QString::fromLatin1(FormName)), QString());

    SlGfwTreeWidgetItem* pNc = topLevel(QStringLiteral("NC Data"));
    // Calls the slot directly in place of a mouse double click. The first call fills the folder
    // and opens it, which the "1" in ColumnIsLoaded records.
    m_pForm->browser()->slotTreeItemDoubleClicked(pNc, 0);
    QVERIFY(pNc->isExpanded());
    QCOMPARE(pNc->text(FileBrowserWidget::ColumnIsLoaded), QStringLiteral("1"));
    QVERIFY(pNc->childCount() > 0);
    SlGfwTreeWidgetItem* pWks = nullptr;
    for (int i = 0; i < pNc->childCount(); ++i) {
        // In folder mode a single file among the children fails the test here, while WKS.DIR is
        // looked up in the same pass.
        QCOMPARE(pNc->child(i)->text(FileBrowserWidget::ColumnIsFolder), QStringLiteral("1"));
        if (pNc->child(i)->text(FileBrowserWidget::ColumnName) == QLatin1String("WKS.DIR"))
            pWks = pNc->child(i);
    }
    QVERIFY(pWks);
    select(pWks);
    QCOMPARE(m_pHarness->status(QString::fromLatin1(FormName)), QStringLiteral("//NC/WKS.DIR"));
    QVERIFY(m_pHarness->isSoftkeyEnabled(QString::fromLatin1(Screen), 8));
    QString displayPath;
    // Starts as false, so that true afterwards can only come from selectedPath().
    bool isMounted = false;
    QCOMPARE(m_pForm->browser()->selectedPath(displayPath, isMounted), QStringLiteral("//NC/WKS.DIR"));
    // One item has two paths: "//NC/WKS.DIR" for the program, and for the operator the drive's
    // shown name followed by the path inside it.
    QCOMPARE(displayPath, QStringLiteral("NC Data/WKS.DIR"));
    QVERIFY(isMounted);

    // A second double click closes the folder again.
    m_pForm->browser()->slotTreeItemDoubleClicked(pNc, 0);
    QVERIFY(!pNc->isExpanded());
}

// Folders stay in the list in file mode, since files are reached through them, but only a file
// turns OK on.
void TestFormFileBrowser::fileModeSelectsFilesOnly()
{
    QVERIFY(showBrowser(true, 4));
    SlGfwTreeWidgetItem* pUsb = topLevel(QStringLiteral("USB"));
    QVERIFY(pUsb);
    m_pForm->browser()->slotTreeItemDoubleClicked(pUsb, 0);
    QCOMPARE(childNames(pUsb), (QStringList{"EXPORT", "part.mpf"}));
    select(pUsb->child(0));
    QVERIFY(!m_pHarness->isSoftkeyEnabled(QString::fromLatin1(Screen), 8));
    select(pUsb->child(1));
    QVERIFY(m_pHarness->isSoftkeyEnabled(QString::fromLatin1(Screen), 8));
    // part.mpf holds "M30" and a line feed, which makes 4 bytes.
    QCOMPARE(pUsb->child(1)->text(FileBrowserWidget::ColumnSize), QStringLiteral("4"));
    QVERIFY(!pUsb->child(1)->text(FileBrowserWidget::ColumnTime).isEmpty());
    QString displayPath;
    bool isMounted = false;
    QCOMPARE(m_pForm->browser()->selectedPath(displayPath, isMounted),
             m_install.filePath(QStringLiteral("media/usb/part.mpf")));
    QCOMPARE(displayPath, QStringLiteral("USB/part.mpf"));
}

void TestFormFileBrowser::okReturnsTheSelectionAndCancelNothing()
{
    QString selected;
    // execModalScreen() returns only when the screen is closed, so the selection and the key press
    // are queued with later() beforehand and run while it is open. The inner function holds the
    // softkey by value; "selected" is taken by reference and outlives both calls.
    const auto chooseUsb = [this, &selected](int softkey) {
        m_pHarness->later([this, softkey]() {
            // The form is fetched here, once the modal screen is up, because showBrowser() is not
            // used in this test.
            m_pForm = m_pHarness->form<GleanixFormFileBrowser>(QString::fromLatin1(FormName));
            select(topLevel(QStringLiteral("USB")));
            m_pHarness->runtime()->pressSoftkey(QStringLiteral("myVr"), softkey);
        });
        selected = m_pHarness->dialog()->execModalScreen(QString::fromLatin1(Screen), browserArgs(false, 4)).toString();
    };
    chooseUsb(8);
    QCOMPARE(selected, m_install.filePath(QStringLiteral("media/usb")));
    QCOMPARE(m_pHarness->runtime()->activeScreen(), QStringLiteral("screenTest"));
    // "selected" still holds the stick's path from the first call, so the empty text checked next
    // shows that cancel really returned nothing.
    chooseUsb(7);
    QCOMPARE(selected, QString());
    QCOMPARE(m_pHarness->runtime()->activeScreen(), QStringLiteral("screenTest"));
}

void TestFormFileBrowser::unpluggedStickIsReportedAndListedAnewWhenPluggedIn()
{
    QVERIFY(showBrowser(false, 4));
    SlGfwTreeWidgetItem* pUsb = topLevel(QStringLiteral("USB"));
    QVERIFY(pUsb);
    m_pForm->browser()->slotTreeItemDoubleClicked(pUsb, 0);
    QCOMPARE(childNames(pUsb), QStringList{"EXPORT"});
    // The drive itself stays selected while it is unplugged and plugged in, so the selectedPath()
    // calls up to the selection of EXPORT are all about this item.
    select(pUsb);
    // The spy is set up before the first change of the stick, so the counts 1 and 2 stand for
    // unplugging and plugging in.
    QSignalSpy notified(m_pForm->browser(), &FileBrowserWidget::signalDriveNotify);

    QString drivePath;
    QString errInfo;
    QVERIFY2(CLogicalDriveTable::setMounted(m_install.path(), QStringLiteral("media/usb"), false, drivePath, errInfo),
             qPrintable(errInfo));
    // The notice arrives through the event loop, so the test waits for it. The status and the tree
    // item are checked only afterwards.
    QTRY_COMPARE(notified.count(), 1);
    QCOMPARE(m_pHarness->status(QString::fromLatin1(FormName)), QStringLiteral("The driver USB is unmounted"));
    // The item of the drive stays in the tree, and pUsb stays usable; only its children go, and it
    // counts as not loaded.
    QCOMPARE(pUsb->childCount(), 0);
    QCOMPARE(pUsb->text(FileBrowserWidget::ColumnIsLoaded), QStringLiteral("0"));
    QString displayPath;
    // Starts as true, so that false must have been set by the call. The path is still returned for
    // an unplugged drive, and the flag alone tells the caller that it cannot be used now.
    bool isMounted = true;
    QCOMPARE(m_pForm->browser()->selectedPath(displayPath, isMounted), m_install.filePath(QStringLiteral("media/usb")));
    QVERIFY(!isMounted);

    // A folder is added under .unplugged/usb while the stick is out, so the listing after plugging
    // in is checked for containing EXPORT and not against an exact list.
    writeFile(QStringLiteral(".unplugged/usb/NEW/readme.txt"), "new");
    QVERIFY2(CLogicalDriveTable::setMounted(m_install.path(), QStringLiteral("media/usb"), true, drivePath, errInfo),
             qPrintable(errInfo));
    QTRY_COMPARE(notified.count(), 2);
    QCOMPARE(m_pHarness->status(QString::fromLatin1(FormName)), QStringLiteral("The driver USB is mounted"));
    QCOMPARE(pUsb->text(FileBrowserWidget::ColumnIsMounted), QStringLiteral("1"));
    // The drive was open before, and its content is loaded again without another double click.
    QCOMPARE(pUsb->text(FileBrowserWidget::ColumnIsLoaded), QStringLiteral("1"));
    QVERIFY(childNames(pUsb).contains(QStringLiteral("EXPORT")));
    QCOMPARE(m_pForm->browser()->selectedPath(displayPath, isMounted), m_install.filePath(QStringLiteral("media/usb")));
    QVERIFY(isMounted);
    // The drive's name, then the path inside the drive: nothing of the folders the
    // drive is mounted in.
    QCOMPARE(displayPath, QStringLiteral("USB/"));
    // Found by name, since its position among the children is not fixed here.
    select(pUsb->child(childNames(pUsb).indexOf(QStringLiteral("EXPORT"))));
    QCOMPARE(m_pForm->browser()->selectedPath(displayPath, isMounted), m_install.filePath(QStringLiteral("media/usb/EXPORT")));
    QCOMPARE(displayPath, QStringLiteral("USB/EXPORT"));
}

QTEST_MAIN(TestFormFileBrowser)
#include "tst_formfilebrowser.moc"
