// Start-up, the main message loop and the end of the program.
#include "display/startup.h"

#include "display/command_line.h"
#include "display/display_state.h"
#include "display/dive_setup.h"
#include "display/main_window.h"
#include "display/open_image.h"
#include "display/sizing.h"
#include "engine/deep/deep_engine.h"
#include "engine/diagnostics.h"
#include "engine/fast/fast_engine.h"
#include "engine/render_job.h"
#include "engine/render_state.h"
#include "engine/view.h"
#include "palette/palette_state.h"
#include "palette/random.h"
#include "panel/history.h"
#include "panel/shown_view.h"
#include "platform/dos/dos.h"
#include "platform/pm/pm.h"
#include "resources/resources.h"
#include "worker/finished_image.h"
#include "worker/render_hooks.h"
#include "worker/render_thread.h"
#include "worker/window_sizer.h"
#include "worker/worker_state.h"

#include <cstdio>

namespace {

constexpr ULONG kFrameFlags = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_MINBUTTON |
                              FCF_MAXBUTTON | FCF_SHELLPOSITION | FCF_TASKLIST | FCF_NOBYTEALIGN;
static_assert(kFrameFlags == 0x1C3B);

constexpr ULONG kRenderThreadStack = 32000;
// The image size ResetView gives a process that has none yet.
constexpr int32_t kFirstImageSide = 640;

// The record is zero-filled when the process starts; a second run in the same process (the
// end-to-end tests) must start from the same state, without the last run's view or history.
void ResetProgramState() {
    ResetRenderState();
    ResetDisplayState();
    ResetWorkerState();
    ResetPaletteState();
    ResetHistoryState();
    ResetShownView();
    ResetFinishedImage();
}

// Start-up ends before the main window exists: only the queue and the anchor block to release.
int EndWithoutWindow(HMQ mainQueue) {
    WinDestroyMsgQueue(mainQueue);
    WinTerminate(displayState.mainAnchor);
    displayState.mainAnchor = NULLHANDLE;
    return 1;
}

} // namespace

int VortexaMain(int argc, char** argv) {
    // Before anything else, so that --help and --version need no display.
    if (const int status = ReadCommandLine(argc, argv); status >= 0)
        return status;
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    ResetProgramState();
    // Every core renders, its workers at idle priority like the render thread. They start now,
    // beside the toolkit's start, rather than at the first render.
    SetFastWorkerPriority(LowerToIdlePriority);
    WarmUpFastEngine(kFirstImageSide, kFirstImageSide);
    // Whichever way the program ends, the set-up started ahead ends first.
    struct WarmUpEnds {
        ~WarmUpEnds() { FinishWarmUpFastEngine(); }
    } warmUpEnds;
    WinBindResources(NULLHANDLE, vortexaResources, vortexaResourceCount);
    // The panel's size presets and snaps size the window through this.
    SetMainWindowSizer(ResizeMainWindow);
    PrintDiag("%s\n", argc > 0 && argv[0] != nullptr ? argv[0] : "");

    paletteState.colorSeed = 4;
    SeedRandom(4);
    ResetHistory();

    displayState.mainAnchor = WinInitialize(0);
    HMQ mainQueue = WinCreateMsgQueue(displayState.mainAnchor, 0);
    WinRegisterClass(displayState.mainAnchor, "MyApp", MainWindowProc, CS_SIZEREDRAW, 0);

    ResetView();
    PushView();
    OpenDive();
    if (workerState.diveInstance == 0) {
        // The message box has told the user that the program cannot run: without DIVE no
        // image could ever be shown, so end here instead of opening an empty window.
        return EndWithoutWindow(mainQueue);
    }

    ULONG frameFlags = kFrameFlags;
    HWND client = NULLHANDLE;
    displayState.mainFrame = WinCreateStdWindow(
        HWND_DESKTOP, 0, &frameFlags, "MyApp", "Greetings from Tamrell", 0, NULLHANDLE, 0, &client);
    displayState.mainClient = client;
    // The frame whose title the render thread sets.
    workerState.mainFrame = displayState.mainFrame;
    if (displayState.mainFrame == NULLHANDLE) {
        PrintDiag("WinCreateStdWindow error\n");
        ReleaseDive();
        return EndWithoutWindow(mainQueue);
    }

    if (const char* file = StartFile())
        workerState.keepFirstView = OpenStartFile(file);
    if (!WinRestoreWindowPos("Kaleidra", "WinPos", displayState.mainFrame))
        ResizeMainWindow(renderState.imageWidth, renderState.imageHeight);
    WinSetVisibleRegionNotify(displayState.mainClient, TRUE);
    // The window became visible before notification was on: set the blitter up once now.
    WinPostMsg(displayState.mainFrame, WM_VRNENABLED, MPVOID, MPVOID);

    // Views below double precision take the deep engine.
    RegisterDeepEngines();
    SelectRenderEngine(AutoRenderEngine());
    TID renderThread = 0;
    APIRET rc =
        DosCreateThread(&renderThread, RenderThreadMain, 0, CREATE_READY, kRenderThreadStack);
    if (rc != NO_ERROR)
        PrintDiag("DosCreateThread error %u\n", static_cast<unsigned>(rc));
    workerState.renderThreadId = renderThread;

    QMSG qmsg;
    while (WinGetMsg(displayState.mainAnchor, &qmsg, NULLHANDLE, 0, 0))
        WinDispatchMsg(displayState.mainAnchor, &qmsg);

    WinDestroyWindow(displayState.mainFrame);
    displayState.mainFrame = NULLHANDLE;
    workerState.mainFrame = NULLHANDLE;
    displayState.mainClient = NULLHANDLE;
    WinDestroyMsgQueue(mainQueue);
    WinTerminate(displayState.mainAnchor);
    displayState.mainAnchor = NULLHANDLE;
    return 0;
}
