// Test support for the engines: a fixture that renders a view with the plain or the fast engine
// through the real render job, and the comparison of everything a render leaves.
#pragma once

#include "engine/diagnostics.h"
#include "engine/fast/fast_engine.h"
#include "engine/progress.h"
#include "engine/render_job.h"
#include "engine/render_state.h"
#include "engine/view.h"
#include "testing/core/watchdog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vortexa::testing {

struct Case {
    int32_t width;
    int32_t height;
    double xStart;
    double yStart;
    double xRange;
    int32_t maxIter;
    int32_t threads; // of the fast engine; 0 = every core
};

inline std::string Describe(const Case& c) {
    char text[200];
    std::snprintf(text, sizeof text, "%dx%d view %.17g,%.17g,%.17g maxIter %d threads %d", c.width,
                  c.height, c.xStart, c.yStart, c.xRange, c.maxIter, c.threads);
    return text;
}

struct Outcome {
    std::vector<uint8_t> image; // the pixels and the slack behind them
    uint32_t computed;
    uint32_t reused;
    uint32_t filled;
    uint64_t escapes; // escape counts of the computed points: the same points, the same counts
    int32_t publishedComputed;
    int32_t publishedReused;
    int32_t publishedFilled;
};

// Sets the view request to the case's view, limit and size.
inline void SetView(const Case& c) {
    ChangeView({ViewParams{c.xStart, c.yStart, c.xRange}, c.maxIter, c.width, c.height});
}

// Everything the last render left: the image with its slack, the job's and the published
// counters.
inline Outcome Collect() {
    const size_t bytes =
        static_cast<size_t>(renderState.bufferWidth) * renderState.bufferHeight + 2048;
    return {std::vector<uint8_t>(renderState.imageBuffer, renderState.imageBuffer + bytes),
            renderState.job.pointsComputed,
            renderState.job.pointsReused,
            renderState.job.pointsFilled,
            renderState.job.escapeCountSum,
            renderState.pointsComputed.load(),
            renderState.pointsReused.load(),
            renderState.pointsFilled.load()};
}

// Renders the case with the registered engine of that name through the real render job.
inline Outcome Render(const char* engine, const Case& c) {
    SetView(c);
    SelectRenderEngine(FindRenderEngine(engine));
    RunRenderJob();
    return Collect();
}

// Fails at the first difference between two renders of the case: counters, then pixels.
inline void ExpectSameOutcome(const Outcome& want, const Outcome& got, const Case& c) {
    ASSERT_EQ(got.computed, want.computed) << Describe(c);
    ASSERT_EQ(got.reused, want.reused) << Describe(c);
    ASSERT_EQ(got.filled, want.filled) << Describe(c);
    ASSERT_EQ(got.escapes, want.escapes) << Describe(c);
    ASSERT_EQ(got.publishedComputed, want.publishedComputed) << Describe(c);
    ASSERT_EQ(got.publishedReused, want.publishedReused) << Describe(c);
    ASSERT_EQ(got.publishedFilled, want.publishedFilled) << Describe(c);
    ASSERT_EQ(got.image.size(), want.image.size()) << Describe(c);
    for (size_t i = 0; i < want.image.size(); i++) {
        ASSERT_EQ(got.image[i], want.image[i])
            << Describe(c) << ": pixel " << i % c.width << "," << i / c.width;
    }
}

// The fast engine registered, progress and diagnostics silent; the plain engine selected
// again and the image freed after each test.
class FastEngineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        savedSink = SetDiagSink(nullptr);
        RegisterRenderEngine(FastRenderEngine());
        savedText = progressText;
        progressText = [](const char*) {};
    }
    void TearDown() override {
        SelectRenderEngine(FindRenderEngine("plain"));
        SetFastEngineThreads(0);
        FreeImageBuffer(renderState.imageBuffer);
        renderState.imageBuffer = nullptr;
        progressText = savedText;
        SetDiagSink(savedSink);
    }

    // Renders the case with both engines (the fast one on the case's threads) and compares
    // everything.
    static void ExpectSameAsPlain(const Case& c) {
        const Outcome plain = Render("plain", c);
        SetFastEngineThreads(c.threads);
        const Outcome fast = Render("fast", c);
        ExpectSameOutcome(plain, fast, c);
    }

    DiagSink savedSink = nullptr;
    ProgressTextFn savedText = nullptr;
};

} // namespace vortexa::testing
