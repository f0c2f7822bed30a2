// Reading numbers back from the control panel's entry fields.
#pragma once

#include "platform/pm/pm.h"

// Longest text read back from a field; the rest of a longer text is ignored, so a view
// shown with 23 decimals comes back as its first 19 characters.
#define PANEL_FIELD_CHARS 19

// Parse the field's first PANEL_FIELD_CHARS characters with "%lf" / "%d" (a whole number
// beyond 32 bits as its nearest end). FALSE, and *value untouched, when the text does not
// start with a number, or with a finite one for "%lf".
BOOL QueryFieldDouble(HWND panel, ULONG id, double* value);
BOOL QueryFieldInt(HWND panel, ULONG id, int* value);

// The same, yielding fallback when the text does not parse: the panel passes the value the
// field would replace, so a blank or garbled field changes nothing.
double ReadFieldDouble(HWND panel, ULONG id, double fallback = 0.0);
int ReadFieldInt(HWND panel, ULONG id, int fallback = 0);
