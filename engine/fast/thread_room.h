// Whether the system surely lets this process start more threads, told from its limits alone.
#pragma once

#include <cstdint>
#include <vector>

// What limits a new thread: each count -1 where there is no limit.
struct ThreadRoom {
    bool memoryLimited = true; // an address-space or data limit, or strict overcommit
    int64_t threadsNow = -1;   // threads of the whole system (an upper bound on the user's)
    int64_t threadsMax = -1;   // kernel.threads-max
    int64_t pidMax = -1;       // kernel.pid_max
    int64_t processLimit = -1; // RLIMIT_NPROC
    bool groupsKnown = false;  // every level of the process's pids cgroup read
    struct Level {
        int64_t max; // -1: "max"
        int64_t current;
    };
    std::vector<Level> groups; // from the process's own group up, the root's excluded
};

// The limits as the system states them now (/proc, /sys and the process's rlimits); whatever
// cannot be read stays at its doubtful default.
ThreadRoom ReadThreadRoom();

// Whether `wanted` more threads (and as many again, and a few dozen, for whatever else starts
// meanwhile) fit under every limit: only then may the engine start them without first trying.
bool RoomBeyondDoubt(const ThreadRoom& room, int32_t wanted);
