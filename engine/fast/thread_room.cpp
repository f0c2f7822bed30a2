/*
 * Gathers the limits on new threads from /proc, /sys and the rlimits, then judges them without
 * starting a thread. ReadThreadRoom fills a ThreadRoom, and RoomBeyondDoubt checks the planned
 * need against each limit in it. A value that cannot be read is kept in a form that makes the
 * judgement false, so a failure here can only lead to a needless doubt.
 */
#include "engine/fast/thread_room.h"

#include "engine/fast/machine_load.h"

#include <sys/resource.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

// The file's text, at most 4 KiB; false when it cannot be read.
bool ReadText(const std::string& path, std::string* text) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    char buffer[4096];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    close(fd);
    if (got < 0) {
        return false;
    }
    text->assign(buffer, static_cast<size_t>(got));
    return true;
}

// A whole non-negative number (a line end may follow), or -1.
int64_t Number(const std::string& text) {
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an older error would
    // otherwise spoil a good number.
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (end == text.c_str() || errno != 0 || value < 0 || (*end != '\0' && *end != '\n')) {
        return -1;
    }
    return value;
}

int64_t NumberIn(const std::string& path) {
    std::string text;
    return ReadText(path, &text) ? Number(text) : -1;
}

// Whether the comma-separated list names the controller.
bool HasController(std::string_view list, std::string_view name) {
    // Compares whole items, so a longer name that merely contains the wanted one does not match.
    // In "cpu,pids" the items start at 0 and 4, and the next start, 9, is past the size of 8 and
    // ends the loop.
    for (size_t start = 0; start <= list.size();) {
        const size_t comma = list.find(',', start);
        const size_t end = comma == std::string_view::npos ? list.size() : comma;
        if (list.substr(start, end - start) == name) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

// The hierarchy that holds the pids controller and the process's group in it: a v1 line
// "N:...pids...:/path" or, on a unified system only, "0::/path". False when none is found.
bool PidsGroup(std::string* root, std::string* path) {
    std::string text;
    if (!ReadText("/proc/self/cgroup", &text)) {
        return false;
    }
    bool found = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end;
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const size_t first = line.find(':');
        const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos) {
            continue;
        }
        // For "7:pids:/a" the colons are at 1 and 6, which gives the controllers "pids" and the
        // path "/a". The path runs to the line's end, so colons inside it survive.
        const std::string_view controllers(line.data() + first + 1, second - first - 1);
        if (HasController(controllers, "pids")) {
            *root = "/sys/fs/cgroup/pids";
            *path = line.substr(second + 1);
            return true;
        }
        // The unified line is only remembered while the search goes on, because a v1 line naming
        // pids further down must win over it.
        if (controllers.empty() && access("/sys/fs/cgroup/cgroup.controllers", F_OK) == 0) {
            *root = "/sys/fs/cgroup";
            *path = line.substr(second + 1);
            found = true;
        }
    }
    return found;
}

// A failed getrlimit counts as limited, the doubtful answer.
bool Unlimited(int resource) {
    rlimit limit{};
    return getrlimit(resource, &limit) == 0 && limit.rlim_cur == RLIM_INFINITY;
}

} // namespace

ThreadRoom ReadThreadRoom() {
    ThreadRoom room;
    // An unreadable setting gives -1, which is neither 0 nor 1 and so counts as memory limited.
    const int64_t overcommit = NumberIn("/proc/sys/vm/overcommit_memory");
    room.memoryLimited =
        !Unlimited(RLIMIT_AS) || !Unlimited(RLIMIT_DATA) || (overcommit != 0 && overcommit != 1);
    room.threadsNow = ExistingThreadsNow();
    room.threadsMax = NumberIn("/proc/sys/kernel/threads-max");
    room.pidMax = NumberIn("/proc/sys/kernel/pid_max");
    rlimit processes{};
    if (getrlimit(RLIMIT_NPROC, &processes) == 0) {
        // The cap of 2^40 keeps the cast positive and leaves the sums in RoomBeyondDoubt far from
        // overflow.
        room.processLimit =
            processes.rlim_cur == RLIM_INFINITY
                ? -1
                : static_cast<int64_t>(processes.rlim_cur > (1ULL << 40) ? (1ULL << 40)
                                                                         : processes.rlim_cur);
    } else {
        // Not -1, which would mean no limit: a limit of 0 never fits.
        room.processLimit = 0;
    }
    // Every level up to the hierarchy's root, which has no limit file of its own.
    std::string root;
    std::string path;
    // Without an absolute path free of "/.." the levels cannot be followed under root, so
    // groupsKnown stays false.
    if (!PidsGroup(&root, &path) || path.empty() || path[0] != '/' ||
        path.find("/..") != std::string::npos) {
        return room;
    }
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    // "/a/b" is read first, then "/a"; the next cut leaves an empty path and ends the loop. A
    // process in the root group has the path "/" and adds no level.
    for (; path.size() > 1; path.resize(path.rfind('/'))) {
        std::string text;
        const int64_t current = NumberIn(root + path + "/pids.current");
        if (!ReadText(root + path + "/pids.max", &text) || current < 0) {
            return room;
        }
        // Number gives -1 for "max" and for unreadable text alike, so "max" is told apart first;
        // anything else that fails to parse ends the walk in doubt.
        const bool none = text == "max\n" || text == "max";
        const int64_t max = none ? -1 : Number(text);
        if (!none && max < 0) {
            return room;
        }
        room.groups.push_back({max, current});
    }
    // Set only after the whole walk, since an early return may leave just the lower levels in
    // groups.
    room.groupsKnown = true;
    return room;
}

bool RoomBeyondDoubt(const ThreadRoom& room, int32_t wanted) {
    if (room.memoryLimited || !room.groupsKnown || room.threadsNow < 0 || wanted < 0) {
        return false;
    }
    // For 16 wanted threads the need is 96: with 900 in use a limit of 1000 fits, with 905 it does
    // not. The 64-bit sum cannot overflow for any int32_t.
    const int64_t need = 2 * static_cast<int64_t>(wanted) + 64;
    const auto fits = [&](int64_t used, int64_t limit) {
        return limit == -1 || (limit >= 0 && used >= 0 && used + need <= limit);
    };
    // In threadsMax and pidMax a -1 means unread, yet fits would take it for no limit, so both are
    // checked for it first.
    if (room.threadsMax < 0 || room.pidMax < 0 || !fits(room.threadsNow, room.threadsMax) ||
        !fits(room.threadsNow, room.pidMax) || !fits(room.threadsNow, room.processLimit)) {
        return false;
    }
    for (const ThreadRoom::Level& level : room.groups) {
        if (!fits(level.current, level.max)) {
            return false;
        }
    }
    return true;
}
