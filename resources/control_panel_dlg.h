// The control panel's dialog template, as data.
#pragma once

#include "platform/pm/pm.h"

extern const DLGTEMPLATEDEF controlPanelTemplate;
