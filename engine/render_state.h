// The engine's part of the program's record: the view request, the job, the image, its tables
// and counters, the abort and quit flags. Both threads share it; zero-filled at start.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

struct ViewParams {
    double xStart;
    double yStart;
    double xRange;
};

// A render job's own copy of the view, limit and size (taken under viewLock when it prepares)
// and its plain counters, published to the atomic counters below. Render thread only.
struct RenderJob {
    double xStart;
    double yStart;
    double xRange;
    int32_t maxIter;
    int32_t imageWidth;
    int32_t imageHeight;
    // The request's viewSerial when the job copied it.
    uint64_t viewSerial;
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
    // Counts every write of the view (not of the limit or size), so that a record of the
    // view kept elsewhere (in high precision) knows whether it still is the request.
    uint64_t viewSerial;
    std::mutex viewLock;

    // The image and its tables: written by the render thread only. The tables are sized for
    // each job; bufferWidth x bufferHeight is the size imageBuffer was made for (atomic: the
    // main thread reads it to set the blitter up for the shown image).
    RenderJob job;
    uint8_t* imageBuffer;
    std::atomic<int32_t> bufferWidth;
    std::atomic<int32_t> bufferHeight;
    std::vector<double> xCoord;
    std::vector<double> yCoord;

    // Statistics of the current or last render; read by the main thread after the render ends.
    std::atomic<int32_t> pointsComputed;
    std::atomic<int32_t> pointsReused;
    std::atomic<int32_t> pointsFilled;
    uint32_t lastProgressMs;
    std::atomic<double> renderSeconds;
    std::atomic<int32_t> abortRender;
    // Set once when the program ends: from then on no job clears abortRender, so a request
    // taken just before the quit stops at its first rectangle instead of rendering in full.
    std::atomic<int32_t> quitRender;
};

extern RenderState renderState;

// Back to the zero-filled start (a second run in the same process). The lock is left alone;
// the caller must not hold it. The image is forgotten, not freed: its owner frees it first.
void ResetRenderState();

// A cleared image of bytes bytes, or nullptr; given back with FreeImageBuffer (both take
// nullptr). One of 2 MiB or more starts on a 2 MiB boundary and asks for huge pages, so each of
// its whole 2 MiB pages comes from the system in one fault instead of 512: those faults are most
// of what clearing a fresh image costs.
uint8_t* NewImageBuffer(size_t bytes);
void FreeImageBuffer(uint8_t* buffer);
