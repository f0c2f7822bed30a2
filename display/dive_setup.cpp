// Opening DIVE at start-up and releasing the display resources at shutdown.
#include "display/dive_setup.h"

#include "display/display_state.h"
#include "engine/diagnostics.h"
#include "engine/render_state.h"
#include "platform/dive/dive.h"
#include "worker/worker_state.h"

namespace {

// DiveQueryCaps fills the format list into a buffer of this size; only the depth is read.
constexpr ULONG kFormatBufferSize = 100;

void RefuseToRun(const char* text, const char* line) {
    WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, text, "   This program is unable to run.", 0,
                  MB_OK | MB_INFORMATION);
    PrintDiag("%s", line);
}

} // namespace

void OpenDive() {
    static BYTE formats[kFormatBufferSize];
    DIVE_CAPS caps = {};
    caps.ulStructLen = 56;
    caps.ulFormatLength = kFormatBufferSize;
    caps.pFormatData = formats;
    if (DiveQueryCaps(&caps, DIVE_BUFFER_SCREEN) != DIVE_SUCCESS) {
        RefuseToRun("Error: DIVE routines cannot function in this system environment.",
                    "DiveQueryCaps error\n");
        return;
    }
    if (caps.ulDepth < 8) {
        RefuseToRun("Error: Not enough screen colors to run DIVE.  Must be at least 256 colors.",
                    "Dive too few colors error\n");
        return;
    }
    HDIVE instance = 0;
    if (DiveOpen(&instance, FALSE, nullptr) != DIVE_SUCCESS) {
        RefuseToRun("Error: Unable to open an instance of DIVE.", "DiveOpen error\n");
        return;
    }
    workerState.diveInstance = instance;
}

void ReleaseClientPS() {
    if (displayState.clientPS == NULLHANDLE)
        return;
    GpiAssociate(displayState.clientPS, NULLHANDLE);
    GpiDestroyPS(displayState.clientPS);
    displayState.clientPS = NULLHANDLE;
    displayState.clientDC = NULLHANDLE;
}

void ReleaseDive() {
    // The DIVE buffer wraps the image's memory: retire it before the memory goes.
    ULONG buffer = workerState.diveBufferNumber.exchange(0);
    if (buffer != 0)
        DiveFreeImageBuffer(workerState.diveInstance, buffer);
    FreeImageBuffer(renderState.imageBuffer);
    renderState.imageBuffer = nullptr;
    renderState.bufferWidth = 0;
    renderState.bufferHeight = 0;
    if (workerState.diveInstance != 0) {
        DiveClose(workerState.diveInstance);
        workerState.diveInstance = 0;
    }
}
