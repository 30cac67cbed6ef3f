/*
 * Gives the host its way into the test plug-in: sl_gfw_instantiate_plugin creates the TestPlugin,
 * whose constructor registers the creators through which dialog and forms are made by name.
 */
#include "TestPlugin.h"

#include "SlGfwDialogCreatorV2.h"
#include "SlGfwDialogFormCreatorV2.h"
#include "SlGfwPluginExports.h"
#include "TestDialog.h"
#include "TestForm.h"

TestPlugin::TestPlugin()
    : SlGfwPluginByMakroBaseV3(nullptr, QStringLiteral("TestPlugin"))
{
    insertCreator(new SlGfwDialogCreatorV2<TestDialog>(QStringLiteral("Gleanix")));
    const QStringList formClasses = {
        QStringLiteral("GleanixFormReport"),   QStringLiteral("GleanixFormTest"),
        QStringLiteral("GleanixFormLog"),      QStringLiteral("GleanixFormLogExport"),
        QStringLiteral("GleanixFormSettings"), QStringLiteral("GleanixFormFindSphereCenter"),
        QStringLiteral("GleanixFormFileBrowser"), QStringLiteral("GleanixFormUGUD"),
        QStringLiteral("GleanixFormWofsMap"),  QStringLiteral("GleanixFormMessage"),
        QStringLiteral("GleanixFormIMSG"),
    };
    // Eleven names share one C++ class, so the forms differ by name and properties, not by code.
    for (const QString& formClass : formClasses) {
        insertCreator(new SlGfwDialogFormCreatorV2<TestForm>(formClass));
    }
}

TestPlugin::~TestPlugin() = default;

SlGfwPlugin* sl_gfw_instantiate_plugin()
{
    return new TestPlugin;
}

const char* slVerGetVersion()
{
    // startShowQuit expects this number in the host's output, so both change together.
    return "@(#) $program_version_id:\n09.09.09.09\n";
}
