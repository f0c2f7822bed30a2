/*
 * Takes a fresh snapshot of the kernel's load line on each call, keeping nothing between calls,
 * and turns a failed open, read or parse into the asking function's own fallback value.
 */
#include "engine/fast/machine_load.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The two counts of /proc/loadavg's fourth field, "0.52 0.58 0.59 3/467 12345": running and
// existing threads; false when it cannot be read.
bool ThreadCounts(long* running, long* existing) {
    const int fd = open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    char text[128];
    const ssize_t got = read(fd, text, sizeof text - 1);
    close(fd);
    if (got <= 0) {
        return false;
    }
    // read adds no terminator; the byte held back from its size leaves room for this one.
    text[got] = '\0';
    const char* field = text;
    // Each pass steps past one space, so three land on "3/467"; too few spaces leave null.
    for (int skip = 0; skip < 3 && field != nullptr; skip++) {
        field = std::strchr(field, ' ');
        field = field != nullptr ? field + 1 : nullptr;
    }
    if (field == nullptr) {
        return false;
    }
    char* end = nullptr;
    *running = std::strtol(field, &end, 10);
    if (end == field || *end != '/') {
        return false;
    }
    const char* second = end + 1;
    *existing = std::strtol(second, &end, 10);
    // The space must follow, so a number cut off by the buffer's end is refused.
    return end != second && *end == ' ';
}

} // namespace

int32_t RunnableThreadsNow() {
    long running = 0;
    long existing = 0;
    // The upper bound keeps the narrowing to 32 bits exact.
    return ThreadCounts(&running, &existing) && running > 0 && running < (1L << 30)
               ? static_cast<int32_t>(running)
               : 0;
}

int64_t ExistingThreadsNow() {
    long running = 0;
    long existing = 0;
    return ThreadCounts(&running, &existing) && existing > 0 ? existing : -1;
}
