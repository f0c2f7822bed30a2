// Start-up, the main message loop and the end of the program.
#include "display/startup.h"

#include "display/main_window.h"
#include "display/sizing.h"
#include "engine/diagnostics.h"
#include "engine/fast/fast_engine.h"
#include "engine/render_state.h"
#include "engine/view.h"
#include "palette/random.h"
#include "panel/history.h"
#include "platform/dos/dos.h"
#include "platform/pm/pm.h"
#include "resources/resources.h"
#include "worker/render_thread.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr ULONG kFrameFlags = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_MINBUTTON |
                              FCF_MAXBUTTON | FCF_SHELLPOSITION | FCF_TASKLIST | FCF_NOBYTEALIGN;
static_assert(kFrameFlags == 0x1C3B);

constexpr ULONG kRenderThreadStack = 32000;

// The record is zero-filled when the process starts; a second run in the same process (the
// end-to-end tests) must start from the same state, without the last run's view or history.
void ResetProgramState() {
    RenderState& s = renderState;
    s.xStart = 0.0;
    s.yStart = 0.0;
    s.xRange = 0.0;
    s.maxIter = 0;
    s.imageWidth = 0;
    s.imageHeight = 0;
    s.job = RenderJob{};
    s.imageBuffer = nullptr;
    s.bufferWidth = 0;
    s.bufferHeight = 0;
    s.pointsComputed = 0;
    s.pointsReused = 0;
    s.pointsFilled = 0;
    s.lastProgressMs = 0;
    s.renderSeconds = 0.0;
    s.abortRender = 0;
    s.quitRender = 0;
    s.mainAnchor = NULLHANDLE;
    s.mainFrame = NULLHANDLE;
    s.mainClient = NULLHANDLE;
    s.controlPanel = NULLHANDLE;
    s.clientPS = NULLHANDLE;
    s.clientDC = NULLHANDLE;
    s.psSize = SIZEL{0, 0};
    s.clientWidth = 0;
    s.clientHeight = 0;
    s.renderQueue = NULLHANDLE;
    s.renderThreadId = 0;
    s.diveInstance = 0;
    s.diveBufferNumber = 0;
    s.colorSeed = 0;
    std::memset(s.palette, 0, sizeof s.palette);
    s.dragState = 0;
    s.selBox = SelectionBox{0, 0, 0, 0};
    s.firstBox = 0;
    s.lastBox[0] = POINTL{0, 0};
    s.lastBox[1] = POINTL{0, 0};
    for (ViewParams& view : s.history)
        view = ViewParams{0.0, 0.0, 0.0};
    s.historyPos = 0;
}

// Start-up ends before the main window exists: only the queue and the anchor block to release.
int EndWithoutWindow(HMQ mainQueue) {
    WinDestroyMsgQueue(mainQueue);
    WinTerminate(renderState.mainAnchor);
    renderState.mainAnchor = NULLHANDLE;
    return 1;
}

} // namespace

int VortexaMain(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    ResetProgramState();
    WinBindResources(NULLHANDLE, vortexaResources, vortexaResourceCount);
    PrintDiag("%s\n", argc > 0 && argv[0] != nullptr ? argv[0] : "");

    renderState.colorSeed = 4;
    SeedRandom(4);
    ResetHistory();

    renderState.mainAnchor = WinInitialize(0);
    HMQ mainQueue = WinCreateMsgQueue(renderState.mainAnchor, 0);
    WinRegisterClass(renderState.mainAnchor, "MyApp", MainWindowProc, CS_SIZEREDRAW, 0);

    ResetView();
    PushView();
    OpenDive();
    if (renderState.diveInstance == 0) {
        // The message box has told the user that the program cannot run: without DIVE no
        // image could ever be shown, so end here instead of opening an empty window.
        return EndWithoutWindow(mainQueue);
    }

    ULONG frameFlags = kFrameFlags;
    HWND client = NULLHANDLE;
    renderState.mainFrame = WinCreateStdWindow(HWND_DESKTOP, 0, &frameFlags, "MyApp",
                                               "Greetings from Tamrell", 0, NULLHANDLE, 0, &client);
    renderState.mainClient = client;
    if (renderState.mainFrame == NULLHANDLE) {
        PrintDiag("WinCreateStdWindow error\n");
        ReleaseDive();
        return EndWithoutWindow(mainQueue);
    }

    if (!WinRestoreWindowPos("Kaleidra", "WinPos", renderState.mainFrame))
        ResizeMainWindow(renderState.imageWidth, renderState.imageHeight);
    WinSetVisibleRegionNotify(renderState.mainClient, TRUE);
    // The window became visible before notification was on: set the blitter up once now.
    WinPostMsg(renderState.mainFrame, WM_VRNENABLED, MPVOID, MPVOID);

    // Every core renders, its workers at idle priority like the render thread.
    UseFastEngine();
    TID renderThread = 0;
    APIRET rc =
        DosCreateThread(&renderThread, RenderThreadMain, 0, CREATE_READY, kRenderThreadStack);
    if (rc != NO_ERROR)
        PrintDiag("DosCreateThread error %u\n", static_cast<unsigned>(rc));
    renderState.renderThreadId = renderThread;

    QMSG qmsg;
    while (WinGetMsg(renderState.mainAnchor, &qmsg, NULLHANDLE, 0, 0))
        WinDispatchMsg(renderState.mainAnchor, &qmsg);

    WinDestroyWindow(renderState.mainFrame);
    renderState.mainFrame = NULLHANDLE;
    renderState.mainClient = NULLHANDLE;
    WinDestroyMsgQueue(mainQueue);
    WinTerminate(renderState.mainAnchor);
    renderState.mainAnchor = NULLHANDLE;
    return 0;
}
