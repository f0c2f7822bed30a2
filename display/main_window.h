// The main window: its client procedure and the blitter set-up.
#pragma once

#include "platform/pm/pm.h"

// The client's window procedure (class "MyApp").
MRESULT MainWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// Describes the current image and the client's visible rectangles to DIVE.
void SetupBlitter(HWND hwnd);
