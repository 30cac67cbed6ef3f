// The two entry points the host finds by name, and the plug-in object that
// tells the host which classes this library offers.

#include "Gleanix.h"
#include "form/GleanixFormFileBrowser.h"
#include "form/GleanixFormFindSphereCenter.h"
#include "form/GleanixFormIMSG.h"
#include "form/GleanixFormLog.h"
#include "form/GleanixFormLogExport.h"
#include "form/GleanixFormMessage.h"
#include "form/GleanixFormReport.h"
#include "form/GleanixFormSettings.h"
#include "form/GleanixFormTest.h"
#include "form/GleanixFormUGUD.h"
#include "form/GleanixFormWofsMap.h"

#include <SlGfwDialogCreatorV2.h>
#include <SlGfwDialogFormCreatorV2.h>
#include <SlGfwPluginByMakroBaseV3.h>
#include <SlGfwPluginExports.h>

namespace {

const char VersionText[] = "@(#) $program_version_id:\n01.01.00.00\n";

} // namespace

// The host framework's naming: the plug-in's own class derived from the
// by-macro base, registering one creator per offered class. The order of
// insertion is the order of every class list the host receives.
class SlGfwPluginByMakroV3 final : public SlGfwPluginByMakroBaseV3
{
public:
    SlGfwPluginByMakroV3()
    {
        insertCreator(new SlGfwDialogCreatorV2<Gleanix>());
        insertCreator(new SlGfwDialogFormCreatorV2<GleanixFormReport>());
        insertCreator(new SlGfwDialogFormCreatorV2<GleanixFormTest>());
        insertCreator(new SlGfwDialogFormCreatorV2<GleanixFormLog>());
        insertCreator(new SlGfwDialogFormCreatorV2<GleanixFormLogExport>());
        insertCreator(new SlGfwDialogFormCreatorV2<GleanixFormSettings>());
        insertCreator(new SlGfwDialogFormCreatorV2<GleanixFormFindSphereCenter>());
        insertCreator(new SlGfwDialogFormCreatorV2<GleanixFormFileBrowser>());
        insertCreator(new SlGfwDialogFormCreatorV2<GleanixFormUGUD>());
        insertCreator(new SlGfwDialogFormCreatorV2<GleanixFormWofsMap>());
        insertCreator(new SlGfwDialogFormCreatorV2<GleanixFormMessage>());
        insertCreator(new SlGfwDialogFormCreatorV2<GleanixFormIMSG>());
    }
};

extern "C" {

Q_DECL_EXPORT SlGfwPlugin *sl_gfw_instantiate_plugin()
{
    return new SlGfwPluginByMakroV3();
}

Q_DECL_EXPORT const char *slVerGetVersion()
{
    return VersionText;
}

} // extern "C"
