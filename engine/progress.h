// Progress of a running render, and the sink it leaves the engine through.
#pragma once

#include "engine/clock.h"

#include <atomic>

// Where a progress text goes. Nothing by default: the render thread installs the title of
// its frame, the headless renderer its standard error.
typedef void (*ProgressTextFn)(const char* text);
extern std::atomic<ProgressTextFn> progressText;

// More than 600 ms after the last report: publishes the counters and reports
// (computed + filled) * 97.0 / (height * width) with "%2.2f%%".
void ReportProgress();
