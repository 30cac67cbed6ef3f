// The UGUD screen and the activation started from the settings screen, on the
// virtual NC: the comparison the operator confirms, the file written to the NC and
// the TVX_ variables that exist afterwards.

#include "FormHarness.h"
#include "LogCapture.h"
#include "SetupFormEnvironment.h"

#include "form/GleanixFormSettings.h"
#include "form/GleanixFormUGUD.h"
#include "form/UgudDefinitionMerge.h"

#include <GfwDialogRuntime.h>
#include <NcErrors.h>
#include <SlGrGrid.h>
#include <VirtualNc.h>

#include <QDir>
#include <QtTest>

#include <memory>

namespace {

// Runs the settings form, the UGUD screen and its question in one process and checks them through
// grid text, status bar, log, the file and NC reads. Each test calls open() first, which brings up
// the settings screen over a prepared UGUD file. runUgudScreen() then registers callbacks that
// inspect and leave the nested screens, and presses the softkey that starts the chain. activate()
// builds on it and waits for the result in the settings status bar. The callbacks share m_pHarness
// and m_bAsked with the test body.
const QString Settings = QStringLiteral("screenSettings");
const QString Ugud = QStringLiteral("screenUGUD");
const QString Message = QStringLiteral("screenMessage");
const QString NcFile = QStringLiteral("//NC/DEF.DIR/UGUD.DEF");
constexpr int UgudSoftkey = 4;
constexpr int OkSoftkey = 8;
constexpr int CancelSoftkey = 7;

// Expected file after an activation: the definition block first, then the surviving lines, each
// ended by a newline. With the tail {"M30"} the last bytes are "M30\n".
QByteArray newFile(const QStringList &tail)
{
    return (CUgudDefinitionMerge::definitionBlock() + tail).join(QLatin1Char('\n')).toUtf8() + '\n';
}

// Existence is judged by whether a read succeeds, so the name may carry an index, as in
// TVX_VINT[5]; the value read is dropped.
bool exists(const QString &name)
{
    QVariant value;
    return CVirtualNc::instance()->read(QStringLiteral("/NC/_N_NC_GD3_ACX/") + name, value) == NcError::Ok;
}

} // namespace

class TestFormUgud : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void showsTheComparison();
    void currentRowShowsItsLine();
    void activationDefinesTheTvxVariables();
    void secondActivationKeepsTheFile();
    void cancelOrNoActivatesNothing_data();
    void cancelOrNoActivatesNothing();
    void fileThatDoesNotParseIsReported();
    void loadFailureRefusesConfirmation();

private:
    bool open(const QByteArray &ugud);
    // Opens the UGUD screen from the settings screen, runs f on it and leaves it with
    // the softkey; bYes answers the question that follows an OK.
    void runUgudScreen(std::function<void(GleanixFormUGUD *)> f, int nLeaveSoftkey, bool bYes = true);
    void activate();
    QStringList gridRows(GleanixFormUGUD *pForm) const;
    QString settingsStatus() const { return m_pSettings->statusBar().elementText(0); }

    std::unique_ptr<CLogCapture> m_pLog;
    std::unique_ptr<CSetupFormEnvironment> m_pEnv;
    std::unique_ptr<CFormHarness> m_pHarness;
    // Not owned. It points at the form shown through m_pHarness, so it is only usable between
    // open() and cleanup().
    GleanixFormSettings *m_pSettings = nullptr;
    // Set by the callback for the message screen and cleared only in init(), so it stays true for
    // the rest of a test once a question has come up.
    bool m_bAsked = false;
};

void TestFormUgud::init()
{
    m_pEnv = std::make_unique<CSetupFormEnvironment>();
    m_bAsked = false;
}

void TestFormUgud::cleanup()
{
    // The form pointer is dropped before the harness, and the harness goes before the environment
    // it was shown in. keepOnFailure() needs the environment, so it has to run before that reset.
    // After a failed open() some of these pointers are still null, which reset() accepts.
    m_pSettings = nullptr;
    m_pHarness.reset();
    m_pEnv->keepOnFailure();
    m_pEnv.reset();
    m_pLog.reset();
}

bool TestFormUgud::open(const QByteArray &ugud)
{
    m_pHarness = std::make_unique<CFormHarness>();
    if (!m_pEnv->start()) {
        qWarning("%s", qPrintable(m_pEnv->errorText()));
        return false;
    }
    // A null array means that no file is written, while an empty but non-null one would write an
    // empty file. The log capture starts after this, so the setup above is not in the captured
    // texts.
    if (!ugud.isNull())
        m_pEnv->writeUgud(ugud);
    m_pLog = std::make_unique<CLogCapture>();
    m_pSettings = qobject_cast<GleanixFormSettings *>(CSetupFormEnvironment::showSettings(*m_pHarness));
    return m_pSettings != nullptr;
}

void TestFormUgud::runUgudScreen(std::function<void(GleanixFormUGUD *)> f, int nLeaveSoftkey, bool bYes)
{
    bool bShown = false;
    // Both callbacks must be registered before the press, because the nested screens are handled
    // while press() is still running: bShown is checked right after it. bShown is captured by
    // reference, the function and the softkey by value.
    CSetupFormEnvironment::whenShown(*m_pHarness, Ugud, [&, f, nLeaveSoftkey]() {
        bShown = true;
        f(qobject_cast<GleanixFormUGUD *>(m_pHarness->runtime()->activeForm()));
        m_pHarness->press(QStringLiteral("myVr"), nLeaveSoftkey);
    });
    // Stays unused when the screen is left with Cancel. It captures bYes by value and otherwise
    // touches only members, so it does not depend on locals of this call.
    CSetupFormEnvironment::whenShown(*m_pHarness, Message, [&, bYes]() {
        m_bAsked = true;
        m_pHarness->press(QStringLiteral("myVr"), bYes ? OkSoftkey : CancelSoftkey);
    });
    // A failing check here returns from this helper only; the calling test goes on with its next
    // statement.
    QVERIFY(m_pHarness->press(QStringLiteral("myVr"), UgudSoftkey));
    QVERIFY(bShown);
    QCOMPARE(m_pHarness->activeScreen(), Settings);
}

void TestFormUgud::activate()
{
    runUgudScreen([](GleanixFormUGUD *) {}, OkSoftkey);
    QVERIFY(m_bAsked);
    // The activation goes on after the screen has closed, so this polls until the progress text is
    // gone. Success and failure both end the wait; the caller compares the final text.
    QTRY_VERIFY(settingsStatus() != QLatin1String("Activating UGUD ..."));
}

QStringList TestFormUgud::gridRows(GleanixFormUGUD *pForm) const
{
    QStringList rows;
    // A null form or a form without a grid yields an empty list instead of a crash, so a failed
    // cast shows up as a row mismatch in the caller.
    auto *pGrid = pForm ? pForm->findChild<SlGrGrid *>() : nullptr;
    for (int nRow = 0; pGrid && nRow < pGrid->numRows(); ++nRow) {
        QStringList cells;
        for (int nCol = 0; nCol < pGrid->numCols(); ++nCol)
            cells.append(pGrid->text(nRow, nCol));
        rows.append(cells.join(QLatin1Char('|')));
    }
    return rows;
}

void TestFormUgud::showsTheComparison()
{
    QVERIFY(open("; NC Server Variables\nDEF NCK INT TVX_FILE\nDEF NCK REAL MY_R[10]\nM17\n"));
    QStringList rows;
    QString caption;
    QColor added;
    QColor removed;
    QColor kept;
    runUgudScreen(
        [&](GleanixFormUGUD *pForm) {
            rows = gridRows(pForm);
            caption = pForm->captionBar().elementText(0);
            auto *pGrid = pForm->findChild<SlGrGrid *>();
            // The row numbers rely on a block of eight lines: rows 0 to 7 are added, 8 and 9 are
            // the removed old lines, 10 and 11 are kept. A block of another length moves the last
            // two samples.
            added = pGrid->getCellColorPalette(0, 3).color(QPalette::Active, QPalette::Text);
            removed = pGrid->getCellColorPalette(8, 3).color(QPalette::Inactive, QPalette::Text);
            kept = pGrid->getCellColorPalette(10, 3).color(QPalette::Active, QPalette::Text);
            // On failure this leaves the lambda only, and the softkey that closes the screen is
            // still pressed afterwards.
            QVERIFY(m_pHarness->isSoftkeyEnabled(Ugud, OkSoftkey));
        },
        CancelSoftkey);
    QCOMPARE(caption, QStringLiteral("Activate UGUD"));
    QStringList expected;
    int nNew = 0;
    // Columns are old line number, new line number, sign and text. Added lines have no old number,
    // so the first row begins "|1|+|".
    for (const QString &line : CUgudDefinitionMerge::definitionBlock())
        expected.append(QStringLiteral("|%1|+|%2").arg(++nNew).arg(line));
    expected << "1||-|; NC Server Variables" << "2||-|DEF NCK INT TVX_FILE" << "3|9||DEF NCK REAL MY_R[10]"
             << "4|10||M17";
    QCOMPARE(rows, expected);
    QCOMPARE(added, QColor(Qt::darkGreen));
    QCOMPARE(removed, QColor(Qt::darkRed));
    QVERIFY(kept != QColor(Qt::darkGreen) && kept != QColor(Qt::darkRed));
    QVERIFY(!m_bAsked);  // cancelled: no question, nothing written
    QCOMPARE(m_pEnv->readUgud(), QByteArray("; NC Server Variables\nDEF NCK INT TVX_FILE\nDEF NCK REAL MY_R[10]\nM17\n"));
    const QStringList log = m_pLog->takeTexts();
    QVERIFY2(log.contains(QStringLiteral("INF Load UGUD file succeeded. File=%1").arg(NcFile)), qPrintable(log.join('\n')));
    QVERIFY(!QFileInfo::exists(m_pEnv->applDir() + QStringLiteral("/UGUD.tmp")));
}

void TestFormUgud::currentRowShowsItsLine()
{
    QVERIFY(open(QByteArray()));
    QString status;
    runUgudScreen(
        [&](GleanixFormUGUD *pForm) {
            // Without an existing file the grid starts with the added block, so row 3 is the block
            // line at index 3 and the status bar must show that text.
            pForm->findChild<SlGrGrid *>()->setCurrentCell(3, 0);
            status = pForm->statusBar().elementText(0);
        },
        CancelSoftkey);
    QCOMPARE(status, CUgudDefinitionMerge::definitionBlock().at(3));
}

void TestFormUgud::activationDefinesTheTvxVariables()
{
    QVERIFY(open(QByteArray()));  // a new machine: no UGUD.DEF yet
    QVERIFY(!exists("TVX_FILE"));
    activate();
    QCOMPARE(settingsStatus(), QStringLiteral("Activate UGUD succeeded. Please restart HMI."));
    // The M30 at the end comes from the merge, since there was no file to take it from.
    QCOMPARE(m_pEnv->readUgud(), newFile({"M30"}));
    for (const char *name : {"TVX_FILE", "TVX_VINT[5]", "TVX_VAR[1000]", "TVX_PRGISMETRIC", "TVX_DIALOG_VINT[4]",
                             "TVX_DIALOG_VSTR[3]", "TVX_FINDSPHERE[7]"})
        QVERIFY2(exists(name), name);
    QCOMPARE(CVirtualNc::instance()->write(QStringLiteral("/NC/_N_NC_GD3_ACX/TVX_VAR[12]"), 4.5), NcError::Ok);
    QVERIFY(m_pLog->takeTexts().contains(QStringLiteral("INF Activate UGUD succeeded")));
    QVERIFY(!QFileInfo::exists(m_pEnv->applDir() + QStringLiteral("/UGUD.tmp")));
}

void TestFormUgud::secondActivationKeepsTheFile()
{
    QVERIFY(open("DEF NCK INT MY_I\nDEF NCK INT TVX_FILE\nM30\n"));
    activate();
    const QByteArray first = m_pEnv->readUgud();
    // The stray TVX_FILE definition is replaced by the block, whereas the operator's own MY_I
    // stays behind it.
    QCOMPARE(first, newFile({"DEF NCK INT MY_I", "M30"}));
    // A value that differs from a fresh variable, written between the two activations, to show
    // that repeating the activation does not lose data.
    QCOMPARE(CVirtualNc::instance()->write(QStringLiteral("/NC/_N_NC_GD3_ACX/TVX_VAR[7]"), 1.25), NcError::Ok);

    QStringList rows;
    runUgudScreen([&](GleanixFormUGUD *pForm) { rows = gridRows(pForm); }, OkSoftkey);
    QTRY_COMPARE(settingsStatus(), QStringLiteral("Activate UGUD succeeded. Please restart HMI."));
    // Matches rows with an old number, no new number and a minus sign. The block is taken out and
    // put in again, which is why the file still equals the first result byte for byte.
    QCOMPARE(rows.filter(QRegularExpression(QStringLiteral("^\\d+\\|\\|-\\|"))).size(), 8);  // the old block goes
    QCOMPARE(m_pEnv->readUgud(), first);
    QVariant value;
    QCOMPARE(CVirtualNc::instance()->read(QStringLiteral("/NC/_N_NC_GD3_ACX/TVX_VAR[7]"), value), NcError::Ok);
    QCOMPARE(value.toDouble(), 1.25);
}

void TestFormUgud::cancelOrNoActivatesNothing_data()
{
    QTest::addColumn<int>("leaveSoftkey");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<bool>("asked");
    // The answer has no effect in this row, because leaving with Cancel never raises the question.
    QTest::newRow("cancel") << CancelSoftkey << true << false;
    QTest::newRow("answered no") << OkSoftkey << false << true;
}

void TestFormUgud::cancelOrNoActivatesNothing()
{
    QFETCH(int, leaveSoftkey);
    QFETCH(bool, yes);
    QFETCH(bool, asked);
    QVERIFY(open("M30\n"));
    runUgudScreen([](GleanixFormUGUD *) {}, leaveSoftkey, yes);
    QCOMPARE(m_bAsked, asked);
    // Still the text from opening the settings screen, so no activation has reported anything.
    QCOMPARE(settingsStatus(), QStringLiteral("Read settings succeeded"));
    QCOMPARE(m_pEnv->readUgud(), QByteArray("M30\n"));
    QVERIFY(!exists("TVX_FILE"));
}

void TestFormUgud::fileThatDoesNotParseIsReported()
{
    // The unknown type INTEGER sits in a line the merge keeps, so the error only appears when the
    // NC takes the file. The block stands before that line, yet TVX_FILE must not exist
    // afterwards.
    QVERIFY(open("DEF NCK INTEGER MY_X\nM30\n"));
    activate();
    QCOMPARE(settingsStatus(), QStringLiteral("Activate UGUD failed. ErrCodes=0x81502001"));
    QVERIFY(m_pLog->takeTexts().contains(QStringLiteral("ERR Activate UGUD failed. ErrCodes=0x81502001")));
    QVERIFY(!exists("TVX_FILE"));
    // The new text stays on the NC, as the operator confirmed it.
    QCOMPARE(m_pEnv->readUgud(), newFile({"DEF NCK INTEGER MY_X", "M30"}));
}

void TestFormUgud::loadFailureRefusesConfirmation()
{
    QVERIFY(open(QByteArray()));
    // A missing file is a normal start, as the tests with a null array show, so a real load error
    // needs something at the path that cannot be read as a file.
    QVERIFY(QDir().mkpath(m_pEnv->ugudFile()));  // a folder where the file belongs
    QString status;
    // Start values are the opposite of what is expected, so the checks below cannot pass unless
    // the callback has run.
    bool bOkEnabled = true;
    int nRows = -1;
    runUgudScreen(
        [&](GleanixFormUGUD *pForm) {
            status = pForm->statusBar().elementText(0);
            bOkEnabled = m_pHarness->isSoftkeyEnabled(Ugud, OkSoftkey);
            nRows = gridRows(pForm).size();
        },
        CancelSoftkey);
    QCOMPARE(status, QStringLiteral("Cannot load UGUD file"));
    QVERIFY(!bOkEnabled);
    QCOMPARE(nRows, 0);
    const QStringList log = m_pLog->takeTexts();
    // Exactly one error entry is expected; the detail after ErrInfo= is not compared.
    QVERIFY2(log.filter(QStringLiteral("ERR Load UGUD file failed. File=%1, ErrInfo=").arg(NcFile)).size() == 1,
             qPrintable(log.join('\n')));

    // Once the file can be read again the operator can confirm again.
    QVERIFY(QDir(m_pEnv->ugudFile()).removeRecursively());
    // The flag is false from the first visit, so a true value can only come from this second
    // opening, which must load the file anew.
    runUgudScreen([&](GleanixFormUGUD *) { bOkEnabled = m_pHarness->isSoftkeyEnabled(Ugud, OkSoftkey); },
                  CancelSoftkey);
    QVERIFY(bOkEnabled);
}

QTEST_MAIN(TestFormUgud)
#include "tst_formugud.moc"
