// Test support for GUI tests in any folder: reach the real Qt widgets behind window handles,
// so a test can click buttons, type into fields (QTest) and read the pixels a client shows.
// Call these on the GUI thread (the one that called WinInitialize first, with Qt running).
//
// Clicks and input are posted messages: after QTest::mouseClick on a button or the client,
// run the queue (WinPeekMsg/WinGetMsg + WinDispatchMsg) to see WM_COMMAND, WM_CONTROL or
// WM_BUTTON1DOWN reach the procedure.
#pragma once

#include "platform/pm/pm.h"

#include <QImage>
#include <QMargins>
#include <QString>

#include <functional>

class QWidget;

// The widget behind a handle: a frame's top-level widget, a client's widget, a dialog's
// top-level window, a dialog item's control (from WinWindowFromID). nullptr for an unknown
// or destroyed handle.
QWidget* PmWidgetOf(HWND hwnd);

// A copy of the client's backing surface (RGB32, the client's size in pels, which are device
// pixels); null image when unknown.
// A frame handle gives its client's surface.
QImage PmClientSurface(HWND client);

// Message boxes: the observer sees every WinMessageBox (caption, text) before it is shown or
// printed; pass an empty function to remove it. Under the offscreen platform message boxes
// never block: they print "caption: text" on standard error and return MBID_OK.
using PmMessageBoxObserver = std::function<void(const QString& caption, const QString& text)>;
void PmSetMessageBoxObserver(PmMessageBoxObserver observer);

// The dialog-unit size in pels (device pixels) for a font name as templates give it
// ("8.Helv"): x unit = average character width (over A-Z and a-z) / 4, y unit = character
// height / 8. Qt's logical unit is this divided by PmPelRatio().
struct PmDialogUnits {
    double x;
    double y;
};
PmDialogUnits PmDialogUnitsFor(const char* fontNameSize);

// What a dialog item draws outside its template rectangle, in Qt's coordinates: an ES_MARGIN
// entry field's border and margin; zero for other items. The widget's geometry minus these
// is the template's rectangle.
QMargins PmOutsideMargins(HWND item);

// Device pixels per Qt logical pixel: the factor between the pels the program sees and the
// widgets' geometry (1 on an ordinary screen).
double PmPelRatio();
