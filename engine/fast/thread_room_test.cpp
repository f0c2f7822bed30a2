// When the engine may start its workers without first trying: only when every limit the
// system puts on a new thread leaves room for them and as many again.
#include "engine/fast/thread_room.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Plenty of room everywhere: 500 threads of 100000, two groups with room.
ThreadRoom Roomy() {
    ThreadRoom room;
    room.memoryLimited = false;
    room.threadsNow = 500;
    room.threadsMax = 100000;
    room.pidMax = 32768;
    room.processLimit = -1;
    room.groupsKnown = true;
    room.groups = {{-1, 40}, {20000, 600}};
    return room;
}

TEST(ThreadRoom, OnlyRoomUnderEveryLimitSkipsTheTrial) {
    struct Case {
        const char* what;
        void (*change)(ThreadRoom&);
        bool beyondDoubt;
    };
    const Case cases[] = {
        {"room everywhere", [](ThreadRoom&) {}, true},
        {"an address-space or data limit", [](ThreadRoom& r) { r.memoryLimited = true; }, false},
        {"threads of the system unknown", [](ThreadRoom& r) { r.threadsNow = -1; }, false},
        {"threads-max unknown", [](ThreadRoom& r) { r.threadsMax = -1; }, false},
        {"pid_max just too small", [](ThreadRoom& r) { r.pidMax = 500 + 2 * 15 + 63; }, false},
        {"pid_max just large enough", [](ThreadRoom& r) { r.pidMax = 500 + 2 * 15 + 64; }, true},
        {"a process limit with room", [](ThreadRoom& r) { r.processLimit = 96345; }, true},
        {"a process limit of 4", [](ThreadRoom& r) { r.processLimit = 4; }, false},
        {"a process limit unreadable", [](ThreadRoom& r) { r.processLimit = 0; }, false},
        {"a group level unread", [](ThreadRoom& r) { r.groupsKnown = false; }, false},
        {"a group near its limit", [](ThreadRoom& r) { r.groups[0] = {100, 60}; }, false},
        {"the outer group near its limit",
         [](ThreadRoom& r) { r.groups[1] = {700, 650}; }, false},
        {"no group level at all (the root)", [](ThreadRoom& r) { r.groups.clear(); }, true},
    };
    for (const Case& c : cases) {
        ThreadRoom room = Roomy();
        c.change(room);
        EXPECT_EQ(RoomBeyondDoubt(room, 15), c.beyondDoubt) << c.what;
    }
    EXPECT_FALSE(RoomBeyondDoubt(Roomy(), 20000)) << "more threads than the limits allow";
}

// On this machine the limits read are the ones the system states: the threads that exist
// now are at least this test's, and the group levels read are consistent.
TEST(ThreadRoom, ReadsTheSystemsLimits) {
    const ThreadRoom room = ReadThreadRoom();
    EXPECT_GE(room.threadsNow, 1);
    EXPECT_GT(room.threadsMax, 0);
    EXPECT_GT(room.pidMax, 0);
    for (const ThreadRoom::Level& level : room.groups) {
        EXPECT_GE(level.current, 1);
        EXPECT_TRUE(level.max == -1 || level.max >= 0);
    }
}

} // namespace
