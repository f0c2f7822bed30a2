// The help window's dialog template, as data: the help text and a button that hides it.
#pragma once

#include "platform/pm/pm.h"

#define IDD_HELP 200
#define IDT_HELPTEXT 201

extern const DLGTEMPLATEDEF helpTemplate;
