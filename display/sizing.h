// Main window sizing: the frame for a wanted client size, at the screen's top-left corner.
// Main thread only.
#pragma once

#include <cstdint>

// Sizes mainFrame for a client of width x height pels (at least one on each side), moves it to
// the top-left corner of the screen, shows it and blits the current image once.
void ResizeMainWindow(int32_t width, int32_t height);

// The frame size that leaves a client of the given size, from the system values of this moment.
int32_t FrameWidthFromClient(int32_t width);
int32_t FrameHeightFromClient(int32_t height);
