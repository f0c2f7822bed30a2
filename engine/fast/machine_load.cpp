#include "engine/fast/machine_load.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

int32_t RunnableThreadsNow() {
    // "0.52 0.58 0.59 3/467 12345": the fourth field is running/existing.
    const int fd = open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    char text[128];
    const ssize_t got = read(fd, text, sizeof text - 1);
    close(fd);
    if (got <= 0) {
        return 0;
    }
    text[got] = '\0';
    const char* field = text;
    for (int skip = 0; skip < 3 && field != nullptr; skip++) {
        field = std::strchr(field, ' ');
        field = field != nullptr ? field + 1 : nullptr;
    }
    if (field == nullptr) {
        return 0;
    }
    char* end = nullptr;
    const long running = std::strtol(field, &end, 10);
    return end != field && *end == '/' && running > 0 && running < (1L << 30)
               ? static_cast<int32_t>(running)
               : 0;
}
