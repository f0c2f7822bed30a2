#include "engine/clock.h"

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

// Start-up: static initialisation of this file, before main.
const Clock::time_point startTime = Clock::now();

} // namespace

uint32_t EngineMsCount() {
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - startTime).count();
    return static_cast<uint32_t>(static_cast<uint64_t>(elapsed));
}

EngineClockFn engineClock = EngineMsCount;
