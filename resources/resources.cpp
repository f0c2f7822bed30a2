// The resource table the program binds at start-up.
#include "resources/resources.h"

#include "resources/control_panel_dlg.h"
#include "resources/dialog.h"
#include "resources/help_dlg.h"

const PMRESOURCE vortexaResources[] = {
    {RT_DIALOG, IDD_CONTROLPANEL, &controlPanelTemplate},
    {RT_DLGINCLUDE, 1, "dialog.h"},
    {RT_DIALOG, IDD_HELP, &helpTemplate},
};

const ULONG vortexaResourceCount = sizeof vortexaResources / sizeof vortexaResources[0];
