// How busy the machine is right now, for choosing how finely a render is split.
#pragma once

#include <cstdint>

// The threads of the whole system that are running or waiting for a core at this moment,
// the caller included (the running count of /proc/loadavg); 0 when it cannot be read.
int32_t RunnableThreadsNow();
