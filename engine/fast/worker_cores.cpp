#include "engine/fast/worker_cores.h"

#include <atomic>
#include <sched.h>
#include <unistd.h>

namespace {

std::atomic<unsigned> nextWorker{0};

// The process's cores, as its first thread holds them: a worker started by a bound worker
// inherits that one core.
bool ProcessCores(cpu_set_t* allowed) {
    CPU_ZERO(allowed);
    return sched_getaffinity(getpid(), sizeof *allowed, allowed) == 0;
}

} // namespace

void BindThisWorkerToACore() {
    cpu_set_t allowed;
    if (!ProcessCores(&allowed)) {
        return;
    }
    const int count = CPU_COUNT(&allowed);
    if (count < 2) {
        return;
    }
    int wanted = static_cast<int>(nextWorker.fetch_add(1, std::memory_order_relaxed) %
                                  static_cast<unsigned>(count));
    for (int core = 0; core < CPU_SETSIZE; core++) {
        if (CPU_ISSET(core, &allowed) && wanted-- == 0) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(core, &one);
            sched_setaffinity(0, sizeof one, &one);
            return;
        }
    }
}

int UsableCores() {
    cpu_set_t allowed;
    return ProcessCores(&allowed) ? CPU_COUNT(&allowed) : 1;
}
