// The main window: its client procedure, the blitter set-up and the display resources it owns.
#pragma once

#include "platform/pm/pm.h"

// The client's window procedure (class "MyApp").
MRESULT MainWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// Describes the current image and the client's visible rectangles to DIVE.
void SetupBlitter(HWND hwnd);

// Queries DIVE and opens the instance; a failed check shows a message box and prints a line.
void OpenDive();

// Shutdown steps, run only after the render thread has ended.
void ReleaseClientPS();
void ReleaseDive();
