// The resource table the program binds at start-up.
#include "resources/resources.h"

#include "resources/control_panel_dlg.h"
#include "resources/dialog.h"

const PMRESOURCE vortexaResources[] = {
    {RT_DIALOG, IDD_CONTROLPANEL, &controlPanelTemplate},
    {RT_DLGINCLUDE, 1, "dialog.h"},
};

const ULONG vortexaResourceCount = sizeof vortexaResources / sizeof vortexaResources[0];
