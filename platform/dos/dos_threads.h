// The thread table shared by thread start, wait and priority. Internal.
#pragma once

#include "platform/dos/dos.h"

#include <sys/types.h>

namespace vortexa::dos {

// The kernel's id of a thread started by DosCreateThread, once it runs; false when the id is
// unknown or the thread has ended.
bool KernelTidOf(TID tid, pid_t* kernelTid);

// The id DosCreateThread gave the calling thread, 0 for threads started otherwise.
TID CurrentTid();

} // namespace vortexa::dos
