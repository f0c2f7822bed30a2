// Test support for the engine: a job of a given view and size over a buffer the test owns, and
// hooks that record progress texts and drive the clock.
#pragma once

#include "engine/progress.h"
#include "engine/render_state.h"
#include "engine/view.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vortexa::testing {

struct TestJob {
    std::vector<uint8_t> pixels;

    TestJob(int32_t width, int32_t height, double xStart, double yStart, double xRange,
            int32_t maxIter = 256) {
        ChangeView({ViewParams{xStart, yStart, xRange}, maxIter, width, height});
        CopyViewForJob();
        ComputeCoordTables();
        pixels.assign(static_cast<size_t>(width) * height + 2048, 0);
        saved = renderState.imageBuffer;
        renderState.imageBuffer = pixels.data();
        renderState.job.pointsComputed = 0;
        renderState.job.pointsReused = 0;
        renderState.job.pointsFilled = 0;
        renderState.job.escapeCountSum = 0;
        renderState.abortRender.store(0);
        renderState.quitRender.store(0);
    }
    ~TestJob() { renderState.imageBuffer = saved; }
    TestJob(const TestJob&) = delete;
    TestJob& operator=(const TestJob&) = delete;

    uint8_t& at(int32_t col, int32_t row) {
        return pixels[static_cast<size_t>(row) * renderState.job.imageWidth + col];
    }

  private:
    uint8_t* saved;
};

// Counters after each progress report, and the texts shown.
struct ProgressSnapshot {
    uint32_t computed;
    uint32_t reused;
    uint32_t filled;
    std::string text;
};

inline std::vector<ProgressSnapshot> recordedProgress;
inline uint32_t fakeNow = 0;
inline uint32_t fakeStep = 0; // added after every reading

inline uint32_t FakeClock() {
    const uint32_t now = fakeNow;
    fakeNow += fakeStep;
    return now;
}

inline void RecordProgress(const char* text) {
    const RenderJob& job = renderState.job;
    recordedProgress.push_back({job.pointsComputed, job.pointsReused, job.pointsFilled, text});
}

// Installs the fake clock and the recorder for the length of a test.
struct ProgressProbe {
    EngineClockFn savedClock = engineClock;
    ProgressTextFn savedText = progressText;
    ProgressProbe(uint32_t start, uint32_t step) {
        fakeNow = start;
        fakeStep = step;
        recordedProgress.clear();
        engineClock = FakeClock;
        progressText = RecordProgress;
    }
    ~ProgressProbe() {
        engineClock = savedClock;
        progressText = savedText;
    }
};

} // namespace vortexa::testing
