// Questions to the operator end to end: a metrology client's message box (orlo-cli msg) and a
// part program's dialog request (TVX_DIALOG_* written through the control socket) reach the
// interactive message screen of the real host. Whatever the asking side writes, the operator
// sees exactly that text, with the caption, id, sender, button set and back screen the
// plug-in gives the screen.

#include "HostFixture.h"

#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

namespace {

// Puts awkward texts to the operator in two ways, through orlo-cli msg and through NC variables,
// and checks that the screen shows them unchanged and that Cancel gets back to the asking side.
// Both tests take their rows from hostileTexts(), note the screen in front, ask, and then call
// verifyQuestion() and answerCancel(). One host serves all rows, so each row has to bring the
// earlier screen back before the next one starts.
constexpr int ScreenTimeoutMs = 15000;
const QString Imsg = QStringLiteral("screenIMSG");

// As the NC test uses the elements: 1 raises the request and turns 2 once it is answered, 2 says
// whether an input is wanted, 3 picks the button set and 4 receives the answer.
QString dialogInt(int nElement)
{
    return QStringLiteral("/NC/_N_NC_GD3_ACX/TVX_DIALOG_VINT[%1]").arg(nElement);
}

// Element 1 holds the question, element 2 the name of the input.
QString dialogText(int nElement)
{
    return QStringLiteral("/NC/_N_NC_GD3_ACX/TVX_DIALOG_VSTR[%1]").arg(nElement);
}

// Texts a sender may write: the framework's own item markers among them.
void hostileTexts()
{
    // Column names and types must match the QFETCH calls of both tests. An empty inputName stands
    // for a question without an input.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("inputName");
    // If these items took effect, verifyQuestion() would find other keys enabled, or
    // answerCancel() would wait in vain for the earlier screen.
    QTest::newRow("items that set style and back screen")
        << "Q -slgfwprop9 formIMSG.propMsgStyle=4 -slgfwprop10 formIMSG.propBackScreen=screenSettings"
        << QString();
    QTest::newRow("marker without equals sign") << "Q -slgfwprop9 noequals" << QString();
    QTest::newRow("item of another form") << "x -slgfwprop9 formMessage.propMessage=injected" << QString();
    QTest::newRow("text that is one item") << "-slgfwprop1 formIMSG.propCaption=Hacked" << QString();
    // Would show a text that is run through QString::arg(), where %1 and %2 get replaced.
    QTest::newRow("percent signs and placeholders") << "100% %1 %2 %25 done" << QString();
    QTest::newRow("blanks at both ends") << "  Go on?  " << QString();
    // The id 99 and the sender NC differ from what either test expects, so an item taken from the
    // input name shows up in the status texts.
    QTest::newRow("input name with an item")
        << "Depth?" << "Depth -slgfwprop3 formIMSG.propMsgID=99 -slgfwprop8 formIMSG.propSender=NC";
    // The input name already ends with a colon, and the screen must not add a second one.
    QTest::newRow("lines and umlauts") << QStringLiteral("Zeile 1\nÄnderung – weiter?") << "Tiefe:";
}

} // namespace

class TestE2eMessages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void clientMessageShownAsSent_data();
    void clientMessageShownAsSent();
    void ncDialogShownAsSent_data();
    void ncDialogShownAsSent();

private:
    bool ctl(const QStringList &args, QJsonObject *pAnswer = nullptr);
    // The message screen as the operator sees it: message, input label if any, status texts,
    // caption and the enabled softkeys of the button set "OK, Cancel".
    void verifyQuestion(const QString &text, const QString &inputName, const QString &id,
                        const QRegularExpression &sender);
    void answerCancel(const QString &backScreen);

    CHostFixture m_host;
    quint16 m_port = 0;
};

void TestE2eMessages::initTestCase()
{
    QString errInfo;
    QVERIFY2(m_host.prepare(errInfo), qPrintable(errInfo));
    QVERIFY2(m_host.startWithServer(m_port, errInfo), qPrintable(errInfo));
    // Gives the first row a known screen to come back to.
    QVERIFY(ctl({QStringLiteral("screen"), QStringLiteral("screenLog")}));
}

void TestE2eMessages::cleanupTestCase()
{
    QString errInfo;
    QVERIFY2(m_host.stop(errInfo), qPrintable(errInfo));
}

// Runs after each row. The flag is set on a failure and not taken back here, so a later row that
// passes does not discard the installation.
void TestE2eMessages::cleanup()
{
    if (QTest::currentTestFailed()) {
        m_host.setKeepInstallation(true);
        qWarning("installation kept: %s", qPrintable(m_host.installDir()));
    }
}

// pAnswer may be null when the caller needs no answer; on a failure it stays untouched.
bool TestE2eMessages::ctl(const QStringList &args, QJsonObject *pAnswer)
{
    QJsonObject answer;
    QString errInfo;
    if (!m_host.ctl(args, answer, errInfo)) {
        qWarning("%s: %s", qPrintable(args.join(QLatin1Char(' '))), qPrintable(errInfo));
        return false;
    }
    if (pAnswer)
        *pAnswer = answer;
    return true;
}

// A failed check returns from this helper alone, so the caller still goes on to answerCancel().
void TestE2eMessages::verifyQuestion(const QString &text, const QString &inputName, const QString &id,
                                     const QRegularExpression &sender)
{
    QTRY_COMPARE_WITH_TIMEOUT(m_host.show().value(QStringLiteral("screen")).toString(), Imsg, ScreenTimeoutMs);
    // One snapshot serves caption, status and softkeys, so they all describe the same moment.
    const QJsonObject state = m_host.show();
    QCOMPARE(state.value(QStringLiteral("caption")).toObject().value(QStringLiteral("texts")).toArray(),
             QJsonArray{QStringLiteral("Interactive Message")});
    const QJsonArray status = state.value(QStringLiteral("status")).toObject().value(QStringLiteral("texts")).toArray();
    QCOMPARE(status.size(), 2);
    QCOMPARE(status.at(0).toString(), QStringLiteral("ID: ") + id);
    QVERIFY2(sender.match(status.at(1).toString()).hasMatch(), qPrintable(status.at(1).toString()));
    // The button set "OK, Cancel" enables keys 7 and 8 and leaves 2 to 6 off; another enabled key
    // would mean that the text had changed the set.
    for (int nIndex = 2; nIndex <= 8; ++nIndex) {
        const bool bEnabled = nIndex == 7 || nIndex == 8;
        QVERIFY2(CHostFixture::softkey(state, QStringLiteral("myVr"), nIndex).value(QStringLiteral("enabled")).toBool()
                     == bEnabled,
                 qPrintable(QStringLiteral("softkey %1").arg(nIndex)));
    }

    QJsonObject answer;
    QVERIFY(ctl({QStringLiteral("widgets")}, &answer));
    const QJsonArray widgets = answer.value(QStringLiteral("widgets")).toArray();
    // The widgets are taken by position, 1 for the message and 2 for the input label, so their
    // number is checked first.
    QCOMPARE(widgets.size(), 4);
    QCOMPARE(widgets.at(1).toObject().value(QStringLiteral("text")).toString(), text);
    const QJsonObject label = widgets.at(2).toObject();
    QCOMPARE(label.value(QStringLiteral("visible")).toBool(), !inputName.isEmpty());
    if (!inputName.isEmpty()) {
        // The screen adds a colon where the name has none: "Depth" would become "Depth:", while
        // "Tiefe:" stays as it is.
        const QString shown = inputName.endsWith(QLatin1Char(':')) ? inputName : inputName + QLatin1Char(':');
        QCOMPARE(label.value(QStringLiteral("text")).toString(), shown);
    }
}

void TestE2eMessages::answerCancel(const QString &backScreen)
{
    QVERIFY(ctl({QStringLiteral("softkey"), QStringLiteral("myVr"), QStringLiteral("7")})); // "doCancel"
    // The next row reads its back screen right at its start, so the return has to be complete
    // here.
    QTRY_COMPARE_WITH_TIMEOUT(m_host.show().value(QStringLiteral("screen")).toString(), backScreen, ScreenTimeoutMs);
}

void TestE2eMessages::clientMessageShownAsSent_data()
{
    hostileTexts();
}

void TestE2eMessages::clientMessageShownAsSent()
{
    QFETCH(QString, text);
    QFETCH(QString, inputName);
    // Read before asking, since the message screen then takes its place.
    const QString backScreen = m_host.show().value(QStringLiteral("screen")).toString();
    // After msg come the id 7, the input flag and the button set 1. The text is one argument of
    // its own, so no shell splits or changes it.
    QStringList args{QStringLiteral("--server"), QStringLiteral("127.0.0.1:%1").arg(m_port), QStringLiteral("--app-dir"),
                     m_host.applDir(), QStringLiteral("--json"), QStringLiteral("msg"), QStringLiteral("7"),
                     inputName.isEmpty() ? QStringLiteral("0") : QStringLiteral("1"), QStringLiteral("1"), text};
    if (!inputName.isEmpty())
        args << inputName;
    QProcess client;
    // The client stays open until the operator answers, so its end is awaited after answerCancel()
    // and not here.
    client.start(CHostFixture::executable(QStringLiteral("orlo-cli")), args);

    verifyQuestion(text, inputName, QStringLiteral("7"), QRegularExpression(QStringLiteral("^Sender: 127\\.0\\.0\\.1:\\d+$")));
    answerCancel(backScreen);
    QVERIFY(client.waitForFinished(30000));
    const QString out = QString::fromUtf8(client.readAllStandardOutput());
    QCOMPARE(client.exitCode(), 0);
    // Button 2 is Cancel, the same number the NC test finds in element 4.
    QVERIFY2(out.contains(QStringLiteral("\"clicked_button\":2")), qPrintable(out));
}

void TestE2eMessages::ncDialogShownAsSent_data()
{
    hostileTexts();
}

void TestE2eMessages::ncDialogShownAsSent()
{
    QFETCH(QString, text);
    QFETCH(QString, inputName);
    const QString backScreen = m_host.show().value(QStringLiteral("screen")).toString();
    const auto setInt = [this](int nElement, int nValue) {
        return ctl({QStringLiteral("nc"), QStringLiteral("set"), dialogInt(nElement), QString::number(nValue),
                    QStringLiteral("--type"), QStringLiteral("int")});
    };
    QVERIFY(ctl({QStringLiteral("nc"), QStringLiteral("set"), dialogText(1), text}));
    QVERIFY(ctl({QStringLiteral("nc"), QStringLiteral("set"), dialogText(2), inputName}));
    QVERIFY(setInt(2, inputName.isEmpty() ? 0 : 1));
    QVERIFY(setInt(3, 1)); // OK, Cancel
    // Clears the previous row's answer, which was 2 as well and would let the last check pass
    // without a new one.
    QVERIFY(setInt(4, 0));
    // Goes last, because this element raises the request; texts, input flag and button set have to
    // be in place by then.
    QVERIFY(setInt(1, 1));

    verifyQuestion(text, inputName, QStringLiteral("0"), QRegularExpression(QStringLiteral("^Sender: CNC program$")));
    answerCancel(backScreen);
    QJsonObject answer;
    // Element 1 turning 2 marks the request as answered, and this may come after the screen has
    // changed back. Element 4 is read once that has happened.
    QTRY_VERIFY_WITH_TIMEOUT(ctl({QStringLiteral("nc"), QStringLiteral("get"), dialogInt(1)}, &answer)
                                 && answer.value(QStringLiteral("value")).toInt() == 2,
                             ScreenTimeoutMs);
    QVERIFY(ctl({QStringLiteral("nc"), QStringLiteral("get"), dialogInt(4)}, &answer));
    QCOMPARE(answer.value(QStringLiteral("value")).toInt(), 2);
}

QTEST_GUILESS_MAIN(TestE2eMessages)
#include "tst_e2e_messages.moc"
