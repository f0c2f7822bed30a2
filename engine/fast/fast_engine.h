// The fast engine: the plain engine's images and counters from every core and vector lane.
#pragma once

#include "engine/render_job.h"

#include <cstdint>

// The engine under the name "fast", for SelectRenderEngine and the engine list.
const RenderEngine* FastRenderEngine();

// Registers "fast" beside "plain" and makes it the engine RunRenderJob uses.
void UseFastEngine();

// Threads the fast engine renders with: 0 (the default) means one per core. Takes effect with
// the next render; call it between renders. Values above 1024 are taken as 1024.
void SetFastEngineThreads(int32_t threads);
int32_t FastEngineThreads();

// Whether workers drop to idle priority when they first join a render (the default, so the
// main thread stays responsive). Benchmarks turn it off before their first render to measure
// the engine rather than its share of a busy machine.
void SetFastEngineIdleWorkers(bool idle);

// The render itself, with the signature of RenderMirrored: the rectangle must span the full
// image width. Runs on the caller's thread only as a waiter: workers at idle priority render,
// the caller shows progress in the title meanwhile.
void FastRenderMirrored(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
