// The render thread: every render runs here, one request at a time, in the order posted.
#pragma once

#include "platform/pm/pm.h"

// Posted to workerState.renderQueue (parameters 0): render the view that renderState holds
// when the request is taken from the queue. Set abortRender first to cut a running render short.
#define UM_RENDER (WM_USER + 3)

// Posted to workerState.controlPanel (parameters 0) after every request, complete or abandoned.
#define UM_RENDERDONE (WM_USER + 33)

// The thread's entry; the argument is not used. Start it with a stack of 32000 bytes once the
// main window exists. It ends when WM_QUIT reaches its queue.
void RenderThreadMain(ULONG argument);
