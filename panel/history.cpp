// The view history: its table and position, private to this file.
#include "panel/history.h"

#include "engine/render_state.h"
#include "engine/view.h"

#include <cstring>
#include <mutex>

namespace {

// Zero-filled at start: every entry unwritten.
ViewParams history[HISTORY_SIZE];
int32_t historyPos;

// historyPos is written directly elsewhere ("Restart" sets it to 1); keep every index that is
// derived from it inside the table even if it was set out of range.
int32_t ClampedHistoryPos() {
    int32_t pos = historyPos;
    if (pos < 0) {
        return 0;
    }
    if (pos > HISTORY_SIZE) {
        return HISTORY_SIZE;
    }
    return pos;
}

void MakeCurrent(const ViewParams& view) {
    ChangeView({.view = view});
}

} // namespace

void ResetHistory() {
    historyPos = 0;
}

void PushView() {
    int32_t pos = ClampedHistoryPos();
    if (pos == HISTORY_SIZE) {
        // Keep the newest views: drop history[0] and reuse the last entry.
        std::memmove(&history[0], &history[1], (HISTORY_SIZE - 1) * sizeof(ViewParams));
        pos = HISTORY_SIZE - 1;
    }
    ViewParams& entry = history[pos];
    {
        // The render thread's start-up reset writes the view too.
        std::lock_guard<std::mutex> lock(renderState.viewLock);
        entry.xStart = renderState.xStart;
        entry.yStart = renderState.yStart;
        entry.xRange = renderState.xRange;
    }
    historyPos = pos + 1;
}

bool HistoryBack() {
    int32_t pos = ClampedHistoryPos();
    if (pos < 2) {
        return false;
    }
    MakeCurrent(history[pos - 2]);
    historyPos = pos - 1;
    return true;
}

bool HistoryForward() {
    int32_t pos = ClampedHistoryPos();
    if (pos >= HISTORY_SIZE || history[pos].xRange == 0.0) {
        return false;
    }
    MakeCurrent(history[pos]);
    historyPos = pos + 1;
    return true;
}

int32_t HistoryPos() {
    return historyPos;
}

void SetHistoryPos(int32_t pos) {
    historyPos = pos;
}

ViewParams HistoryEntry(int32_t index) {
    return history[index];
}

void ClearHistoryTable() {
    for (ViewParams& view : history) {
        view = ViewParams{0.0, 0.0, 0.0};
    }
}

void ResetHistoryState() {
    ClearHistoryTable();
    historyPos = 0;
}
