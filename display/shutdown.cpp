// Shutdown: the render thread ends before anything it uses is released.
#include "display/shutdown.h"

#include "display/display_state.h"
#include "display/dive_setup.h"
#include "engine/render_state.h"
#include "platform/dos/dos.h"
#include "platform/pm/pm.h"
#include "worker/worker_state.h"

#include <chrono>
#include <thread>

namespace {

void SleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Asks the render thread to quit and waits for it. While the main thread waits it keeps serving
// the thread's synchronous calls (title texts, the blitter set-up), so neither waits on the other.
void StopRenderThread() {
    if (workerState.renderThreadId == 0)
        return;
    TID tid = workerState.renderThreadId;
    // The thread makes its queue only once it runs; until then the quit cannot be posted.
    while (!WinPostQueueMsg(workerState.renderQueue, WM_QUIT, MPVOID, MPVOID)) {
        if (DosWaitThread(&tid, DCWW_NOWAIT) != ERROR_THREAD_NOT_TERMINATED)
            break;
        SleepMs(1);
    }
    // At idle priority the thread would finish its abandoned render only when nothing else
    // wants the processor; on a busy machine that could keep the program from ending. Where
    // the system refuses the raise, the thread keeps its class.
    DosSetPriority(PRTYS_THREAD, PRTYC_REGULAR, 0, tid);
    DosWaitThread(&tid, DCWW_WAIT);
    workerState.renderThreadId = 0;
    // Only the ending render thread needs it; an engine used again in this process renders.
    renderState.quitRender = 0;
}

} // namespace

void ShutdownDisplay() {
    // A job taken from the queue just before the quit would clear abortRender as it starts:
    // quitRender keeps the flag raised for every job until the render thread has ended.
    renderState.quitRender = 1;
    renderState.abortRender = 1;
    // The render thread may still post its report to the panel: the handle stays as it is
    // until the thread has ended, and a post to the destroyed panel just fails.
    WinDestroyWindow(displayState.controlPanel);
    StopRenderThread();
    displayState.controlPanel = NULLHANDLE;
    workerState.controlPanel = NULLHANDLE;
    ReleaseClientPS();
    ReleaseDive();
}
