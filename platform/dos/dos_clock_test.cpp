// The millisecond count: advances with real time and wraps as an unsigned 32-bit number.
#include "platform/dos/dos.h"
#include "testing/core/watchdog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace vortexa::testing {
namespace {

// Reads the count directly and through DosQuerySysInfo, which uses the same clock and bias, and
// checks its progress, its wrap and the refused queries. The bias is shared by the whole process,
// so the wrap test puts it back to 0 when it has its readings.
ULONG QueryMsCount() {
    ULONG value = 0;
    EXPECT_EQ(DosQuerySysInfo(QSV_MS_COUNT, QSV_MS_COUNT, &value, sizeof value), NO_ERROR);
    return value;
}

TEST(DosClock, AdvancesWithTimeAndAgreesWithTheSystemQuery) {
    Watchdog watchdog("clock");
    const ULONG a = DosMsCount();
    const ULONG q = QueryMsCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    const ULONG b = DosMsCount();
    // Both differences are taken from a, so the order a, q, b is checked correctly even across a
    // wrap.
    EXPECT_LE(ULONG(q - a), ULONG(b - a));
    EXPECT_GE(ULONG(b - a), 24u) << "a sleep of 25 ms, read in whole milliseconds";
    EXPECT_LT(a, 600000u) << "counted from start-up, not from some older epoch";
}

TEST(DosClock, WrapsAtTwoToThe32) {
    Watchdog watchdog("clock wrap");
    DosSetMsCountBias(0);
    const ULONG plain = DosMsCount();
    // With plain = 1000 the bias is 4294966290, so the next reading is about 0xFFFFFFFA. Six
    // milliseconds later the count is 0, and after the 30 ms sleep it is about 24.
    DosSetMsCountBias(0xFFFFFFFFu - plain - 5); // about 5 ms before the wrap
    const ULONG before = DosMsCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const ULONG after = DosMsCount();
    const ULONG queried = QueryMsCount();
    DosSetMsCountBias(0);
    EXPECT_GT(before, 0xFFFFFF00u);
    EXPECT_LT(after, 100u) << "wrapped";
    EXPECT_GE(ULONG(after - before), 29u) << "differences taken modulo 2^32 stay right";
    EXPECT_LT(queried, 100u);
}

TEST(DosClock, QueryRefusesOtherIndexesAndShortBuffers) {
    ULONG value = 0;
    ULONG pair[2] = {};
    EXPECT_EQ(DosQuerySysInfo(QSV_MS_COUNT, QSV_MS_COUNT, &value, 2), ERROR_BUFFER_OVERFLOW);
    EXPECT_EQ(DosQuerySysInfo(QSV_MS_COUNT, QSV_MS_COUNT, nullptr, 4), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosQuerySysInfo(1, 1, &value, 4), ERROR_INVALID_PARAMETER);
    // The buffer has room for two values, so the index range alone causes the refusal.
    EXPECT_EQ(DosQuerySysInfo(QSV_MS_COUNT, QSV_MS_COUNT + 1, pair, sizeof pair),
              ERROR_INVALID_PARAMETER);
}

} // namespace
} // namespace vortexa::testing
