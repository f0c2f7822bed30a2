// Main window sizing from the system values; the blit shows the image in the new frame at once.
#include "display/sizing.h"

#include "display/display_state.h"
#include "engine/diagnostics.h"
#include "engine/render_state.h"
#include "platform/dive/dive.h"
#include "platform/pm/pm.h"
#include "worker/worker_state.h"

#include <algorithm>
#include <limits>

namespace {

// Sizes typed into the panel reach here unbounded: the sums are taken in 64 bits and held to
// the 32-bit range, so that a huge size stays huge instead of wrapping round to a small one.
int32_t Saturated(int64_t value) {
    return int32_t(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max()));
}

} // namespace

// The dialog-frame values, not the sizing-border ones, although the main frame has a sizing
// border: the frame is sized as it always has been.
int32_t FrameWidthFromClient(int32_t width) {
    return Saturated(int64_t(width) + 2 * int64_t(WinQuerySysValue(HWND_DESKTOP, SV_CXDLGFRAME)));
}

int32_t FrameHeightFromClient(int32_t height) {
    return Saturated(int64_t(height) + 2 * int64_t(WinQuerySysValue(HWND_DESKTOP, SV_CYDLGFRAME)) +
                     WinQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR));
}

void ResizeMainWindow(int32_t width, int32_t height) {
    // A client of one pel at least: the window system cannot show a frame with nothing inside
    // (a size of 0 typed into the panel), and a frame without its title bar is out of reach.
    width = std::max(width, 1);
    height = std::max(height, 1);
    int32_t cx = FrameWidthFromClient(width);
    int32_t cy = FrameHeightFromClient(height);
    // y counts upward from the screen's bottom: this puts the frame's top on the screen's top,
    // even when the frame is taller than the screen.
    int32_t y = Saturated(int64_t(WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN)) - cy);
    WinSetWindowPos(displayState.mainFrame, HWND_TOP, 0, y, cx, cy, SWP_SIZE | SWP_MOVE | SWP_SHOW);
    ULONG rc =
        DiveBlitImage(workerState.diveInstance, workerState.diveBufferNumber, DIVE_BUFFER_SCREEN);
    PrintDiag("DiveBlitImage 0x%04x\n", rc);
}
