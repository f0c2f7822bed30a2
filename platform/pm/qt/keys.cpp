// Keyboard input: Qt's key events on a frame or its client become posted WM_CHAR messages to
// the client, packed as pm.h describes. Dialogs keep Qt's own handling: a key typed into an
// entry field stays there and never reaches another window.
#include "platform/pm/qt/widgets.h"

#include <QKeyEvent>

#include <algorithm>

namespace pm::qt {

namespace {

USHORT VirtualKeyOf(int key) {
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return USHORT(VK_F1 + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Backspace:
        return VK_BACKSPACE;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return VK_TAB;
    case Qt::Key_Return:
        return VK_NEWLINE;
    case Qt::Key_Enter:
        return VK_ENTER;
    case Qt::Key_Shift:
        return VK_SHIFT;
    case Qt::Key_Control:
        return VK_CTRL;
    case Qt::Key_Alt:
        return VK_ALT;
    case Qt::Key_Escape:
        return VK_ESC;
    case Qt::Key_Space:
        return VK_SPACE;
    case Qt::Key_PageUp:
        return VK_PAGEUP;
    case Qt::Key_PageDown:
        return VK_PAGEDOWN;
    case Qt::Key_End:
        return VK_END;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_Insert:
        return VK_INSERT;
    case Qt::Key_Delete:
        return VK_DELETE;
    default:
        return 0;
    }
}

// The character of the key: the letter itself under Ctrl (Qt gives the control code there),
// otherwise the first unit of the typed text when it is printable.
USHORT CharacterOf(const QKeyEvent* event) {
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers();
    if ((mods & Qt::ControlModifier) && key >= Qt::Key_A && key <= Qt::Key_Z)
        return USHORT(((mods & Qt::ShiftModifier) ? 'A' : 'a') + (key - Qt::Key_A));
    const QString text = event->text();
    if (text.isEmpty())
        return 0;
    const char16_t c = text.at(0).unicode();
    return c >= 0x20 && c != 0x7f ? USHORT(c) : 0;
}

} // namespace

void PostKey(HWND hwnd, const QKeyEvent* event, bool released) {
    ULONG flags = 0;
    const USHORT vkey = VirtualKeyOf(event->key());
    const USHORT chr = CharacterOf(event);
    if (vkey != 0)
        flags |= KC_VIRTUALKEY;
    if (chr != 0)
        flags |= KC_CHAR;
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (mods & Qt::ShiftModifier)
        flags |= KC_SHIFT;
    if (mods & Qt::ControlModifier)
        flags |= KC_CTRL;
    if (mods & Qt::AltModifier)
        flags |= KC_ALT;
    if (released)
        flags |= KC_KEYUP | KC_PREVDOWN;
    else if (event->isAutoRepeat())
        flags |= KC_PREVDOWN;
    // X11 key codes are the hardware scan codes plus 8; other platforms report none (0).
    ULONG scan = 0;
    const quint32 native = event->nativeScanCode();
    if (native > 8 && native - 8 <= 0xff) {
        scan = native - 8;
        flags |= KC_SCANCODE;
    }
    const ULONG repeat = ULONG(std::clamp(event->count(), 1, 255));
    const ULONG mp1 = flags | repeat << 16 | scan << 24;
    const ULONG mp2 = ULONG(chr) | ULONG(vkey) << 16;
    if (flags & (KC_CHAR | KC_VIRTUALKEY | KC_SCANCODE))
        WinPostMsg(hwnd, WM_CHAR, MPFROMLONG(mp1), MPFROMLONG(mp2));
}

void ClientWidget::keyPressEvent(QKeyEvent* event) {
    PostKey(hwnd_, event, false);
    event->accept();
}

void ClientWidget::keyReleaseEvent(QKeyEvent* event) {
    PostKey(hwnd_, event, true);
    event->accept();
}

// A frame has the keys when its client does not hold the focus: they go to the client.
void FrameWidget::keyPressEvent(QKeyEvent* event) {
    auto rec = FindWindow(hwnd_);
    if (dialog_ || !rec || rec->client == NULLHANDLE) {
        QWidget::keyPressEvent(event);
        return;
    }
    PostKey(rec->client, event, false);
    event->accept();
}

void FrameWidget::keyReleaseEvent(QKeyEvent* event) {
    auto rec = FindWindow(hwnd_);
    if (dialog_ || !rec || rec->client == NULLHANDLE) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    PostKey(rec->client, event, true);
    event->accept();
}

} // namespace pm::qt
