// Control-program calls the program makes: threads, priorities, waits and the clock.
#pragma once

#include "platform/os2def.h"

typedef void (*PFNTHREAD)(ULONG);

#define CREATE_READY 0

#define PRTYS_PROCESS 0
#define PRTYS_PROCESSTREE 1
#define PRTYS_THREAD 2
#define PRTYC_NOCHANGE 0
#define PRTYC_IDLETIME 1
#define PRTYC_REGULAR 2
#define PRTYC_TIMECRITICAL 3
#define PRTYC_FOREGROUNDSERVER 4

#define DCWW_WAIT 0
#define DCWW_NOWAIT 1

#define QSV_MS_COUNT 14

#define ERROR_INVALID_PARAMETER 87
#define ERROR_INVALID_THREADID 309
#define ERROR_THREAD_NOT_TERMINATED 294
#define ERROR_NOT_ENOUGH_MEMORY 8
#define ERROR_INVALID_PRIORITY_CLASS 305
#define ERROR_INVALID_PDELTA 304
#define ERROR_INVALID_SCOPE 306
#define ERROR_ACCESS_DENIED 5
#define ERROR_BUFFER_OVERFLOW 111

// Starts pfn(param) on a new thread with at least cbStack bytes of stack.
APIRET DosCreateThread(PTID ptid, PFNTHREAD pfn, ULONG param, ULONG flag, ULONG cbStack);
// PRTYS_THREAD with id 0: the calling thread. PRTYC_IDLETIME maps to SCHED_IDLE, or to the
// weakest nice value where that is refused.
APIRET DosSetPriority(ULONG scope, ULONG ulClass, LONG delta, ULONG PorTid);
// DCWW_WAIT blocks until the thread has ended; meanwhile the calling thread keeps serving
// calls sent to it (see DosSetWaitService). DCWW_NOWAIT gives ERROR_THREAD_NOT_TERMINATED
// while it runs. A successful wait forgets the id; later waits give ERROR_INVALID_THREADID.
APIRET DosWaitThread(PTID ptid, ULONG option);
// QSV_MS_COUNT: milliseconds since start-up, wrapping at 2^32.
APIRET DosQuerySysInfo(ULONG iStart, ULONG iLast, PVOID pBuf, ULONG cbBuf);
// The millisecond count itself.
ULONG DosMsCount();
// Test support: adds bias (modulo 2^32) to every later reading, so that a test can put the
// count just below the wrap. 0 restores the plain count.
void DosSetMsCountBias(ULONG bias);

// Installed by the window layer: serves the calling thread's sent calls and returns after at
// most maxWaitMs or as soon as something was served. DosWaitThread calls it while it waits.
typedef void (*PFN_WAITSERVICE)(ULONG maxWaitMs);
void DosSetWaitService(PFN_WAITSERVICE service);
