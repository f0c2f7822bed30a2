// The whole program under user actions while renders run: a seeded random sequence of drags
// (zero-width, outside the client), right clicks, every panel button, random text in every
// field, size presets and custom sizes from 0 to 100000, frame resizes to 0x0 and back; and a
// fixed table of extreme field texts, each followed by every button. After the actions one
// last view must render completely, and the close must end the program and store the window
// position (testing/gui/stress_run.h).
//
// VORTEXA_STRESS_SEED and VORTEXA_STRESS_ACTIONS change the seed and the number of actions.
#include "testing/gui/stress_run.h"

#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

namespace {

using namespace vortexa::testing;

unsigned long EnvNumber(const char* name, unsigned long fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::strtoul(text, nullptr, 10) : fallback;
}

TEST(ProgramStress, RandomActionsWhileRendering) {
    const uint32_t seed = uint32_t(EnvNumber("VORTEXA_STRESS_SEED", 20261222));
    const unsigned long total = EnvNumber("VORTEXA_STRESS_ACTIONS", 2000);
    std::printf("stress: seed %u, %lu actions\n", seed, total);
    SCOPED_TRACE("seed " + std::to_string(seed));
    RandomActions actions(seed);
    unsigned long done = 0;
    RunAndCheck("random", actions, [&] {
        if (done == total)
            return false;
        actions.DoOne();
        ++done;
        return true;
    });
    EXPECT_EQ(done, total);
}

// Every field with every extreme text, then each button or preset at once, before a render can
// refresh the field: the values reach the view, the size and the sizing of the window.
TEST(ProgramStress, ExtremeFieldTextsBeforeEveryButton) {
    static const char* texts[] = {"",
                                  "   ",
                                  "nan",
                                  "inf",
                                  "-inf",
                                  "-0",
                                  "1e308",
                                  "-1e308",
                                  "2147483647",
                                  "-2147483648",
                                  "99999999999999999999",
                                  "-1",
                                  "100000",
                                  "12345678901234567890123"};
    static const ULONG fields[] = {IDE_XSTART, IDE_YSTART, IDE_XRANGE,   IDE_ITERATIONS,
                                   IDE_WIDTH,  IDE_HEIGHT, IDE_COLORSEED};
    static const ULONG clicks[] = {IDB_CALC,    IDB_SNAP22, IDB_SNAP11,    IDB_RESTART, IDB_BACK,
                                   IDB_FORWARD, IDB_DEMO,   IDB_COLORSEED, IDR_CUSTOM};
    RandomActions actions(7);
    size_t step = 0;
    const size_t steps = std::size(texts) * std::size(fields) * std::size(clicks);
    RunAndCheck("extremes", actions, [&] {
        if (step == steps)
            return false;
        const size_t click = step % std::size(clicks);
        const size_t field = (step / std::size(clicks)) % std::size(fields);
        const size_t text = step / (std::size(clicks) * std::size(fields));
        actions.Type(fields[field], QString::fromLatin1(texts[text]));
        // Custom reads both size fields: the other one gets a plain size.
        if (clicks[click] == IDR_CUSTOM)
            actions.Type(fields[field] == IDE_WIDTH ? IDE_HEIGHT : IDE_WIDTH,
                         QStringLiteral("300"));
        actions.Click(clicks[click]);
        ++step;
        return true;
    });
}

// Sizes far beyond the engine's, typed or chosen: the engine refuses them, and the main window,
// sized to them, must keep running. Unbounded, a client's backing surface would be allocated for
// the whole size, 20 GB for a width of 2112454933 (what "%d" makes of the first 19 characters
// of "12345678901234567890123"), and the size arithmetic would overflow on the way (2 *
// imageWidth for "2:2", width + frame in ResizeMainWindow).
TEST(ProgramStress, HugeSizesKeepTheProgramRunning) {
#ifndef VORTEXA_SANITIZER
    // Where the system would grant the memory, the fault would fill it: fail the allocation.
    const rlimit limit{rlim_t(8) << 30, rlim_t(8) << 30};
    setrlimit(RLIMIT_AS, &limit);
#endif
    RandomActions actions(3);
    // The arithmetic first (the sanitizers stop at an overflow), then the memory.
    const std::function<void()> steps[] = {
        [&] {
            actions.Type(IDE_HEIGHT, QStringLiteral("2147483647"));
            actions.Click(IDB_CALC);
            actions.Click(IDB_SNAP22);
        },
        [&] {
            actions.Type(IDE_WIDTH, QStringLiteral("-2147483648"));
            actions.Type(IDE_HEIGHT, QStringLiteral("-2147483648"));
            actions.Click(IDR_CUSTOM);
            actions.Click(IDB_SNAP22);
        },
        [&] { actions.CustomSize(100000, 100000); },
        [&] { actions.Click(IDB_SNAP22); },
        [&] {
            actions.Type(IDE_WIDTH, QStringLiteral("12345678901234567890123"));
            actions.Type(IDE_HEIGHT, QStringLiteral("300"));
            actions.Click(IDR_CUSTOM);
        },
        [&] { actions.Click(IDB_SNAP22); },
    };
    size_t step = 0;
    RunAndCheck("huge", actions, [&] {
        if (step == std::size(steps))
            return false;
        steps[step++]();
        return true;
    });
}

} // namespace
