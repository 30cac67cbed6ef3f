// Questions to the operator end to end: a metrology client's message box (orlo-cli msg) and a
// part program's dialog request (TVX_DIALOG_* written through the control socket) reach the
// interactive message screen of the real host. Whatever the asking side writes, the operator
// sees exactly that text, with the caption, id, sender, button set and back screen the
// plug-in gives the screen. The part program's side may ask its next question the moment it
// sees the answer (played inside the virtual NC, with the hotlink's samples held), and the two
// kinds of asker share the panel: whoever asks second waits and is shown after the first answer.

#include "HostFixture.h"
#include "KillProcess.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

namespace {

constexpr int ScreenTimeoutMs = 15000;
const QString Imsg = QStringLiteral("screenIMSG");
const QString NcSender = QStringLiteral("Sender: CNC program");
const QString ClientSender = QStringLiteral("Sender: 127.0.0.1:");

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
    void init();
    void cleanup();

    void clientMessageShownAsSent_data();
    void clientMessageShownAsSent();
    void ncDialogShownAsSent_data();
    void ncDialogShownAsSent();
    void ncQuestionsBackToBackAllShown();
    void ncQuestionWaitsForClientBox();
    void clientBoxWaitsForNcQuestion();
    // Quits the host: last.
    void boxOpenWhileTheHostQuits();

private:
    bool ctl(const QStringList &args, QJsonObject *pAnswer = nullptr);
    bool setDialogInt(int nElement, int nValue);
    int dialogIntValue(int nElement);
    // A part program's question with the buttons "OK, Cancel" and no input field.
    bool askFromNc(const QString &text);
    // orlo-cli asking the operator (buttons "OK, Cancel"); it runs until the box is answered.
    ChildProcess askFromClient(unsigned int nId, const QString &text);
    // The text of the message on the interactive message screen; empty when it is not shown.
    QString shownMessage();
    QString shownSender();
    // Waits until the message is on the screen, checks who asks and presses the softkey
    // (7 Cancel, 8 OK); false when another message or none is shown.
    bool answerShown(const QString &text, const QString &senderStart, int nSoftkey);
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
    if (m_host.isRunning())
        QVERIFY2(m_host.stop(errInfo), qPrintable(errInfo));
}

void TestE2eMessages::init()
{
    // Every test and row starts without a question waiting.
    QVERIFY(setDialogInt(1, 0));
}

void TestE2eMessages::cleanup()
{
    if (QTest::currentTestFailed()) {
        m_host.setKeepInstallation(true);
        qWarning("installation kept: %s", qPrintable(m_host.installDir()));
        if (!m_host.isRunning())
            return;
        // A question left open must not fail the tests after this one.
        QVERIFY(setDialogInt(1, 0));
        for (int nOpen = 0; nOpen < 3 && !shownMessage().isEmpty(); ++nOpen) {
            const QString text = shownMessage();
            ctl({QStringLiteral("softkey"), QStringLiteral("myVr"), QStringLiteral("7")});
            QTRY_VERIFY_WITH_TIMEOUT(shownMessage() != text, ScreenTimeoutMs);
        }
    }
}

bool TestE2eMessages::setDialogInt(int nElement, int nValue)
{
    return ctl({QStringLiteral("nc"), QStringLiteral("set"), dialogInt(nElement), QString::number(nValue),
                QStringLiteral("--type"), QStringLiteral("int")});
}

int TestE2eMessages::dialogIntValue(int nElement)
{
    QJsonObject answer;
    return ctl({QStringLiteral("nc"), QStringLiteral("get"), dialogInt(nElement)}, &answer)
               ? answer.value(QStringLiteral("value")).toInt()
               : -1;
}

bool TestE2eMessages::askFromNc(const QString &text)
{
    return ctl({QStringLiteral("nc"), QStringLiteral("set"), dialogText(1), text})
           && ctl({QStringLiteral("nc"), QStringLiteral("set"), dialogText(2), QString()}) && setDialogInt(2, 0)
           && setDialogInt(3, 1) && setDialogInt(1, 1);
}

ChildProcess TestE2eMessages::askFromClient(unsigned int nId, const QString &text)
{
    ChildProcess client(new QProcess);
    client->start(CHostFixture::executable(QStringLiteral("orlo-cli")),
                  {QStringLiteral("--server"), QStringLiteral("127.0.0.1:%1").arg(m_port), QStringLiteral("--app-dir"),
                   m_host.applDir(), QStringLiteral("--json"), QStringLiteral("msg"), QString::number(nId),
                   QStringLiteral("0"), QStringLiteral("1"), text});
    return client;
}

QString TestE2eMessages::shownMessage()
{
    QJsonObject answer;
    if (m_host.show().value(QStringLiteral("screen")).toString() != Imsg || !ctl({QStringLiteral("widgets")}, &answer))
        return QString();
    const QJsonArray widgets = answer.value(QStringLiteral("widgets")).toArray();
    return widgets.size() > 1 ? widgets.at(1).toObject().value(QStringLiteral("text")).toString() : QString();
}

QString TestE2eMessages::shownSender()
{
    return CHostFixture::barText(m_host.show(), QStringLiteral("status"), 1);
}

bool TestE2eMessages::answerShown(const QString &text, const QString &senderStart, int nSoftkey)
{
    QDeadlineTimer deadline(ScreenTimeoutMs);
    QString shown;
    while ((shown = shownMessage()) != text && !deadline.hasExpired())
        QTest::qWait(50);
    const QString sender = shownSender();
    if (shown != text || !sender.startsWith(senderStart)) {
        qWarning("waited for \"%s\" (%s), shown: \"%s\" (%s)", qPrintable(text), qPrintable(senderStart),
                 qPrintable(shown), qPrintable(sender));
        return false;
    }
    return ctl({QStringLiteral("softkey"), QStringLiteral("myVr"), QString::number(nSoftkey)});
}

bool TestE2eMessages::ctl(const QStringList &args, QJsonObject *pAnswer)
{
    return m_host.ctlStep(args, pAnswer);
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
    QVERIFY(ctl({QStringLiteral("nc"), QStringLiteral("set"), dialogText(1), text}));
    QVERIFY(ctl({QStringLiteral("nc"), QStringLiteral("set"), dialogText(2), inputName}));
    QVERIFY(setDialogInt(2, inputName.isEmpty() ? 0 : 1));
    QVERIFY(setDialogInt(3, 1)); // OK, Cancel
    QVERIFY(setDialogInt(4, 0));
    QVERIFY(setDialogInt(1, 1));

    verifyQuestion(text, inputName, QStringLiteral("0"), QRegularExpression(QStringLiteral("^Sender: CNC program$")));
    answerCancel(backScreen);
    QTRY_COMPARE_WITH_TIMEOUT(dialogIntValue(1), 2, ScreenTimeoutMs);
    QCOMPARE(dialogIntValue(4), 2);
}

void TestE2eMessages::ncQuestionsBackToBackAllShown()
{
    // Each next question follows the answer inside the NC's own write of it, or a moment
    // later while the hotlink takes no sample: the flag's 1, 2, 1 is never reported.
    constexpr int Questions = 6;
    QStringList steps;
    for (int i = 1; i <= Questions; ++i) {
        steps << QStringLiteral("set %1 Question %2 of %3").arg(dialogText(1)).arg(i).arg(Questions)
              << QStringLiteral("set %1 ").arg(dialogText(2)) << QStringLiteral("set %1 0").arg(dialogInt(2))
              << QStringLiteral("set %1 1").arg(dialogInt(3)) << QStringLiteral("set %1 1").arg(dialogInt(1))
              << QStringLiteral("wait %1 2").arg(dialogInt(1)) << QStringLiteral("hold 2000");
        if (i % 2 == 0)
            steps << QStringLiteral("pause 30");
    }
    int nScript = 0;
    QString errInfo;
    QVERIFY2(m_host.play(steps, nScript, errInfo), qPrintable(errInfo));
    for (int i = 1; i <= Questions; ++i)
        QVERIFY(answerShown(QStringLiteral("Question %1 of %2").arg(i).arg(Questions), NcSender, i % 2 == 0 ? 7 : 8));
    QVERIFY2(m_host.waitForScript(nScript, errInfo), qPrintable(errInfo));
    QTRY_COMPARE_WITH_TIMEOUT(dialogIntValue(1), 2, ScreenTimeoutMs);
    QCOMPARE(dialogIntValue(4), 2); // the last one was cancelled
}

void TestE2eMessages::ncQuestionWaitsForClientBox()
{
    const QString waits = QStringLiteral("Process dialog waits for the panel");
    const int nWaitsBefore = m_host.readLog().count(waits);
    ChildProcess client = askFromClient(21, QStringLiteral("Client asks first"));
    QTRY_COMPARE_WITH_TIMEOUT(shownMessage(), QStringLiteral("Client asks first"), ScreenTimeoutMs);
    QVERIFY(askFromNc(QStringLiteral("Part program asks second")));
    QTRY_COMPARE_WITH_TIMEOUT(m_host.readLog().count(waits), nWaitsBefore + 1, ScreenTimeoutMs);
    QCOMPARE(shownMessage(), QStringLiteral("Client asks first"));

    QVERIFY(answerShown(QStringLiteral("Client asks first"), ClientSender, 8));
    QVERIFY(client->waitForFinished(30000));
    QCOMPARE(client->exitCode(), 0);
    QVERIFY(QString::fromUtf8(client->readAllStandardOutput()).contains(QStringLiteral("\"clicked_button\":1")));
    QVERIFY(answerShown(QStringLiteral("Part program asks second"), NcSender, 7));
    QTRY_COMPARE_WITH_TIMEOUT(dialogIntValue(1), 2, ScreenTimeoutMs);
    QCOMPARE(dialogIntValue(4), 2);
    QVERIFY(!m_host.readLog().contains(QStringLiteral("Process dialog failed.")));
}

void TestE2eMessages::clientBoxWaitsForNcQuestion()
{
    QVERIFY(askFromNc(QStringLiteral("Part program asks first")));
    QTRY_COMPARE_WITH_TIMEOUT(shownMessage(), QStringLiteral("Part program asks first"), ScreenTimeoutMs);
    ChildProcess client = askFromClient(22, QStringLiteral("Client asks second"));
    const QRegularExpression waits(QStringLiteral("Handle message waits for the panel\\. Peer=\\S+, MsgId=22\n"));
    QTRY_VERIFY_WITH_TIMEOUT(m_host.readLog().contains(waits), ScreenTimeoutMs);
    QCOMPARE(shownMessage(), QStringLiteral("Part program asks first"));
    QCOMPARE(client->state(), QProcess::Running);

    QVERIFY(answerShown(QStringLiteral("Part program asks first"), NcSender, 8));
    QTRY_COMPARE_WITH_TIMEOUT(dialogIntValue(1), 2, ScreenTimeoutMs);
    QCOMPARE(dialogIntValue(4), 1);
    QVERIFY(answerShown(QStringLiteral("Client asks second"), ClientSender, 7));
    QVERIFY(client->waitForFinished(30000));
    const QString out = QString::fromUtf8(client->readAllStandardOutput());
    QCOMPARE(client->exitCode(), 0);
    QVERIFY2(out.contains(QStringLiteral("\"clicked_button\":2")), qPrintable(out));
}

void TestE2eMessages::boxOpenWhileTheHostQuits()
{
    // The box goes with the panel: the call could not be carried, as every call while the
    // server stops, and is not told as the NC side refusing it.
    // A second client's box waits for the panel meanwhile.
    ChildProcess shown = askFromClient(23, QStringLiteral("Asked as the host quits"));
    QTRY_COMPARE_WITH_TIMEOUT(shownMessage(), QStringLiteral("Asked as the host quits"), ScreenTimeoutMs);
    ChildProcess waiting = askFromClient(24, QStringLiteral("Waits as the host quits"));
    const QRegularExpression waits(QStringLiteral("Handle message waits for the panel\\. Peer=\\S+, MsgId=24\n"));
    QTRY_VERIFY_WITH_TIMEOUT(m_host.readLog().contains(waits), ScreenTimeoutMs);
    QString errInfo;
    QVERIFY2(m_host.stop(errInfo), qPrintable(errInfo));
    for (ChildProcess *pClient : {&shown, &waiting}) {
        QVERIFY((*pClient)->waitForFinished(30000));
        const QByteArray out = (*pClient)->readAllStandardOutput();
        const QJsonObject answer = QJsonDocument::fromJson(out).object();
        QVERIFY2(answer.value(QStringLiteral("status")).toString() == QLatin1String("UNAVAILABLE"), out.constData());
        QVERIFY((*pClient)->exitCode() != 0);
    }
    QVERIFY(!m_host.readLog().contains(QStringLiteral("Invalid result of the message dialog")));
}

QTEST_GUILESS_MAIN(TestE2eMessages)
#include "tst_e2e_messages.moc"
