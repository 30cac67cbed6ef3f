/*
 * Checks the dialog configuration parser from two sides. The shipped configuration is parsed once
 * into a shared object, and table-driven tests compare its screens, softkey functions and
 * navigation with the expected values. Small texts held in memory then cover quoting, comments and
 * a long list of mistakes, where the exact error message with its line number is compared. A
 * change to the shipped file or to the wording of a message therefore needs a matching change in
 * the tables here.
 */
#include "GfwDialogConfigParser.h"

#include <QtTest>

namespace {

// GLEANIX_SOURCE_DIR has to name the source tree. If it is unset, qEnvironmentVariable() gives an
// empty text and the path starts at /config.
QString shippedConfigFile()
{
    return qEnvironmentVariable("GLEANIX_SOURCE_DIR") + QStringLiteral("/config/gleanix-dialog.conf");
}

// A small valid configuration that the broken cases below change line by line.
const char* const ValidHead = "dialog D area A start s1\n"          // 1
                              "screen s1 class C1 form f1 kind toplevel\n" // 2
                              "  softkey myVr 1 \"One\" function one\n"    // 3
                              "end\n"                                      // 4
                              "screen m1 class C2 form f2 kind modal\n"    // 5
                              "  softkey myVr 8 \"OK\" function doOK\n"    // 6
                              "end\n";                                     // 7

} // namespace

class TestGfwDialogConfig : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void shippedScreens_data();
    void shippedScreens();
    void shippedFunctions_data();
    void shippedFunctions();
    void shippedNavigation();
    void quotingAndComments();
    void brokenConfiguration_data();
    void brokenConfiguration();
    void missingFile();

private:
    // Filled once by initTestCase() and then just read by the shipped... tests. The tests with
    // their own texts parse into local objects, so a failed parse cannot disturb this one.
    CGfwDialogConfig m_shipped;
};

// If a check fails here, Qt Test skips the remaining test functions, so the shipped... tests do
// not run on a half-filled configuration.
void TestGfwDialogConfig::initTestCase()
{
    QString errInfo;
    QVERIFY2(CGfwDialogConfigParser::parseFile(shippedConfigFile(), m_shipped, errInfo), qPrintable(errInfo));
    QCOMPARE(m_shipped.dialogName(), QStringLiteral("Gleanix"));
    QCOMPARE(m_shipped.area(), QStringLiteral("Vorlane"));
    QCOMPARE(m_shipped.startScreen(), QStringLiteral("screenSettings"));
    // The configuration keeps the file name exactly as it was passed to the parser.
    QCOMPARE(m_shipped.fileName(), shippedConfigFile());
}

// One row per shipped screen, eleven in all. A new screen needs a row here and a higher count in
// shippedScreens(), which would otherwise fail for all rows.
void TestGfwDialogConfig::shippedScreens_data()
{
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QString>("formClass");
    QTest::addColumn<QString>("formName");
    QTest::addColumn<bool>("modal");

    QTest::newRow("settings") << "screenSettings" << "GleanixFormSettings" << "formSettings" << false;
    QTest::newRow("UGUD") << "screenUGUD" << "GleanixFormUGUD" << "formUGUD" << true;
    QTest::newRow("axes map") << "screenWofsMap" << "GleanixFormWofsMap" << "formWofsMap" << true;
    QTest::newRow("log") << "screenLog" << "GleanixFormLog" << "formLog" << false;
    QTest::newRow("log export") << "screenLogExport" << "GleanixFormLogExport" << "formLogExport" << true;
    QTest::newRow("report") << "screenReport" << "GleanixFormReport" << "formReport" << false;
    QTest::newRow("file browser") << "screenFileBrowser" << "GleanixFormFileBrowser" << "formFileBrowser" << true;
    QTest::newRow("message") << "screenMessage" << "GleanixFormMessage" << "formMessage" << true;
    QTest::newRow("test") << "screenTest" << "GleanixFormTest" << "formTest" << false;
    QTest::newRow("interactive message") << "screenIMSG" << "GleanixFormIMSG" << "formIMSG" << true;
    QTest::newRow("sphere center") << "screenFindSphereCenter" << "GleanixFormFindSphereCenter"
                                   << "formFindSphereCenter" << false;
}

void TestGfwDialogConfig::shippedScreens()
{
    QFETCH(QString, screen);
    QFETCH(QString, formClass);
    QFETCH(QString, formName);
    QFETCH(bool, modal);
    // The total catches a screen that was added to the file without a row in the table, which the
    // lookups by name below would not notice.
    QCOMPARE(m_shipped.screens().size(), 11);
    const CGfwScreenDecl* pScreen = m_shipped.findScreen(screen);
    QVERIFY(pScreen != nullptr);
    QCOMPARE(pScreen->formClass, formClass);
    QCOMPARE(pScreen->formName, formName);
    QCOMPARE(pScreen->modal, modal);
}

// The lookups go from this table to the file. A vertical softkey that exists in the file but has
// no row here goes unnoticed, so new softkeys have to be added by hand.
void TestGfwDialogConfig::shippedFunctions_data()
{
    QTest::addColumn<QString>("screen");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("function");

    const QList<std::tuple<const char*, int, const char*>> rows = {
        {"screenSettings", 1, "readSettings"},  {"screenSettings", 2, "saveSettings"},
        {"screenSettings", 3, "showFileBrowser"}, {"screenSettings", 4, "activateUGUD"},
        {"screenSettings", 5, "mapWofsAxes"},   {"screenLog", 1, "refreshLog"},
        {"screenLog", 2, "exportLog"},          {"screenReport", 1, "zoomIn"},
        {"screenReport", 2, "zoomOut"},         {"screenReport", 3, "resetSize"},
        {"screenTest", 1, "doTriggerFileCollect"}, {"screenFindSphereCenter", 1, "doRun"},
        {"screenUGUD", 7, "doCancel"},          {"screenUGUD", 8, "doOK"},
        {"screenFileBrowser", 7, "doCancel"},   {"screenFileBrowser", 8, "doOK"},
        {"screenWofsMap", 1, "mapDefault"},     {"screenWofsMap", 7, "doCancel"},
        {"screenWofsMap", 8, "doOK"},           {"screenLogExport", 7, "doCancel"},
        {"screenLogExport", 8, "doOK"},         {"screenMessage", 7, "doCancel"},
        {"screenMessage", 8, "doOK"},           {"screenIMSG", 2, "doAbort"},
        {"screenIMSG", 3, "doRetry"},           {"screenIMSG", 4, "doIgnore"},
        {"screenIMSG", 5, "doYes"},             {"screenIMSG", 6, "doNo"},
        {"screenIMSG", 7, "doCancel"},          {"screenIMSG", 8, "doOK"},
    };
    for (const auto& row : rows) {
        // The row name is built from screen and index, for example "screenSettings 1", so that a
        // failure names the softkey and no two rows share a name.
        QTest::addRow("%s %d", std::get<0>(row), std::get<1>(row))
            << QString(std::get<0>(row)) << std::get<1>(row) << QString(std::get<2>(row));
    }
}

void TestGfwDialogConfig::shippedFunctions()
{
    QFETCH(QString, screen);
    QFETCH(int, index);
    QFETCH(QString, function);
    const CGfwScreenDecl* pScreen = m_shipped.findScreen(screen);
    QVERIFY(pScreen != nullptr);
    const CGfwSoftkeyDecl* pSoftkey = pScreen->findSoftkey(QStringLiteral("myVr"), index);
    QVERIFY(pSoftkey != nullptr);
    QCOMPARE(pSoftkey->function, function);
    QVERIFY(!pSoftkey->text.isEmpty());
    // These softkeys run a function and nothing else; a fallback screen or area beside the
    // function would fail here.
    QCOMPARE(pSoftkey->target, CGfwSoftkeyDecl::Target::None);
}

// Walks over all shipped screens. Top-level screens must carry the same horizontal menu, softkeys
// 1 to 5 for the five top-level screens and 8 for the machine area, while softkeys of modal
// screens must have no target at all.
void TestGfwDialogConfig::shippedNavigation()
{
    // The list applies to every top-level screen, including the one an entry leads to: screenLog
    // too has softkey 2 pointing at screenLog.
    const QList<QPair<int, QString>> navigation = {
        {1, "screenSettings"}, {2, "screenLog"}, {3, "screenReport"}, {4, "screenFindSphereCenter"}, {5, "screenTest"},
    };
    for (const CGfwScreenDecl& screen : m_shipped.screens()) {
        for (const CGfwSoftkeyDecl& softkey : screen.softkeys) {
            // Modal screens return only through their forms.
            QVERIFY2(!screen.modal || softkey.target == CGfwSoftkeyDecl::Target::None, qPrintable(screen.name));
        }
        // A modal screen has no navigation softkeys, so the lookups in myHu below would fail for
        // it.
        if (screen.modal) {
            continue;
        }
        for (const auto& entry : navigation) {
            const CGfwSoftkeyDecl* pSoftkey = screen.findSoftkey(QStringLiteral("myHu"), entry.first);
            QVERIFY2(pSoftkey != nullptr && pSoftkey->target == CGfwSoftkeyDecl::Target::Screen
                         && pSoftkey->targetName == entry.second,
                     qPrintable(screen.name));
        }
        const CGfwSoftkeyDecl* pMachine = screen.findSoftkey(QStringLiteral("myHu"), 8);
        QVERIFY(pMachine != nullptr);
        QCOMPARE(pMachine->target, CGfwSoftkeyDecl::Target::Area);
        QCOMPARE(pMachine->targetName, QStringLiteral("AreaMachine"));
        QCOMPARE(pMachine->text, QStringLiteral("Machine"));
    }
}

void TestGfwDialogConfig::quotingAndComments()
{
    const QString text = QStringLiteral("# a comment\n"
                                        "dialog D area A start s1 # trailing comment\n"
                                        "screen s1 class C1 form f1 kind toplevel\n"
                                        "  softkey myVr 1 \"Say \\\"#1\\\" \\\\ done\" function say args \"a b\"\n"
                                        "  softkey myHu 2 \"\" screen s1\n"
                                        "end\n");
    CGfwDialogConfig config;
    QString errInfo;
    QVERIFY2(CGfwDialogConfigParser::parseText(text, QStringLiteral("q.conf"), config, errInfo), qPrintable(errInfo));
    const CGfwSoftkeyDecl* pSoftkey = config.findScreen(QStringLiteral("s1"))->findSoftkey(QStringLiteral("myVr"), 1);
    QCOMPARE(pSoftkey->text, QStringLiteral("Say \"#1\" \\ done"));
    QCOMPARE(pSoftkey->function, QStringLiteral("say"));
    QCOMPARE(pSoftkey->functionArgs, QStringLiteral("a b"));
    // The comment line counts too: comment 1, dialog 2, screen 3, softkey 4.
    QCOMPARE(pSoftkey->line, 4);
    // An empty quoted text is valid and differs from a missing one; the softkey is still declared.
    QCOMPARE(config.findScreen(QStringLiteral("s1"))->findSoftkey(QStringLiteral("myHu"), 2)->text, QString());
}

void TestGfwDialogConfig::brokenConfiguration_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");

    const QString head = QString::fromLatin1(ValidHead);
    QTest::newRow("unknown keyword") << head + "scren s2 class C form f kind toplevel\n"
                                     << "x.conf:8: unknown keyword 'scren'";
    QTest::newRow("unterminated quote") << head + "screen s2 class C form f kind toplevel\n  softkey myVr 1 \"One\n"
                                        << "x.conf:9: unterminated quoted text";
    QTest::newRow("softkey outside a block") << head + "softkey myVr 1 \"One\" function one\n"
                                             << "x.conf:8: 'softkey' outside of a screen or softkeys block";
    // Menu names are case-sensitive: myVR differs from the valid myVr in one letter.
    QTest::newRow("unknown menu") << head + "screen s2 class C form f kind toplevel\n  softkey myVR 1 \"x\" function x\n"
                                  << "x.conf:9: menu 'myVR' is neither 'myVr' nor 'myHu'";
    QTest::newRow("index 0") << head + "screen s2 class C form f kind toplevel\n  softkey myVr 0 \"x\" function x\n"
                             << "x.conf:9: softkey index '0' is not 1 to 8";
    QTest::newRow("index 9") << head + "screen s2 class C form f kind toplevel\n  softkey myHu 9 \"x\" function x\n"
                             << "x.conf:9: softkey index '9' is not 1 to 8";
    QTest::newRow("missing end") << head + "screen s2 class C form f kind toplevel\n  softkey myVr 1 \"x\" function x\n"
                                 << "x.conf:8: screen 's2' has no 'end'";
    QTest::newRow("end without block") << head + "end\n" << "x.conf:8: 'end' without an open block";
    QTest::newRow("screen inside screen") << head + "screen s2 class C form f kind toplevel\nscreen s3 class C form g kind toplevel\n"
                                          << "x.conf:9: 'screen' inside a block (missing 'end'?)";
    // The row uses the new form name f9 so that the repeated screen name is the one thing wrong.
    // The next row does the reverse, with a new screen name and the form name f1 of the head.
    QTest::newRow("screen declared twice") << head + "screen s1 class C form f9 kind toplevel\nend\n"
                                           << "x.conf:8: screen 's1' declared twice (first at line 2)";
    QTest::newRow("form name used twice") << head + "screen s2 class C form f1 kind toplevel\nend\n"
                                          << "x.conf:8: form name 'f1' already used by screen 's1'";
    QTest::newRow("softkey declared twice")
        << head + "screen s2 class C form f kind toplevel\n  softkey myVr 1 \"a\" function a\n  softkey myVr 1 \"b\" function b\n"
        << "x.conf:10: softkey myVr 1 declared twice (first at line 9)";
    QTest::newRow("missing attribute") << head + "screen s2 class C kind toplevel\n"
                                       << "x.conf:8: attribute 'form' is missing";
    QTest::newRow("unknown attribute") << head + "screen s2 class C form f kind toplevel colour red\n"
                                       << "x.conf:8: unknown attribute 'colour' (expected one of: class, form, kind)";
    QTest::newRow("attribute without value") << head + "screen s2 class C form f kind\n"
                                             << "x.conf:8: attribute 'kind' has no value";
    QTest::newRow("wrong kind") << head + "screen s2 class C form f kind popup\n"
                                << "x.conf:8: kind 'popup' is neither 'toplevel' nor 'modal'";
    QTest::newRow("softkey without action") << head + "screen s2 class C form f kind toplevel\n  softkey myVr 1 \"x\"\n"
                                            << "x.conf:9: softkey myVr 1 has neither a function nor a screen or area";
    // The screen target would be a sufficient action, but arguments without a function to receive
    // them are still refused.
    QTest::newRow("args without function")
        << head + "screen s2 class C form f kind toplevel\n  softkey myVr 1 \"x\" args y screen s1\n"
        << "x.conf:9: 'args' without 'function'";
    QTest::newRow("screen and area") << head + "screen s2 class C form f kind toplevel\n  softkey myVr 1 \"x\" screen s1 area A\n"
                                     << "x.conf:9: a softkey leads to a screen or to an area, not both";
    QTest::newRow("navigation on a modal screen")
        << head + "screen m2 class C form f kind modal\n  softkey myHu 1 \"x\" screen s1\n"
        << "x.conf:9: modal screen 'm2' cannot have the navigation softkey myHu 1";
    // The group itself is valid, so the error belongs to the include: softkeys 8, softkey 9, end
    // 10, screen 11, include 12.
    QTest::newRow("navigation included into a modal screen")
        << head + "softkeys nav\n  softkey myHu 1 \"x\" screen s1\nend\nscreen m2 class C form f kind modal\n  include nav\n"
        << "x.conf:12: modal screen 'm2' cannot have the navigation softkey myHu 1";
    // Groups have to be declared above their use, unlike screens, which softkeys may name before
    // their declaration.
    QTest::newRow("include of an undeclared group")
        << head + "screen s2 class C form f kind toplevel\n  include nav\n"
        << "x.conf:9: softkey group 'nav' is not declared (before this line)";
    QTest::newRow("target screen undeclared")
        << head + "screen s2 class C form f kind toplevel\n  softkey myHu 1 \"x\" screen s9\nend\n"
        << "x.conf:9: softkey myHu 1 leads to the undeclared screen 's9'";
    QTest::newRow("target screen modal")
        << head + "screen s2 class C form f kind toplevel\n  softkey myHu 1 \"x\" screen m1\nend\n"
        << "x.conf:9: softkey myHu 1 leads to the modal screen 'm1', which only code opens";
    QTest::newRow("second dialog line") << head + "dialog E area A start s1\n"
                                        << "x.conf:8: second 'dialog' line (the first is at line 1)";
    QTest::newRow("no dialog line") << QString("screen s1 class C form f kind toplevel\nend\n")
                                    << "x.conf:1: no 'dialog' line";
    QTest::newRow("start screen undeclared") << QString(head).replace("start s1", "start s7")
                                             << "x.conf:1: start screen 's7' is not a declared top-level screen";
    // Screen m1 is declared, but modal. It gets the same message as an undeclared one, which is
    // why the text asks for a declared top-level screen.
    QTest::newRow("start screen modal") << QString(head).replace("start s1", "start m1")
                                        << "x.conf:1: start screen 'm1' is not a declared top-level screen";
}

// The name x.conf serves as the prefix of the messages; parseText() gets the content directly.
// Comparing the whole message pins wording, line number and the choice of the first error.
void TestGfwDialogConfig::brokenConfiguration()
{
    QFETCH(QString, text);
    QFETCH(QString, error);
    CGfwDialogConfig config;
    QString errInfo;
    QVERIFY(!CGfwDialogConfigParser::parseText(text, QStringLiteral("x.conf"), config, errInfo));
    QCOMPARE(errInfo, error);
}

void TestGfwDialogConfig::missingFile()
{
    // A new temporary directory is empty, so none.conf cannot exist in it. The directory is
    // removed when the test returns.
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("none.conf"));
    CGfwDialogConfig config;
    QString errInfo;
    QVERIFY(!CGfwDialogConfigParser::parseFile(fileName, config, errInfo));
    // Only the start is compared, which leaves the rest of the message free to vary.
    QVERIFY2(errInfo.startsWith(fileName + QStringLiteral(": cannot open the dialog configuration")), qPrintable(errInfo));
}

QTEST_GUILESS_MAIN(TestGfwDialogConfig)
#include "tst_gfwdialogconfig.moc"
