#include "worker/worker_state.h"

WorkerState workerState;

void ResetWorkerState() {
    WorkerState& s = workerState;
    s.renderQueue = NULLHANDLE;
    s.renderThreadId = 0;
    s.diveInstance = 0;
    s.diveBufferNumber = 0;
    s.mainFrame = NULLHANDLE;
    s.controlPanel = NULLHANDLE;
}
