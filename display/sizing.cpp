// Main window sizing from the system values; the blit shows the image in the new frame at once.
#include "display/sizing.h"

#include "engine/diagnostics.h"
#include "engine/render_state.h"
#include "platform/dive/dive.h"
#include "platform/pm/pm.h"

// The dialog-frame values, not the sizing-border ones, although the main frame has a sizing
// border: the frame is sized as it always has been.
int32_t FrameWidthFromClient(int32_t width) {
    return width + 2 * WinQuerySysValue(HWND_DESKTOP, SV_CXDLGFRAME);
}

int32_t FrameHeightFromClient(int32_t height) {
    return height + 2 * WinQuerySysValue(HWND_DESKTOP, SV_CYDLGFRAME) +
           WinQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR);
}

void ResizeMainWindow(int32_t width, int32_t height) {
    int32_t cx = FrameWidthFromClient(width);
    int32_t cy = FrameHeightFromClient(height);
    // y counts upward from the screen's bottom: this puts the frame's top on the screen's top,
    // even when the frame is taller than the screen.
    int32_t y = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN) - cy;
    WinSetWindowPos(renderState.mainFrame, HWND_TOP, 0, y, cx, cy, SWP_SIZE | SWP_MOVE | SWP_SHOW);
    ULONG rc =
        DiveBlitImage(renderState.diveInstance, renderState.diveBufferNumber, DIVE_BUFFER_SCREEN);
    PrintDiag("DiveBlitImage 0x%04x\n", rc);
}
