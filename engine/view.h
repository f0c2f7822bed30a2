// The view: the default view and the per-job coordinate tables.
#pragma once

#include <cstdint>

// Smallest and largest image size on each axis that a render job accepts.
#define MIN_IMAGE_SIZE 1
#define MAX_IMAGE_SIZE 16384

// Sets the default view (x -2.1, range 3.1, centred on the real axis) and 256 iterations; a
// width outside 50..2000 resets the size to 640 x 640. Takes renderState.viewLock itself, so
// the caller must not hold it.
void ResetView();

// Copies the view, limit and size into renderState.job under viewLock.
void CopyViewForJob();

// Fills renderState.xCoord and yCoord from renderState.job (resizing them when needed):
// coord[i] = ((i * xRange) / imageWidth) + start, in exactly that order.
void ComputeCoordTables();
