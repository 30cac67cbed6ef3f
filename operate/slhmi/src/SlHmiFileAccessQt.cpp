/*
 * Gives plug-ins read access to the folder that the host stored.
 */
#include "SlHmiFileAccessQt.h"

#include "HmiInstallDirectory.h"

QString SlHmiFileAccessQt::hmiInstallDirectory()
{
    return CHmiInstallDirectory::get();
}
