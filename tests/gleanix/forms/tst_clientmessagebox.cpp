// A client's message box on the operator's panel: it names its sender (the peer text
// the server library reports, without its address-family prefix), and it keeps the
// operator in the dialog's area until it is answered. A part program's question (the
// dialog monitor) gets the operator's answer written back into its variables.

#include "FormHarness.h"
#include "NcTestEnvironment.h"

#include "api/SiemensAPIOperate.h"
#include "api/SiemensDialogMonitor.h"
#include "api/SiemensNC.h"

#include <SlGfwDialogForm.h>

#include <QTextEdit>

#include <QtTest>

#include <functional>
#include <memory>

// Runs the client message box and the NC dialog question through the plug-in's own screens, on a
// virtual NC. The NC and the application folder serve the whole class, while each data row gets a
// new harness that starts on screenTest. A message box call returns only after an answer, so the
// answer is queued on the event loop first and runs inside the waiting screen. The dialog monitor
// test makes no such call: it writes NC variables, and the monitor raises the question.
class TestClientMessageBox : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void senderShownWithoutItsPrefix_data();
    void senderShownWithoutItsPrefix();
    void areaSwitchRefusedWhileShown_data();
    void areaSwitchRefusedWhileShown();
    void ncDialogAnswerWrittenBack_data();
    void ncDialogAnswerWrittenBack();

private:
    // Shows a message from the peer and answers it with OK from within its screen, after
    // running whileShown there.
    bool showAndAnswer(const QString &peer, std::function<void()> whileShown);
    bool isAreaSwitchAllowed() const;

    CNcTestEnvironment m_env;
    QTemporaryDir m_appl;
    // Declared last, so it is destroyed before the folder and the NC environment it works with.
    std::unique_ptr<CFormHarness> m_pHarness;
};

void TestClientMessageBox::initTestCase()
{
    QVERIFY2(m_env.start(), qPrintable(m_env.errorText()));
}

// The dialog on the test screen, the screen the message returns to.
void TestClientMessageBox::init()
{
    m_pHarness = std::make_unique<CFormHarness>();
    QVERIFY2(m_pHarness->isValid(), qPrintable(m_pHarness->errorText()));
    // Comes after the harness is built, because the main component's own start loads a
    // configuration too and would replace this one.
    CFormHarness::useApplDir(m_appl.path());
    QVERIFY(m_pHarness->show(QStringLiteral("screenTest")));
}

void TestClientMessageBox::cleanup()
{
    m_pHarness.reset();
}

void TestClientMessageBox::senderShownWithoutItsPrefix_data()
{
    QTest::addColumn<QString>("peer");
    QTest::addColumn<QString>("sender");
    QTest::newRow("IPv4") << "ipv4:192.0.2.5:50512" << "192.0.2.5:50512";
    // The address has colons of its own, so only the leading "ipv6:" may go, not everything up to
    // the last colon.
    QTest::newRow("IPv6") << "ipv6:fe80::1:50512" << "fe80::1:50512";
    QTest::newRow("another kind of peer") << "unix:/run/orlo.sock" << "unix:/run/orlo.sock";
    QTest::newRow("prefix inside the text") << "tcp-ipv4:192.0.2.5:1" << "tcp-ipv4:192.0.2.5:1";
}

// whileShown may capture the caller's locals by reference, since it runs before showMessageBox
// returns.
bool TestClientMessageBox::showAndAnswer(const QString &peer, std::function<void()> whileShown)
{
    CSiemensNC facade(m_appl.path(), m_pHarness->gleanix());
    CFormHarness *pHarness = m_pHarness.get();
    pHarness->later([pHarness, whileShown]() {
        whileShown();
        // Softkey 8 is OK. Without this press the call below would keep waiting.
        pHarness->runtime()->pressSoftkey(QStringLiteral("myVr"), 8);
    });
    int clicked = -1;
    QString input;
    QString err;
    const bool bOk = facade.showMessageBox(peer, 7, 0, 0, QStringLiteral("Probe again?"), QString(), clicked, input, err);
    if (!bOk)
        qWarning("%s", qPrintable(err));
    return bOk;
}

// Asks by really requesting the switch, so an allowed one is carried out on the runtime and not
// just tested.
bool TestClientMessageBox::isAreaSwitchAllowed() const
{
    // The framework asks the main component before it switches.
    return m_pHarness->runtime()->switchToArea(QStringLiteral("AreaMachine"), QStringLiteral("SlMachine"), QString())
           == SlGfwHmiDialog::NoError;
}

void TestClientMessageBox::senderShownWithoutItsPrefix()
{
    QFETCH(QString, peer);
    QFETCH(QString, sender);
    QString shown;
    // The sender line is read while the box is still up, and compared only after it has closed.
    QVERIFY(showAndAnswer(peer, [&]() { shown = m_pHarness->status(QStringLiteral("formIMSG"), 1); }));
    QCOMPARE(shown, QStringLiteral("Sender: %1").arg(sender));
}

void TestClientMessageBox::areaSwitchRefusedWhileShown_data()
{
    QTest::addColumn<QString>("moment");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("before any message") << "before" << true;
    QTest::newRow("while the message is shown") << "while" << false;
    QTest::newRow("after it was answered") << "after" << true;
}

void TestClientMessageBox::areaSwitchRefusedWhileShown()
{
    QFETCH(QString, moment);
    QFETCH(bool, allowed);
    // Starts as the opposite of the expected value, so a row whose check never runs fails: "while"
    // expects false and starts with true.
    bool bAllowed = !allowed;
    if (moment == QLatin1String("before")) {
        bAllowed = isAreaSwitchAllowed();
    } else {
        QVERIFY(showAndAnswer(QStringLiteral("ipv4:192.0.2.5:1"), [&]() {
            if (moment == QLatin1String("while"))
                bAllowed = isAreaSwitchAllowed();
        }));
        if (moment == QLatin1String("after"))
            bAllowed = isAreaSwitchAllowed();
    }
    QCOMPARE(bAllowed, allowed);
}

namespace {

QString dialogInt(int nElement)
{
    return QStringLiteral("/NC/_N_NC_GD3_ACX/TVX_DIALOG_VINT[%1]").arg(nElement);
}

QString dialogText(int nElement)
{
    return QStringLiteral("/NC/_N_NC_GD3_ACX/TVX_DIALOG_VSTR[%1]").arg(nElement);
}

} // namespace

void TestClientMessageBox::ncDialogAnswerWrittenBack_data()
{
    QTest::addColumn<int>("softkey");
    QTest::addColumn<int>("clicked");
    QTest::addColumn<QString>("typed");
    // Softkey 8 must come back as 1 and softkey 7 as 2.
    QTest::newRow("OK with a value") << 8 << 1 << "12.5";
    QTest::newRow("Cancel") << 7 << 2 << "";
}

void TestClientMessageBox::ncDialogAnswerWrittenBack()
{
    QFETCH(int, softkey);
    QFETCH(int, clicked);
    QFETCH(QString, typed);
    CSiemensNC facade(m_appl.path(), m_pHarness->gleanix());
    CSiemensAPIOperate api;
    // Created after the facade and the API object it points to, so it is destroyed before them.
    CSiemensDialogMonitor monitor(&api, &facade);
    QCOMPARE(monitor.start(), 0);
    QVERIFY(CNcTestEnvironment::setNcValue(dialogText(1), QStringLiteral("Depth?")));
    QVERIFY(CNcTestEnvironment::setNcValue(dialogText(2), QStringLiteral("Depth")));
    // Differs from both expected answers, so even the empty text of the Cancel row shows that the
    // element was overwritten.
    QVERIFY(CNcTestEnvironment::setNcValue(dialogText(3), QStringLiteral("old")));
    QVERIFY(CNcTestEnvironment::setNcValue(dialogInt(2), 1)); // with an input
    QVERIFY(CNcTestEnvironment::setNcValue(dialogInt(3), 1)); // OK, Cancel
    QVERIFY(CNcTestEnvironment::setNcValue(dialogInt(4), 0));
    // The operator answers once the question is on the panel.
    CFormHarness *pHarness = m_pHarness.get();
    bool bAnswered = false;
    // A std::function, because the lambda has to name itself to queue itself again. Each try
    // returns to the event loop, which lets the monitor bring up the screen in between.
    std::function<void()> answer = [&]() {
        if (pHarness->activeScreen() != QLatin1String("screenIMSG")) {
            pHarness->later(answer);
            return;
        }
        // The input field: the text field the operator can write in.
        for (auto *pEdit : pHarness->runtime()->form(QStringLiteral("formIMSG"))->findChildren<QTextEdit *>()) {
            if (!pEdit->isReadOnly())
                pEdit->setPlainText(typed);
        }
        bAnswered = pHarness->press(QStringLiteral("myVr"), softkey);
    };
    pHarness->later(answer);
    // Written last, as it triggers the question: the texts and options above must already be in
    // place.
    QVERIFY(CNcTestEnvironment::setNcValue(dialogInt(1), 1));
    // Waiting here keeps the event loop running, which the queued answer needs. Element 1 turning
    // from 1 to 2 marks the answer as written, so the results are read only after that.
    QTRY_VERIFY_WITH_TIMEOUT(bAnswered && CNcTestEnvironment::ncValue(dialogInt(1)).toInt() == 2, 10000);
    QCOMPARE(CNcTestEnvironment::ncValue(dialogInt(4)).toInt(), clicked);
    QCOMPARE(CNcTestEnvironment::ncValue(dialogText(3)).toString(), typed);
}

QTEST_MAIN(TestClientMessageBox)
#include "tst_clientmessagebox.moc"
