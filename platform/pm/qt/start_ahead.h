// Work of the toolkit's start that would otherwise wait in line on the GUI thread, done ahead
// on threads of their own. Nothing here changes what Qt does; it only does it sooner.
#pragma once

namespace pm::qt {

// Before the application is made: reads the font configuration, which the first text needs,
// and names the session bus that cannot be reached (session_bus.h), so that no bus is
// started for nothing.
void StartAheadOfApplication();
// Once the application exists: the reading above has ended (Qt's own reading finds it done);
// the image-format plugins are loaded and Qt's list of fonts is read ahead; and on X11 the
// connection to the session bus, which Qt's accessibility bridge opens with the first label,
// is opened ahead.
void StartAheadWithApplication();
// Before the first font a dialog measures and before the message loop's first wait: the list
// ahead has been read, so that the GUI thread's use of it follows that reading (Qt's own lock
// orders the two, but no checker sees that lock). GUI thread only.
void AwaitFontList();
// Before the first dialog's controls: the connection ahead has ended. GUI thread only.
void AwaitSessionBus();
// When the main thread's anchor block ends (before Qt's globals go), and at exit: all the work
// ahead has ended. GUI thread only.
void FinishStartAhead();

} // namespace pm::qt
