// The memory work around a render, spread over the workers instead of left to the render
// thread alone: clearing the side image's entries a render before left set, and copying the
// mirrored rows once the render is done. Must run inside the render's task arena.
#pragma once

#include "engine/mirror.h"

#include <cstddef>
#include <cstdint>

// Sets side[begin .. end) to 0.
void ClearSpread(uint16_t* side, size_t begin, size_t end);

// Writes a 0 to one entry of every page of side[begin .. end), whose entries are all 0, one
// task per huge page (side starts on a huge-page boundary), so that fresh pages come in once
// each, before the render reads any of them.
void TouchSpread(uint16_t* side, size_t begin, size_t end);

// What MirrorRows(plan.count, plan.axisRow, plan.towardLast) does to the image of that width.
void MirrorSpread(uint8_t* image, int32_t width, const MirrorPlan& plan);
