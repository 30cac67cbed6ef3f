// A client's message box on the operator's panel: it names its sender (the peer text
// the server library reports, without its address-family prefix), and it keeps the
// operator in the dialog's area until it is answered.

#include "FormHarness.h"
#include "NcTestEnvironment.h"

#include "api/SiemensNC.h"

#include <QtTest>

#include <functional>
#include <memory>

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

private:
    // Shows a message from the peer and answers it with OK from within its screen, after
    // running whileShown there.
    bool showAndAnswer(const QString &peer, std::function<void()> whileShown);
    bool isAreaSwitchAllowed() const;

    CNcTestEnvironment m_env;
    QTemporaryDir m_appl;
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
    QTest::newRow("IPv6") << "ipv6:fe80::1:50512" << "fe80::1:50512";
    QTest::newRow("another kind of peer") << "unix:/run/orlo.sock" << "unix:/run/orlo.sock";
    QTest::newRow("prefix inside the text") << "tcp-ipv4:192.0.2.5:1" << "tcp-ipv4:192.0.2.5:1";
}

bool TestClientMessageBox::showAndAnswer(const QString &peer, std::function<void()> whileShown)
{
    CSiemensNC facade(m_appl.path(), m_pHarness->gleanix());
    CFormHarness *pHarness = m_pHarness.get();
    pHarness->later([pHarness, whileShown]() {
        whileShown();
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

QTEST_MAIN(TestClientMessageBox)
#include "tst_clientmessagebox.moc"
