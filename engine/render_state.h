// The one program-wide record that both threads share, zero-filled at start.
#pragma once

#include "platform/dive/dive.h"
#include "platform/pm/pm.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

struct ViewParams {
    double xStart;
    double yStart;
    double xRange;
};

struct SelectionBox {
    int32_t x1;
    int32_t y1;
    int32_t x2;
    int32_t y2;
};

#define HISTORY_SIZE 200

// A render job's own copy of the view, limit and size (taken under viewLock when it prepares)
// and its plain counters, published to the atomic counters below. Render thread only.
struct RenderJob {
    double xStart;
    double yStart;
    double xRange;
    int32_t maxIter;
    int32_t imageWidth;
    int32_t imageHeight;
    // Unsigned so that a huge image wraps like the 32-bit counters instead of overflowing.
    uint32_t pointsComputed;
    uint32_t pointsReused;
    uint32_t pointsFilled;
    // Sum of the escape counts of the computed points: the work done, for the benchmarks.
    uint64_t escapeCountSum;
};

struct RenderState {
    // The view, limit and size: written by the main thread under viewLock; a render job takes
    // its own copy of them when it prepares, so changes take effect with the next job.
    double xStart;
    double yStart;
    double xRange;
    int32_t maxIter;
    int32_t imageWidth;
    int32_t imageHeight;
    std::mutex viewLock;

    // The image and its tables: written by the render thread only. The tables are sized for
    // each job; bufferWidth x bufferHeight is the size imageBuffer and its DIVE buffer were
    // made for (atomic: the main thread reads it to set the blitter up for the shown image).
    RenderJob job;
    uint8_t* imageBuffer;
    std::atomic<int32_t> bufferWidth;
    std::atomic<int32_t> bufferHeight;
    std::vector<double> xCoord;
    std::vector<double> yCoord;

    // Statistics of the current or last render; read by the main thread after UM_RENDERDONE.
    std::atomic<int32_t> pointsComputed;
    std::atomic<int32_t> pointsReused;
    std::atomic<int32_t> pointsFilled;
    uint32_t lastProgressMs;
    std::atomic<double> renderSeconds;
    std::atomic<int32_t> abortRender;
    // Set once when the program ends: from then on no job clears abortRender, so a request
    // taken just before the quit stops at its first rectangle instead of rendering in full.
    std::atomic<int32_t> quitRender;

    // Handles kept by the display, the panel and the render thread.
    HAB mainAnchor;
    HWND mainFrame;
    HWND mainClient;
    HWND controlPanel;
    HPS clientPS;
    HDC clientDC;
    SIZEL psSize;
    int32_t clientWidth;
    int32_t clientHeight;
    std::atomic<HMQ> renderQueue;
    TID renderThreadId;
    HDIVE diveInstance;
    std::atomic<ULONG> diveBufferNumber;

    // Colours, zoom selection and view history: main thread only.
    int32_t colorSeed;
    uint32_t palette[256];
    int32_t dragState;
    SelectionBox selBox;
    int32_t firstBox;
    POINTL lastBox[2];
    ViewParams history[HISTORY_SIZE];
    int32_t historyPos;
};

extern RenderState renderState;
