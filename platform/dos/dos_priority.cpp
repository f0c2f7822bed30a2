// DosSetPriority on Linux scheduling: the idle class is SCHED_IDLE, other classes are the
// normal policy with the nice value left as it is.
#include "platform/dos/dos_threads.h"

#include <cerrno>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// The weakest nice value; where SCHED_IDLE is refused it comes closest to "only when idle".
constexpr int kWeakestNice = 19;

APIRET ToIdle(pid_t kernelTid) {
    sched_param param{};
    param.sched_priority = 0;
    if (sched_setscheduler(kernelTid, SCHED_IDLE, &param) == 0) {
        return NO_ERROR;
    }
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(kernelTid), kWeakestNice) == 0) {
        return NO_ERROR;
    }
    return ERROR_ACCESS_DENIED;
}

APIRET ToRegular(pid_t kernelTid) {
    const int policy = sched_getscheduler(kernelTid);
    if (policy == SCHED_OTHER) {
        return NO_ERROR;
    }
    sched_param param{};
    param.sched_priority = 0;
    // Leaving SCHED_IDLE needs a nice value the thread may hold; unprivileged threads are
    // often refused.
    return sched_setscheduler(kernelTid, SCHED_OTHER, &param) == 0 ? NO_ERROR : ERROR_ACCESS_DENIED;
}

} // namespace

// Supported: PRTYS_THREAD, for the calling thread (id 0) or a thread started by
// DosCreateThread. PRTYC_IDLETIME: SCHED_IDLE, else nice 19. PRTYC_REGULAR, _TIMECRITICAL and
// _FOREGROUNDSERVER: the normal policy, nice unchanged (raising priority needs privileges).
// PRTYC_NOCHANGE and the delta (levels within a class) have no effect beyond their checks.
APIRET DosSetPriority(ULONG scope, ULONG ulClass, LONG delta, ULONG PorTid) {
    if (scope != PRTYS_THREAD) {
        return ERROR_INVALID_SCOPE;
    }
    if (ulClass > PRTYC_FOREGROUNDSERVER) {
        return ERROR_INVALID_PRIORITY_CLASS;
    }
    if (delta < -31 || delta > 31) {
        return ERROR_INVALID_PDELTA;
    }
    pid_t kernelTid = 0;
    if (PorTid == 0 || PorTid == vortexa::dos::CurrentTid()) {
        kernelTid = gettid();
    } else if (!vortexa::dos::KernelTidOf(PorTid, &kernelTid)) {
        return ERROR_INVALID_THREADID;
    }
    switch (ulClass) {
    case PRTYC_NOCHANGE:
        return NO_ERROR;
    case PRTYC_IDLETIME:
        return ToIdle(kernelTid);
    default:
        return ToRegular(kernelTid);
    }
}
