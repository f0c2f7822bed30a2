// Mouse zoom of the main window: a drag box with the client's proportions, zoom on release,
// and new colours on the right button.
#pragma once

#include "platform/pm/pm.h"

// Message handlers of the client procedure; the pointer position is in mp1.
void ZoomButton1Down(MPARAM mp1);
void ZoomMouseMove(MPARAM mp1);
void ZoomButton1Up();
void ZoomButton2Down();
// Escape during a drag: takes the box off, releases the capture and ends the drag; the
// release that follows zooms nowhere. Nothing happens without a drag.
void CancelSelection();

// WM_MOUSEWHEEL: the deltas in mp2 summed to steps of 120; a step away from the user zooms in
// by 2, one towards the user out by 2, the point under the pointer staying in place.
void ZoomWheel(MPARAM mp1, MPARAM mp2);

// Draws the box with corners (x1, y1), (x2, y2) in exclusive-or mode, taking the last one off.
void DrawSelectionBox(LONG x1, LONG y1, LONG x2, LONG y2);

// After a blit has covered the client: shows a box that is still being dragged again, so that
// the next move takes it off instead of drawing a stale copy.
void RedrawSelectionAfterBlit();

// Before a blit from elsewhere (the render thread's, announced by the blitter set-up): takes a
// box that is being dragged off, so that the blit leaves no stale copy; the next move draws it
// anew.
void TakeSelectionOffBeforeBlit();

// Orders the corners of selBox so that x1 <= x2 and y1 <= y2.
void NormalizeSelection();

// Narrows the view to the ordered selBox (zoom_view.h); false when it was refused.
bool ZoomToSelection();
