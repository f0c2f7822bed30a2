// The task scheduler's workers yield their core, again and again, while they look for work
// before they sleep. Beside a program that keeps that core busy, each yield hands it over until
// the kernel's next tick (4 ms at 250 Hz) or longer, and the render's hand-overs wait for that:
// a start-up view beside a busy program on every core took 3 to 4 times its time alone. Defined
// in the executable, this yield takes the place of the C library's for every library in the
// process, the scheduler's included. Kept, the worker spins on as it would on an idle core,
// within its fair share, and still sleeps once its search ends.
#include "tools/busy_yield.h"

#include <atomic>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
std::atomic<bool> keepCores{false};
}

void KeepCoresWhenYielding(bool keep) {
    keepCores.store(keep, std::memory_order_relaxed);
}

extern "C" int sched_yield() noexcept {
    if (keepCores.load(std::memory_order_relaxed)) {
        // About as long as the system call takes on an idle core (1 us), so that a search
        // for work lasts as long as before and the worker sleeps no sooner.
        for (int i = 0; i < 32; i++) {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#else
            std::atomic_signal_fence(std::memory_order_seq_cst);
#endif
        }
        return 0;
    }
    return static_cast<int>(syscall(SYS_sched_yield));
}
