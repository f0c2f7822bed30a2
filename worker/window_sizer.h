// The main window's sizing as the panel reaches it: the display installs its procedure at
// start-up, so the panel, which lies below the display, calls it without including it.
// Main thread only.
#pragma once

#include <cstdint>

typedef void (*MainWindowSizerFn)(int32_t width, int32_t height);
void SetMainWindowSizer(MainWindowSizerFn sizer);

// Sizes the main window for a client of width x height pels through the installed procedure;
// nothing happens before one is installed.
void SizeMainWindow(int32_t width, int32_t height);
