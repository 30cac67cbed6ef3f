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

#include <GleanixVersion.h>

namespace {

const char VersionText[] = "@(#) $program_version_id:\n" GLEANIX_PROGRAM_VERSION "\n";

// The texts of the file's version resource, in the file of every build as what(1) strings:
// a build without a version resource (this one on Linux) still says what it is.
#if defined(__GNUC__)
__attribute__((used))
#endif
const char VersionInfo[] = "@(#) CompanyName " GLEANIX_COMPANY_NAME "\n"
                           "@(#) FileDescription " GLEANIX_FILE_DESCRIPTION "\n"
                           "@(#) FileVersion " GLEANIX_FILE_VERSION_TEXT "\n"
                           "@(#) InternalName " GLEANIX_INTERNAL_NAME "\n"
                           "@(#) OriginalFilename " GLEANIX_ORIGINAL_FILENAME "\n"
                           "@(#) PrivateBuild " GLEANIX_FILE_VERSION_TEXT "\n"
                           "@(#) ProductName " GLEANIX_PRODUCT_NAME "\n"
                           "@(#) ProductVersion " GLEANIX_PRODUCT_VERSION_TEXT "\n";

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
