// The idle class lowers the thread that asks for it, and only that thread.
#include "platform/dos/dos.h"
#include "testing/core/watchdog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <sched.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace vortexa::testing {
namespace {

// Checks DosSetPriority by what the kernel reports for the affected thread. Thread functions
// change or await a priority, observe themselves and leave the results in globals; the test reads
// those after DosWaitThread has seen the thread end. Observations of the test's own thread before
// and after show that it was left alone.
struct Observed {
    int policy;
    int nice;
};

Observed ObserveSelf() {
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    return Observed{sched_getscheduler(0), nice};
}

// Either sign is enough, because DosSetPriority falls back to nice 19 where the system refuses
// SCHED_IDLE.
bool IsIdle(const Observed& o) {
    return o.policy == SCHED_IDLE || o.nice == 19;
}

// Globals carry the results because a PFNTHREAD is a plain function taking one ULONG. The starting
// values would fail the checks, so a thread that never ran cannot pass.
std::atomic<APIRET> idleRc{1};
std::atomic<int> idlePolicy{-1};
std::atomic<int> idleNice{0};

void GoIdle(ULONG) {
    // Id 0 means the calling thread. 31 is the largest delta accepted and has no effect beyond
    // that range check.
    idleRc.store(DosSetPriority(PRTYS_THREAD, PRTYC_IDLETIME, 31, 0));
    const Observed o = ObserveSelf();
    idlePolicy.store(o.policy);
    idleNice.store(o.nice);
}

TEST(DosPriority, IdleClassTakesEffectOnTheCallingThreadOnly) {
    Watchdog watchdog("idle priority");
    const Observed before = ObserveSelf();
    TID tid = 0;
    ASSERT_EQ(DosCreateThread(&tid, GoIdle, 0, CREATE_READY, 32000), NO_ERROR);
    ASSERT_EQ(DosWaitThread(&tid, DCWW_WAIT), NO_ERROR);
    EXPECT_EQ(idleRc.load(), NO_ERROR);
    EXPECT_TRUE(IsIdle(Observed{idlePolicy.load(), idleNice.load()}))
        << "policy " << idlePolicy.load() << " nice " << idleNice.load();
    const Observed after = ObserveSelf();
    EXPECT_EQ(after.policy, before.policy);
    EXPECT_EQ(after.nice, before.nice);
}

std::atomic<bool> lowered{false};
std::atomic<int> seenPolicy{-1};
std::atomic<int> seenNice{0};

// Polling keeps the thread alive, and its id valid, until the test has changed its class; only
// then does it observe itself.
void WaitToBeLowered(ULONG) {
    while (!lowered.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const Observed o = ObserveSelf();
    seenPolicy.store(o.policy);
    seenNice.store(o.nice);
}

TEST(DosPriority, IdleClassReachesAnotherThreadByItsId) {
    Watchdog watchdog("idle priority by id");
    // Needed when the test runs again in one process: a flag left true would let the thread end
    // before its priority is set.
    lowered.store(false);
    TID tid = 0;
    ASSERT_EQ(DosCreateThread(&tid, WaitToBeLowered, 0, CREATE_READY, 32000), NO_ERROR);
    // EXPECT rather than ASSERT, since returning here would leave the thread polling with lowered
    // still false.
    EXPECT_EQ(DosSetPriority(PRTYS_THREAD, PRTYC_IDLETIME, 0, tid), NO_ERROR);
    lowered.store(true);
    ASSERT_EQ(DosWaitThread(&tid, DCWW_WAIT), NO_ERROR);
    EXPECT_TRUE(IsIdle(Observed{seenPolicy.load(), seenNice.load()}))
        << "policy " << seenPolicy.load() << " nice " << seenNice.load();
    EXPECT_EQ(DosSetPriority(PRTYS_THREAD, PRTYC_IDLETIME, 0, tid), ERROR_INVALID_THREADID)
        << "the thread has ended";
}

std::atomic<int> regularPolicy{-1};
std::atomic<int> regularNice{0};
std::atomic<APIRET> regularRc{1};

void StayRegular(ULONG) {
    regularRc.store(DosSetPriority(PRTYS_THREAD, PRTYC_REGULAR, 0, 0));
    const Observed o = ObserveSelf();
    regularPolicy.store(o.policy);
    regularNice.store(o.nice);
}

// When the new thread already runs under SCHED_OTHER, the regular class returns without a
// scheduler change, so its nice value must still equal the creating thread's.
TEST(DosPriority, RegularClassLeavesTheNiceValue) {
    Watchdog watchdog("regular priority");
    const Observed mine = ObserveSelf();
    TID tid = 0;
    ASSERT_EQ(DosCreateThread(&tid, StayRegular, 0, CREATE_READY, 32000), NO_ERROR);
    ASSERT_EQ(DosWaitThread(&tid, DCWW_WAIT), NO_ERROR);
    EXPECT_EQ(regularRc.load(), NO_ERROR);
    EXPECT_EQ(regularPolicy.load(), SCHED_OTHER);
    EXPECT_EQ(regularNice.load(), mine.nice) << "a new thread starts with its creator's nice value";
}

TEST(DosPriority, RefusesBadScopesClassesDeltasAndIds) {
    Watchdog watchdog("priority checks");
    const Observed before = ObserveSelf();
    // Each refused row breaks one argument only, so the expected code does not depend on the order
    // of the checks. Class 5 is one past PRTYC_FOREGROUNDSERVER, and deltas 32 and -32 are one
    // past the limits.
    struct Case {
        ULONG scope, cls;
        LONG delta;
        ULONG tid;
        APIRET expected;
    } cases[] = {
        {PRTYS_PROCESS, PRTYC_IDLETIME, 0, 0, ERROR_INVALID_SCOPE},
        {PRTYS_PROCESSTREE, PRTYC_IDLETIME, 0, 0, ERROR_INVALID_SCOPE},
        {PRTYS_THREAD, 5, 0, 0, ERROR_INVALID_PRIORITY_CLASS},
        {PRTYS_THREAD, PRTYC_IDLETIME, 32, 0, ERROR_INVALID_PDELTA},
        {PRTYS_THREAD, PRTYC_IDLETIME, -32, 0, ERROR_INVALID_PDELTA},
        {PRTYS_THREAD, PRTYC_IDLETIME, 0, 0x7fff0000, ERROR_INVALID_THREADID},
        {PRTYS_THREAD, PRTYC_NOCHANGE, 31, 0, NO_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(DosSetPriority(c.scope, c.cls, c.delta, c.tid), c.expected);
    }
    // Most rows ask for the idle class on id 0, this very thread, so a check that let one through
    // would show up here.
    const Observed after = ObserveSelf();
    EXPECT_EQ(after.policy, before.policy) << "refused calls change nothing";
    EXPECT_EQ(after.nice, before.nice);
}

} // namespace
} // namespace vortexa::testing
