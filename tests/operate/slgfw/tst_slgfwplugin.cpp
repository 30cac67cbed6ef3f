/*
 * Tests a plug-in that keeps a list of creators, each with a class name and a numeric kind, and
 * builds objects by looking up both. The fixture plug-in fills that list once in its constructor
 * with a deliberate mix of kinds, duplicate names, a null and an odd kind, and the tests then
 * check what the lookups give back. Expected lists, counts and precedence results all follow from
 * the order and number of those insertions, so a change there must be carried into the data
 * tables. Most tests are table driven: a data slot fills rows, and its partner runs once per row
 * with a fresh plug-in.
 */
#include "SlGfwDialogCreatorV2.h"
#include "SlGfwDialogForm.h"
#include "SlGfwDialogFormCreatorV2.h"
#include "SlGfwHmiDialog.h"
#include "SlGfwPluginByMakroBaseV3.h"

#include <QtTest>

#include <functional>

namespace {

// Q_OBJECT matters here: createGuiComponent() compares metaObject()->className(), and without the
// macro that call would report the base class's name.
class PluginDialog : public SlGfwHmiDialog
{
    Q_OBJECT

public:
    PluginDialog(QObject* parent, const QString& name)
        : SlGfwHmiDialog(parent, name)
    {
    }
};

// A component class of another kind than the dialog, to see which creator made it.
class PluginComponent : public QObject
{
    Q_OBJECT

public:
    PluginComponent(QObject* parent, const QString& name)
        : QObject(parent)
    {
        // QObject's constructor takes no name, so it has to be set here; the tests compare
        // objectName() with the name passed to the plug-in.
        setObjectName(name);
    }
};

class PluginForm : public SlGfwDialogForm
{
    Q_OBJECT

public:
    PluginForm(QWidget* parent, const QString& name, Qt::WindowFlags flags)
        : SlGfwDialogForm(parent, name, flags)
    {
    }
};

// A creator of any kind that counts its destruction; object kinds create a QObject,
// widget kinds a QWidget.
class KindCreator : public SlGfwCreatorBaseV2
{
public:
    // pDestroyed may be null, which means no counting. Otherwise it is not owned and must stay
    // valid until the creator is gone, because the destructor writes through it.
    KindCreator(const QString& className, long kind, int* pDestroyed = nullptr)
        : SlGfwCreatorBaseV2(className, kind)
        , m_pDestroyed(pDestroyed)
    {
    }
    ~KindCreator() override
    {
        if (m_pDestroyed != nullptr) {
            ++*m_pDestroyed;
        }
    }

    // The result belongs to the parent, or to the caller when parent is null. It is a bare
    // QObject, so its class name tells it apart from what the template creators build.
    QObject* createObject(QObject* parent, const QString& name) override
    {
        auto* pObject = new QObject(parent);
        pObject->setObjectName(name);
        return pObject;
    }
    QWidget* createWidget(QWidget* parent, const QString& name) override
    {
        auto* pWidget = new QWidget(parent);
        pWidget->setObjectName(name);
        return pWidget;
    }

private:
    int* m_pDestroyed = nullptr;
};

// Fixture with at least one creator for every kind the tests ask about. Insertion order is part of
// the fixture: the class lists report names of the same kind in this order, and metaType() answers
// from the first creator of a name.
class TestPlugin : public SlGfwPluginByMakroBaseV3
{
    Q_OBJECT

public:
    // The counter goes only to the seven creators from Panel to Odd. The OneThree creator is a
    // KindCreator too but gets no counter, so it does not show up in the destruction count.
    explicit TestPlugin(int* pDestroyed = nullptr)
    {
        insertCreator(new SlGfwGuiComponentCreatorV2<PluginComponent>(QStringLiteral("Component1")));
        insertCreator(new SlGfwDialogCreatorV2<PluginDialog>(QStringLiteral("Gleanix")));
        insertCreator(new SlGfwDialogFormCreatorV2<PluginForm>(QStringLiteral("FormA")));
        // A null creator must be skipped. There are 18 insertCreator() calls in this constructor,
        // and creatorsDeletedWithPlugin() expects a creatorCount() of 17.
        insertCreator(nullptr);
        insertCreator(new SlGfwGuiComponentCreatorV2<PluginComponent>(QStringLiteral("Component3"),
                                                                       SlGfwCreatorBaseV2::KindGuiComponent2));
        insertCreator(new SlGfwDialogFormCreatorV2<PluginForm>(QStringLiteral("FormB")));
        // One name under kinds 1, 3 and 2 (in this order): the dialog kind wins.
        insertCreator(new SlGfwGuiComponentCreatorV2<PluginComponent>(QStringLiteral("Twice")));
        // Kinds 1 and 3 both build a PluginComponent under this name, so a PluginDialog can come
        // only from the kind 2 creator.
        insertCreator(new SlGfwGuiComponentCreatorV2<PluginComponent>(QStringLiteral("Twice"),
                                                                       SlGfwCreatorBaseV2::KindGuiComponent2));
        insertCreator(new SlGfwDialogCreatorV2<PluginDialog>(QStringLiteral("Twice")));
        // A name of kind 1 and 3 only: kind 3 wins.
        insertCreator(new SlGfwGuiComponentCreatorV2<PluginComponent>(QStringLiteral("OneThree")));
        // Uses KindCreator so that the two creators of this name give different classes: a result
        // of class QObject proves kind 3 was chosen, PluginComponent would mean kind 1.
        insertCreator(new KindCreator(QStringLiteral("OneThree"), SlGfwCreatorBaseV2::KindGuiComponent2));
        insertCreator(new KindCreator(QStringLiteral("Panel"), SlGfwCreatorBaseV2::KindPanelForm, pDestroyed));
        insertCreator(new KindCreator(QStringLiteral("Screen"), SlGfwCreatorBaseV2::KindScreen, pDestroyed));
        insertCreator(new KindCreator(QStringLiteral("Softkey"), SlGfwCreatorBaseV2::KindSoftkey, pDestroyed));
        insertCreator(new KindCreator(QStringLiteral("Bar"), SlGfwCreatorBaseV2::KindDialogBar, pDestroyed));
        insertCreator(new KindCreator(QStringLiteral("Block"), SlGfwCreatorBaseV2::KindFunctionBlock, pDestroyed));
        insertCreator(new KindCreator(QStringLiteral("Widget"), SlGfwCreatorBaseV2::KindQWidget, pDestroyed));
        // Kind 5 is outside the kinds the framework knows, so metaType() gives 0 for it. The
        // creator is still stored, counted and deleted with the others.
        insertCreator(new KindCreator(QStringLiteral("Odd"), 5, pDestroyed));
    }
};

using ClassList = std::function<QStringList(const TestPlugin&)>;
using Create = std::function<QObject*(TestPlugin&, const QString&)>;

// Shared parent for the widget kinds. Being a local static, it is built on the first call, when
// the application object already exists; a QWidget built during static initialisation would abort
// the program.
QWidget* widgetParent()
{
    static QWidget parent;
    return &parent;
}

} // namespace

// Lets the std::function types be stored in a QVariant, which addColumn() and QFETCH need for
// table columns. The macro specialises a Qt template, so it has to stand at global scope, outside
// the unnamed namespace.
Q_DECLARE_METATYPE(ClassList)
Q_DECLARE_METATYPE(Create)

class TestSlGfwPlugin : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs slots by name: a slot ending in _data fills the table for the slot without
    // that ending. Renaming one without the other breaks the pair.
    void classLists_data();
    void classLists();
    void createGuiComponent_data();
    void createGuiComponent();
    void createOfOtherKinds_data();
    void createOfOtherKinds();
    void createdObjectsAreRegistered();
    void metaType_data();
    void metaType();
    void queryInterface_data();
    void queryInterface();
    void queryInterfaceRefusals();
    void creatorsDeletedWithPlugin();
};

void TestSlGfwPlugin::classLists_data()
{
    QTest::addColumn<ClassList>("list");
    QTest::addColumn<QStringList>("expected");

    // Kind 1 gives Component1, Twice, OneThree; kind 2 gives Gleanix, Twice; kind 3 gives
    // Component3, Twice, OneThree. Joined, that makes eight entries, and names held under several
    // kinds are repeated, not merged.
    QTest::newRow("gui components: kind 1, then 2, then 3")
        << ClassList([](const TestPlugin& p) { return p.guiComponentClasses(); })
        << QStringList{"Component1", "Twice", "OneThree", "Gleanix", "Twice", "Component3", "Twice", "OneThree"};
    QTest::newRow("dialog forms in insertion order")
        << ClassList([](const TestPlugin& p) { return p.dialogFormClasses(); }) << QStringList{"FormA", "FormB"};
    QTest::newRow("panel forms") << ClassList([](const TestPlugin& p) { return p.panelFormClasses(); })
                                 << QStringList{"Panel"};
    QTest::newRow("screens") << ClassList([](const TestPlugin& p) { return p.screenClasses(); })
                             << QStringList{"Screen"};
    QTest::newRow("softkeys") << ClassList([](const TestPlugin& p) { return p.softkeyClasses(); })
                              << QStringList{"Softkey"};
    QTest::newRow("dialog bars") << ClassList([](const TestPlugin& p) { return p.dialogBarClasses(); })
                                 << QStringList{"Bar"};
    QTest::newRow("function blocks") << ClassList([](const TestPlugin& p) { return p.functionBlockClasses(); })
                                     << QStringList{"Block"};
    QTest::newRow("plain widgets") << ClassList([](const TestPlugin& p) { return p.qwidgetClasses(); })
                                   << QStringList{"Widget"};
}

void TestSlGfwPlugin::classLists()
{
    QFETCH(ClassList, list);
    QFETCH(QStringList, expected);
    const TestPlugin plugin;
    QCOMPARE(list(plugin), expected);
}

void TestSlGfwPlugin::createGuiComponent_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("expectedClass");

    QTest::newRow("dialog") << "Gleanix" << "PluginDialog";
    QTest::newRow("kind 1") << "Component1" << "PluginComponent";
    QTest::newRow("kind 3") << "Component3" << "PluginComponent";
    // Twice was inserted as kind 1, then 3, then 2, so neither the first nor the lowest kind
    // decides; the search order is 2, 3, 1.
    QTest::newRow("kind 2 before 3 and 1") << "Twice" << "PluginDialog";
    QTest::newRow("kind 3 before 1") << "OneThree" << "QObject";
    QTest::newRow("form class is no component") << "FormA" << "";
    QTest::newRow("case matters") << "gleanix" << "";
    QTest::newRow("no prefix match") << "Gleani" << "";
    QTest::newRow("panel form is no component") << "Panel" << "";
    QTest::newRow("empty name") << "" << "";
}

void TestSlGfwPlugin::createGuiComponent()
{
    QFETCH(QString, className);
    QFETCH(QString, expectedClass);
    TestPlugin plugin;
    // Declared after the plug-in and therefore destroyed before it, taking the created object
    // along. This also cleans up when a failed check returns early.
    QObject parent;
    QObject* pObject = plugin.createGuiComponent(className, &parent, QStringLiteral("objName"));
    // An empty expectedClass marks the rows in which nothing may be created.
    if (expectedClass.isEmpty()) {
        QVERIFY(pObject == nullptr);
        return;
    }
    QVERIFY(pObject != nullptr);
    QCOMPARE(QString::fromLatin1(pObject->metaObject()->className()), expectedClass);
    QCOMPARE(pObject->parent(), &parent);
    QCOMPARE(pObject->objectName(), QStringLiteral("objName"));
}

void TestSlGfwPlugin::createOfOtherKinds_data()
{
    // Wrapping each create method in one signature lets a single test body serve them all; the
    // widget pointers convert to QObject*. Widget kinds get the shared parent, while screens,
    // softkeys and function blocks are made without one.
    QTest::addColumn<Create>("create");
    QTest::addColumn<QString>("className");
    QTest::addColumn<bool>("created");

    const Create dialogForm = [](TestPlugin& p, const QString& c) {
        return p.createDialogForm(c, widgetParent(), QStringLiteral("objName"));
    };
    const Create panelForm = [](TestPlugin& p, const QString& c) {
        return p.createPanelForm(c, widgetParent(), QStringLiteral("objName"));
    };
    const Create screen = [](TestPlugin& p, const QString& c) {
        return p.createScreen(c, nullptr, QStringLiteral("objName"));
    };
    const Create softkey = [](TestPlugin& p, const QString& c) {
        return p.createSoftkey(c, nullptr, QStringLiteral("objName"));
    };
    const Create dialogBar = [](TestPlugin& p, const QString& c) {
        return p.createDialogBar(c, widgetParent(), QStringLiteral("objName"));
    };
    const Create functionBlock = [](TestPlugin& p, const QString& c) {
        return p.createFunctionBlock(c, nullptr, QStringLiteral("objName"));
    };
    const Create qwidget = [](TestPlugin& p, const QString& c) {
        return p.createQWidget(c, widgetParent(), QStringLiteral("objName"));
    };

    QTest::newRow("dialog form") << dialogForm << "FormA" << true;
    // Gleanix is registered, but as a dialog. The refusal rows use such names to show that a
    // lookup must match the kind as well as the name.
    QTest::newRow("dialog is no dialog form") << dialogForm << "Gleanix" << false;
    QTest::newRow("dialog form, case matters") << dialogForm << "forma" << false;
    QTest::newRow("panel form") << panelForm << "Panel" << true;
    QTest::newRow("dialog form is no panel form") << panelForm << "FormA" << false;
    QTest::newRow("screen") << screen << "Screen" << true;
    QTest::newRow("form is no screen") << screen << "FormA" << false;
    QTest::newRow("softkey") << softkey << "Softkey" << true;
    QTest::newRow("dialog is no softkey") << softkey << "Gleanix" << false;
    QTest::newRow("dialog bar") << dialogBar << "Bar" << true;
    QTest::newRow("panel is no dialog bar") << dialogBar << "Panel" << false;
    QTest::newRow("function block") << functionBlock << "Block" << true;
    QTest::newRow("screen is no function block") << functionBlock << "Screen" << false;
    QTest::newRow("plain widget") << qwidget << "Widget" << true;
    QTest::newRow("form is no plain widget") << qwidget << "FormA" << false;
}

void TestSlGfwPlugin::createOfOtherKinds()
{
    QFETCH(Create, create);
    QFETCH(QString, className);
    QFETCH(bool, created);
    TestPlugin plugin;
    QObject* pObject = create(plugin, className);
    QCOMPARE(pObject != nullptr, created);
    if (pObject != nullptr) {
        QCOMPARE(pObject->objectName(), QStringLiteral("objName"));
        // Without this, parentless objects would leak and widgets would pile up under the shared
        // static parent from row to row.
        delete pObject;
    }
}

void TestSlGfwPlugin::createdObjectsAreRegistered()
{
    TestPlugin plugin;
    QObject* pDialog = plugin.createGuiComponent(QStringLiteral("Gleanix"), nullptr, QStringLiteral("Gleanix"));
    QWidget* pForm = plugin.createDialogForm(QStringLiteral("FormA"), nullptr, QStringLiteral("formA"));
    // A refused creation must leave no trace: the list checked next holds just the two earlier
    // objects, in creation order.
    QVERIFY(plugin.createDialogForm(QStringLiteral("Gleanix"), nullptr, QString()) == nullptr);
    QCOMPARE(plugin.registeredObjects(), (QList<QObject*>{pDialog, pForm}));
    // The mask drops the hint bits, leaving the window type. A form without a parent has to be a
    // top-level window.
    QCOMPARE(qobject_cast<PluginForm*>(pForm)->windowFlags() & Qt::WindowType_Mask, Qt::Window);

    // The object is deleted directly, not through the plug-in, so the plug-in must drop the entry
    // by itself or registeredObjects() would hand out a dangling pointer.
    delete pDialog;
    QCOMPARE(plugin.registeredObjects(), QList<QObject*>{pForm});
    delete pForm;
    QVERIFY(plugin.registeredObjects().isEmpty());
}

void TestSlGfwPlugin::metaType_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<long>("metaType");

    QTest::newRow("kind 1") << "Component1" << 1L;
    QTest::newRow("kind 2") << "Gleanix" << 2L;
    QTest::newRow("kind 3") << "Component3" << 3L;
    // The numbers in the row names are hexadecimal, the expected values decimal: 10 is 16, 81 is
    // 129.
    QTest::newRow("kind 10") << "FormA" << 16L;
    QTest::newRow("kind 11") << "Panel" << 17L;
    QTest::newRow("kind 20") << "Screen" << 32L;
    QTest::newRow("kind 40") << "Softkey" << 64L;
    QTest::newRow("kind 80") << "Bar" << 128L;
    QTest::newRow("kind 81") << "Block" << 129L;
    QTest::newRow("kind 100") << "Widget" << 256L;
    // Unlike createGuiComponent(), which prefers kind 2 for this name, metaType() takes the
    // creator inserted first, here kind 1.
    QTest::newRow("first creator of a name") << "Twice" << 1L;
    QTest::newRow("kind the framework does not know") << "Odd" << 0L;
    QTest::newRow("not registered") << "Nothing" << 0L;
    QTest::newRow("case matters") << "GLEANIX" << 0L;
}

void TestSlGfwPlugin::metaType()
{
    QFETCH(QString, className);
    QFETCH(long, metaType);
    const TestPlugin plugin;
    QCOMPARE(plugin.metaType(className), metaType);
}

void TestSlGfwPlugin::queryInterface_data()
{
    QTest::addColumn<QString>("iid");
    // Position of the expected interface in the list the test builds from its object.
    QTest::addColumn<int>("expected");

    QTest::newRow("plugin") << QString(SlGfwPlugin::IID) << 0;
    QTest::newRow("gui component") << QString(SlGfwGuiComponentPlugin::IID) << 1;
    QTest::newRow("dialog form") << QString(SlGfwDialogFormPlugin::IID) << 2;
    QTest::newRow("panel form") << QString(SlGfwPanelFormPlugin::IID) << 3;
    QTest::newRow("screen") << QString(SlGfwScreenPlugin::IID) << 4;
    QTest::newRow("softkey") << QString(SlGfwSoftkeyPlugin::IID) << 5;
    QTest::newRow("dialog bar") << QString(SlGfwDialogBarPlugin::IID) << 6;
    QTest::newRow("function block") << QString(SlGfwFunctionBlockPlugin::IID) << 7;
    QTest::newRow("plain widget") << QString(SlGfwQWidgetPlugin::IID) << 8;
}

void TestSlGfwPlugin::queryInterface()
{
    QFETCH(QString, iid);
    QFETCH(int, expected);
    TestPlugin plugin;
    // With several interface bases, each base can sit at its own address inside the object. The
    // cast to the exact base must come before the conversion to void*, or the addresses would not
    // be those a caller can use. The order matches the expected column.
    const QList<void*> interfaces = {
        static_cast<SlGfwPlugin*>(&plugin),           static_cast<SlGfwGuiComponentPlugin*>(&plugin),
        static_cast<SlGfwDialogFormPlugin*>(&plugin), static_cast<SlGfwPanelFormPlugin*>(&plugin),
        static_cast<SlGfwScreenPlugin*>(&plugin),     static_cast<SlGfwSoftkeyPlugin*>(&plugin),
        static_cast<SlGfwDialogBarPlugin*>(&plugin),  static_cast<SlGfwFunctionBlockPlugin*>(&plugin),
        static_cast<SlGfwQWidgetPlugin*>(&plugin),
    };
    void* pInterface = nullptr;
    QCOMPARE(plugin.queryInterface(QUuid(iid), &pInterface), 0L);
    QCOMPARE(pInterface, interfaces.at(expected));

    // Through the base class, as the host calls it.
    SlGfwPlugin* pBase = &plugin;
    // Cleared so that the pointer left by the first call cannot make the second comparison pass.
    pInterface = nullptr;
    QCOMPARE(pBase->queryInterface(QUuid(iid), &pInterface), 0L);
    QCOMPARE(pInterface, interfaces.at(expected));
}

void TestSlGfwPlugin::queryInterfaceRefusals()
{
    TestPlugin plugin;
    // The IID is a known one, so the -1 comes from the null output pointer alone.
    QCOMPARE(plugin.queryInterface(QUuid(SlGfwPlugin::IID), nullptr), -1L);

    int sentinel = 0;
    // Starting from a non-null value shows that a refusal writes null to the output and does not
    // just leave it untouched.
    void* pInterface = &sentinel;
    QCOMPARE(plugin.queryInterface(QUuid("{00000000-1111-2222-3333-444444444444}"), &pInterface), 0x80000003L);
    QVERIFY(pInterface == nullptr);

    // The framework's own plug-in base knows only itself.
    SlGfwPlugin base;
    pInterface = &sentinel;
    QCOMPARE(base.queryInterface(QUuid(SlGfwGuiComponentPlugin::IID), &pInterface), 0x80000003L);
    QVERIFY(pInterface == nullptr);
    QCOMPARE(base.queryInterface(QUuid(SlGfwPlugin::IID), &pInterface), 0L);
    QCOMPARE(pInterface, static_cast<void*>(&base));
}

void TestSlGfwPlugin::creatorsDeletedWithPlugin()
{
    int nDestroyed = 0;
    auto* pPlugin = new TestPlugin(&nDestroyed);
    QCOMPARE(pPlugin->creatorCount(), 17L);
    // Made without a parent, so deleting the plug-in must not delete it; the name is read after
    // that deletion to check this.
    QObject* pScreen = pPlugin->createScreen(QStringLiteral("Screen"), nullptr, QString());
    delete pPlugin;
    // Seven creators were given the counter, Panel to Odd. A lower number would mean a leak, a
    // higher one a double deletion.
    QCOMPARE(nDestroyed, 7);
    // What the creators made belongs to the caller and outlives the plug-in object.
    QCOMPARE(pScreen->objectName(), QString());
    delete pScreen;
}

// Creates the application object before running the slots, which the widgets need. The moc output
// is included below because the Q_OBJECT classes are defined in this source file and not in a
// header.
QTEST_MAIN(TestSlGfwPlugin)
#include "tst_slgfwplugin.moc"
