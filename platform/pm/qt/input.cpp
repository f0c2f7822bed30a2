// Mouse input: Qt's mouse events become posted WM_BUTTON*/WM_MOUSEMOVE with the position as
// two signed 16-bit halves (x low, y high), y counted upward from the client's bottom edge.
// The second press of a double click (Qt's interval and distance, QStyleHints) comes as
// WM_BUTTONxDBLCLK instead of a second WM_BUTTONxDOWN, as the window system does; its release
// is an ordinary WM_BUTTONxUP. The vertical wheel comes as WM_MOUSEWHEEL with Qt's delta
// (120 a notch, above 0 away from the user) as it arrives; the program sums it.
#include "platform/pm/qt/widgets.h"

#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace pm::qt {

namespace {
HWND captured = NULLHANDLE; // GUI thread only

SHORT Clamp16(int v) {
    return SHORT(std::clamp(v, -32768, 32767));
}
} // namespace

// The pel under the point: a logical position covers PelRatio() device pixels each way, the
// pel is the one whose top-left corner it falls in.
void PostMouse(ClientWidget* client, ULONG msg, QPointF qtPos, SHORT delta) {
    const double ratio = PelRatio();
    const int px = int(std::floor(qtPos.x() * ratio)), py = int(std::floor(qtPos.y() * ratio));
    SHORT x = Clamp16(px);
    SHORT y = Clamp16(client->PelSize().height() - 1 - py);
    WinPostMsg(client->hwnd(), msg, MPFROM2SHORT(x, y), MPFROM2SHORT(delta, 0));
}

void ReleaseCaptureOf(HWND hwnd) {
    if (captured != hwnd)
        return;
    if (QWidget* w = WidgetOf(hwnd))
        w->releaseMouse();
    captured = NULLHANDLE;
}

void ClientWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        PostMouse(this, WM_BUTTON1DOWN, event->position());
    else if (event->button() == Qt::RightButton)
        PostMouse(this, WM_BUTTON2DOWN, event->position());
}

void ClientWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        PostMouse(this, WM_BUTTON1UP, event->position());
    else if (event->button() == Qt::RightButton)
        PostMouse(this, WM_BUTTON2UP, event->position());
}

void ClientWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        PostMouse(this, WM_BUTTON1DBLCLK, event->position());
    else if (event->button() == Qt::RightButton)
        PostMouse(this, WM_BUTTON2DBLCLK, event->position());
}

void ClientWidget::mouseMoveEvent(QMouseEvent* event) {
    PostMouse(this, WM_MOUSEMOVE, event->position());
}

void ClientWidget::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    if (delta != 0)
        PostMouse(this, WM_MOUSEWHEEL, event->position(), Clamp16(delta));
    event->accept();
}

} // namespace pm::qt

using namespace pm::qt;

// WinSetCapture: moves and releases reach the window even outside it (Qt's mouse grab);
// NULLHANDLE releases the capture.
BOOL WinSetCapture(HWND hwndDesktop, HWND hwnd) {
    if (hwndDesktop != HWND_DESKTOP)
        return FALSE;
    auto capture = [hwnd]() -> MRESULT {
        if (hwnd == NULLHANDLE) {
            if (captured != NULLHANDLE)
                ReleaseCaptureOf(captured);
            return MRFROMLONG(1);
        }
        QWidget* w = WidgetOf(hwnd);
        if (!w || !pm::FindWindow(hwnd))
            return nullptr;
        if (captured != NULLHANDLE && captured != hwnd)
            ReleaseCaptureOf(captured);
        if (w->isVisible())
            w->grabMouse();
        captured = hwnd;
        return MRFROMLONG(1);
    };
    if (pm::GuiIsCurrentThread())
        return capture() ? TRUE : FALSE;
    auto rec = pm::FindWindow(hwnd);
    if (!rec)
        return FALSE;
    return pm::CallOnThread(rec->queue, capture) ? TRUE : FALSE;
}

// WinQueryCapture: the window holding the capture, or NULLHANDLE (GUI thread's view).
HWND WinQueryCapture(HWND hwndDesktop) {
    if (hwndDesktop != HWND_DESKTOP || !pm::GuiIsCurrentThread())
        return NULLHANDLE;
    return captured;
}
