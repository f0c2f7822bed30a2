// The display's part of the program's record: its windows and presentation space, the client
// size and the zoom selection. Main thread only; zero-filled at start.
#pragma once

#include "platform/pm/pm.h"

#include <cstdint>

struct SelectionBox {
    int32_t x1;
    int32_t y1;
    int32_t x2;
    int32_t y2;
};

struct DisplayState {
    HAB mainAnchor;
    HWND mainFrame;
    HWND mainClient;
    HWND controlPanel;
    HWND helpWindow; // NULLHANDLE until F1 first shows it
    HPS clientPS;
    HDC clientDC;
    SIZEL psSize;
    int32_t clientWidth;
    int32_t clientHeight;
    int32_t dragState;
    SelectionBox selBox;
    int32_t firstBox;
    POINTL lastBox[2];
    // How many of the render thread's blits had covered the client when the last box was drawn.
    uint32_t blitsBeforeLastBox;
    // Wheel delta not yet spent on a step of 120.
    int32_t wheelDelta;
};

extern DisplayState displayState;

// Back to the zero-filled start (a second run in the same process).
void ResetDisplayState();
