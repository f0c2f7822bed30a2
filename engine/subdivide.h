// Rectangle subdivision with border tracing. Rectangles are inclusive: first column, first
// row, last column, last row.
#pragma once

#include <cstdint>

// Renders the rectangle into imageBuffer, or does nothing when abortRender is set.
void RenderRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// Sets every pixel of the rectangle to value and adds its area to job.pointsFilled.
void FillRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t value);

// Called for every filled rectangle when set (tests mark the filled pixels); nullptr normally.
typedef void (*FillObserverFn)(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t value);
extern FillObserverFn fillObserver;
