// The program's linked-in resources: the control panel's dialog template and the
// dialog-include entry naming its id header. Bound once at start-up with
// WinBindResources(NULLHANDLE, vortexaResources, vortexaResourceCount).
#pragma once

#include "platform/pm/pm.h"

extern const PMRESOURCE vortexaResources[];
extern const ULONG vortexaResourceCount;
