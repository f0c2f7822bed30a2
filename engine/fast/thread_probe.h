// How many worker threads the system lets this process start right now.
#pragma once

#include <cstddef>
#include <cstdint>

// Starts up to wanted threads with the given stack size, all alive at once, then ends them
// (unless the limits alone leave room for them beyond doubt, see thread_room.h);
// returns how many started, one less when that falls short of wanted. The thread library
// throws from inside its own workers when it cannot start one, which ends the process, so the
// engine asks first and never wants more than this.
int32_t StartableThreads(int32_t wanted, size_t stackBytes);
