#include "worker/render_hooks.h"

#include "engine/diagnostics.h"
#include "engine/progress.h"
#include "engine/render_job.h"
#include "engine/render_state.h"
#include "platform/dos/dos.h"
#include "worker/worker_state.h"

void ReleaseVideoBuffer() {
    DiveFreeImageBuffer(workerState.diveInstance, workerState.diveBufferNumber.load());
    workerState.diveBufferNumber.store(0);
}

void AttachVideoBuffer() {
    const int32_t width = renderState.bufferWidth;
    const int32_t height = renderState.bufferHeight;
    ULONG bufferNumber = 0;
    const ULONG rc = DiveAllocImageBuffer(workerState.diveInstance, &bufferNumber, FOURCC_LUT8,
                                          width, height, width, renderState.imageBuffer);
    workerState.diveBufferNumber.store(bufferNumber);
    PrintDiag("DiveAllocImageBuffer: %d\n", static_cast<int>(rc));
}

void ProgressToTitle(const char* text) {
    WinSetWindowText(workerState.mainFrame, text);
}

void LowerToIdlePriority() {
    DosSetPriority(PRTYS_THREAD, PRTYC_IDLETIME, 0, 0);
}

void InstallRenderHooks() {
    SetImageSwapHooks({ReleaseVideoBuffer, AttachVideoBuffer});
    progressText = ProgressToTitle;
}
