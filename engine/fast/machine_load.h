// How busy the machine is right now, for choosing how finely a render is split and whether
// its workers can start.
#pragma once

#include <cstdint>

// The threads of the whole system that are running or waiting for a core at this moment,
// the caller included (the running count of /proc/loadavg); 0 when it cannot be read.
int32_t RunnableThreadsNow();

// The threads that exist on the whole system at this moment (the count after the slash in
// /proc/loadavg); -1 when it cannot be read.
int64_t ExistingThreadsNow();
