// The render thread: every render runs here, one request at a time, in the order posted.
#pragma once

#include "platform/pm/pm.h"

#include <cstdint>
#include <mutex>

// Posted to workerState.renderQueue (parameters 0): render the view that renderState holds
// when the request is taken from the queue. Set abortRender first to cut a running render short.
#define UM_RENDER (WM_USER + 3)

// Posted to workerState.controlPanel (parameters 0) after every request, complete or abandoned.
#define UM_RENDERDONE (WM_USER + 33)

// The thread's entry; the argument is not used. Start it with a stack of 32000 bytes once the
// main window exists. It ends when WM_QUIT reaches its queue.
void RenderThreadMain(ULONG argument);

// Holds off the render thread's blits to the main window, which cover the client from another
// thread, while the main thread draws over the image; gives how many of them have covered the
// client so far.
std::unique_lock<std::mutex> HoldRenderBlits(uint32_t* coveredSoFar);

// Tests only: runs on the render thread after the blitter set-up and before its blit.
void SetRenderBlitHook(void (*hook)());
