/*
 * Collects what to export and where, and returns it to the screen that opened it. Each visit fills
 * the log file grid, then slotExportTo shows either the USB browser or the client grid and loads
 * its content. Ticks, folder selections and refills lead to updateOkSoftkey, which builds the
 * current choice and enables OK only if isComplete accepts it. onFunction builds the choice afresh
 * from the widgets, so no separate copy has to be kept in step. m_exportKind and the Select All
 * boxes keep their state between visits, while the grids are emptied on detach.
 */
#include "form/GleanixFormLogExport.h"

#include "ClientRegistry.h"
#include "Common.h"
#include "Log.h"
#include "NetServerBinding.h"
#include "ScreenHelpers.h"
#include "widget/FileBrowserWidget.h"

#include <SlGfwCheckBox.h>
#include <SlGfwLabel.h>
#include <SlGfwRadioButton.h>
#include <SlGrCheckGridItem.h>
#include <SlGrGrid.h>
#include <SlGrHeader.h>

#include <QButtonGroup>
#include <QGridLayout>

namespace {

constexpr Qt::Alignment Centered = Qt::AlignHCenter | Qt::AlignVCenter;
// Both grids share this layout. The hidden third column holds the value that is returned: the full
// file path for a log file, the peer text for a client.
constexpr int CheckColumn = 0;
constexpr int NameColumn = 1;
constexpr int PathColumn = 2;
constexpr int ColumnCount = 3;
// USB sticks and the drives of the operator panel.
constexpr int UsbDriveTypes = 4;
// The number of the softkey that updateOkSoftkey switches.
constexpr unsigned int OkSoftkey = 8;

SlGrCheckGridItem *checkItem(SlGrGrid *pGrid, int nRow)
{
    // Yields null for a cell that is empty or holds another kind of item, so callers must test the
    // result.
    return dynamic_cast<SlGrCheckGridItem *>(pGrid->item(nRow, CheckColumn));
}

// Trimmed, non-empty hidden texts of the ticked rows.
QStringList checkedPaths(SlGrGrid *pGrid)
{
    QStringList paths;
    if (!pGrid)
        return paths;
    // A ticked row with a blank hidden text is left out, so it does not count towards a complete
    // choice.
    for (int nRow = 0; nRow < pGrid->numRows(); ++nRow) {
        const SlGrCheckGridItem *pItem = checkItem(pGrid, nRow);
        const QString path = pGrid->text(nRow, PathColumn).trimmed();
        if (pItem && pItem->isChecked() && !path.isEmpty())
            paths.append(path);
    }
    return paths;
}

void removeAllRows(SlGrGrid *pGrid)
{
    if (!pGrid)
        return;
    // Removing from the end means that no remaining row has to move up.
    while (pGrid->numRows() > 0)
        pGrid->removeRow(pGrid->numRows() - 1);
}

} // namespace

GleanixFormLogExport::GleanixFormLogExport(QWidget *parent, const QString &name, Qt::WindowFlags flags)
    : SlGfwDialogForm(parent, name, flags)
{
    setGeometricNavigationEnabled(false);
    // The object names let scripts and tests find the operator's widgets.
    m_pLogFileGrid = createGrid(QStringLiteral("gridLogFiles"), QString(), QStringLiteral("Log File"),
                                QStringLiteral("Path"));
    m_pLogFileAll = new SlGfwCheckBox(QStringLiteral("Select All"), this, QStringLiteral("checkAllLogFiles"));
    m_pLogFileAll->setToolTip(QStringLiteral("Select all log files"));
    m_pExportTo = new SlGfwLabel(QStringLiteral("Export To:"), this);
    m_pUsbStick = new SlGfwRadioButton(QStringLiteral("USB Stick"), this, QStringLiteral("radioUsbStick"));
    m_pOrloNet = new SlGfwRadioButton(QStringLiteral("ORLO Net"), this, QStringLiteral("radioOrloNet"));
    m_pKindGroup = new QButtonGroup(this);
    // Exclusive, so that checking one button unchecks the other and slotExportTo finds one clear
    // kind.
    m_pKindGroup->setExclusive(true);
    m_pKindGroup->addButton(m_pUsbStick);
    m_pKindGroup->addButton(m_pOrloNet);
    m_pUsbBrowser = new FileBrowserWidget(this);
    m_pUsbBrowser->setColumnTitle(0, QStringLiteral("USB Stick"));
    // Only the first column, titled USB Stick, stays visible in the browser.
    m_pUsbBrowser->setColumnHidden(1, true);
    m_pUsbBrowser->setColumnHidden(2, true);
    m_pClientGrid = createGrid(QStringLiteral("gridClients"), QString(), QStringLiteral("ORLO Net Client"),
                               QStringLiteral("Peer"));
    m_pClientAll = new SlGfwCheckBox(QStringLiteral("Select All"), this, QStringLiteral("checkAllClients"));
    m_pClientAll->setToolTip(QStringLiteral("Select all ORLO Net clients"));

    auto *pLayout = new QGridLayout(this);
    pLayout->addWidget(m_pLogFileGrid, 1, 1, 1, 3);
    pLayout->addWidget(m_pLogFileAll, 2, 1, 1, 3);
    pLayout->addWidget(m_pExportTo, 3, 1);
    pLayout->addWidget(m_pUsbStick, 3, 2);
    pLayout->addWidget(m_pOrloNet, 3, 3);
    // The browser and the client grid with its check box occupy the same cells in column 4.
    // slotExportTo must therefore keep one side hidden, or they would overlap.
    pLayout->addWidget(m_pUsbBrowser, 1, 4, 3, 1);
    pLayout->addWidget(m_pClientGrid, 1, 4, 2, 1);
    pLayout->addWidget(m_pClientAll, 3, 4);

    // A switch makes both buttons emit toggled, one going off and one going on. The slot therefore
    // ignores its argument and asks the buttons themselves.
    connect(m_pUsbStick, &SlGfwRadioButton::toggled, this, &GleanixFormLogExport::slotExportTo);
    connect(m_pOrloNet, &SlGfwRadioButton::toggled, this, &GleanixFormLogExport::slotExportTo);
    connect(m_pLogFileAll, &SlGfwCheckBox::stateChanged, this, &GleanixFormLogExport::slotCheckAllLogFile);
    connect(m_pClientAll, &SlGfwCheckBox::stateChanged, this, &GleanixFormLogExport::slotCheckAllORLOClient);
    // valueChanged is needed besides the Select All boxes, because ticking a single row can also
    // complete the choice or make it incomplete.
    connect(m_pLogFileGrid, &SlGrGrid::valueChanged, this, &GleanixFormLogExport::slotCheckOneLogFile);
    connect(m_pClientGrid, &SlGrGrid::valueChanged, this, &GleanixFormLogExport::slotCheckOneORLOClient);
    connect(m_pUsbBrowser, &FileBrowserWidget::signalSelectionChanged, this,
            &GleanixFormLogExport::slotUSBStickSelectPath);
    connect(m_pUsbBrowser, &FileBrowserWidget::signalDriveNotify, this, &GleanixFormLogExport::slotUSBStickNotify);

    setCaptionBarElementCount(1);
    setCaptionBarElementAlignment(Centered, 0);
    setStatusBarElementCount(1);
    setStatusBarVisible(true);
    setStatusBarElementAlignment(Qt::AlignLeft, 0);
}

GleanixFormLogExport::~GleanixFormLogExport() = default;

SlGrGrid *GleanixFormLogExport::createGrid(const QString &objectName, const QString &checkTitle,
                                           const QString &nameTitle, const QString &hiddenTitle)
{
    auto *pGrid = new SlGrGrid(0, ColumnCount, this, objectName);
    pGrid->setFrame(false);
    pGrid->setShowGrid(false);
    pGrid->setSelectionMode(0);
    pGrid->setLeftMargin(0);
    pGrid->verticalHeader()->setVisible(false);
    // Only the tick can be edited. The name and the hidden value stay read-only, since the hidden
    // text is returned as the export path or peer.
    pGrid->setColumnReadOnly(CheckColumn, false);
    pGrid->setColumnReadOnly(NameColumn, true);
    pGrid->setColumnReadOnly(PathColumn, true);
    pGrid->hideColumn(PathColumn);
    SlGrHeader *pHeader = pGrid->horizontalHeader();
    pHeader->setLabel(CheckColumn, checkTitle, -1);
    pHeader->setLabel(NameColumn, nameTitle, -1);
    pHeader->setLabel(PathColumn, hiddenTitle, -1);
    pHeader->setSectionAlignment(NameColumn, Qt::AlignLeft, Qt::AlignLeft);
    return pGrid;
}

void GleanixFormLogExport::attachedToScreen(const QString &screenName)
{
    BeginModalVisit(this, propCaption);
    fillLogFiles();
    if (!IsServerRunning()) {
        // The kind may still be the network from an earlier visit. Without a running server the
        // choice falls back to the USB stick before the button is checked below.
        m_exportKind = LogExportInfo::UsbStick;
        if (m_pOrloNet)
            m_pOrloNet->setEnabled(false);
    }
    SlGfwRadioButton *pKindButton = m_exportKind == LogExportInfo::NetworkClients ? m_pOrloNet : m_pUsbStick;
    if (pKindButton)
        pKindButton->setChecked(true);
    // Called directly because setChecked emits nothing if the button was already checked, as on a
    // repeated visit. The client grid was emptied on detach and would then stay empty.
    slotExportTo(true);
    SlGfwDialogForm::attachedToScreen(screenName);
}

void GleanixFormLogExport::detachedFromScreen(const QString &screenName)
{
    // Rows are dropped on leaving, so the next visit cannot show or return clients and files that
    // are out of date.
    removeAllRows(m_pLogFileGrid);
    removeAllRows(m_pClientGrid);
    if (m_pUsbBrowser)
        m_pUsbBrowser->closeDrives();
    SlGfwDialogForm::detachedFromScreen(screenName);
}

void GleanixFormLogExport::onFunction(const QString &name, const QString &args, bool &handled)
{
    // Stays invalid unless doOK meets a complete choice. Cancelling, or OK with nothing to export,
    // thus returns an invalid QVariant, which GleanixFormLog::exportLog ignores.
    QVariant result;
    if (name == QLatin1String("doOK")) {
        const LogExportInfo info = choice();
        if (isComplete(info))
            result = QVariant::fromValue(info);
    }
    if (ReturnFromModalScreen(this, result, propBackScreen))
        handled = true;
    if (!handled)
        SlGfwDialogForm::onFunction(name, args, handled);
}

void GleanixFormLogExport::slotExportTo(bool checked)
{
    Q_UNUSED(checked)
    if (m_pUsbStick && m_pUsbStick->isChecked())
        m_exportKind = LogExportInfo::UsbStick;
    else if (m_pOrloNet && m_pOrloNet->isChecked())
        m_exportKind = LogExportInfo::NetworkClients;
    // With neither button checked, the kind from before is kept and decides what is shown.
    const bool bUsb = m_exportKind == LogExportInfo::UsbStick;
    if (m_pUsbBrowser)
        m_pUsbBrowser->setVisible(bUsb);
    if (m_pClientGrid)
        m_pClientGrid->setVisible(!bUsb);
    if (m_pClientAll)
        m_pClientAll->setVisible(!bUsb);
    if (bUsb) {
        // Drives and clients are read again on each switch, so sticks or clients that have come or
        // gone since are taken into account.
        if (m_pUsbBrowser)
            m_pUsbBrowser->showDrives(false, UsbDriveTypes);
    } else {
        fillClients();
    }
}

void GleanixFormLogExport::slotCheckAllLogFile(int state)
{
    // Any state but Unchecked ticks the rows. If the grid is empty, as when fillLogFiles clears
    // the box, checkAll changes nothing.
    checkAll(m_pLogFileGrid, state != Qt::Unchecked);
}

void GleanixFormLogExport::slotCheckAllORLOClient(int state)
{
    checkAll(m_pClientGrid, state != Qt::Unchecked);
}

void GleanixFormLogExport::slotCheckOneLogFile(int nRow, int nCol)
{
    // Changes in other columns or outside the current rows cannot alter the choice and are
    // ignored.
    if (m_pLogFileGrid && nCol == CheckColumn && nRow >= 0 && nRow < m_pLogFileGrid->numRows())
        updateOkSoftkey();
}

void GleanixFormLogExport::slotCheckOneORLOClient(int nRow, int nCol)
{
    if (m_pClientGrid && nCol == CheckColumn && nRow >= 0 && nRow < m_pClientGrid->numRows())
        updateOkSoftkey();
}

void GleanixFormLogExport::slotUSBStickSelectPath()
{
    // The selected folder is part of the choice, so OK has to be judged again.
    updateOkSoftkey();
}

void GleanixFormLogExport::slotUSBStickNotify(const QString &drvName, const QString &drvPath, bool isMounted)
{
    Q_UNUSED(drvPath)
    setStatusBarElementText(QStringLiteral("The driver %1 is %2")
                                .arg(drvName, isMounted ? QStringLiteral("mounted") : QStringLiteral("unmounted")),
                            0);
}

void GleanixFormLogExport::fillLogFiles()
{
    if (!m_pLogFileGrid || !m_pLogFileAll)
        return;
    removeAllRows(m_pLogFileGrid);
    const QList<LogFileInfo> files = GetLogFileList();
    if (files.isEmpty()) {
        // Select All is cleared as well as disabled, so the tick does not carry over to files that
        // appear on a later visit.
        m_pLogFileAll->setChecked(false);
        m_pLogFileAll->setEnabled(false);
        setStatusBarElementText(QStringLiteral("Cannot get log file list"), 0);
    } else {
        m_pLogFileAll->setEnabled(true);
        // With Select All clear, files that are not archives start ticked and archives do not.
        // With it set, archives are ticked too.
        for (const LogFileInfo &file : files)
            appendRow(m_pLogFileGrid, m_pLogFileAll->isChecked() || !file.isArchive, GetFileName(file.filePath),
                      file.filePath);
    }
    finishGrid(m_pLogFileGrid);
}

void GleanixFormLogExport::fillClients()
{
    if (!m_pClientGrid || !m_pClientAll)
        return;
    removeAllRows(m_pClientGrid);
    const QList<ClientInfo> clients = GetClientList();
    if (clients.isEmpty()) {
        m_pClientAll->setChecked(false);
        m_pClientAll->setEnabled(false);
    } else {
        m_pClientAll->setEnabled(true);
        // Unlike log files, clients are not preselected: a row starts ticked only if Select All is
        // set. The operator sees address:port, but the peer text is what the choice returns.
        for (const ClientInfo &client : clients)
            appendRow(m_pClientGrid, m_pClientAll->isChecked(),
                      QStringLiteral("%1:%2").arg(client.address).arg(client.port), client.peer);
    }
    finishGrid(m_pClientGrid);
}

void GleanixFormLogExport::appendRow(SlGrGrid *pGrid, bool bChecked, const QString &name, const QString &path)
{
    const int nRow = pGrid->numRows();
    // The row must exist before its cells can be set. The new row gets the old row count as its
    // index: with 3 rows present, the new one is row 3.
    pGrid->setNumRows(nRow + 1);
    auto *pItem = new SlGrCheckGridItem(pGrid, QString());
    pItem->setChecked(bChecked, true);
    pGrid->setItem(nRow, CheckColumn, pItem);
    pGrid->setText(nRow, NameColumn, name, true);
    pGrid->setText(nRow, PathColumn, path, true);
}

void GleanixFormLogExport::finishGrid(SlGrGrid *pGrid)
{
    for (int nCol = 0; nCol < pGrid->numCols(); ++nCol)
        pGrid->adjustColumn(nCol);
    // Needed after filling, also when the grid stayed empty, since OK must then go off.
    updateOkSoftkey();
}

void GleanixFormLogExport::checkAll(SlGrGrid *pGrid, bool bChecked)
{
    if (!pGrid)
        return;
    bool bChanged = false;
    for (int nRow = 0; nRow < pGrid->numRows(); ++nRow) {
        if (SlGrCheckGridItem *pItem = checkItem(pGrid, nRow)) {
            pItem->setChecked(bChecked, true);
            // Set for each check item found, even if its tick was the same before. It tells
            // whether there were rows at all, and the softkey is updated once after the loop
            // instead of once per row.
            bChanged = true;
        }
    }
    if (bChanged)
        updateOkSoftkey();
}

LogExportInfo GleanixFormLogExport::choice() const
{
    LogExportInfo info;
    info.files = checkedPaths(m_pLogFileGrid);
    info.exportKind = m_exportKind;
    // Only the list that matches the kind is filled; the other stays empty. Clients ticked earlier
    // are thus not returned after switching to the USB stick.
    if (m_exportKind == LogExportInfo::NetworkClients) {
        info.clients = checkedPaths(m_pClientGrid);
    } else if (m_pUsbBrowser) {
        QString displayPath;
        bool bMounted = false;
        const QString path = m_pUsbBrowser->selectedPath(displayPath, bMounted);
        // A folder counts only while its drive is mounted, so there is at most one USB target. The
        // real path is used for copying, the display path for messages.
        if (bMounted && !path.isEmpty())
            info.usbTargets.append(qMakePair(path, displayPath));
    }
    return info;
}

bool GleanixFormLogExport::isComplete(const LogExportInfo &info)
{
    if (info.files.isEmpty())
        return false;
    // A choice needs at least one file and one target of its own kind. Two ticked files with no
    // mounted folder selected are incomplete for the USB stick, even if clients are ticked in the
    // hidden grid.
    return info.exportKind == LogExportInfo::NetworkClients ? !info.clients.isEmpty() : !info.usbTargets.isEmpty();
}

void GleanixFormLogExport::updateOkSoftkey()
{
    // Uses the same test as onFunction, so the key is enabled just when doOK would return a valid
    // result.
    SetSoftkeyEnabled(dialog(), QStringLiteral("screenLogExport"), OkSoftkey, isComplete(choice()),
                      QStringLiteral("myVr"));
}
