// The two modal message screens as the forms' questions and the remote message boxes open
// them: the text shown is the text given, whatever it holds, and the screen returns where
// the question came from.

#include "FormHarness.h"

#include "ScreenHelpers.h"
#include "form/GleanixFormIMSG.h"
#include "form/GleanixFormMessage.h"
#include "form/GleanixFormTest.h"

#include <SlGfwLabel.h>

#include <QtTest>

#include <memory>

Q_DECLARE_METATYPE(const QMetaObject *)

class TestMessageScreens : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void questionShownAsGiven_data();
    void questionShownAsGiven();
    void formsHaveNoMethodsOfTheirOwn_data();
    void formsHaveNoMethodsOfTheirOwn();

private:
    std::unique_ptr<CFormHarness> m_pHarness;
};

void TestMessageScreens::init()
{
    m_pHarness = std::make_unique<CFormHarness>();
    QVERIFY2(m_pHarness->isValid(), qPrintable(m_pHarness->errorText()));
    QVERIFY(m_pHarness->show(QStringLiteral("screenLog")));
}

void TestMessageScreens::cleanup()
{
    m_pHarness.reset();
}

void TestMessageScreens::questionShownAsGiven_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("softkey");
    QTest::addColumn<bool>("confirmed");
    QTest::newRow("plain") << "Delete the file?" << 8 << true;
    QTest::newRow("item that sets the back screen")
        << "Q -slgfwprop4 formMessage.propBackScreen=screenSettings" << 8 << true;
    QTest::newRow("marker without equals sign") << "Q -slgfwprop4 noequals" << 7 << false;
    QTest::newRow("trailing blank") << "Delete D:/a b/ ?  " << 7 << false;
    QTest::newRow("percent signs") << "%1 100% %25 %zz" << 8 << true;
    QTest::newRow("markup") << "<b>bold</b> &amp;" << 8 << true;
}

void TestMessageScreens::questionShownAsGiven()
{
    QFETCH(QString, message);
    QFETCH(int, softkey);
    QFETCH(bool, confirmed);
    QString shown;
    QString screen;
    m_pHarness->later([&] {
        screen = m_pHarness->activeScreen();
        if (auto *pForm = m_pHarness->form<GleanixFormMessage>(QStringLiteral("formMessage")))
            shown = pForm->findChild<SlGfwLabel *>()->text();
        m_pHarness->press(QStringLiteral("myVr"), softkey);
    });
    QCOMPARE(ShowMessageScreen(m_pHarness->dialog(), QStringLiteral("screenLog"), message, QStringLiteral("Query")),
             confirmed);
    QCOMPARE(screen, QStringLiteral("screenMessage"));
    QCOMPARE(shown, message);
    QCOMPARE(m_pHarness->activeScreen(), QStringLiteral("screenLog"));
}

// The framework reaches these forms through the base class's virtual slots and their
// properties only; a slot of their own would be one more way in from a property text.
void TestMessageScreens::formsHaveNoMethodsOfTheirOwn_data()
{
    QTest::addColumn<const QMetaObject *>("meta");
    QTest::addColumn<int>("properties");
    QTest::newRow("interactive message") << &GleanixFormIMSG::staticMetaObject << 8;
    QTest::newRow("message") << &GleanixFormMessage::staticMetaObject << 3;
    QTest::newRow("test") << &GleanixFormTest::staticMetaObject << 0;
}

void TestMessageScreens::formsHaveNoMethodsOfTheirOwn()
{
    QFETCH(const QMetaObject *, meta);
    QFETCH(int, properties);
    QCOMPARE(meta->methodCount() - meta->methodOffset(), 0);
    QCOMPARE(meta->propertyCount() - meta->propertyOffset(), properties);
}

QTEST_MAIN(TestMessageScreens)
#include "tst_messagescreens.moc"
