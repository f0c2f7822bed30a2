// Shutdown: the render thread ends before anything it uses is released.
#include "display/shutdown.h"

#include "display/main_window.h"
#include "engine/render_state.h"
#include "platform/dos/dos.h"
#include "platform/pm/pm.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

void SleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// A request taken from the queue just before the quit was posted starts a job, and the job
// clears abortRender as it starts; the program would then wait for a whole render. While the
// main thread waits, this helper keeps the flag raised so that any such job stops at once.
std::atomic<bool> renderThreadStopped{false};

void KeepAborting(ULONG) {
    while (!renderThreadStopped.load()) {
        renderState.abortRender = 1;
        SleepMs(2);
    }
}

// Asks the render thread to quit and waits for it. While the main thread waits it keeps serving
// the thread's synchronous calls (title texts, the blitter set-up), so neither waits on the other.
void StopRenderThread() {
    if (renderState.renderThreadId == 0)
        return;
    TID tid = renderState.renderThreadId;
    // The thread makes its queue only once it runs; until then the quit cannot be posted.
    while (!WinPostQueueMsg(renderState.renderQueue, WM_QUIT, MPVOID, MPVOID)) {
        if (DosWaitThread(&tid, DCWW_NOWAIT) != ERROR_THREAD_NOT_TERMINATED)
            break;
        SleepMs(1);
    }
    // At idle priority the thread would finish its abandoned render only when nothing else
    // wants the processor; on a busy machine that could keep the program from ending. Where
    // the system refuses the raise, the thread keeps its class.
    DosSetPriority(PRTYS_THREAD, PRTYC_REGULAR, 0, tid);
    renderThreadStopped = false;
    TID keeper = 0;
    DosCreateThread(&keeper, KeepAborting, 0, CREATE_READY, 16384);
    DosWaitThread(&tid, DCWW_WAIT);
    renderThreadStopped = true;
    if (keeper != 0)
        DosWaitThread(&keeper, DCWW_WAIT);
    renderState.renderThreadId = 0;
}

} // namespace

void ShutdownDisplay() {
    renderState.abortRender = 1;
    // The render thread may still post its report to the panel: the handle stays as it is
    // until the thread has ended, and a post to the destroyed panel just fails.
    WinDestroyWindow(renderState.controlPanel);
    StopRenderThread();
    renderState.controlPanel = NULLHANDLE;
    ReleaseClientPS();
    ReleaseDive();
}
