// The log export screen as the operator uses it from the log screen: the log files
// offered, the "Select All" box, the destination kinds and what OK returns.

#include "FormHarness.h"
#include "LogCapture.h"
#include "NcTestInstallation.h"

#include "Common.h"
#include "Gleanix.h"
#include "Log.h"
#include "form/GleanixFormLog.h"
#include "form/GleanixFormLogExport.h"
#include "form/LogExportInfo.h"

#include <GfwDialogRuntime.h>
#include <SlGfwCheckBox.h>
#include <SlGfwHmiDialog.h>
#include <SlGfwRadioButton.h>
#include <SlGrCheckGridItem.h>
#include <SlGrGrid.h>

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QtTest>

namespace {

// Arguments for the modal call: %1 becomes the caption and %2 the name of the screen to go back
// to. runExportScreen() fills them in.
const char ExportArgs[] =
    "-slgfwprop1 formLogExport.propCaption=%1 -slgfwprop2 formLogExport.propBackScreen=%2";
// Name of the archived log file that init() creates, expected as the second row of the file grid.
const char ArchiveName[] = "Gleanix_20260101.log";

// Searches the whole tree below pParent for a widget of the given class whose text matches
// exactly. The first match wins, and nullptr tells the caller that there is none.
template <class Widget>
Widget *childWithText(QObject *pParent, const QString &text)
{
    const QList<Widget *> children = pParent->findChildren<Widget *>();
    for (Widget *pChild : children) {
        if (pChild->text() == text)
            return pChild;
    }
    return nullptr;
}

// The grid whose column 1 is titled as given.
SlGrGrid *gridTitled(QObject *pParent, const QString &title)
{
    const QList<SlGrGrid *> grids = pParent->findChildren<SlGrGrid *>();
    for (SlGrGrid *pGrid : grids) {
        // Column 0 holds the check items, so the title is in column 1. A column without a header
        // item returns null and is passed over.
        const QTableWidgetItem *pHeader = pGrid->horizontalHeaderItem(1);
        if (pHeader && pHeader->text() == title)
            return pGrid;
    }
    return nullptr;
}

// One entry per row from top to bottom. A row without a check item in column 0 counts as unticked,
// so the list is always as long as the grid and can be compared as a whole.
QList<bool> ticks(SlGrGrid *pGrid)
{
    QList<bool> result;
    for (int nRow = 0; nRow < pGrid->numRows(); ++nRow) {
        auto *pItem = dynamic_cast<SlGrCheckGridItem *>(pGrid->item(nRow, 0));
        result.append(pItem && pItem->isChecked());
    }
    return result;
}

} // namespace

// Each test starts on the log screen with two log files to offer, the current one and an archived
// one. The export screen is modal, so the checks have to be queued before it opens and run while
// the opening call is still waiting.
class TestFormLogExport : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void opensOnUsbStickWhileTheServerIsStopped();
    void selectAllTicksAndUnticksEveryFile();
    void cancelFromTheLogScreenDoesNothing();

private:
    // Opens the export screen as the log screen does and runs check in it; the
    // screen's answer to the function given afterwards is returned. The function
    // goes to the form directly, as the framework hands it over, so that an OK
    // softkey the form has disabled can be tried as well.
    QVariant runExportScreen(std::function<void(GleanixFormLogExport *)> check, const QString &function);

    std::unique_ptr<CLogCapture> m_pLog;
    std::unique_ptr<CNcTestInstallation> m_pNc;
    std::unique_ptr<CFormHarness> m_pHarness;
    // Full path of the current log file; the grid shows the file name only.
    QString m_logFile;
};

void TestFormLogExport::init()
{
    // The main component starts the log on its own folder; the capture takes it over.
    m_pHarness = std::make_unique<CFormHarness>();
    QVERIFY2(m_pHarness->isValid(), qPrintable(m_pHarness->errorText()));
    m_pLog = std::make_unique<CLogCapture>();
    m_pNc = std::make_unique<CNcTestInstallation>();
    QVERIFY(m_pNc->startInstance());
    LogInfo(QStringLiteral("a line so that the log file exists"));
    // The line may reach the disk a little later than LogInfo() returns, and the path below can
    // only be taken once the file is listed.
    QTRY_VERIFY(!GetLogFileList().isEmpty());
    // Taken before the archived file is created, so the first entry cannot be that one.
    m_logFile = GetLogFileList().first().filePath;
    // The folder name is appended without a separator, so this relies on GetFileDirectory()
    // returning a path that ends with one.
    const QString archives = GetFileDirectory(m_logFile) + QStringLiteral("archives");
    QVERIFY(QDir().mkpath(archives));
    QFile archive(archives + QLatin1Char('/') + QLatin1String(ArchiveName));
    // An empty file is enough, since the tests look at its name and its tick only. It is closed
    // when init() returns.
    QVERIFY(archive.open(QIODevice::WriteOnly));
    QVERIFY(m_pHarness->show(QStringLiteral("screenLog")));
}

// The harness with its forms goes first, while the log capture and the installation still exist.
void TestFormLogExport::cleanup()
{
    m_pHarness.reset();
    m_pLog.reset();
    m_pNc.reset();
}

QVariant TestFormLogExport::runExportScreen(std::function<void(GleanixFormLogExport *)> check,
                                            const QString &function)
{
    CFormHarness *pHarness = m_pHarness.get();
    bool bChecked = false;
    // Queued before the screen is opened, because execModalScreen() returns only after the screen
    // is left. For the same reason bChecked can be captured by reference.
    pHarness->later([pHarness, check, function, &bChecked]() {
        // The cast gives null when some other form is active; check is not run then and bChecked
        // stays false.
        auto *pForm = qobject_cast<GleanixFormLogExport *>(pHarness->runtime()->activeForm());
        if (pForm && pHarness->activeScreen() == QLatin1String("screenLogExport")) {
            check(pForm);
            bChecked = true;
            bool bHandled = false;
            // Sent after the checks, because it ends the modal screen. Without it the call below
            // would keep waiting.
            pForm->onFunction(function, QString(), bHandled);
        }
    });
    const QVariant result = pHarness->dialog()->execModalScreen(
        QStringLiteral("screenLogExport"),
        QString::fromLatin1(ExportArgs).arg(QStringLiteral("Export Log File"), QStringLiteral("screenLog")));
    if (!bChecked)
        qWarning("the export screen was not shown");
    // The text is a valid QVariant. The tests expect an invalid one for "no answer", so a screen
    // that never appeared makes them fail instead of passing by accident.
    return bChecked ? result : QVariant(QStringLiteral("not shown"));
}

void TestFormLogExport::opensOnUsbStickWhileTheServerIsStopped()
{
    // First visit: the operator had chosen ORLO Net.
    QVariant result = runExportScreen(
        [](GleanixFormLogExport *pForm) {
            QCOMPARE(pForm->captionBar().elementText(0), QStringLiteral("Export Log File"));
            auto *pOrlo = childWithText<SlGfwRadioButton>(pForm, QStringLiteral("ORLO Net"));
            QVERIFY(pOrlo);
            // The operator cannot pick this destination now, but setChecked() also works on a
            // disabled button. That is how the test brings about a choice made earlier.
            QVERIFY(!pOrlo->isEnabled());
            pOrlo->setChecked(true);
            QCOMPARE(pForm->choice().exportKind, int(LogExportInfo::NetworkClients));
        },
        QStringLiteral("doCancel"));
    // Cancel answers with an invalid QVariant.
    QVERIFY(!result.isValid());
    QCOMPARE(m_pHarness->activeScreen(), QStringLiteral("screenLog"));

    // Second visit: the network choice left by the first one must not come back, so the screen has
    // to open on the USB stick again.
    result = runExportScreen(
        [this](GleanixFormLogExport *pForm) {
            auto *pUsb = childWithText<SlGfwRadioButton>(pForm, QStringLiteral("USB Stick"));
            QVERIFY(pUsb);
            QVERIFY(pUsb->isChecked());
            QCOMPARE(pForm->choice().exportKind, int(LogExportInfo::UsbStick));
            SlGrGrid *pClients = gridTitled(pForm, QStringLiteral("ORLO Net Client"));
            QVERIFY(pClients);
            // The client grid still exists and can be found, but it does not belong to the USB
            // destination and is hidden.
            QVERIFY(pClients->isHidden());
            // Only the current log file is ticked; without a USB folder OK stays off.
            SlGrGrid *pFiles = gridTitled(pForm, QStringLiteral("Log File"));
            QVERIFY(pFiles);
            QCOMPARE(pFiles->numRows(), 2);
            QCOMPARE(pFiles->text(0, 1), QStringLiteral("Gleanix.log"));
            QCOMPARE(pFiles->text(1, 1), QString::fromLatin1(ArchiveName));
            QCOMPARE(ticks(pFiles), (QList<bool>{true, false}));
            // The choice holds full paths, unlike the file names in the grid.
            QCOMPARE(pForm->choice().files, QStringList{m_logFile});
            QVERIFY(!m_pHarness->isSoftkeyEnabled(QStringLiteral("screenLogExport"), 8));
        },
        QStringLiteral("doOK"));
    // The function was sent although its softkey is off, and the form itself has to refuse it: no
    // answer is returned.
    QVERIFY(!result.isValid());
}

void TestFormLogExport::selectAllTicksAndUnticksEveryFile()
{
    const QVariant result = runExportScreen(
        [this](GleanixFormLogExport *pForm) {
            SlGrGrid *pFiles = gridTitled(pForm, QStringLiteral("Log File"));
            auto *pAll = childWithText<SlGfwCheckBox>(pForm, QStringLiteral("Select All"));
            QVERIFY(pFiles && pAll);
            QCOMPARE(pAll->toolTip(), QStringLiteral("Select all log files"));
            // The grid starts with {true, false}, so this has to add the archived file and keep
            // the current one ticked.
            pAll->setChecked(true);
            QCOMPARE(ticks(pFiles), (QList<bool>{true, true}));
            QCOMPARE(pForm->choice().files.size(), 2);
            pAll->setChecked(false);
            // Unticking the box clears the current log file as well; it does not go back to the
            // selection the screen opened with.
            QCOMPARE(ticks(pFiles), (QList<bool>{false, false}));
            QVERIFY(pForm->choice().files.isEmpty());
            // With no file selected there is nothing to export, so softkey 8, the OK softkey, is
            // off.
            QVERIFY(!m_pHarness->isSoftkeyEnabled(QStringLiteral("screenLogExport"), 8));
        },
        QStringLiteral("doOK"));
    // OK with an incomplete choice answers nothing.
    QVERIFY(!result.isValid());
    QCOMPARE(m_pHarness->activeScreen(), QStringLiteral("screenLog"));
}

void TestFormLogExport::cancelFromTheLogScreenDoesNothing()
{
    // init() left the log screen active, so the active form must be the log form.
    auto *pLogForm = qobject_cast<GleanixFormLog *>(m_pHarness->runtime()->activeForm());
    QVERIFY(pLogForm);
    auto *pList = pLogForm->findChild<QListWidget *>();
    QVERIFY(pList);
    // Row count and message are remembered before a further line is logged. A reload on the way
    // back would change the count.
    const int nRows = pList->count();
    const QString status = pLogForm->statusBar().elementText(0);
    LogInfo(QStringLiteral("written while exporting"));
    QTRY_COMPARE(GetLogFileList().isEmpty(), false);

    CFormHarness *pHarness = m_pHarness.get();
    bool bShown = false;
    // Has to be queued first: the press of softkey 2 below opens the modal screen and does not
    // return until the screen is left.
    pHarness->later([pHarness, &bShown]() {
        // Read before the press, since softkey 7 cancels and the active screen changes with it.
        bShown = pHarness->activeScreen() == QLatin1String("screenLogExport");
        pHarness->press(QStringLiteral("myVr"), 7);
    });
    QVERIFY(m_pHarness->press(QStringLiteral("myVr"), 2));
    // The press has returned, so the queued function has already run and no waiting is needed.
    QVERIFY(bShown);
    QCOMPARE(m_pHarness->activeScreen(), QStringLiteral("screenLog"));
    // Coming back from the export screen does not reload the list.
    QCOMPARE(pList->count(), nRows);
    QCOMPARE(pLogForm->statusBar().elementText(0), status);
}

QTEST_MAIN(TestFormLogExport)
#include "tst_formlogexport.moc"
