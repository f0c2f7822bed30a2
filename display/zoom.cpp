// Zoom by dragging a box with the left button; new colours with the right button.
#include "display/zoom.h"

#include "display/shown_image.h"
#include "engine/diagnostics.h"
#include "engine/render_state.h"
#include "palette/palette.h"
#include "panel/control_panel.h"
#include "panel/history.h"
#include "platform/dive/dive.h"
#include "worker/render_thread.h"

#include <cstdint>
#include <mutex>
#include <utility>

namespace {

// The pointer comes as two signed 16-bit halves of the first parameter, x low.
LONG PointerX(MPARAM mp1) {
    return static_cast<SHORT>(SHORT1FROMMP(mp1));
}
LONG PointerY(MPARAM mp1) {
    return static_cast<SHORT>(SHORT2FROMMP(mp1));
}

void OutlineBox(const POINTL& from, const POINTL& to) {
    POINTL start = from;
    POINTL end = to;
    GpiMove(renderState.clientPS, &start);
    GpiBox(renderState.clientPS, DRO_OUTLINE, &end, 0, 0);
}

// How many of the render thread's blits had covered the client when the last box was drawn.
uint32_t blitsBeforeLastBox = 0;

// While the render thread's blits are held off: a box that one of them has covered since it was
// drawn is no longer on the screen, and drawing it again would put it back instead of taking
// it off; the next box is drawn as the first.
void ForgetCoveredBox(uint32_t blitsSoFar) {
    if (renderState.firstBox == 0 && blitsSoFar != blitsBeforeLastBox)
        renderState.firstBox = 1;
}

// Redraws the last box in exclusive-or mode, which takes it off the screen or puts it back.
void ToggleLastBox() {
    GpiSetMix(renderState.clientPS, FM_XOR);
    GpiSetColor(renderState.clientPS, CLR_WHITE);
    OutlineBox(renderState.lastBox[0], renderState.lastBox[1]);
    GpiSetMix(renderState.clientPS, FM_DEFAULT);
}

bool ClientHasArea() {
    return renderState.clientWidth > 0 && renderState.clientHeight > 0;
}

// A release zooms only to a box with a width (a zero x range shows nothing; a release without
// a move has none either, see the press), and only while the client and the image have an area
// to divide by.
bool SelectionIsZoomable() {
    const SelectionBox& box = renderState.selBox;
    int32_t imageWidth = 0;
    int32_t imageHeight = 0;
    ShownImageSize(&imageWidth, &imageHeight);
    return box.x1 != box.x2 && ClientHasArea() && imageWidth > 0;
}

} // namespace

void ZoomButton1Down(MPARAM mp1) {
    if (renderState.dragState != 0)
        return;
    WinSetCapture(HWND_DESKTOP, renderState.mainClient);
    renderState.selBox.x1 = PointerX(mp1);
    renderState.selBox.y1 = PointerY(mp1);
    // The second corner starts at the press point, so that a release without a move selects
    // nothing instead of the box up to a corner left from an earlier drag.
    renderState.selBox.x2 = renderState.selBox.x1;
    renderState.selBox.y2 = renderState.selBox.y1;
    renderState.dragState = 1;
    renderState.firstBox = 1;
}

void ZoomMouseMove(MPARAM mp1) {
    if (renderState.dragState != 1)
        return;
    // Without a client area there are no proportions to keep; the drag waits for one.
    if (!ClientHasArea())
        return;
    SelectionBox& box = renderState.selBox;
    box.x2 = PointerX(mp1);
    // The box's height follows from its width and the client's proportions; the product is
    // formed in 64 bits so that no size the platform can report overflows it.
    int64_t height = (static_cast<int64_t>(box.x2 - box.x1) * renderState.clientHeight) /
                     renderState.clientWidth;
    box.y2 = box.y1 - static_cast<int32_t>(height);
    DrawSelectionBox(box.x1, box.y1, box.x2, box.y2);
}

void DrawSelectionBox(LONG x1, LONG y1, LONG x2, LONG y2) {
    uint32_t blits = 0;
    std::unique_lock<std::mutex> hold = HoldRenderBlits(&blits);
    ForgetCoveredBox(blits);
    GpiSetMix(renderState.clientPS, FM_XOR);
    GpiSetColor(renderState.clientPS, CLR_WHITE);
    POINTL first = {x1, y1};
    POINTL second = {x2, y2};
    if (renderState.firstBox == 1) {
        OutlineBox(first, second);
        renderState.firstBox = 0;
    } else {
        OutlineBox(renderState.lastBox[0], renderState.lastBox[1]);
        OutlineBox(first, second);
    }
    renderState.lastBox[0] = first;
    renderState.lastBox[1] = second;
    blitsBeforeLastBox = blits;
    GpiSetMix(renderState.clientPS, FM_DEFAULT);
}

void RedrawSelectionAfterBlit() {
    uint32_t blits = 0;
    std::unique_lock<std::mutex> hold = HoldRenderBlits(&blits);
    ForgetCoveredBox(blits);
    if (renderState.dragState == 1 && renderState.firstBox == 0)
        ToggleLastBox();
}

void TakeSelectionOffBeforeBlit() {
    uint32_t blits = 0;
    std::unique_lock<std::mutex> hold = HoldRenderBlits(&blits);
    ForgetCoveredBox(blits);
    if (renderState.dragState == 1 && renderState.firstBox == 0) {
        ToggleLastBox();
        renderState.firstBox = 1;
    }
}

void NormalizeSelection() {
    SelectionBox& box = renderState.selBox;
    if (box.x1 > box.x2)
        std::swap(box.x1, box.x2);
    if (box.y1 > box.y2)
        std::swap(box.y1, box.y2);
}

void ZoomToSelection() {
    // The box lies on the image as shown; its proportions give the imaginary extent.
    int32_t shownWidth = 0;
    int32_t shownHeight = 0;
    ShownImageSize(&shownWidth, &shownHeight);
    if (!ClientHasArea() || shownWidth <= 0)
        return;
    const SelectionBox& box = renderState.selBox;
    const double clientWidth = renderState.clientWidth;
    const double clientHeight = renderState.clientHeight;
    const double imageWidth = shownWidth;
    const double imageHeight = shownHeight;
    std::lock_guard<std::mutex> lock(renderState.viewLock);
    const double xStart = renderState.xStart;
    const double yStart = renderState.yStart;
    const double xRange = renderState.xRange;
    renderState.xStart = xStart + box.x1 * (xRange / clientWidth);
    renderState.yStart = yStart + box.y1 * (((imageHeight / imageWidth) * xRange) / clientHeight);
    renderState.xRange = ((box.x2 - box.x1) * xRange) / clientWidth;
}

void ZoomButton1Up() {
    WinSetCapture(HWND_DESKTOP, NULLHANDLE);
    if (renderState.dragState == 0)
        return;
    if (!SelectionIsZoomable()) {
        // Nothing to zoom to: take off a box that no blit will cover, and end the drag.
        TakeSelectionOffBeforeBlit();
        renderState.dragState = 0;
        return;
    }
    const SelectionBox& box = renderState.selBox;
    PrintDiag("%d;%d - %d;%d\n", box.x1, box.y1, box.x2, box.y2);
    NormalizeSelection();
    ZoomToSelection();
    PushView();
    renderState.dragState = 0;
    renderState.abortRender = 1;
    WinPostQueueMsg(renderState.renderQueue, UM_RENDER, MPVOID, MPVOID);
}

void ZoomButton2Down() {
    renderState.colorSeed = renderState.colorSeed + 1;
    SeedColors(renderState.colorSeed);
    DiveSetSourcePalette(renderState.diveInstance, 0, 256,
                         reinterpret_cast<PBYTE>(renderState.palette));
    ULONG rc =
        DiveBlitImage(renderState.diveInstance, renderState.diveBufferNumber, DIVE_BUFFER_SCREEN);
    PrintDiag("DiveBlitImage 0x%04x\n", rc);
    RedrawSelectionAfterBlit();
    RefreshPanel(renderState.controlPanel);
}
