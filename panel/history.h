// The view history: the views reached by zooming, stepped through with "<<" and ">>".
// Main thread only. Each operation takes renderState.viewLock itself while it reads or writes
// the current view, so callers must not hold that lock when they call one.
#pragma once

// historyPos = 0; the stored entries stay as they are (">>" may still reach them).
void ResetHistory();

// Stores the current view at history[historyPos] and advances historyPos. With the table full
// (historyPos == HISTORY_SIZE) the oldest entry is dropped: the table shifts down by one, the
// view goes into the last entry and historyPos stays HISTORY_SIZE.
void PushView();

// Makes the view before the current one current. False, and nothing changes, when there is
// none (historyPos below 2).
bool HistoryBack();

// Makes the next stored view current. False, and nothing changes, when history[historyPos]
// was never written (its xRange is exactly 0.0) or historyPos is at the end of the table.
bool HistoryForward();
