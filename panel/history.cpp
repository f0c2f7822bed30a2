// The view history: its table and position, private to this file.
#include "panel/history.h"

#include "engine/deep/deep_state.h"
#include "engine/deep/deep_view.h"
#include "engine/render_state.h"
#include "engine/view.h"

#include <cstring>
#include <mutex>

namespace {

// Zero-filled at start: every entry unwritten.
ViewParams history[HISTORY_SIZE];
int32_t historyPos;
// Beside each entry, its view in high precision when it had one (history holds its nearest
// doubles then).
DeepView deepHistory[HISTORY_SIZE];
bool deepHeld[HISTORY_SIZE];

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

void MakeCurrent(int32_t index) {
    if (deepHeld[index]) {
        ChangeDeepView(deepHistory[index], history[index]);
    } else {
        ChangeView({.view = history[index]});
    }
}

// An unwritten entry ends the forward chain; a view in high precision is judged by its own x
// range, whose nearest double is 0 below about 4.9e-324.
bool EndsChain(int32_t index) {
    return deepHeld[index] ? mpfr_zero_p(deepHistory[index].xRange.get()) != 0
                           : history[index].xRange == 0.0;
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
        for (int32_t i = 0; i + 1 < HISTORY_SIZE; i++) {
            deepHeld[i] = deepHeld[i + 1];
            if (deepHeld[i]) {
                deepHistory[i] = deepHistory[i + 1];
            }
        }
        pos = HISTORY_SIZE - 1;
    }
    // Read together under the view lock: the render thread's start-up reset writes the view too.
    deepHeld[pos] = HeldDeepView(&deepHistory[pos], &history[pos]);
    historyPos = pos + 1;
}

bool HistoryBack() {
    int32_t pos = ClampedHistoryPos();
    if (pos < 2) {
        return false;
    }
    MakeCurrent(pos - 2);
    historyPos = pos - 1;
    return true;
}

bool HistoryForward() {
    int32_t pos = ClampedHistoryPos();
    if (pos >= HISTORY_SIZE || EndsChain(pos)) {
        return false;
    }
    MakeCurrent(pos);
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

bool HistoryDeepEntry(int32_t index, DeepView* out) {
    if (deepHeld[index]) {
        *out = deepHistory[index];
    }
    return deepHeld[index];
}

void ClearHistoryTable() {
    for (ViewParams& view : history) {
        view = ViewParams{0.0, 0.0, 0.0};
    }
    for (bool& held : deepHeld) {
        held = false;
    }
}

void ResetHistoryState() {
    ClearHistoryTable();
    historyPos = 0;
}
