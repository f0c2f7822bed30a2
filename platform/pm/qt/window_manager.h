// Whether a window manager frames the windows of this display.
#pragma once

namespace pm::qt {

// False only where Qt draws on an X server that no window manager runs on (EWMH: the root's
// _NET_SUPPORTING_WM_CHECK names a window that names itself): nothing there puts decorations
// around a frame, so a frame placed before it is shown assumes none. True on other platforms
// (their frames' margins are Qt's own to report) and where the server cannot be asked. Asks
// the server each time: the caller keeps the answer.
bool WindowManagerFrames();

} // namespace pm::qt
