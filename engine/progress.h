// Progress shown in the main window's title while a render runs, and the hooks behind it.
#pragma once

#include "platform/os2def.h"

// The millisecond clock the engine reads (default DosMsCount); tests replace it.
typedef ULONG (*EngineClockFn)();
extern EngineClockFn engineClock;

// Where a progress text goes (default: the title of renderState.mainFrame).
typedef void (*ProgressTextFn)(const char* text);
extern ProgressTextFn progressText;
void ProgressToTitle(const char* text);

// More than 600 ms after the last title: publishes the counters and shows
// (computed + filled) * 97.0 / (height * width) with "%2.2f%%".
void ReportProgress();
