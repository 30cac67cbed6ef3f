/*
 * Edits the plug-in's configuration and starts the activation of the NC's user definitions. Values
 * travel from CAppCfg through readSettings into the editors, and back through editorValues and
 * storeEditorValues; updateState compares the two sides after a change on either and sets the save
 * softkey and the visible rows. The softkey functions come in through onFunction, which keeps
 * refreshOnAttach off while a modal screen is open so that pending edits survive. The activation
 * goes on after its function has returned: the signals of SlPmActivateDefFiles lead to the two job
 * slots, which report the outcome in the status bar.
 */
#include "form/GleanixFormSettings.h"

#include "Common.h"
#include "Gleanix.h"
#include "Log.h"
#include "ScreenHelpers.h"
#include "api/FormatErrorCode.h"
#include "cfg/AppCfg.h"

#include <SlGfwCheckBox.h>
#include <SlGfwComboBox.h>
#include <SlGfwHmiDialog.h>
#include <SlGfwLabel.h>
#include <SlGfwLineEdit.h>
#include <SlGfwRadioButton.h>
#include <SlPmActivateDefFiles.h>
#include <SlQFileSvc.h>

#include <QButtonGroup>
#include <QEvent>
#include <QGridLayout>

namespace {

const QString ScreenName = QStringLiteral("screenSettings");
const QString VerticalMenu = QStringLiteral("myVr");
// Both texts serve as button captions and as the values compared and saved, so rewording a caption
// would change the configuration.
const QString Fine = QStringLiteral("FINE");
const QString Coarse = QStringLiteral("COARSE");
constexpr unsigned int SaveSoftkey = 2;
constexpr unsigned int BrowseSoftkey = 3;

// Layout rows of the editors.
enum ERow {
    // Rows count from 1, and the label of row n lies at index n - 1 of m_labels.
    RowServerEnable = 1,
    RowServerIP,
    RowServerPort,
    RowTarget,
    RowProgramDir,
    RowMacroDir,
    RowResultFile,
    RowWorkOffset,
    RowWofsAxes,
    // As rows start at 1, the last row's number is also their count, 9, which hasWidgets checks. A
    // row added at the end has to be named here.
    RowCount = RowWofsAxes
};

// Each pair sets one property of the form being opened. showFileBrowser fills the placeholders in
// the order of their numbers.
const QString FileBrowserArgs = QStringLiteral(
    "-slgfwprop1 formFileBrowser.propCaption=%1 -slgfwprop2 formFileBrowser.propBackScreen=%2 "
    "-slgfwprop3 formFileBrowser.propIsBrowseFile=%3 -slgfwprop4 formFileBrowser.propDriveTypes=%4 "
    "-slgfwprop5 formFileBrowser.propCurrentPath=%5");
const QString WofsMapArgs = QStringLiteral(
    "-slgfwprop1 formWofsMap.propCaption=%1 -slgfwprop2 formWofsMap.propBackScreen=%2 ");
const QString UgudArgs =
    QStringLiteral("-slgfwprop1 formUGUD.propCaption=%1 -slgfwprop2 formUGUD.propBackScreen=%2");
// The file browser lists folders (not files) of the NC and of the PC's disks.
constexpr int BrowseFolders = 0;
constexpr int BrowseDriveTypes = 3;

} // namespace

GleanixFormSettings::GleanixFormSettings(QWidget *parent, const QString &name, Qt::WindowFlags flags)
    : SlGfwDialogForm(parent, name, flags)
{
    setGeometricNavigationEnabled(false);
    // The editors start out empty; attachedToScreen fills them through readSettings.
    createWidgets();
    setCaptionBarElementCount(1);
    setCaptionBarElementText(QStringLiteral("Gleanix - Settings"), 0);
    setStatusBarElementCount(1);
    setStatusBarVisible(true);
    setStatusBarElementAlignment(Qt::AlignLeft, 0);
    // Has to exist before connectWidgets, which connects its signals.
    m_pActivateDefFiles = new SlPmActivateDefFiles(this);
    connectWidgets();
}

GleanixFormSettings::~GleanixFormSettings() = default;

void GleanixFormSettings::createWidgets()
{
    // The object names let scripts and tests find the editors.
    m_pServerEnable = new SlGfwCheckBox(QString(), this, QStringLiteral("checkServerEnable"));
    m_pServerIP = new SlGfwComboBox(this, QStringLiteral("comboServerIP"));
    // Only listed entries can be chosen, so a stored address must be matched to an entry before it
    // can be shown; see offerStoredAddress.
    m_pServerIP->setEditable(false);
    m_pServerIP->setAlignmentOfLineEdit(Qt::AlignLeft);
    m_pServerIP->setListAlignment(Qt::AlignLeft);
    m_pServerIP->setInsertPolicy(0);
    QStringList addresses;
    // IPv6 ones too: a server on ::1 or on an IPv6 address of this computer keeps it when
    // the settings are saved again, instead of being widened to every IPv4 address.
    GetHostAddresses(addresses, true);
    // The list is taken once, when the form is created; later changes to the computer's addresses
    // do not show up in it.
    m_pServerIP->insertItems(0, addresses);
    m_pServerPort = new SlGfwLineEdit(QString(), this, QStringLiteral("editServerPort"));
    m_pTarget = new SlGfwLineEdit(QString(), this, QStringLiteral("editTarget"));
    m_pProgramDir = new SlGfwLineEdit(QString(), this, QStringLiteral("editProgramDir"));
    m_pMacroDir = new SlGfwLineEdit(QString(), this, QStringLiteral("editMacroDir"));
    m_pResultFile = new SlGfwLineEdit(QString(), this, QStringLiteral("editResultFile"));
    m_pResultFile->setReadOnly(true);
    m_pFine = new SlGfwRadioButton(Fine, this, QStringLiteral("radioFine"));
    m_pCoarse = new SlGfwRadioButton(Coarse, this, QStringLiteral("radioCoarse"));
    m_pWofsAxes = new SlGfwLineEdit(QString(), this, QStringLiteral("editWofsAxes"));
    // The map is changed through mapWofsAxes, not by typing.
    m_pWofsAxes->setReadOnly(true);
    m_pWorkOffsetGroup = new QButtonGroup(this);
    // Checking one button unchecks the other, so workOffsetText needs to look at just one of them.
    m_pWorkOffsetGroup->setExclusive(true);
    m_pWorkOffsetGroup->addButton(m_pFine);
    m_pWorkOffsetGroup->addButton(m_pCoarse);

    // Becomes the form's layout(), which addRow and setRowVisible cast back to a grid. It must be
    // created before the first addRow.
    auto *pLayout = new QGridLayout(this);
    addRow(RowServerEnable, QStringLiteral("ORLO Net Server Enable"), m_pServerEnable);
    addRow(RowServerIP, QStringLiteral("ORLO Net Server IP"), m_pServerIP);
    addRow(RowServerPort, QStringLiteral("ORLO Net Server Port"), m_pServerPort);
    addRow(RowTarget, QStringLiteral("Target Path"), m_pTarget);
    addRow(RowProgramDir, QStringLiteral("TVX Program Folder"), m_pProgramDir);
    addRow(RowMacroDir, QStringLiteral("TVX Macro Folder"), m_pMacroDir);
    addRow(RowResultFile, QStringLiteral("TVX Result File"), m_pResultFile);
    // This row has two buttons in columns 2 and 3 instead of one editor across both, so addRow
    // places the label alone.
    addRow(RowWorkOffset, QStringLiteral("Work Offset Type"), nullptr);
    pLayout->addWidget(m_pFine, RowWorkOffset, 2, 1, 1);
    pLayout->addWidget(m_pCoarse, RowWorkOffset, 3, 1, 1);
    addRow(RowWofsAxes, QStringLiteral("Work Offset Axes Map"), m_pWofsAxes);
}

// Call it once per row and in ascending order: the label is appended to m_labels, and
// setRowVisible finds it there by row number. Skipping a row or swapping two would hide the wrong
// labels. A null editor leaves the columns beside the label free.
void GleanixFormSettings::addRow(int nRow, const QString &title, QWidget *pEditor)
{
    auto *pLayout = static_cast<QGridLayout *>(layout());
    auto *pLabel = new SlGfwLabel(QStringLiteral("%1: ").arg(title), this);
    m_labels.append(pLabel);
    pLayout->addWidget(pLabel, nRow, 1, 1, 1);
    if (pEditor)
        pLayout->addWidget(pEditor, nRow, 2, 1, 2);
}

void GleanixFormSettings::connectWidgets()
{
    // The read-only fields are connected as well, because the code itself can change their text.
    const QList<SlGfwLineEdit *> lineEdits{m_pServerPort, m_pTarget,     m_pProgramDir,
                                           m_pMacroDir,   m_pResultFile, m_pWofsAxes};
    for (SlGfwLineEdit *pLineEdit : lineEdits) {
        connect(pLineEdit, QOverload<const QString &, QWidget *>::of(&SlGfwLineEdit::textChanged), this,
                &GleanixFormSettings::slotLineEditTextChanged);
        // The filter lets the form see the focus arrive in an editor, which decides on the browse
        // softkey.
        pLineEdit->installEventFilter(this);
    }
    for (SlGfwRadioButton *pButton : {m_pFine, m_pCoarse}) {
        connect(pButton, &SlGfwRadioButton::toggled, this, &GleanixFormSettings::slotRaidoButtonToggled);
        pButton->installEventFilter(this);
    }
    connect(m_pServerEnable, &SlGfwCheckBox::stateChanged, this, &GleanixFormSettings::slotCheckboxStateChanged);
    m_pServerEnable->installEventFilter(this);
    connect(m_pServerIP, &SlGfwComboBox::valueChanged, this, &GleanixFormSettings::slotComboBoxValueChanged);
    m_pServerIP->installEventFilter(this);
    // The stored side of the comparison changes too: an edit of the file on disk.
    connect(&CAppCfg::instance(), &CAppCfg::signalValuesChanged, this, &GleanixFormSettings::updateState);
    // JobData hands over the files to activate and its slot starts the activation; JobCompleted
    // brings the result.
    connect(m_pActivateDefFiles, &SlPmActivateDefFiles::JobData, this,
            &GleanixFormSettings::slotJobData4ActivateUGUD);
    connect(m_pActivateDefFiles, &SlPmActivateDefFiles::JobCompleted, this,
            &GleanixFormSettings::slotJobCompleted4ActivateUGUD);
}

// Guards the methods that use the editors without checking each pointer. The label count must
// match too, since rows are looked up by index. m_pActivateDefFiles is not covered and is checked
// where it is used.
bool GleanixFormSettings::hasWidgets() const
{
    return m_pServerEnable && m_pServerIP && m_pServerPort && m_pTarget && m_pProgramDir && m_pMacroDir
           && m_pResultFile && m_pFine && m_pCoarse && m_pWofsAxes && m_labels.size() == RowCount
           && !m_labels.contains(nullptr);
}

// --- Framework calls -------------------------------------------------------------

void GleanixFormSettings::attachedToScreen(const QString &screenName)
{
    // On an ordinary arrival the stored values replace whatever the editors held, unsaved edits
    // included. The flag is off only while onFunction runs.
    if (refreshOnAttach) {
        readSettings();
        updateState();
    }
    // The browse softkey follows the focus; on arrival no path field may have it yet.
    if (hasWidgets())
        updateBrowseSoftkey(focusWidget());
    SlGfwDialogForm::attachedToScreen(screenName);
}

void GleanixFormSettings::onFunction(const QString &name, const QString &args, bool &handled)
{
    // The position in this list is the case number below, for example 2 for showFileBrowser. The
    // last name, at 4, is handled by the default branch, so a name added behind it needs a case of
    // its own.
    static const QStringList functions{QStringLiteral("readSettings"), QStringLiteral("saveSettings"),
                                       QStringLiteral("showFileBrowser"), QStringLiteral("activateUGUD"),
                                       QStringLiteral("mapWofsAxes")};
    const int nFunction = functions.indexOf(name);
    if (nFunction >= 0) {
        handled = true;
        // The operator's unsaved edits survive the screens opened from here: coming
        // back attaches this form again, which must not read the settings anew.
        QWidget *pFocused = focusWidget();
        // Turned back on after the switch. The modal screens return their result to the call, so
        // the form is attached again before that happens.
        refreshOnAttach = false;
        switch (nFunction) {
        case 0:
            readSettings();
            updateState();
            break;
        case 1:
            saveSettings();
            break;
        case 2:
            // Gets the focus noted before the switch, which tells which path field the operator
            // was in.
            showFileBrowser(pFocused);
            break;
        case 3:
            activateUgud();
            break;
        default:
            mapWofsAxes();
            break;
        }
        refreshOnAttach = true;
        // Puts the operator back into the field they came from, whatever the function did with the
        // focus.
        if (pFocused)
            pFocused->setFocus(Qt::OtherFocusReason);
    }
    if (!handled)
        SlGfwDialogForm::onFunction(name, args, handled);
}

bool GleanixFormSettings::eventFilter(QObject *pWatched, QEvent *pEvent)
{
    // Looks only at the focus arriving; the event itself goes on to the base class.
    if (pEvent->type() == QEvent::FocusIn && hasWidgets())
        updateBrowseSoftkey(qobject_cast<QWidget *>(pWatched));
    return SlGfwDialogForm::eventFilter(pWatched, pEvent);
}

// Takes the widget as a parameter because the event filter passes the one that is just receiving
// the focus. A null widget switches the softkey off.
void GleanixFormSettings::updateBrowseSoftkey(QWidget *pFocused)
{
    const bool bBrowsable = browseTarget(pFocused) != nullptr
                            || (pFocused && pFocused == m_pResultFile && !m_pResultFile->isReadOnly());
    SetSoftkeyEnabled(dialog(), ScreenName, BrowseSoftkey, bBrowsable, VerticalMenu);
}

// --- Editor changes ---------------------------------------------------------------

void GleanixFormSettings::slotLineEditTextChanged(const QString &, QWidget *)
{
    // Which editor changed does not matter, as updateState compares all nine values. The other
    // three editor slots do the same.
    updateState();
}

void GleanixFormSettings::slotRaidoButtonToggled(bool)
{
    updateState();
}

void GleanixFormSettings::slotComboBoxValueChanged(QWidget *)
{
    updateState();
}

void GleanixFormSettings::slotCheckboxStateChanged(int)
{
    updateState();
}

// --- Reading, comparing and saving ------------------------------------------------

void GleanixFormSettings::readSettings()
{
    if (!hasWidgets())
        return;
    SValues stored;
    // All nine arguments are strings passed by position, so two swapped ones would still compile.
    // Keep the order equal here, in updateState and in SaveValues.
    const bool bOk = CAppCfg::instance().GetValues(stored.target, stored.workOffset, stored.wofsAxes,
                                                   stored.netServerEnable, stored.netServerIP,
                                                   stored.netServerPort, stored.macroDir, stored.programDir,
                                                   stored.resultFile);
    // If the stored address is not in the list, the first entry is shown in its place. The editor
    // then differs from the stored value, and updateState offers to save. With an empty list the
    // stored text is left as it is.
    if (m_pServerIP->count() > 0 && !offerStoredAddress(stored.netServerIP))
        stored.netServerIP = m_pServerIP->itemText(0);

    QWidget *pFocused = focusWidget();
    // The focused editor gives up the focus while the values are replaced and gets it back
    // afterwards.
    if (pFocused)
        pFocused->clearFocus();
    m_pTarget->setValue(stored.target);
    // Any text other than FINE, in whatever case, selects the coarse button. A stored "fine"
    // checks the fine button, but editorValues then yields "FINE", which updateState counts as a
    // change.
    const bool bFine = stored.workOffset.compare(Fine, Qt::CaseInsensitive) == 0;
    (bFine ? m_pFine : m_pCoarse)->setChecked(true);
    m_pWofsAxes->setValue(stored.wofsAxes);
    // Exactly "1" means on; any other text, also an empty one, shows as off. editorValues writes
    // "1" or "0".
    m_pServerEnable->setChecked(stored.netServerEnable == QLatin1String("1"));
    // The list cannot be edited, so this selects an existing entry. That is why offerStoredAddress
    // ran before.
    m_pServerIP->setCurrentText(stored.netServerIP);
    m_pServerPort->setValue(stored.netServerPort);
    m_pMacroDir->setValue(stored.macroDir);
    m_pProgramDir->setValue(stored.programDir);
    m_pResultFile->setValue(stored.resultFile);
    if (pFocused)
        pFocused->setFocus(Qt::OtherFocusReason);
    // The result comes first and the places that cannot be written follow, joined by a full stop
    // and a space into one line.
    QStringList status{bOk ? QStringLiteral("Read settings succeeded") : QStringLiteral("Read settings failed")};
    // What the plug-in cannot write is said where the operator starts.
    if (const auto *pMain = qobject_cast<Gleanix *>(dialog()))
        status += pMain->unwritablePlaces();
    setStatusBarElementText(status.join(QStringLiteral(". ")), 0);
}

// An entry that names the stored address in another spelling ("[::]" for "::") takes the
// stored spelling, so that showing it is no change.
bool GleanixFormSettings::offerStoredAddress(const QString &stored)
{
    // An entry with the very same spelling is taken first, so no entry gets renamed without need.
    // The match is as strict as the comparison in updateState.
    if (m_pServerIP->findText(stored, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0)
        return true;
    for (int nIndex = 0; nIndex < m_pServerIP->count(); ++nIndex) {
        if (IsSameHostAddress(m_pServerIP->itemText(nIndex), stored)) {
            m_pServerIP->setItemText(nIndex, stored);
            return true;
        }
    }
    // The caller then falls back on the first entry.
    return false;
}

void GleanixFormSettings::updateState()
{
    if (!hasWidgets())
        return;
    // The stored values are fetched anew on each call rather than remembered from readSettings, so
    // a configuration changed elsewhere is compared correctly.
    SValues stored;
    CAppCfg::instance().GetValues(stored.target, stored.workOffset, stored.wofsAxes, stored.netServerEnable,
                                  stored.netServerIP, stored.netServerPort, stored.macroDir, stored.programDir,
                                  stored.resultFile);
    const SValues edited = editorValues();
    // The texts are compared as they stand, without trimming or ignoring case: a blank added to
    // the target path already enables the save softkey.
    const bool bModified = edited.target != stored.target || edited.workOffset != stored.workOffset
                           || edited.wofsAxes != stored.wofsAxes
                           || edited.netServerEnable != stored.netServerEnable
                           || edited.netServerIP != stored.netServerIP
                           || edited.netServerPort != stored.netServerPort || edited.macroDir != stored.macroDir
                           || edited.programDir != stored.programDir || edited.resultFile != stored.resultFile;
    SetSoftkeyEnabled(dialog(), ScreenName, SaveSoftkey, bModified, VerticalMenu);

    // The server's own settings only matter with the server; the target folder only
    // without it.
    const bool bServer = m_pServerEnable->isChecked();
    // Switching the server on hides the target row and shows these four; switching it off does the
    // reverse. Hidden editors keep their text, and it is still compared and saved. The remaining
    // rows are not touched.
    for (int nRow : {RowServerIP, RowServerPort, RowProgramDir, RowMacroDir})
        setRowVisible(nRow, bServer);
    setRowVisible(RowTarget, !bServer);
}

void GleanixFormSettings::saveSettings()
{
    if (!hasWidgets())
        return;
    // A "no" leaves both the editors and the stored configuration as they are.
    if (ask(QStringLiteral("Do you want to save settings?")))
        storeEditorValues();
}

// Saves without asking, because saveSettings and mapWofsAxes have each put their own question
// before.
bool GleanixFormSettings::storeEditorValues()
{
    QWidget *pFocused = focusWidget();
    // The focus is taken away before the editors are read, and given back once the values are
    // saved.
    if (pFocused)
        pFocused->clearFocus();
    // Takes all nine values, including those of the rows hidden at the moment.
    const SValues values = editorValues();
    QString errInfo;
    const bool bOk = CAppCfg::instance().SaveValues(values.target, values.workOffset, values.wofsAxes,
                                                    values.netServerEnable, values.netServerIP,
                                                    values.netServerPort, values.macroDir, values.programDir,
                                                    values.resultFile, errInfo);
    if (pFocused)
        pFocused->setFocus(Qt::OtherFocusReason);
    // The message from SaveValues is appended on success as well as on failure.
    const QString status = bOk ? QStringLiteral("Save settings succeeded. %1") : QStringLiteral("Save settings failed. %1");
    setStatusBarElementText(status.arg(errInfo), 0);
    // Compares again with what is stored now: after a save that kept the values as entered the
    // save softkey goes off, after a failed one it stays on.
    updateState();
    return bOk;
}

// Takes a snapshot of the editors in the form in which the configuration stores them. It reads the
// pointers unchecked, so callers test hasWidgets first, directly or further up.
GleanixFormSettings::SValues GleanixFormSettings::editorValues() const
{
    SValues values;
    values.target = m_pTarget->text();
    values.workOffset = workOffsetText();
    values.wofsAxes = m_pWofsAxes->text();
    values.netServerEnable = m_pServerEnable->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    values.netServerIP = m_pServerIP->currentText();
    values.netServerPort = m_pServerPort->text();
    values.macroDir = m_pMacroDir->text();
    values.programDir = m_pProgramDir->text();
    values.resultFile = m_pResultFile->text();
    return values;
}

QString GleanixFormSettings::workOffsetText() const
{
    return m_pFine->isChecked() ? Fine : Coarse;
}

void GleanixFormSettings::setRowVisible(int nRow, bool bVisible)
{
    // Row 4, the target path, has its label at index 3.
    m_labels.at(nRow - 1)->setVisible(bVisible);
    // Looks at column 2 only. That is enough for the rows it is called for, whose single editor
    // starts there; the work-offset row has a second button in column 3 that this would miss.
    QLayoutItem *pItem = static_cast<QGridLayout *>(layout())->itemAtPosition(nRow, 2);
    if (pItem && pItem->widget())
        pItem->widget()->setVisible(bVisible);
}

// --- Screens opened from here -------------------------------------------------------

SlGfwLineEdit *GleanixFormSettings::browseTarget(QWidget *pWidget) const
{
    // Hidden rows do not count. isVisibleTo asks whether the editor would show if the form did, so
    // the answer is also right while the form itself is not on display yet.
    for (SlGfwLineEdit *pEditor : {m_pTarget, m_pProgramDir, m_pMacroDir}) {
        if (pWidget == pEditor && pEditor->isVisibleTo(this))
            return pEditor;
    }
    return nullptr;
}

void GleanixFormSettings::showFileBrowser(QWidget *pFocused)
{
    if (!hasWidgets())
        return;
    // Without a visible path field in focus there is nowhere to put a result, so no screen is
    // opened.
    SlGfwLineEdit *pEditor = browseTarget(pFocused);
    if (!pEditor)
        return;
    QString caption = QStringLiteral("Select target path");
    if (pEditor == m_pMacroDir)
        caption = QStringLiteral("Select TVX macro folder");
    else if (pEditor == m_pProgramDir)
        caption = QStringLiteral("Select TVX program folder");
    // The first call fills %1 and %2 in one go; each later one takes the lowest number left: %3
    // becomes 0, %4 becomes 3 and %5 the path. The path goes in last, so that a percent sign
    // followed by a digit in a folder name is not taken for a placeholder.
    const QString args = FileBrowserArgs.arg(caption, ScreenName)
                             .arg(BrowseFolders)
                             .arg(BrowseDriveTypes)
                             .arg(pEditor->text().trimmed());
    const QString path = execModal(QStringLiteral("screenFileBrowser"), args);
    // An empty answer keeps the old path. A chosen one is merely an edit until the operator saves.
    if (!path.isEmpty())
        pEditor->setValue(path);
    updateState();
}

void GleanixFormSettings::mapWofsAxes()
{
    if (!hasWidgets())
        return;
    const QString oldMap = m_pWofsAxes->text().trimmed();
    const QString newMap =
        execModal(QStringLiteral("screenWofsMap"), WofsMapArgs.arg(QStringLiteral("Map Work Offset Axes"), ScreenName))
            .trimmed();
    // The question is put only for a map that is not empty and differs from the old one. On a "no"
    // the editor keeps the old map.
    if (!newMap.isEmpty() && newMap != oldMap && ask(QStringLiteral("Do you want to save work offset axes map?"))) {
        m_pWofsAxes->setValue(newMap);
        // Saves the whole form and not the map alone, so other pending edits are stored along with
        // it.
        storeEditorValues();
    }
    updateState();
}

void GleanixFormSettings::activateUgud()
{
    if (!hasWidgets())
        return;
    // The modal screen answers with the full text of the file to activate. An empty text ends the
    // function without a question.
    const QString fileText =
        execModal(QStringLiteral("screenUGUD"), UgudArgs.arg(QStringLiteral("Activate UGUD"), ScreenName));
    if (!fileText.isEmpty() && ask(QStringLiteral("Do you want to activate UGUD?")))
        startUgudActivation(fileText);
    updateState();
}

QString GleanixFormSettings::execModal(const QString &screenName, const QString &args)
{
    SlGfwHmiDialog *pDialog = dialog();
    // Without a dialog the answer is the empty text, which the callers treat like a screen left
    // without a choice.
    return pDialog ? pDialog->execModalScreen(screenName, args).toString() : QString();
}

bool GleanixFormSettings::ask(const QString &question)
{
    return ShowMessageScreen(dialog(), ScreenName, question, QStringLiteral("Query"));
}

// --- UGUD activation ----------------------------------------------------------------

void GleanixFormSettings::startUgudActivation(const QString &fileText)
{
    // Stays in the status bar until a failure below or one of the job slots replaces it.
    setStatusBarElementText(QStringLiteral("Activating UGUD ..."), 0);
    const QString ncFile = CAppCfg::instance().GetUgudNcFile();
    QString errInfo;
    // The file has to be on the NC before the check, which is given the NC path.
    if (!saveUgudFile(fileText, errInfo)) {
        activationFailed(QStringLiteral("Cannot save file"),
                         QStringLiteral("Activate UGUD failed. File=%1, ErrInfo=%2").arg(ncFile, errInfo));
        return;
    }
    // Only a check that could not be started is reported here. Otherwise the work goes on in
    // slotJobData4ActivateUGUD.
    if (!m_pActivateDefFiles || !m_pActivateDefFiles->CheckForDefinitionFiles({ncFile}))
        activationFailed(QStringLiteral("Cannot check file"),
                         QStringLiteral("Activate UGUD failed. File=%1, ErrInfo=Cannot check file").arg(ncFile));
}

// Writes the text to a temporary file first and then has the file service copy that to the NC. On
// failure errInfo names the step that failed, and the caller passes it to the log.
bool GleanixFormSettings::saveUgudFile(const QString &fileText, QString &errInfo) const
{
    const CAppCfg &cfg = CAppCfg::instance();
    const QString tempFile = cfg.GetUgudTempFile();
    QString writeError;
    if (!WriteTextFile(tempFile, {fileText}, writeError)) {
        errInfo = QStringLiteral("Cannot write file");
        return false;
    }
    SlQFileSvc fileSvc;
    if (fileSvc.init() != 0) {
        errInfo = QStringLiteral("Cannot init filesvc");
        return false;
    }
    if (fileSvc.copyFile(tempFile, cfg.GetUgudNcFile(), true) != 0) {
        // Once init has succeeded, each way out has to call fini; after a failed init there is
        // nothing to close.
        fileSvc.fini();
        errInfo = QStringLiteral("Cannot copy file");
        return false;
    }
    // Reached only after a successful copy. A failed one leaves the temporary file in place.
    RemoveFile(tempFile);
    fileSvc.fini();
    return true;
}

// The operator sees the short reason, while the log gets the caller's full text with the file
// name.
void GleanixFormSettings::activationFailed(const QString &reason, const QString &logText)
{
    setStatusBarElementText(QStringLiteral("Activate UGUD failed. ErrInfo=%1").arg(reason), 0);
    LogError(logText);
}

void GleanixFormSettings::slotJobData4ActivateUGUD(const QStringList &filesToActivate, const QString &)
{
    // If the activation could be started, nothing is reported yet: slotJobCompleted4ActivateUGUD
    // does that. The mode asks for existing values to be kept.
    if (m_pActivateDefFiles
        && m_pActivateDefFiles->ActivateDefinitionFiles(filesToActivate, SlPmActivateDefFiles::ModeActivateKeepValues))
        return;
    activationFailed(QStringLiteral("Cannot activate file"),
                     QStringLiteral("Activate UGUD failed. File=%1, ErrInfo=Cannot activate file")
                         .arg(filesToActivate.join(QLatin1Char(','))));
}

void GleanixFormSettings::slotJobCompleted4ActivateUGUD(const QVector<long> &errCodes, const QStringList &,
                                                        bool bCanceled)
{
    // The codes are formatted before the cases are told apart, since both the canceled and the
    // failed case log them.
    QStringList codes;
    for (long code : errCodes)
        codes.append(formatErrorCode(code));
    const QString codeList = codes.join(QLatin1Char(','));
    // Cancellation is tested first: a canceled job without error codes would otherwise pass for a
    // success, which is recognised by the empty list alone.
    if (bCanceled) {
        setStatusBarElementText(QStringLiteral("Activate UGUD failed. ErrInfo=Canceled"), 0);
        LogError(QStringLiteral("Activate UGUD failed. ErrInfo=Canceled, ErrCodes=%1").arg(codeList));
    } else if (errCodes.isEmpty()) {
        setStatusBarElementText(QStringLiteral("Activate UGUD succeeded. Please restart HMI."), 0);
        LogInfo(QStringLiteral("Activate UGUD succeeded"));
    } else {
        const QString text = QStringLiteral("Activate UGUD failed. ErrCodes=%1").arg(codeList);
        setStatusBarElementText(text, 0);
        LogError(text);
    }
}
