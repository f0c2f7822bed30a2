// The view history over renderState.history and renderState.historyPos.
#include "panel/history.h"

#include "engine/render_state.h"

#include <cstring>
#include <mutex>

namespace {

// historyPos is written directly elsewhere ("Restart" sets it to 1); keep every index that is
// derived from it inside the table even if it was set out of range.
int32_t ClampedHistoryPos() {
    int32_t pos = renderState.historyPos;
    if (pos < 0) {
        return 0;
    }
    if (pos > HISTORY_SIZE) {
        return HISTORY_SIZE;
    }
    return pos;
}

void MakeCurrent(const ViewParams& view) {
    std::lock_guard<std::mutex> lock(renderState.viewLock);
    renderState.xStart = view.xStart;
    renderState.yStart = view.yStart;
    renderState.xRange = view.xRange;
}

} // namespace

void ResetHistory() {
    renderState.historyPos = 0;
}

void PushView() {
    int32_t pos = ClampedHistoryPos();
    if (pos == HISTORY_SIZE) {
        // Keep the newest views: drop history[0] and reuse the last entry.
        std::memmove(&renderState.history[0], &renderState.history[1],
                     (HISTORY_SIZE - 1) * sizeof(ViewParams));
        pos = HISTORY_SIZE - 1;
    }
    ViewParams& entry = renderState.history[pos];
    {
        // The render thread's start-up reset writes the view too.
        std::lock_guard<std::mutex> lock(renderState.viewLock);
        entry.xStart = renderState.xStart;
        entry.yStart = renderState.yStart;
        entry.xRange = renderState.xRange;
    }
    renderState.historyPos = pos + 1;
}

bool HistoryBack() {
    int32_t pos = ClampedHistoryPos();
    if (pos < 2) {
        return false;
    }
    MakeCurrent(renderState.history[pos - 2]);
    renderState.historyPos = pos - 1;
    return true;
}

bool HistoryForward() {
    int32_t pos = ClampedHistoryPos();
    if (pos >= HISTORY_SIZE || renderState.history[pos].xRange == 0.0) {
        return false;
    }
    MakeCurrent(renderState.history[pos]);
    renderState.historyPos = pos + 1;
    return true;
}
