// One complete render job, and the choice of the engine that renders it.
#pragma once

#include <cstdint>

// Renders the whole image (0, 0, width - 1, height - 1) of the prepared job.
typedef void (*RenderFn)(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

struct RenderEngine {
    const char* name;
    RenderFn render;
};

// The engines known by name; "plain" (the reference) is the first and the default.
const RenderEngine* FindRenderEngine(const char* name);
const RenderEngine* const* RenderEngineList(int* count);
void SelectRenderEngine(const RenderEngine* engine);
// Adds an engine to the list (once; a full list of 8 ignores further ones). Engines living in
// libraries above this one register themselves when the program chooses them.
void RegisterRenderEngine(const RenderEngine* engine);
const RenderEngine* SelectedRenderEngine();

// Copies the view, size and limit for the job, replaces the image buffer and its DIVE buffer
// with cleared ones of the job's size, builds the coordinate tables and starts the progress
// clock. Returns false (one diagnostic line, previous image and DIVE buffer kept, nothing
// else changed) when the size lies outside 1..16384 or the memory cannot be had.
bool PrepareRender();

// Publishes the job's plain counters to the atomic counters of renderState.
void PublishCounters();

// Clears abortRender, prepares, renders with the selected engine and records renderSeconds.
void RunRenderJob();
