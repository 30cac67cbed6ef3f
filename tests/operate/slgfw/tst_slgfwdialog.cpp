/*
 * Drives the dialog runtime with a small configuration and with test dialogs and forms that write
 * each notification they get into one shared event list. The Harness parses the configuration,
 * starts the runtime on screenA and empties the list, so a test sees just what it causes itself.
 * Modal screens block their caller in a nested event loop; whatever is to happen meanwhile has to
 * be queued before the blocking call. The tests compare events, return codes and modal results,
 * and also cover shutdown, objects destroyed in unusual order and the parsing of argument texts.
 */
#include "GfwDialogConfigParser.h"
#include "GfwDialogRuntime.h"
#include "GfwPropertyItem.h"
#include "SlGfwDialogForm.h"
#include "SlGfwHmiDialog.h"
#include "SlGfwLabel.h"
#include "SlGfwScreen.h"
#include "SlGfwSoftkey.h"

#include <QtTest>

#include <functional>
#include <memory>

namespace {

// The group nav stands first because an include needs its group declared above it. screenA and
// screenB share it; the modal screens have vertical softkeys alone, as navigation is not allowed
// there. goB has both a function and a target screen, to test the fallback, and MissingClass is a
// class the form factory of the Harness does not know.
const char* const DialogConfig = R"(
dialog TestDialog area TestArea start screenA
softkeys nav
  softkey myHu 1 "A" screen screenA
  softkey myHu 2 "B" function goB screen screenB
  softkey myHu 8 "Machine" area AreaMachine
end
screen screenA class TopForm form formA kind toplevel
  include nav
  softkey myVr 1 "Ask" function ask
  softkey myVr 2 "Handled" function handledHere args "some args"
  softkey myVr 3 "Nothing" function unhandled
end
screen screenB class TopForm form formB kind toplevel
  include nav
end
screen screenModal class ModalForm form formModal kind modal
  softkey myVr 7 "Cancel" function doCancel
  softkey myVr 8 "OK" function doOK
end
screen screenInner class ModalForm form formInner kind modal
  softkey myVr 8 "OK" function doOK
end
screen screenBroken class MissingClass form formBroken kind toplevel
end
)";

// ModalForm returns to the screen named in propBackScreen. Without this item the form would have
// no screen to go back to.
const QString ModalArgs = QStringLiteral("-slgfwprop1 formModal.propBackScreen=screenA");

// Turns the dialog's notifications into lines of text, so that their order can be compared as a
// list. The list belongs to the caller and must outlive the dialog.
class RecordingDialog : public SlGfwHmiDialog
{
    Q_OBJECT

public:
    explicit RecordingDialog(QStringList* pEvents)
        : SlGfwHmiDialog(nullptr, QStringLiteral("TestDialog"))
        , m_pEvents(pEvents)
    {
    }

    void onSwitchToArea(const QString& area, const QString& dialog, QString& args, bool& allowed) override
    {
        m_pEvents->append(QStringLiteral("switchToArea %1 %2").arg(area, dialog));
        args = QStringLiteral("changed");
        SlGfwHmiDialog::onSwitchToArea(area, dialog, args, allowed);
        // Set after the base class call, so that the refusal has the last word on allowed.
        if (refuseArea) {
            allowed = false;
        }
    }
    void onShowForm(const QString& formName, const QString& screenName) override
    {
        m_pEvents->append(QStringLiteral("showForm %1 %2").arg(formName, screenName));
    }
    void onShowMenu(const QString& menuName, const QString& formName) override
    {
        m_pEvents->append(QStringLiteral("showMenu %1 %2").arg(menuName, formName));
    }
    void onHideMenu(const QString& menuName, const QString& formName) override
    {
        m_pEvents->append(QStringLiteral("hideMenu %1 %2").arg(menuName, formName));
    }

    // Set by a test before it calls switchToArea(), to make the dialog turn the change down.
    bool refuseArea = false;

private:
    QStringList* m_pEvents = nullptr;
};

// A top-level form that records attaching, detaching and functions. It treats two functions as its
// own and hands the others to the base class unhandled, which lets the softkey's navigation take
// over.
class TopForm : public SlGfwDialogForm
{
    Q_OBJECT

public:
    TopForm(QStringList* pEvents, const QString& name)
        : SlGfwDialogForm(nullptr, name)
        , m_pEvents(pEvents)
    {
    }

    void onFunction(const QString& name, const QString& args, bool& handled) override
    {
        // With empty args the pattern would end in a blank; trimmed() gives "function formA ask".
        m_pEvents->append(QStringLiteral("function %1 %2 %3").arg(objectName(), name, args).trimmed());
        if (name == QLatin1String("handledHere")) {
            handled = true;
        } else if (name == QLatin1String("ask")) {
            // Blocks until the modal screen has ended, so handled is set after the answer has
            // arrived. Other events, softkey presses among them, are processed in the meantime.
            lastAnswer = dialog()->execModalScreen(QStringLiteral("screenModal"), ModalArgs);
            handled = true;
        }
        if (!handled) {
            SlGfwDialogForm::onFunction(name, args, handled);
        }
    }
    void attachedToScreen(const QString& screenName) override
    {
        m_pEvents->append(QStringLiteral("attach %1 %2").arg(objectName(), screenName));
        // Runs while the runtime is still in the middle of the switch, which is the moment
        // switchFromAttachRefused() needs.
        if (onAttach) {
            onAttach();
        }
        SlGfwDialogForm::attachedToScreen(screenName);
    }
    void detachedFromScreen(const QString& screenName) override
    {
        m_pEvents->append(QStringLiteral("detach %1 %2").arg(objectName(), screenName));
        SlGfwDialogForm::detachedFromScreen(screenName);
    }

    // The result of the last "ask"; it stays invalid until a modal screen has returned one.
    QVariant lastAnswer;
    std::function<void()> onAttach;

private:
    QStringList* m_pEvents = nullptr;
};

// A modal form: records the property values it finds when it is attached and ends
// its screen on every function ("doOK" answers "OK", other names "").
class ModalForm : public SlGfwDialogForm
{
    Q_OBJECT
    Q_PROPERTY(QString propCaption MEMBER m_caption)
    Q_PROPERTY(QString propBackScreen MEMBER m_backScreen)
    Q_PROPERTY(QString propMessage MEMBER m_message)
    Q_PROPERTY(int propNumber MEMBER m_number)

public:
    ModalForm(QStringList* pEvents, const QString& name)
        : SlGfwDialogForm(nullptr, name)
        , m_pEvents(pEvents)
    {
    }

    // Any function ends the screen. The answer must be stored before goBack(): answer() addresses
    // the active screen, and after the switch that would be the screen returned to.
    void onFunction(const QString& name, const QString& args, bool& handled) override
    {
        m_pEvents->append(QStringLiteral("function %1 %2").arg(objectName(), name));
        answer(name == QLatin1String("doOK") ? QStringLiteral("OK") : QString());
        goBack();
        handled = true;
        SlGfwDialogForm::onFunction(name, args, handled);
    }
    // Writes the property values into the event, which proves that they were set before attaching.
    // Properties without an item show their defaults, for example "caption= message= number=0".
    void attachedToScreen(const QString& screenName) override
    {
        m_pEvents->append(QStringLiteral("attach %1 %2 caption=%3 message=%4 number=%5")
                              .arg(objectName(), screenName, m_caption, m_message)
                              .arg(m_number));
        SlGfwDialogForm::attachedToScreen(screenName);
    }
    void detachedFromScreen(const QString& screenName) override
    {
        m_pEvents->append(QStringLiteral("detach %1 %2").arg(objectName(), screenName));
        SlGfwDialogForm::detachedFromScreen(screenName);
    }

    // The result is stored on the screen and not in the form. Storing it does not end the modal
    // call; the screen must be left as well.
    void answer(const QVariant& result)
    {
        dialog()->screenRef(dialog()->activeScreen())->setModalResult(result);
    }
    // The name comes from the argument text through propBackScreen, so the form does not know who
    // opened it.
    void goBack() { dialog()->switchToScreen(m_backScreen); }

private:
    QStringList* m_pEvents = nullptr;
    QString m_caption;
    QString m_backScreen;
    QString m_message;
    // Starts at 0 because the attach event prints it even when no item sets it.
    int m_number = 0;
};

// One dialog with its runtime on the configuration above, started on screenA.
struct Harness
{
    Harness()
    {
        QString errInfo;
        if (!CGfwDialogConfigParser::parseText(QString::fromUtf8(DialogConfig), QStringLiteral("test.conf"), config,
                                               errInfo)) {
            // QVERIFY works by returning from the test function and is of no use in a constructor,
            // so a broken test configuration aborts the program with the parser's message.
            qFatal("%s", qPrintable(errInfo));
        }
        pDialog = new RecordingDialog(&events);
        // The factory creates forms by the class name in the configuration. It captures this, so
        // the runtime must not ask for forms once the Harness is gone.
        pRuntime = std::make_unique<CGfwDialogRuntime>(
            pDialog, config, [this](const QString& formClass, const QString& formName) -> SlGfwDialogForm* {
                // Counted before the class is looked at, so a request for an unknown class counts
                // as well.
                ++nFormsCreated;
                if (formClass == QLatin1String("TopForm")) {
                    return new TopForm(&events, formName);
                }
                if (formClass == QLatin1String("ModalForm")) {
                    return new ModalForm(&events, formName);
                }
                // No form for this class. The runtime has to turn that into ErrNoForm; see
                // missingFormClass().
                return nullptr;
            });
        pRuntime->start();
        // Drops the events of the first switch to screenA. Tests therefore begin with an empty
        // list, with screenA active and formA as the one form created.
        events.clear();
    }
    // The forms are detached while the dialog still exists. shutdown() may already have been
    // called by the test and must bear a second call; pDialog may be null after a test deleted it,
    // which delete accepts.
    ~Harness()
    {
        pRuntime->shutdown();
        delete pDialog;
    }

    template <class Form>
    Form* form(const QString& formName) const
    {
        // Gives null both for a form that has not been created yet and for one of another class.
        return qobject_cast<Form*>(pRuntime->form(formName));
    }
    // Runs f from the event loop, that is inside whatever nested loop is waiting then.
    void later(std::function<void()> f) const { QMetaObject::invokeMethod(pDialog, std::move(f), Qt::QueuedConnection); }
    void pressLater(const QString& menuName, int nIndex) const
    {
        // The menu name is captured by value because the press runs after pressLater() has
        // returned. The queued call is bound to pDialog, so Qt drops it if the dialog is deleted
        // first.
        later([this, menuName, nIndex]() { pRuntime->pressSoftkey(menuName, nIndex); });
    }

    // Declared first and so destroyed last: dialog and forms keep pointers to this list. In the
    // same way config outlives the runtime that was built from it.
    QStringList events;
    CGfwDialogConfig config;
    RecordingDialog* pDialog = nullptr;
    std::unique_ptr<CGfwDialogRuntime> pRuntime;
    int nFormsCreated = 0;
};

using PropertyList = QList<CGfwPropertyItem>;

CGfwPropertyItem item(const QString& form, const QString& property, const QString& value)
{
    return CGfwPropertyItem{form, property, value};
}

} // namespace

// Lets the list travel through test columns and QFETCH as a QVariant. The macro specialises a Qt
// template and must stand outside the unnamed namespace.
Q_DECLARE_METATYPE(PropertyList)

class TestSlGfwDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void propertyItems_data();
    void propertyItems();
    void modalPropertiesSetBeforeAttach_data();
    void modalPropertiesSetBeforeAttach();
    void modalReturnsAfterResultAndSwitch_data();
    void modalReturnsAfterResultAndSwitch();
    void modalKeepsResultType();
    void nestedModalScreens();
    void softkeyOpensModalAndAnswers();
    void modalRefusals();
    void shutdownEndsWaitingModal();
    void formRefCounting();
    void formsCreatedWhenFirstShown();
    void missingFormClass();
    void switchNotifications();
    void switchFromAttachRefused();
    void menuSoftkey_data();
    void menuSoftkey();
    void softkeyTextsAndEnabling();
    void softkeyDispatch_data();
    void softkeyDispatch();
    void pressRefusals_data();
    void pressRefusals();
    void switchToArea_data();
    void switchToArea();
    void shutdownDetachesAndDeletes();
    void dialogDestroyedBeforeRuntime();
    void dialogWithoutRuntime();
    void elementBars();
    void label();
};

void TestSlGfwDialog::initTestCase()
{
    // QSignalSpy stores signal arguments as QVariant, and signalFormCreated passes this pointer
    // type; formsCreatedWhenFirstShown() reads it back.
    qRegisterMetaType<SlGfwDialogForm*>();
}

// An item is "-slgfwprop", a number, a blank and form.property=value. The value runs up to the
// blank before the next item, or to the end of the text. The rows fix what happens to blanks,
// separators and near misses inside a value. Rows with an invalid text expect an empty list and an
// error message.
void TestSlGfwDialog::propertyItems_data()
{
    QTest::addColumn<QString>("args");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<PropertyList>("items");

    QTest::newRow("empty") << "" << true << PropertyList();
    QTest::newRow("blanks only") << "  " << true << PropertyList();
    QTest::newRow("one item") << "-slgfwprop1 formA.propX=value" << true
                              << PropertyList{item("formA", "propX", "value")};
    // Blanks inside a value belong to it. The blank before the second item separates the two, and
    // the one at the very end is dropped, so the screen name stays usable for a switch.
    QTest::newRow("values with blanks, template's trailing blank")
        << "-slgfwprop1 formWofsMap.propCaption=Map Work Offset Axes -slgfwprop2 formWofsMap.propBackScreen=screenSettings "
        << true
        << PropertyList{item("formWofsMap", "propCaption", "Map Work Offset Axes"),
                        item("formWofsMap", "propBackScreen", "screenSettings")};
    // Two blanks at the end leave "abc " with one, so a value that is meant to end in a blank can
    // still be passed.
    QTest::newRow("only one trailing blank dropped")
        << "-slgfwprop1 formA.propX=abc  " << true << PropertyList{item("formA", "propX", "abc ")};
    QTest::newRow("blanks at the value's start kept")
        << "-slgfwprop1 formA.propX=  indented" << true << PropertyList{item("formA", "propX", "  indented")};
    // The first dot ends the form name and the first = ends the property name. Later ones are
    // plain text: a=b.c arrives whole.
    QTest::newRow("= and . in the value")
        << "-slgfwprop1 formA.propX=a=b.c" << true << PropertyList{item("formA", "propX", "a=b.c")};
    // The blank after the first = is the separator before the next item and not the value, which
    // stays empty.
    QTest::newRow("empty values")
        << "-slgfwprop1 formA.propX= -slgfwprop2 formA.propY=" << true
        << PropertyList{item("formA", "propX", ""), item("formA", "propY", "")};
    // None of the three starts an item: the first has no number, the second has a letter after it,
    // and the third is not followed by a blank because the text ends there.
    QTest::newRow("dashes that are no item stay in the value")
        << "-slgfwprop1 formA.propX=rm -slgfwpropX -slgfwprop2x -slgfwprop3" << true
        << PropertyList{item("formA", "propX", "rm -slgfwpropX -slgfwprop2x -slgfwprop3")};
    QTest::newRow("line breaks in the value")
        << "-slgfwprop1 formA.propX=line 1\nline 2 -slgfwprop2 formA.propY=y" << true
        << PropertyList{item("formA", "propX", "line 1\nline 2"), item("formA", "propY", "y")};
    QTest::newRow("two-digit item numbers")
        << "-slgfwprop9 f.a=9 -slgfwprop10 f.b=10" << true << PropertyList{item("f", "a", "9"), item("f", "b", "10")};
    QTest::newRow("two forms")
        << "-slgfwprop1 formA.propX=1 -slgfwprop2 formB.propY=2" << true
        << PropertyList{item("formA", "propX", "1"), item("formB", "propY", "2")};
    QTest::newRow("text before the first item") << "junk -slgfwprop1 formA.propX=1" << false << PropertyList();
    QTest::newRow("no item marker") << "formA.propX=1" << false << PropertyList();
    QTest::newRow("no form") << "-slgfwprop1 .propX=1" << false << PropertyList();
    QTest::newRow("no property") << "-slgfwprop1 formA.=1" << false << PropertyList();
    QTest::newRow("no dot") << "-slgfwprop1 formA=1" << false << PropertyList();
    QTest::newRow("no value") << "-slgfwprop1 formA.propX" << false << PropertyList();
    // One broken item makes the whole text invalid; the good first item is not delivered either.
    QTest::newRow("second item broken") << "-slgfwprop1 formA.propX=1 -slgfwprop2 broken" << false << PropertyList();
}

void TestSlGfwDialog::propertyItems()
{
    QFETCH(QString, args);
    QFETCH(bool, valid);
    QFETCH(PropertyList, items);
    PropertyList parsed;
    QString errInfo;
    QCOMPARE(CGfwPropertyItem::parse(args, parsed, errInfo), valid);
    QCOMPARE(parsed, items);
    // The error text is filled exactly when parsing fails, so callers can show it without a
    // further check.
    QCOMPARE(errInfo.isEmpty(), valid);
}

// The expected event carries the values ModalForm had at the moment it was attached. "-all files?"
// shows that a dash inside a value is kept, and 42 shows that text is converted for an int
// property.
void TestSlGfwDialog::modalPropertiesSetBeforeAttach_data()
{
    QTest::addColumn<QString>("args");
    QTest::addColumn<QString>("attachEvent");

    QTest::newRow("caption with blanks")
        << "-slgfwprop1 formModal.propCaption=Map Work Offset Axes -slgfwprop2 formModal.propBackScreen=screenA "
        << "attach formModal screenModal caption=Map Work Offset Axes message= number=0";
    QTest::newRow("message with dashes, int property")
        << "-slgfwprop1 formModal.propMessage=Delete -all files? -slgfwprop2 formModal.propNumber=42 "
           "-slgfwprop3 formModal.propBackScreen=screenA"
        << "attach formModal screenModal caption= message=Delete -all files? number=42";
}

void TestSlGfwDialog::modalPropertiesSetBeforeAttach()
{
    QFETCH(QString, args);
    QFETCH(QString, attachEvent);
    Harness harness;
    // Has to be queued first: execModalScreen() does not return until its screen has been
    // answered, and this press is what answers it.
    harness.pressLater(QStringLiteral("myVr"), 8);
    QCOMPARE(harness.pDialog->execModalScreen(QStringLiteral("screenModal"), args), QVariant(QStringLiteral("OK")));
    QVERIFY2(harness.events.contains(attachEvent), qPrintable(harness.events.join('\n')));
    QCOMPARE(harness.pRuntime->activeScreen(), QStringLiteral("screenA"));
}

// A modal call ends when two things hold together: a result was set and the screen is no longer
// shown. Their order does not matter. In the last row the screen is left and shown again without a
// result, so the call goes on waiting until "result A" and the second "leave".
void TestSlGfwDialog::modalReturnsAfterResultAndSwitch_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QVariant>("result");

    QTest::newRow("result, then switch") << QStringList{"result A", "leave"} << QVariant("A");
    QTest::newRow("switch, then result") << QStringList{"leave", "result A"} << QVariant("A");
    QTest::newRow("the last result counts") << QStringList{"result A", "result B", "leave"} << QVariant("B");
    QTest::newRow("left and shown again before the result")
        << QStringList{"leave", "show", "result A", "leave"} << QVariant("A");
}

// Runs the steps one at a time from the event loop. Each step first notes whether
// execModalScreen() has already returned, so a call that ends too early is seen even if its result
// is right.
void TestSlGfwDialog::modalReturnsAfterResultAndSwitch()
{
    QFETCH(QStringList, steps);
    QFETCH(QVariant, result);
    Harness harness;
    bool bReturned = false;
    int nStepsDone = 0;
    QList<bool> returnedBeforeStep;
    SlGfwScreen* pModal = harness.pDialog->screenRef(QStringLiteral("screenModal"));
    std::function<void()> runStep = [&]() {
        returnedBeforeStep.append(bReturned);
        const QString step = steps.at(nStepsDone++);
        if (step.startsWith(QLatin1String("result "))) {
            // "result " has seven characters, so mid(7) turns "result A" into "A".
            pModal->setModalResult(step.mid(7));
        } else if (step == QLatin1String("leave")) {
            // Leads to screenB and not to the screen in propBackScreen: leaving for any other
            // screen counts, not just the way back.
            harness.pDialog->switchToScreen(QStringLiteral("screenB"));
        } else {
            harness.pDialog->switchToScreen(QStringLiteral("screenModal"));
        }
        if (nStepsDone < steps.size()) {
            // Queued again instead of called in a loop, which gives the waiting call a chance to
            // return between two steps.
            harness.later(runStep);
        }
    };
    harness.later(runStep);
    const QVariant returned = harness.pDialog->execModalScreen(QStringLiteral("screenModal"), ModalArgs);
    bReturned = true;
    QCOMPARE(nStepsDone, steps.size());
    // One entry per step, all false: the call was still waiting when the last step began.
    QCOMPARE(returnedBeforeStep, QVector<bool>(steps.size(), false).toList());
    QCOMPARE(returned, result);
    // The result was taken from the screen on return. If it stayed, the next modal call could end
    // with the old answer.
    QVERIFY(!pModal->hasModalResult());
    QVERIFY(harness.pRuntime->modalScreens().isEmpty());
}

// The result is a QVariant list of a number and a text, and must come back with its types intact
// rather than as a string. Answer and return are called directly because onFunction() gives texts
// only.
void TestSlGfwDialog::modalKeepsResultType()
{
    Harness harness;
    harness.later([&harness]() {
        harness.form<ModalForm>(QStringLiteral("formModal"))->answer(QVariantList{6, QStringLiteral("input text")});
        harness.form<ModalForm>(QStringLiteral("formModal"))->goBack();
    });
    QCOMPARE(harness.pDialog->execModalScreen(QStringLiteral("screenModal"), ModalArgs),
             QVariant(QVariantList{6, QStringLiteral("input text")}));
}

// Three levels of event loop are interleaved. The outer call waits; the first queued function
// opens the inner screen and waits as well; the function queued inside it notes both open screens
// and presses OK. That brings back screenModal, and the Cancel press queued afterwards ends the
// outer call.
void TestSlGfwDialog::nestedModalScreens()
{
    Harness harness;
    QVariant innerResult;
    QStringList modalsDuringInner;
    harness.later([&]() {
        // Queued before the inner call blocks, so it runs in the inner loop, when screenInner is
        // active and softkey 8 belongs to it.
        harness.later([&]() {
            modalsDuringInner = harness.pRuntime->modalScreens();
            harness.pRuntime->pressSoftkey(QStringLiteral("myVr"), 8);
        });
        innerResult = harness.pDialog->execModalScreen(
            QStringLiteral("screenInner"), QStringLiteral("-slgfwprop1 formInner.propBackScreen=screenModal"));
        // Comes after the inner call has returned, so softkey 7 reaches screenModal. screenInner
        // has no such function.
        harness.pressLater(QStringLiteral("myVr"), 7);
    });
    const QVariant outerResult = harness.pDialog->execModalScreen(QStringLiteral("screenModal"), ModalArgs);
    QCOMPARE(modalsDuringInner, (QStringList{"screenModal", "screenInner"}));
    QCOMPARE(innerResult, QVariant(QStringLiteral("OK")));
    // Cancel answers with an empty string. That is a valid QVariant, unlike the invalid one a
    // refused or aborted call returns.
    QCOMPARE(outerResult, QVariant(QString()));
    QCOMPARE(harness.pRuntime->activeScreen(), QStringLiteral("screenA"));
    // The outer form was attached again on the way back from the inner one.
    QCOMPARE(harness.events.filter(QStringLiteral("attach formModal")).size(), 2);
}

// The whole way of a user: the press of "Ask" opens the modal screen from within onFunction(), and
// the queued OK answers it. pressSoftkey() returns only after that, which is why the answer can be
// compared right away.
void TestSlGfwDialog::softkeyOpensModalAndAnswers()
{
    Harness harness;
    harness.pressLater(QStringLiteral("myVr"), 8);
    QVERIFY(harness.pRuntime->pressSoftkey(QStringLiteral("myVr"), 1));
    QCOMPARE(harness.form<TopForm>(QStringLiteral("formA"))->lastAnswer, QVariant(QStringLiteral("OK")));
    QCOMPARE(harness.events.filter(QStringLiteral("function")),
             (QStringList{"function formA ask", "function formModal doOK"}));
}

// An unknown screen, the screen already shown and a broken argument text are refused with an
// invalid QVariant. ignoreMessage() has to precede the call it belongs to, and the test fails if
// the warning does not appear.
void TestSlGfwDialog::modalRefusals()
{
    Harness harness;
    QTest::ignoreMessage(QtWarningMsg, "execModalScreen: dialog TestDialog has no screen screenNone");
    QVERIFY(!harness.pDialog->execModalScreen(QStringLiteral("screenNone"), ModalArgs).isValid());
    QTest::ignoreMessage(QtWarningMsg, "execModalScreen: screen screenA is already shown");
    QVERIFY(!harness.pDialog->execModalScreen(QStringLiteral("screenA"), QString()).isValid());
    QTest::ignoreMessage(QtWarningMsg,
                         "Argument text \"formModal.propCaption=x\" does not start with a -slgfwprop item");
    QVERIFY(!harness.pDialog->execModalScreen(QStringLiteral("screenModal"), QStringLiteral("formModal.propCaption=x"))
                 .isValid());
    QCOMPARE(harness.pRuntime->activeScreen(), QStringLiteral("screenA"));
    QVERIFY(harness.pRuntime->modalScreens().isEmpty());
    // No form was detached, so the refusals come before the current screen is touched, even for
    // the argument text that is wrong for an existing screen.
    QVERIFY(harness.events.filter(QStringLiteral("detach")).isEmpty());
}

// The shutdown runs inside the loop of the waiting call. That call must end without a result
// instead of waiting for a screen that is gone, and the dialog afterwards behaves as if it had
// never been set up.
void TestSlGfwDialog::shutdownEndsWaitingModal()
{
    Harness harness;
    harness.later([&harness]() { harness.pRuntime->shutdown(); });
    QVERIFY(!harness.pDialog->execModalScreen(QStringLiteral("screenModal"), ModalArgs).isValid());
    QVERIFY(harness.pDialog->activeScreen().isEmpty());
    QVERIFY(harness.pDialog->screenRef(QStringLiteral("screenA")) == nullptr);
}

void TestSlGfwDialog::formRefCounting()
{
    Harness harness;
    // Asking for a form that was not shown yet neither creates it nor counts a reference.
    QVERIFY(harness.pDialog->formRef(QStringLiteral("formB")) == nullptr);
    QCOMPARE(harness.pRuntime->formRefCount(QStringLiteral("formB")), 0);

    SlGfwDialogForm* pForm = harness.pDialog->formRef(QStringLiteral("formA"));
    QVERIFY(pForm != nullptr);
    QCOMPARE(pForm->objectName(), QStringLiteral("formA"));
    QCOMPARE(pForm->dialog(), harness.pDialog);
    QCOMPARE(harness.pDialog->formRef(QStringLiteral("formA")), pForm);
    // Two requests give the same form and count twice, so each formRef() needs its own
    // releaseFormRef().
    QCOMPARE(harness.pRuntime->formRefCount(QStringLiteral("formA")), 2);
    harness.pDialog->releaseFormRef(QStringLiteral("formA"));
    harness.pDialog->releaseFormRef(QStringLiteral("formA"));
    QCOMPARE(harness.pRuntime->formRefCount(QStringLiteral("formA")), 0);

    QTest::ignoreMessage(QtWarningMsg, "releaseFormRef(formA) without a reference");
    // One release too many gives a warning and leaves the count at 0 instead of making it
    // negative.
    harness.pDialog->releaseFormRef(QStringLiteral("formA"));
    QCOMPARE(harness.pRuntime->formRefCount(QStringLiteral("formA")), 0);
    // Form names are case-sensitive.
    QVERIFY(harness.pDialog->formRef(QStringLiteral("FormA")) == nullptr);
}

// Starting creates formA. The switches to B, A and B again add formB once, giving 2; forms are
// kept and reused when their screen is left. The signal reports the new form alone.
void TestSlGfwDialog::formsCreatedWhenFirstShown()
{
    Harness harness;
    QCOMPARE(harness.nFormsCreated, 1);
    QSignalSpy created(harness.pRuntime.get(), &CGfwDialogRuntime::signalFormCreated);
    QCOMPARE(harness.pDialog->switchToScreen(QStringLiteral("screenB")), SlGfwHmiDialog::NoError);
    QCOMPARE(harness.pDialog->switchToScreen(QStringLiteral("screenA")), SlGfwHmiDialog::NoError);
    QCOMPARE(harness.pDialog->switchToScreen(QStringLiteral("screenB")), SlGfwHmiDialog::NoError);
    QCOMPARE(harness.nFormsCreated, 2);
    QCOMPARE(created.size(), 1);
    QCOMPARE(created.first().first().value<SlGfwDialogForm*>(), harness.pRuntime->form(QStringLiteral("formB")));
    QCOMPARE(harness.pRuntime->forms().size(), 2);
}

// Both failures leave screenA as it is: no hide or detach event appears, so the new form is
// obtained before the old one is let go. The codes tell a screen without a form from a screen that
// does not exist.
void TestSlGfwDialog::missingFormClass()
{
    Harness harness;
    QTest::ignoreMessage(QtWarningMsg, "cannot create form formBroken of class MissingClass");
    QCOMPARE(harness.pDialog->switchToScreen(QStringLiteral("screenBroken")), SlGfwHmiDialog::ErrNoForm);
    QCOMPARE(harness.pDialog->activeScreen(), QStringLiteral("screenA"));
    QVERIFY(harness.events.isEmpty());

    QTest::ignoreMessage(QtWarningMsg, "switchToScreen: dialog TestDialog has no screen screenNone");
    QCOMPARE(harness.pDialog->switchToScreen(QStringLiteral("screenNone")), SlGfwHmiDialog::ErrUnknownScreen);
}

// Fixes the order of a switch: the menus are hidden while the old form is still attached, then it
// is detached, and the new form is attached before form and menus are shown. In both halves myVr
// comes before myHu.
void TestSlGfwDialog::switchNotifications()
{
    Harness harness;
    QSignalSpy changed(harness.pRuntime.get(), &CGfwDialogRuntime::signalActiveScreenChanged);
    QCOMPARE(harness.pDialog->switchToScreen(QStringLiteral("screenB")), SlGfwHmiDialog::NoError);
    QCOMPARE(harness.events, (QStringList{
                                 "hideMenu myVr formA",
                                 "hideMenu myHu formA",
                                 "detach formA screenA",
                                 "attach formB screenB",
                                 "showForm formB screenB",
                                 "showMenu myVr formB",
                                 "showMenu myHu formB",
                             }));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.first().first().toString(), QStringLiteral("screenB"));
    QCOMPARE(harness.pDialog->activeScreen(), QStringLiteral("screenB"));

    // The screen already shown: nothing happens.
    harness.events.clear();
    QCOMPARE(harness.pDialog->switchToScreen(QStringLiteral("screenB")), SlGfwHmiDialog::NoError);
    QVERIFY(harness.events.isEmpty());
    QCOMPARE(changed.size(), 1);
}

void TestSlGfwDialog::switchFromAttachRefused()
{
    Harness harness;
    // formA has to leave the screen first, because its hook runs only when it is attached again.
    QCOMPARE(harness.pDialog->switchToScreen(QStringLiteral("screenB")), SlGfwHmiDialog::NoError);
    // Starts with NoError, so that a hook that was not run would fail the comparison with ErrBusy.
    long nNestedResult = SlGfwHmiDialog::NoError;
    harness.form<TopForm>(QStringLiteral("formA"))->onAttach = [&]() {
        nNestedResult = harness.pDialog->switchToScreen(QStringLiteral("screenB"));
    };
    QTest::ignoreMessage(QtWarningMsg, "switchToScreen(screenB) while a form is being attached or detached");
    // The outer switch completes although the nested one was refused, and screenA is the active
    // screen at the end.
    QCOMPARE(harness.pDialog->switchToScreen(QStringLiteral("screenA")), SlGfwHmiDialog::NoError);
    QCOMPARE(nNestedResult, SlGfwHmiDialog::ErrBusy);
    QCOMPARE(harness.pDialog->activeScreen(), QStringLiteral("screenA"));
}

// Both menus have softkeys 1 to 8 even where the configuration declares none, such as myVr 8 of
// screenA. An empty text matches any softkey; another text must equal that of the softkey at this
// index, so "Ask", which is softkey 1, is not found at 2.
void TestSlGfwDialog::menuSoftkey_data()
{
    QTest::addColumn<QString>("menuName");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("found");

    QTest::newRow("vertical 1") << "myVr" << 1 << "" << true;
    QTest::newRow("vertical 8") << "myVr" << 8 << "" << true;
    QTest::newRow("horizontal 8") << "myHu" << 8 << "" << true;
    QTest::newRow("index 0") << "myVr" << 0 << "" << false;
    QTest::newRow("index 9") << "myHu" << 9 << "" << false;
    QTest::newRow("unknown menu") << "myVR" << 1 << "" << false;
    QTest::newRow("matching text") << "myVr" << 2 << "Handled" << true;
    QTest::newRow("other text") << "myVr" << 2 << "Ask" << false;
}

void TestSlGfwDialog::menuSoftkey()
{
    QFETCH(QString, menuName);
    QFETCH(int, index);
    QFETCH(QString, text);
    QFETCH(bool, found);
    Harness harness;
    const SlGfwScreen* pScreen = harness.pDialog->screenRef(QStringLiteral("screenA"));
    QVERIFY(pScreen != nullptr);
    const SlGfwSoftkey* pSoftkey = pScreen->menuSoftkey(menuName, index, text);
    QCOMPARE(pSoftkey != nullptr, found);
    if (pSoftkey != nullptr) {
        QCOMPARE(pSoftkey->menuName(), menuName);
        QCOMPARE(pSoftkey->index(), index);
    }
}

void TestSlGfwDialog::softkeyTextsAndEnabling()
{
    Harness harness;
    const SlGfwScreen* pScreen = harness.pDialog->screenRef(QStringLiteral("screenA"));
    QStringList vertical;
    for (const SlGfwSoftkey* pSoftkey : pScreen->menuSoftkeys(QStringLiteral("myVr"))) {
        vertical.append(pSoftkey->text());
    }
    // The list has all eight positions; those not declared have an empty text.
    QCOMPARE(vertical, (QStringList{"Ask", "Handled", "Nothing", "", "", "", "", ""}));
    QCOMPARE(pScreen->menuSoftkey(QStringLiteral("myHu"), 8)->text(), QStringLiteral("Machine"));

    SlGfwSoftkey* pSoftkey = pScreen->menuSoftkey(QStringLiteral("myVr"), 2);
    QVERIFY(pSoftkey->isEnabled());
    QSignalSpy changed(pSoftkey, &SlGfwSoftkey::signalChanged);
    pSoftkey->setEnabled(false);
    // The second call changes nothing and must not send a signal, hence the count of 1 below.
    pSoftkey->setEnabled(false);
    QVERIFY(!pSoftkey->isEnabled());
    QCOMPARE(changed.size(), 1);

    // Enabling is per screen: the same softkey of another screen is untouched.
    QVERIFY(harness.pDialog->screenRef(QStringLiteral("screenB"))->menuSoftkey(QStringLiteral("myVr"), 2)->isEnabled());
}

// The form is asked first. If it does not handle the function, the softkey's screen or area is
// used, and if there is none, nothing more happens. The expected function list is empty where a
// softkey has just a target.
void TestSlGfwDialog::softkeyDispatch_data()
{
    QTest::addColumn<QString>("startScreen");
    QTest::addColumn<QString>("menuName");
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("functions");
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QString>("area");

    QTest::newRow("handled function, with its args")
        << "screenA" << "myVr" << 2 << QStringList{"function formA handledHere some args"} << "screenA" << "TestArea";
    // The press still counts as done: pressSoftkey() returns true although no one handled the
    // function.
    QTest::newRow("unhandled function without navigation")
        << "screenA" << "myVr" << 3 << QStringList{"function formA unhandled"} << "screenA" << "TestArea";
    // goB is passed to formA, which leaves it unhandled, so the target screenB of the same softkey
    // takes effect.
    QTest::newRow("unhandled function falls back to navigation")
        << "screenA" << "myHu" << 2 << QStringList{"function formA goB"} << "screenB" << "TestArea";
    QTest::newRow("navigation without function") << "screenB" << "myHu" << 1 << QStringList() << "screenA"
                                                 << "TestArea";
    QTest::newRow("area") << "screenA" << "myHu" << 8 << QStringList() << "screenA" << "AreaMachine";
}

void TestSlGfwDialog::softkeyDispatch()
{
    QFETCH(QString, startScreen);
    QFETCH(QString, menuName);
    QFETCH(int, index);
    QFETCH(QStringList, functions);
    QFETCH(QString, screen);
    QFETCH(QString, area);
    Harness harness;
    // For rows that start on screenA this does nothing, since the screen is already shown. For
    // screenB it leaves events behind, which the next line removes.
    harness.pDialog->switchToScreen(startScreen);
    harness.events.clear();
    QVERIFY(harness.pRuntime->pressSoftkey(menuName, index));
    QCOMPARE(harness.events.filter(QStringLiteral("function")), functions);
    QCOMPARE(harness.pDialog->activeScreen(), screen);
    // The area begins as TestArea from the dialog line and changes just for the row with an area
    // target.
    QCOMPARE(harness.pRuntime->area(), area);
}

// The reasons are told apart: myVr 5 exists but has nothing assigned, while index 9 and the menu
// myXy do not exist at all.
void TestSlGfwDialog::pressRefusals_data()
{
    QTest::addColumn<QString>("menuName");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("errInfo");

    QTest::newRow("disabled") << "myVr" << 2 << "softkey myVr 2 of screenA is disabled";
    QTest::newRow("not declared") << "myVr" << 5 << "softkey myVr 5 of screenA has no function";
    QTest::newRow("no such softkey") << "myVr" << 9 << "there is no softkey myVr 9";
    QTest::newRow("no such menu") << "myXy" << 1 << "there is no softkey myXy 1";
}

void TestSlGfwDialog::pressRefusals()
{
    QFETCH(QString, menuName);
    QFETCH(int, index);
    QFETCH(QString, errInfo);
    Harness harness;
    // Done for every row, but it matters for the first alone; the others name different softkeys.
    harness.pDialog->screenRef(QStringLiteral("screenA"))->menuSoftkey(QStringLiteral("myVr"), 2)->setEnabled(false);
    QString reason;
    QVERIFY(!harness.pRuntime->canPressSoftkey(menuName, index, reason));
    QCOMPARE(reason, errInfo);
    // canPressSoftkey() gives the reason and pressSoftkey() must come to the same decision. The
    // empty event list shows that the form was not asked.
    QVERIFY(!harness.pRuntime->pressSoftkey(menuName, index));
    QVERIFY(harness.events.isEmpty());
}

void TestSlGfwDialog::switchToArea_data()
{
    QTest::addColumn<bool>("refuse");
    QTest::addColumn<long>("result");
    QTest::addColumn<QString>("area");

    QTest::newRow("allowed") << false << SlGfwHmiDialog::NoError << "AreaMachine";
    QTest::newRow("refused by the dialog") << true << SlGfwHmiDialog::ErrRefused << "TestArea";
}

// The dialog is asked in both cases, so the event appears even when it refuses. The area and the
// change signal follow the outcome: one signal if allowed, none if refused.
void TestSlGfwDialog::switchToArea()
{
    QFETCH(bool, refuse);
    QFETCH(long, result);
    QFETCH(QString, area);
    Harness harness;
    harness.pDialog->refuseArea = refuse;
    QSignalSpy changed(harness.pRuntime.get(), &CGfwDialogRuntime::signalAreaChanged);
    QCOMPARE(harness.pDialog->switchToArea(QStringLiteral("AreaMachine"), QStringLiteral("SlMachine")), result);
    QCOMPARE(harness.pRuntime->area(), area);
    QCOMPARE(changed.size(), refuse ? 0 : 1);
    QCOMPARE(harness.events, QStringList{"switchToArea AreaMachine SlMachine"});
    // The screen stays as it is behind the other area.
    QCOMPARE(harness.pDialog->activeScreen(), QStringLiteral("screenA"));
}

// Shutting down takes leave of the current screen like a switch does, with menus hidden and the
// form detached, and then deletes the forms. Later calls on the dialog report ErrNotSetUp or
// return nothing.
void TestSlGfwDialog::shutdownDetachesAndDeletes()
{
    Harness harness;
    // A QPointer becomes null when its object is deleted, so the deletion can be checked without
    // touching freed memory.
    QPointer<SlGfwDialogForm> pForm = harness.pRuntime->form(QStringLiteral("formA"));
    harness.pRuntime->shutdown();
    QCOMPARE(harness.events, (QStringList{"hideMenu myVr formA", "hideMenu myHu formA", "detach formA screenA"}));
    QVERIFY(pForm.isNull());
    QVERIFY(harness.pDialog->activeScreen().isEmpty());
    QVERIFY(harness.pDialog->formRef(QStringLiteral("formA")) == nullptr);
    QVERIFY(harness.pDialog->screenRef(QStringLiteral("screenA")) == nullptr);
    QCOMPARE(harness.pDialog->switchToScreen(QStringLiteral("screenB")), SlGfwHmiDialog::ErrNotSetUp);
    QCOMPARE(harness.pDialog->switchToArea(QStringLiteral("AreaMachine")), SlGfwHmiDialog::ErrNotSetUp);
    QVERIFY(!harness.pDialog->execModalScreen(QStringLiteral("screenModal"), ModalArgs).isValid());
}

void TestSlGfwDialog::dialogDestroyedBeforeRuntime()
{
    Harness harness;
    QPointer<SlGfwDialogForm> pForm = harness.pRuntime->form(QStringLiteral("formA"));
    delete harness.pDialog;
    // The destructor of the Harness deletes this pointer too, so it has to be cleared. Its
    // shutdown() call then meets a runtime that has no dialog.
    harness.pDialog = nullptr;
    // Neither the dialog's virtuals nor the forms are called while it is destroyed.
    QVERIFY(harness.events.isEmpty());
    QVERIFY(pForm.isNull());
    QVERIFY(harness.pRuntime->dialog() == nullptr);
    QVERIFY(harness.pRuntime->activeScreen().isEmpty());
}

// A dialog that no runtime was created for must answer all calls with null, empty or ErrNotSetUp
// and call none of its own notifications.
void TestSlGfwDialog::dialogWithoutRuntime()
{
    RecordingDialog* pDialog = nullptr;
    QStringList events;
    pDialog = new RecordingDialog(&events);
    QCOMPARE(pDialog->objectName(), QStringLiteral("TestDialog"));
    QVERIFY(pDialog->formRef(QStringLiteral("formA")) == nullptr);
    pDialog->releaseFormRef(QStringLiteral("formA"));
    QVERIFY(pDialog->activeScreen().isEmpty());
    QVERIFY(pDialog->screenRef(QStringLiteral("screenA")) == nullptr);
    QCOMPARE(pDialog->switchToScreen(QStringLiteral("screenA")), SlGfwHmiDialog::ErrNotSetUp);
    QCOMPARE(pDialog->switchToArea(QStringLiteral("Vorlane"), QStringLiteral("Gleanix"), QString(), false),
             SlGfwHmiDialog::ErrNotSetUp);
    QVERIFY(!pDialog->execModalScreen(QStringLiteral("screenA"), QString()).isValid());
    QVERIFY(events.isEmpty());
    delete pDialog;

    // A form that is not placed has no dialog.
    SlGfwDialogForm form(nullptr, QStringLiteral("formLoose"));
    QVERIFY(form.dialog() == nullptr);
    bool bHandled = false;
    form.onFunction(QStringLiteral("doOK"), QString(), bHandled);
    // The base class leaves the function unhandled, which is what lets a softkey fall back to its
    // target.
    QVERIFY(!bHandled);
}

// Caption bar and status bar share one change signal. An element must be declared through the
// element count before its text or alignment can be set.
void TestSlGfwDialog::elementBars()
{
    SlGfwDialogForm form(nullptr, QStringLiteral("formBars"));
    QSignalSpy changed(&form, &SlGfwDialogForm::signalBarsChanged);
    form.setGeometricNavigationEnabled(false);
    QVERIFY(!form.isGeometricNavigationEnabled());

    form.setCaptionBarElementCount(2);
    form.setCaptionBarElementAlignment(Qt::AlignHCenter | Qt::AlignVCenter, 0);
    form.setCaptionBarElementText(QStringLiteral("Gleanix - Report"), 0);
    form.setCaptionBarElementText(QStringLiteral("report.pdf"), 1);
    QCOMPARE(form.captionBar().texts(), (QStringList{"Gleanix - Report", "report.pdf"}));
    // 132 is the horizontal centre flag 4 plus the vertical centre flag 128.
    QCOMPARE(int(form.captionBar().elementAlignment(0)), 132);
    QCOMPARE(form.captionBar().elementAlignment(1), Qt::Alignment(Qt::AlignLeft));

    form.setStatusBarElementCount(2);
    form.setStatusBarElementAlignment(Qt::AlignRight, 1);
    form.setStatusBarElementText(QStringLiteral("Rows 3"), 1);
    form.setStatusBarVisible(false);
    QCOMPARE(form.statusBar().texts(), (QStringList{"", "Rows 3"}));
    QCOMPARE(form.statusBar().elementAlignment(1), Qt::Alignment(Qt::AlignRight));
    QVERIFY(!form.statusBar().isVisible());
    // Four calls for the caption bar and four for the status bar. Turning off geometric navigation
    // does not count, as it does not concern the bars.
    QCOMPARE(changed.size(), 8);

    // An element the form has not declared is left alone.
    QTest::ignoreMessage(QtWarningMsg, "Form formBars: status bar has no element 2");
    form.setStatusBarElementText(QStringLiteral("lost"), 2);
    QTest::ignoreMessage(QtWarningMsg, "Form formBars: caption bar has no element -1");
    form.setCaptionBarElementAlignment(Qt::AlignRight, -1);
    QCOMPARE(form.statusBar().texts(), (QStringList{"", "Rows 3"}));
    // The two refused calls gave a warning each but no signal, so the count is still 8.
    QCOMPARE(changed.size(), 8);

    form.setCaptionBarElementCount(1);
    QCOMPARE(form.captionBar().texts(), QStringList{"Gleanix - Report"});
    // Lowering the count drops the text of the removed element; reading it gives an empty text.
    QVERIFY(form.captionBar().elementText(1).isEmpty());
}

void TestSlGfwDialog::label()
{
    // Declared before the label and so destroyed after it. The other way round the parent would
    // delete a child that lives on the stack.
    QWidget parent;
    SlGfwLabel label(QStringLiteral("Question?"), &parent, QStringLiteral("labelMessage"));
    label.setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    label.setWordWrap(true);
    QCOMPARE(label.text(), QStringLiteral("Question?"));
    QCOMPARE(label.objectName(), QStringLiteral("labelMessage"));
    QCOMPARE(label.parentWidget(), &parent);
    QCOMPARE(int(label.alignment()), 132);
    QVERIFY(label.wordWrap());
}

// The label test creates widgets, which need a QApplication; a main function without GUI would not
// be enough.
QTEST_MAIN(TestSlGfwDialog)
#include "tst_slgfwdialog.moc"
