// The view: the start-up view, every write of the view request, and the per-job coordinate
// tables.
#pragma once

#include "engine/render_state.h"

#include <cstdint>
#include <optional>

// Smallest and largest image size on each axis that a render job accepts.
#define MIN_IMAGE_SIZE 1
#define MAX_IMAGE_SIZE 16384

// The start-up view for an image of width x height: x start -2.1, x range 3.1, centred on the
// real axis as ((-xRange) * height / width) / 2.0; its limit is STARTUP_MAX_ITER.
ViewParams StartupView(int32_t width, int32_t height);
#define STARTUP_MAX_ITER 256

// A change of the view request: the parts given are written together under viewLock, which
// the caller must not hold; the others stay.
struct ViewChange {
    std::optional<ViewParams> view = std::nullopt;
    std::optional<int32_t> maxIter = std::nullopt;
    std::optional<int32_t> imageWidth = std::nullopt;
    std::optional<int32_t> imageHeight = std::nullopt;
};
void ChangeView(const ViewChange& change);
// The same for a caller that holds viewLock.
void ChangeViewLocked(const ViewChange& change);

// Sets the start-up view and limit; a width outside 50..2000 resets the size to 640 x 640.
// Takes renderState.viewLock itself, so the caller must not hold it.
void ResetView();

// Copies the view, limit and size into renderState.job under viewLock.
void CopyViewForJob();

// Fills renderState.xCoord and yCoord from renderState.job (resizing them when needed):
// coord[i] = ((i * xRange) / imageWidth) + start, in exactly that order.
void ComputeCoordTables();
