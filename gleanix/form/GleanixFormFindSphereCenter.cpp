/*
 * Lets the operator edit a measuring program, enter two radii and a work offset, and prepare the
 * run on the control. Attaching loads the program from disk into the editor, and each edit
 * re-evaluates the Run softkey through readInputs, the same check runProgram repeats. After a
 * confirmed question, runProgram saves the text, copies and selects the program, writes the inputs
 * and switches to the machine area. Progress comes back through showResult, whose stored state
 * drives the status text, the softkey and the three centre fields.
 */
#include "form/GleanixFormFindSphereCenter.h"

#include "Common.h"
#include "Gleanix.h"
#include "Log.h"
#include "ScreenHelpers.h"
#include "api/FormatErrorCode.h"
#include "api/NcStatus.h"
#include "cfg/AppCfg.h"

#include <SlGfwHmiDialog.h>
#include <SlGfwLabel.h>
#include <SlGfwLineEdit.h>
#include <SlGfwTextEdit.h>
#include <SlQFileSvc.h>

#include <QEvent>
#include <QGridLayout>
#include <QTextCursor>

namespace {

const char ScreenName[] = "screenFindSphereCenter";
const char MenuName[] = "myVr";
constexpr unsigned int RunSoftkey = 1;
// Any other value of m_programState means neither executing nor finished: the status text is then
// empty and the state does not block Run.
constexpr int StateExecuting = 1;
constexpr int StateFinished = 2;
constexpr unsigned long SelectChannel = 1;
const char ProgramInUse[] = "0x8300c4bc";

QString screenName()
{
    return QString::fromLatin1(ScreenName);
}

// The positive number an input field shows, or false.
bool readPositive(const SlGfwLineEdit *pEdit, double &value)
{
    // Zero is refused, so the initial "0" in both radius fields keeps Run disabled until the
    // operator enters real radii. Use the value only when the result is true.
    return pEdit && ToDouble(pEdit->displayText().trimmed(), value) && value > 0;
}

} // namespace

GleanixFormFindSphereCenter::GleanixFormFindSphereCenter(QWidget *parent, const QString &name,
                                                         Qt::WindowFlags flags)
    : SlGfwDialogForm(parent, name, flags)
{
    setGeometricNavigationEnabled(false);
    createWidgets();
    setStatusBarElementCount(1);
    setStatusBarVisible(true);
    setStatusBarElementAlignment(Qt::AlignLeft, 0);
    setCaptionBarElementCount(1);
    setCaptionBarElementText(QStringLiteral("Gleanix - Find Sphere Center"), 0);
    createLayout();
    if (m_pProgramEdit)
        connect(m_pProgramEdit, &SlGfwTextEdit::textChanged, this,
                &GleanixFormFindSphereCenter::slotTextEditTextChanged);
    // These connections are matched by signature text at run time, so a changed parameter list in
    // the slot still compiles and merely stops the updates. The three centre fields are left out
    // because they are output only.
    for (SlGfwLineEdit *pEdit : {m_pSphereRadiusEdit, m_pProbeRadiusEdit, m_pWorkOffsetEdit}) {
        if (pEdit)
            connect(pEdit, SIGNAL(textChanged(const QString &, QWidget *)), this,
                    SLOT(slotLineEditTextChanged(const QString &, QWidget *)));
    }
}

GleanixFormFindSphereCenter::~GleanixFormFindSphereCenter() = default;

void GleanixFormFindSphereCenter::createWidgets()
{
    m_pProgramEdit = new SlGfwTextEdit(this);
    m_pProgramEdit->setReadOnly(false);
    // Without wrapping, each program line stays one row on the screen, and long lines scroll
    // sideways.
    m_pProgramEdit->setWordWrapMode(QTextOption::NoWrap);
    m_pProgramEdit->setLineWrapMode(QTextEdit::NoWrap);
    m_pProgramEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Tab moves on to the next field instead of putting a tab character into the program.
    m_pProgramEdit->setTabChangesFocus(true);
    m_pSphereRadiusEdit = createLineEdit(m_pSphereRadiusLabel, QStringLiteral("Sphere Radius: "),
                                         QStringLiteral("0"), QStringLiteral("Sphere radius (mm)"), false);
    m_pProbeRadiusEdit = createLineEdit(m_pProbeRadiusLabel, QStringLiteral("Probe Radius: "),
                                        QStringLiteral("0"), QStringLiteral("Probe radius (mm)"), false);
    m_pWorkOffsetEdit = createLineEdit(m_pWorkOffsetLabel, QStringLiteral("Work Offset: "),
                                       QStringLiteral("G54"),
                                       QStringLiteral("Work offset (ie G54, G55, etc)"), false);
    m_pCenterXEdit = createLineEdit(m_pCenterXLabel, QStringLiteral("Sphere Center X: "), QString(),
                                    QStringLiteral("Measured sphere center (X)"), true);
    m_pCenterYEdit = createLineEdit(m_pCenterYLabel, QStringLiteral("Sphere Center Y: "), QString(),
                                    QStringLiteral("Measured sphere center (Y)"), true);
    m_pCenterZEdit = createLineEdit(m_pCenterZLabel, QStringLiteral("Sphere Center Z: "), QString(),
                                    QStringLiteral("Measured sphere center (Z)"), true);
}

SlGfwLineEdit *GleanixFormFindSphereCenter::createLineEdit(SlGfwLabel *&pLabel, const QString &labelText,
                                                           const QString &value, const QString &toolTip,
                                                           bool bReadOnly)
{
    // The reference parameter stores the new label in the caller's member, while the edit field is
    // the return value. Both are children of the form, which deletes them.
    pLabel = new SlGfwLabel(labelText, this);
    pLabel->setToolTip(toolTip);
    auto *pEdit = new SlGfwLineEdit(value, this);
    pEdit->setToolTip(toolTip);
    pEdit->setReadOnly(bReadOnly);
    return pEdit;
}

void GleanixFormFindSphereCenter::createLayout()
{
    const QList<QWidget *> inputs{m_pSphereRadiusLabel, m_pSphereRadiusEdit, m_pProbeRadiusLabel,
                                  m_pProbeRadiusEdit,   m_pWorkOffsetLabel,  m_pWorkOffsetEdit};
    const QList<QWidget *> results{m_pCenterXLabel, m_pCenterXEdit, m_pCenterYLabel,
                                   m_pCenterYEdit,  m_pCenterZLabel, m_pCenterZEdit};
    // One missing widget leaves the form without any layout, so the loop below can index both
    // lists without null checks.
    if (!m_pProgramEdit || inputs.contains(nullptr) || results.contains(nullptr))
        return;
    auto *pLayout = new QGridLayout(this);
    pLayout->addWidget(m_pProgramEdit, 1, 1, 1, 4);
    // Both lists alternate label and field, so entry 2 * row is a label and the next one its
    // field. Row 1 takes entries 2 and 3: probe radius goes to grid row 3, columns 1 and 2, and
    // centre Y to columns 3 and 4.
    for (int row = 0; row < 3; ++row) {
        pLayout->addWidget(inputs.at(2 * row), row + 2, 1);
        pLayout->addWidget(inputs.at(2 * row + 1), row + 2, 2);
        pLayout->addWidget(results.at(2 * row), row + 2, 3);
        pLayout->addWidget(results.at(2 * row + 1), row + 2, 4);
    }
}

bool GleanixFormFindSphereCenter::eventFilter(QObject *pWatched, QEvent *pEvent)
{
    // The first paint after an attach shows the program from its first line, unfocused.
    if (m_pProgramEdit && pWatched == m_pProgramEdit && pEvent && pEvent->type() == QEvent::Paint
        && !m_cursorReset) {
        // Set before the cursor moves, so a paint caused by the move itself goes to the base class
        // instead of coming back in here.
        m_cursorReset = true;
        m_pProgramEdit->moveCursor(QTextCursor::Start);
        m_pProgramEdit->clearFocus();
        return true;
    }
    return SlGfwDialogForm::eventFilter(pWatched, pEvent);
}

void GleanixFormFindSphereCenter::attachedToScreen(const QString &screenName)
{
    m_cursorReset = false;
    // A normal attach replaces the editor text with the file's, so unsaved edits do not outlive
    // it. The status is set first, because loadProgram may then overwrite it with a read error
    // that has to stay visible.
    if (m_refreshOnAttach) {
        updateStatus();
        loadProgram();
    }
    SlGfwDialogForm::attachedToScreen(screenName);
}

void GleanixFormFindSphereCenter::onFunction(const QString &name, const QString &args, bool &handled)
{
    if (name == QLatin1String("doRun") && dialog()) {
        // The question is a screen of its own, and coming back from it can attach this form again.
        // A refresh at that point would reload the file and discard the edits runProgram is about
        // to save, so it stays off until the run is through.
        m_refreshOnAttach = false;
        if (ShowMessageScreen(dialog(), screenName(),
                              QStringLiteral("Do you want to save and run this program to find sphere center?"),
                              QStringLiteral("Query")))
            runProgram();
        m_refreshOnAttach = true;
        // Answering no also counts as handled, so the base class does not see doRun in either
        // case.
        handled = true;
    }
    if (!handled)
        SlGfwDialogForm::onFunction(name, args, handled);
}

void GleanixFormFindSphereCenter::showResult(int state, double x, double y, double z)
{
    m_programState = state;
    updateStatus();
    updateRunSoftkey();
    // Coordinates count only in the finished state. Any other state empties the fields, so the
    // centre of an earlier run is not taken for the current one.
    const bool hasResult = state == StateFinished;
    const QList<QPair<SlGfwLineEdit *, double>> fields{{m_pCenterXEdit, x}, {m_pCenterYEdit, y}, {m_pCenterZEdit, z}};
    for (const auto &field : fields) {
        if (field.first)
            field.first->setText(hasResult ? ToShortestText(field.second) : QString());
    }
}

void GleanixFormFindSphereCenter::slotTextEditTextChanged()
{
    updateRunSoftkey();
}

void GleanixFormFindSphereCenter::slotLineEditTextChanged(const QString &, QWidget *)
{
    updateRunSoftkey();
}

void GleanixFormFindSphereCenter::loadProgram()
{
    if (!m_pProgramEdit)
        return;
    // Clearing both texts first means that a failed load leaves an empty editor, which disables
    // Run, and an empty m_loadedText, so saveProgram sees no edit to write over the file.
    m_pProgramEdit->clear();
    m_loadedText.clear();
    const QString file = CAppCfg::instance().GetFindSphereCenterProgram();
    QStringList lines;
    QString errInfo;
    if (!ReadTextFile(file, lines, errInfo, 0)) {
        setStatusBarElementText(QStringLiteral("Cannot read program file. File=%1").arg(GetFileName(file)), 0);
        LogError(QStringLiteral("Cannot read program file. File=%1").arg(file));
        return;
    }
    if (lines.isEmpty()) {
        setStatusBarElementText(QStringLiteral("Invalid program file. File=%1").arg(GetFileName(file)), 0);
        LogError(QStringLiteral("Invalid program file. File=%1").arg(file));
        return;
    }
    // One paragraph per line, taken as plain text: a comment such as "; <probe>" must not be
    // read as markup and lost when the program is saved again.
    m_pProgramEdit->setPlainText(lines.join(QLatin1Char('\n')));
    // Read back from the editor rather than taken from the lines, because the editor may normalise
    // characters and line ends. saveProgram compares against this text, and only the operator's
    // edits should make a difference there.
    m_loadedText = m_pProgramEdit->toPlainText();
}

bool GleanixFormFindSphereCenter::saveProgram(const QString &file, QString &errInfo)
{
    const QString text = m_pProgramEdit ? m_pProgramEdit->toPlainText() : QString();
    if (text == m_loadedText)
        return true;
    // The whole program goes out as a single list entry that already contains its line breaks.
    return WriteTextFile(file, {text}, errInfo);
}

bool GleanixFormFindSphereCenter::readInputs(double &sphereRadius, double &probeRadius,
                                             int &workOffset) const
{
    if (!readPositive(m_pSphereRadiusEdit, sphereRadius) || !readPositive(m_pProbeRadiusEdit, probeRadius)
        || !m_pWorkOffsetEdit)
        return false;
    // Validity comes from the separate flag, not from the index. The output parameters are
    // meaningful only when the method returns true.
    bool valid = false;
    workOffset = GetWorkOffsetIndex(m_pWorkOffsetEdit->displayText().trimmed(), &valid);
    return valid;
}

bool GleanixFormFindSphereCenter::copyAndSelectProgram(const QString &localFile, const QString &ncFile,
                                                       QString &errInfo)
{
    SlQFileSvc fileSvc;
    long code = fileSvc.init();
    // A failed init returns without fini; once init has succeeded, both outcomes below run through
    // the fini call.
    if (code != 0) {
        errInfo = QStringLiteral("Cannot init filesvc (%1)").arg(formatErrorCode(code));
        return false;
    }
    code = fileSvc.copyFile(localFile, ncFile, true);
    if (code != 0) {
        const QString codeText = formatErrorCode(code);
        // The comparison is made on formatted text, so ProgramInUse has to match the output of
        // formatErrorCode exactly, including prefix and letter case.
        errInfo = codeText == QLatin1String(ProgramInUse) ? QStringLiteral("Program is occupied")
                                                          : QStringLiteral("Cannot copy program (%1)").arg(codeText);
    } else if ((code = fileSvc.select(ncFile, SelectChannel)) != 0) {
        errInfo = QStringLiteral("Cannot select program (%1)").arg(formatErrorCode(code));
    }
    fileSvc.fini();
    // The variable holds the copy result, or the select result once the copy has succeeded, so
    // zero means that both steps worked.
    return code == 0;
}

void GleanixFormFindSphereCenter::runProgram()
{
    double sphereRadius = 0;
    double probeRadius = 0;
    int workOffset = 0;
    // Checked before anything is touched, so bad input changes neither the file nor the control.
    // From here on the order matters: the copy reads the file on disk and therefore needs the save
    // first. A later failure ends the run but does not undo the steps already done.
    if (!readInputs(sphereRadius, probeRadius, workOffset)) {
        setStatusBarElementText(QStringLiteral("Please input values"), 0);
        return;
    }
    const CAppCfg &cfg = CAppCfg::instance();
    const QString localFile = cfg.GetFindSphereCenterProgram();
    const QString programName = GetFileName(localFile);
    const QString ncFile = QStringLiteral("%1/%2").arg(cfg.GetProgramDir(), programName);
    QString errInfo;
    if (!saveProgram(localFile, errInfo)) {
        failRun(programName, QStringLiteral("Cannot save program (%1)").arg(errInfo));
        return;
    }
    if (!copyAndSelectProgram(localFile, ncFile, errInfo)) {
        failRun(programName, errInfo);
        return;
    }
    auto *pGleanix = qobject_cast<Gleanix *>(dialog());
    // When the dialog is not a Gleanix, nothing is written and NoNcAccess stands as the result, so
    // one check covers both cases.
    const int result = pGleanix ? pGleanix->writeFindSphereParams(sphereRadius, probeRadius, workOffset)
                                : NcStatus::NoNcAccess;
    if (result != 0) {
        failRun(programName, QStringLiteral("Cannot save input values (%1)").arg(result));
        return;
    }
    if (dialog())
        dialog()->switchToArea(QStringLiteral("AreaMachine"), QStringLiteral("SlMachine"), QString(), false);
}

void GleanixFormFindSphereCenter::failRun(const QString &programName, const QString &reason)
{
    // The operator sees only the reason; the log entry also names the program.
    setStatusBarElementText(QStringLiteral("Run program failed. ErrInfo=%1").arg(reason), 0);
    LogError(QStringLiteral("Run program failed. PrgName=%1, ErrInfo=%2").arg(programName, reason));
}

void GleanixFormFindSphereCenter::updateStatus()
{
    QString text;
    if (m_programState == StateExecuting)
        text = QStringLiteral("The program is executing");
    else if (m_programState == StateFinished)
        text = QStringLiteral("The program execution finished");
    // With no matching state the empty text is written too, which removes an old failure message
    // at the next refresh or showResult.
    setStatusBarElementText(text, 0);
}

void GleanixFormFindSphereCenter::updateRunSoftkey()
{
    double sphereRadius = 0;
    double probeRadius = 0;
    int workOffset = 0;
    // All conditions must hold together. Radii of 12.5 and 2 with an accepted work offset and a
    // non-empty program enable Run; a radius of 0, or the executing state, disables it again.
    const bool enabled = m_programState != StateExecuting && m_pProgramEdit
                         && !m_pProgramEdit->document()->isEmpty()
                         && readInputs(sphereRadius, probeRadius, workOffset);
    SetSoftkeyEnabled(dialog(), screenName(), RunSoftkey, enabled, QString::fromLatin1(MenuName));
}
