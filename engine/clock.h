// The millisecond clock the engine reads for progress and the render's seconds.
#pragma once

#include <cstdint>

// A steady clock in milliseconds since start-up, as unsigned 32 bits (it wraps).
uint32_t EngineMsCount();

// What the engine reads (default EngineMsCount); tests replace it.
typedef uint32_t (*EngineClockFn)();
extern EngineClockFn engineClock;
