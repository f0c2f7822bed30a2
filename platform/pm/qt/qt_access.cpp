// Test support: widgets and surfaces behind handles (see qt_access.h).
#include "platform/pm/qt/qt_access.h"
#include "platform/pm/qt/dialog_style.h"
#include "platform/pm/qt/widgets.h"

// Off the GUI thread this gives null before the widget table, which only that thread may use, is
// read.
QWidget* PmWidgetOf(HWND hwnd) {
    if (!pm::GuiIsCurrentThread() || !pm::FindWindow(hwnd))
        return nullptr;
    return pm::qt::WidgetOf(hwnd);
}

QMargins PmOutsideMargins(HWND item) {
    return pm::qt::OutsideMargins(PmWidgetOf(item));
}

double PmPelRatio() {
    return pm::qt::PelRatio();
}

QImage PmClientSurface(HWND client) {
    auto w = pm::FindWindow(client);
    if (w && w->kind == pm::WindowKind::Frame)
        w = pm::FindWindow(w->client);
    if (!w || !w->surface)
        return QImage();
    // A DIVE lease holds this same mutex while it writes, so the copy below never catches a
    // half-drawn image.
    std::lock_guard<std::mutex> lock(w->surface->mutex);
    if (w->surface->width == 0 || w->surface->height == 0)
        return QImage();
    // This QImage only borrows the pixels (640 wide means 2560 bytes a row); copy() detaches it
    // before the lock goes.
    return QImage(reinterpret_cast<const uchar*>(w->surface->pixels.data()), w->surface->width,
                  w->surface->height, w->surface->width * 4, QImage::Format_RGB32)
        .copy();
}
