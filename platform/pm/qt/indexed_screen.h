// Screens of 256 colours or fewer on X11. Qt's X11 back end draws only into windows of 15 bits
// or more (and 8-bit grey): on an indexed screen its back buffer is an empty image, nothing
// shows, and a style that paints a pixmap frame into it crashes. There each top-level window is
// drawn here instead and written to the screen as pixel values of its colour map.
#pragma once

namespace pm::qt {

// Call on the GUI thread once Qt has started. Takes over the drawing of every top-level window
// when the screen has at most 8 bits per pixel and its pixels can be written (one byte each);
// does nothing on other screens and platforms.
void StartIndexedScreen();

// False when Qt cannot draw on the screen and StartIndexedScreen could not take over: no window
// would show anything (message boxes then go to standard error).
bool ScreenDrawable();

} // namespace pm::qt
