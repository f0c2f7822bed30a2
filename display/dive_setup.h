// The display resources the main window owns: the DIVE instance opened at start-up, and the
// presentation space, image and instance released at shutdown.
#pragma once

// Queries DIVE and opens the instance; a failed check shows a message box and prints a line.
void OpenDive();

// Shutdown steps, run only after the render thread has ended.
void ReleaseClientPS();
void ReleaseDive();
