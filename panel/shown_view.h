// The view as the panel last showed it, in high precision: a deep view is shown as the nearest
// doubles' texts, and a field whose text is still the one shown stands for the value behind it.
// Main thread only.
#pragma once

#include "engine/deep/deep_view.h"
#include "platform/pm/pm.h"

#include <cstdint>

// After the panel's view fields were written: remembers their texts and, when the view of
// record is deep at the current image size, its high-precision values.
void NoteShownView(HWND panel);

// The view the fields give, for an image of width x height, when the panel last showed a deep
// view and at least one view field still holds its shown text: such a field keeps its
// high-precision value, a changed one gives the double it reads as (xStart, yStart, xRange).
// False when the typed doubles are the whole view.
bool KeptDeepView(HWND panel, double xStart, double yStart, double xRange, int32_t width,
                  int32_t height, DeepView* out);

// Forgets the shown view (a second run in the same process).
void ResetShownView();
