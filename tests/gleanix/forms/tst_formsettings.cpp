// The settings screen as the operator uses it: the rows that follow the server check
// box, the save softkey that follows the edits, saving through the configuration's
// validation, and edits that survive the screens opened from here.

#include "FormHarness.h"
#include "LogCapture.h"
#include "SetupFormEnvironment.h"

#include "form/GleanixFormSettings.h"

#include <SlGfwCheckBox.h>
#include <SlGfwComboBox.h>
#include <SlGfwLabel.h>
#include <SlGfwLineEdit.h>

#include <QApplication>
#include <QtTest>

#include <memory>

namespace {

const QString Settings = QStringLiteral("screenSettings");
// Softkey positions on the settings screen, as used by press() and isSoftkeyEnabled(). Softkey 1
// of the same bar reads the settings.
constexpr int SaveSoftkey = 2;
constexpr int BrowseSoftkey = 3;

} // namespace

// Each test calls open() itself, because the stored settings must be in place before the form
// reads them and differ from test to test. The save softkey is the main thing watched: it is on
// while the screen differs from what is stored.
class TestFormSettings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void showsTheStoredSettings();
    void serverCheckBoxSwitchesRows();
    void unknownStoredAddressShowsAsAnyAddress();
    void loopbackAddressIsOfferedAndKept();
    void saveFollowsAnEditOnDiskAndRead_data();
    void saveFollowsAnEditOnDiskAndRead();
    void returningFromAScreenKeepsEdits_data();
    void returningFromAScreenKeepsEdits();
    void savingAChangedPortAsksForARestart();
    void savingAnsweredNoWritesNothing();
    void badPortIsRefused_data();
    void badPortIsRefused();
    void browseSoftkeyFollowsTheFocus();

private:
    bool open(const QMap<QString, QString> &iniValues = {});
    // Finds a field by its object name. The result is null for an unknown name, and the tests use
    // it without a check.
    SlGfwLineEdit *edit(const QString &name) const;
    bool isRowVisible(const QString &title, QWidget *pEditor) const;
    bool saveEnabled() const { return m_pHarness->isSoftkeyEnabled(Settings, SaveSoftkey); }
    QString status() const { return m_pForm->statusBar().elementText(0); }
    // Presses the save softkey and answers the question.
    void save(bool bYes);

    std::unique_ptr<CLogCapture> m_pLog;
    std::unique_ptr<CSetupFormEnvironment> m_pEnv;
    std::unique_ptr<CFormHarness> m_pHarness;
    // Belongs to the harness, is set by open() and must not be used after the harness is reset.
    GleanixFormSettings *m_pForm = nullptr;
};

// Creates the environment only. The harness, the log capture and the form follow in open().
void TestFormSettings::init()
{
    m_pEnv = std::make_unique<CSetupFormEnvironment>();
}

void TestFormSettings::cleanup()
{
    m_pForm = nullptr;
    m_pHarness.reset();
    // Has to come before the reset, which destroys the environment. The harness is already gone by
    // then, so no form is using the settings any more.
    m_pEnv->keepOnFailure();
    m_pEnv.reset();
    m_pLog.reset();
}

// Starts the harness, then the environment with the given stored values, then the log capture, and
// shows the screen last so that it reads those values. Failures go out as warnings, because
// QVERIFY cannot be used in a function that returns a value.
bool TestFormSettings::open(const QMap<QString, QString> &iniValues)
{
    m_pHarness = std::make_unique<CFormHarness>();
    if (!m_pHarness->isValid()) {
        qWarning("%s", qPrintable(m_pHarness->errorText()));
        return false;
    }
    if (!m_pEnv->start(iniValues)) {
        qWarning("%s", qPrintable(m_pEnv->errorText()));
        return false;
    }
    m_pLog = std::make_unique<CLogCapture>();
    // The cast gives null when another form was shown, and open() then reports failure.
    m_pForm = qobject_cast<GleanixFormSettings *>(CSetupFormEnvironment::showSettings(*m_pHarness));
    return m_pForm != nullptr;
}

SlGfwLineEdit *TestFormSettings::edit(const QString &name) const
{
    return m_pForm->findChild<SlGfwLineEdit *>(name);
}

// A row is a label and its editor, found by the label text: "Target Path" is looked up as "Target
// Path: ". The label decides the result, and an editor that differs is reported as a warning. A
// title without a label counts as not visible.
bool TestFormSettings::isRowVisible(const QString &title, QWidget *pEditor) const
{
    const QString labelText = title + QStringLiteral(": ");
    for (SlGfwLabel *pLabel : m_pForm->findChildren<SlGfwLabel *>()) {
        if (pLabel->text() == labelText) {
            // isVisibleTo() tells whether the label would be seen if the form were shown.
            // isVisible() would be false for every row while the form is not on the screen.
            const bool bLabel = pLabel->isVisibleTo(m_pForm);
            if (bLabel != pEditor->isVisibleTo(m_pForm))
                qWarning("label and editor of %s differ", qPrintable(title));
            return bLabel;
        }
    }
    qWarning("no label %s", qPrintable(labelText));
    return false;
}

void TestFormSettings::save(bool bYes)
{
    // The answer has to be arranged before the press, because the press returns only after the
    // question is closed. Softkey 8 means yes and 7 means no.
    CSetupFormEnvironment::pressWhenShown(*m_pHarness, QStringLiteral("screenMessage"), bYes ? 8 : 7);
    QVERIFY(m_pHarness->press(QStringLiteral("myVr"), SaveSoftkey));
    QCOMPARE(m_pHarness->activeScreen(), Settings);
}

void TestFormSettings::showsTheStoredSettings()
{
    QVERIFY(open({{"target", "//server/share"}, {"workoffset", "coarse"}, {"wofsaxes", "1-2-3-0-0-0"},
                  {"orlonetserverport", "8600"}, {"tvxmacrodir", "//NC/SPF.DIR/TVX"}}));
    QCOMPARE(m_pForm->captionBar().elementText(0), QStringLiteral("Gleanix - Settings"));
    QCOMPARE(status(), QStringLiteral("Read settings succeeded"));
    QCOMPARE(edit("editTarget")->text(), QStringLiteral("//server/share"));
    QCOMPARE(edit("editServerPort")->text(), QStringLiteral("8600"));
    QCOMPARE(edit("editMacroDir")->text(), QStringLiteral("//NC/SPF.DIR/TVX"));
    // Not among the values given to open(), so the program folder and the result file show what
    // applies without an entry from the test.
    QCOMPARE(edit("editProgramDir")->text(), QStringLiteral("//NC/WKS.DIR/TARVEX.WPD"));
    QCOMPARE(edit("editResultFile")->text(), QStringLiteral("//NC/WKS.DIR/TARVEX.WPD/RESULT.MPF"));
    QCOMPARE(edit("editWofsAxes")->text(), QStringLiteral("1-2-3-0-0-0"));
    QVERIFY(edit("editResultFile")->isReadOnly());
    QVERIFY(edit("editWofsAxes")->isReadOnly());
    // "coarse" is stored, the screen offers "COARSE": an exact comparison sees a change.
    QVERIFY(m_pForm->findChild<QAbstractButton *>("radioCoarse")->isChecked());
    QVERIFY(saveEnabled());
}

void TestFormSettings::serverCheckBoxSwitchesRows()
{
    QVERIFY(open());
    auto *pEnable = m_pForm->findChild<SlGfwCheckBox *>("checkServerEnable");
    auto *pAddress = m_pForm->findChild<SlGfwComboBox *>("comboServerIP");
    // Adds up four bools, so 0 means that all server rows are hidden and 4 that all are shown. A
    // set that is switched only in part gives a number in between and fails either way.
    const auto serverRowsVisible = [&]() {
        return isRowVisible("ORLO Net Server IP", pAddress)
               + isRowVisible("ORLO Net Server Port", edit("editServerPort"))
               + isRowVisible("TVX Program Folder", edit("editProgramDir"))
               + isRowVisible("TVX Macro Folder", edit("editMacroDir"));
    };
    const auto alwaysVisible = [&]() {
        return isRowVisible("ORLO Net Server Enable", pEnable)
               && isRowVisible("TVX Result File", edit("editResultFile"))
               && isRowVisible("Work Offset Axes Map", edit("editWofsAxes"));
    };
    QVERIFY(!pEnable->isChecked());
    QCOMPARE(serverRowsVisible(), 0);
    QVERIFY(isRowVisible("Target Path", edit("editTarget")));
    QVERIFY(alwaysVisible());
    // Nothing has been edited and the screen shows what is stored, so there is nothing to save.
    QVERIFY(!saveEnabled());

    pEnable->setChecked(true);
    QCOMPARE(serverRowsVisible(), 4);
    QVERIFY(!isRowVisible("Target Path", edit("editTarget")));
    QVERIFY(alwaysVisible());
    QVERIFY(saveEnabled());

    pEnable->setChecked(false);
    QCOMPARE(serverRowsVisible(), 0);
    QVERIFY(isRowVisible("Target Path", edit("editTarget")));
    // Taking the change back turns the softkey off again: the form compares values and does not
    // merely remember that something was touched.
    QVERIFY(!saveEnabled());
}

void TestFormSettings::unknownStoredAddressShowsAsAnyAddress()
{
    QVERIFY(open({{"orlonetserverip", "10.254.253.252"}}));
    QCOMPARE(m_pForm->findChild<SlGfwComboBox *>("comboServerIP")->currentText(), QStringLiteral("0.0.0.0"));
    QVERIFY(saveEnabled());
}

// A server that serves this computer only keeps doing so when an unrelated field
// is saved.
void TestFormSettings::loopbackAddressIsOfferedAndKept()
{
    QVERIFY(open({{"orlonetserverenable", "1"}, {"orlonetserverip", "127.0.0.1"}}));
    QCOMPARE(m_pForm->findChild<SlGfwComboBox *>("comboServerIP")->currentText(), QStringLiteral("127.0.0.1"));
    // The stored address is one of those offered, so the screen equals the stored settings.
    QVERIFY(!saveEnabled());
    edit("editMacroDir")->setText("//NC/SPF.DIR/OTHER");
    save(true);
    QCOMPARE(m_pEnv->iniValue("tvxmacrodir"), QStringLiteral("//NC/SPF.DIR/OTHER"));
    QCOMPARE(m_pEnv->iniValue("orlonetserverip"), QStringLiteral("127.0.0.1"));
}

void TestFormSettings::saveFollowsAnEditOnDiskAndRead_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("savableAfterRead");
    // After Read the port field shows 8600 as well, so screen and file agree again and the softkey
    // goes off.
    QTest::newRow("port: the screen shows it after Read") << "orlonetserverport" << "8600" << false;
    // Read shows "0.0.0.0" for an address the computer does not have, still a change.
    QTest::newRow("foreign address: shown as any address") << "orlonetserverip" << "192.0.2.1" << true;
}

void TestFormSettings::saveFollowsAnEditOnDiskAndRead()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(bool, savableAfterRead);
    QVERIFY(open({{"orlonetserverenable", "1"}}));
    QVERIFY(!saveEnabled());
    {
        // A separate QSettings object stands for an edit from outside the form. Its destructor at
        // the end of the block writes the change to the disk.
        QSettings ini(m_pEnv->iniFile(), QSettings::IniFormat);
        ini.setValue(QStringLiteral("TVXNC/") + key, value);
    }
    // The stored values changed under the screen, which still shows the old ones.
    QTRY_VERIFY_WITH_TIMEOUT(saveEnabled(), 10000);
    // Softkey 1 reads the stored values into the screen again.
    QVERIFY(m_pHarness->press(QStringLiteral("myVr"), 1));
    QCOMPARE(status(), QStringLiteral("Read settings succeeded"));
    QCOMPARE(saveEnabled(), savableAfterRead);
}

// Each row names a screen that can be opened from the settings and the softkey that opens it.
void TestFormSettings::returningFromAScreenKeepsEdits_data()
{
    QTest::addColumn<QString>("screen");
    QTest::addColumn<int>("softkey");
    QTest::newRow("file browser") << "screenFileBrowser" << BrowseSoftkey;
    QTest::newRow("UGUD") << "screenUGUD" << 4;
    QTest::newRow("axes map") << "screenWofsMap" << 5;
}

void TestFormSettings::returningFromAScreenKeepsEdits()
{
    QFETCH(QString, screen);
    QFETCH(int, softkey);
    QVERIFY(open());
    // The raw file content is kept to show later that opening a screen and cancelling it wrote
    // nothing.
    const QByteArray iniBefore = m_pEnv->iniContent();
    m_pForm->show();
    // A field can get the focus only in an active window, and the browse softkey depends on the
    // focus.
    QApplication::setActiveWindow(m_pForm);
    edit("editServerPort")->setText("1234");
    edit("editTarget")->setText("//server/edited");
    // With the server off the target path row is visible, and this is the field the file browser
    // is opened for.
    edit("editTarget")->setFocus();
    QVERIFY(saveEnabled());

    bool bShown = false;
    // Registered before the press, which returns only after the opened screen is left. bShown then
    // shows that the cancel really took place there.
    CSetupFormEnvironment::whenShown(*m_pHarness, screen, [&]() {
        bShown = true;
        m_pHarness->press(QStringLiteral("myVr"), 7);  // cancel
    });
    QVERIFY(m_pHarness->press(QStringLiteral("myVr"), softkey));
    QVERIFY(bShown);
    QCOMPARE(m_pHarness->activeScreen(), Settings);
    // Coming back attaches the form again, which must not load the stored values over the edits.
    QCOMPARE(edit("editServerPort")->text(), QStringLiteral("1234"));
    QCOMPARE(edit("editTarget")->text(), QStringLiteral("//server/edited"));
    QVERIFY(saveEnabled());
    QCOMPARE(m_pEnv->iniContent(), iniBefore);
}

void TestFormSettings::savingAChangedPortAsksForARestart()
{
    QVERIFY(open());
    edit("editServerPort")->setText("8511");
    QVERIFY(saveEnabled());
    save(true);
    QCOMPARE(status(), QStringLiteral("Save settings succeeded. Please restart HMI to use the new settings"));
    QCOMPARE(m_pEnv->iniValue("orlonetserverport"), QStringLiteral("8511"));
    // After a successful save the new values are the stored ones, so nothing is left to save.
    QVERIFY(!saveEnabled());

    // A change of the work offset type alone needs no restart.
    m_pForm->findChild<QAbstractButton *>("radioCoarse")->setChecked(true);
    QVERIFY(saveEnabled());
    save(true);
    // The text ends with a blank because the restart hint, which would follow it, is left out.
    QCOMPARE(status(), QStringLiteral("Save settings succeeded. "));
    QCOMPARE(m_pEnv->iniValue("workoffset"), QStringLiteral("COARSE"));
}

void TestFormSettings::savingAnsweredNoWritesNothing()
{
    QVERIFY(open());
    const QByteArray iniBefore = m_pEnv->iniContent();
    edit("editServerPort")->setText("8511");
    save(false);
    // The message from opening the screen is still there: answering no reports neither a success
    // nor a failure.
    QCOMPARE(status(), QStringLiteral("Read settings succeeded"));
    QCOMPARE(m_pEnv->iniContent(), iniBefore);
    QCOMPARE(edit("editServerPort")->text(), QStringLiteral("8511"));
    QVERIFY(saveEnabled());
}

void TestFormSettings::badPortIsRefused_data()
{
    QTest::addColumn<QString>("port");
    // 65535 is the highest port, so this is the first value beyond the range.
    QTest::newRow("above 65535") << "65536";
    // Must not be read as 85 by stopping at the first letter.
    QTest::newRow("not a number") << "85x0";
    QTest::newRow("negative") << "-1";
    // An empty field is refused too and does not count as 0, although 0 itself lies in the allowed
    // range.
    QTest::newRow("empty") << "";
}

void TestFormSettings::badPortIsRefused()
{
    QFETCH(QString, port);
    QVERIFY(open());
    const QByteArray iniBefore = m_pEnv->iniContent();
    edit("editServerPort")->setText(port);
    // A second, valid edit shows that the save is all or nothing: one bad field keeps the good one
    // from being written as well.
    edit("editMacroDir")->setText("//NC/SPF.DIR/OTHER");
    save(true);
    QCOMPARE(status(),
             QStringLiteral("Save settings failed. ORLO Net Server Port must be an integer between 0 and 65535"));
    QCOMPARE(m_pEnv->iniContent(), iniBefore);
    // The refused text stays in the field, so the operator can correct it instead of typing
    // everything again.
    QCOMPARE(edit("editServerPort")->text(), port);
    QCOMPARE(edit("editMacroDir")->text(), QStringLiteral("//NC/SPF.DIR/OTHER"));
    QVERIFY(saveEnabled());
}

void TestFormSettings::browseSoftkeyFollowsTheFocus()
{
    // With the server on, the macro and program folder rows are visible and their fields can take
    // the focus.
    QVERIFY(open({{"orlonetserverenable", "1"}}));
    m_pForm->show();
    QApplication::setActiveWindow(m_pForm);
    QVERIFY(QTest::qWaitForWindowActive(m_pForm));
    edit("editMacroDir")->setFocus();
    // The focus change reaches the form through events, so the softkey may follow a little later.
    QTRY_VERIFY(m_pHarness->isSoftkeyEnabled(Settings, BrowseSoftkey));
    edit("editServerPort")->setFocus();
    QTRY_VERIFY(!m_pHarness->isSoftkeyEnabled(Settings, BrowseSoftkey));
    edit("editProgramDir")->setFocus();
    QTRY_VERIFY(m_pHarness->isSoftkeyEnabled(Settings, BrowseSoftkey));
    edit("editResultFile")->setFocus();  // read-only
    QTRY_VERIFY(!m_pHarness->isSoftkeyEnabled(Settings, BrowseSoftkey));

    // On the port field the function does nothing: no file browser opens.
    edit("editServerPort")->setFocus();
    QTRY_VERIFY(edit("editServerPort")->hasFocus());
    bool bShown = false;
    // Should the browser open after all, this notes it and cancels the screen, so the test fails
    // instead of getting stuck in it.
    CSetupFormEnvironment::whenShown(*m_pHarness, QStringLiteral("screenFileBrowser"), [&]() {
        bShown = true;
        m_pHarness->press(QStringLiteral("myVr"), 7);
    });
    bool bHandled = false;
    // Sent directly to the form, because the softkey is off and could not be used for it.
    m_pForm->onFunction(QStringLiteral("showFileBrowser"), QString(), bHandled);
    // The function counts as handled even though it does nothing for this field.
    QVERIFY(bHandled);
    QVERIFY(!bShown);
    QVERIFY(edit("editServerPort")->hasFocus());
}

QTEST_MAIN(TestFormSettings)
#include "tst_formsettings.moc"
