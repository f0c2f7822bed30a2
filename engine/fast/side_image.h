// The fast engine's side image of values computed ahead, kept from render to render.
#pragma once

#include <cstddef>
#include <cstdint>

// The side image for a width x height render whose pixels lie in rows firstRow .. lastRow;
// nullptr above 2048 x 2048 (the render goes without one) or when no memory is left. Its
// entries of those rows are zero, but for those in [*clearBegin, *clearEnd), which a render
// before may have left set: the caller clears them before use (on every worker, where it has
// them). One caller at a time: renders follow each other on one thread.
// [*touchBegin, *touchEnd) holds entries on pages never written yet, which a render on several
// workers writes once first, one worker per huge page (TouchSpread): a page first read comes
// in as the shared zero page, and the write after it copies it, while every worker that
// faults on a fresh huge page at once zeroes one of its own, all but one in vain.
uint16_t* KeptSideImage(int32_t width, int32_t height, int32_t firstRow, int32_t lastRow,
                        size_t* clearBegin, size_t* clearEnd, size_t* touchBegin, size_t* touchEnd);

// Makes the side image for width x height ahead, its pages faulted in and zero, so that the
// next KeptSideImage of that size or less clears nothing.
void PrepareSideImage(int32_t width, int32_t height);
