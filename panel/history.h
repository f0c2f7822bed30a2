// The view history: the views reached by zooming, stepped through with "<<" and ">>".
// Main thread only. Each operation takes renderState.viewLock itself while it reads or writes
// the current view, so callers must not hold that lock when they call one.
#pragma once

#include "engine/deep/deep_view.h"
#include "engine/render_state.h"

#include <cstdint>

#define HISTORY_SIZE 200

// historyPos = 0; the stored entries stay as they are (">>" may still reach them).
void ResetHistory();

// Stores the current view at history[historyPos] (its view in high precision beside it, when it
// has one) and advances historyPos. With the table full
// (historyPos == HISTORY_SIZE) the oldest entry is dropped: the table shifts down by one, the
// view goes into the last entry and historyPos stays HISTORY_SIZE.
void PushView();

// Makes the view before the current one current. False, and nothing changes, when there is
// none (historyPos below 2).
bool HistoryBack();

// Makes the next stored view current (in high precision when it was stored so). False, and
// nothing changes, when history[historyPos] was never written (its xRange, in high precision
// for a view stored so, is exactly 0) or historyPos is at the end of the table.
bool HistoryForward();

// The table and position, for start-up and tests. "Restart" sets the position to 1.
int32_t HistoryPos();
void SetHistoryPos(int32_t pos);
ViewParams HistoryEntry(int32_t index);
// The entry's view in high precision: false when it was stored as doubles alone.
bool HistoryDeepEntry(int32_t index, DeepView* out);
// Every entry back to 0.0 (never written); the position stays.
void ClearHistoryTable();
// Back to the zero-filled start (a second run in the same process): table and position.
void ResetHistoryState();
