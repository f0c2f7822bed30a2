// Random palettes: gradients from black through 1 to 10 key colours, or two interleaved.
// Each build writes paletteState.palette only; entry 255 is never written.
#pragma once

#include <cstdint>

void GeneratePalette();
void InterleavePalette();
void NewPalette();
void SeedColors(int32_t seed);
