// Backing surfaces on the screen: repaint requests from any thread and the DIVE target
// provider that finds a client's surface by its bottom-left corner on the screen.
#include "platform/dive/dive_target.h"
#include "platform/pm/qt/widgets.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace pm {

void GuiSurfaceChanged(HWND client) {
    if (QCoreApplication::instance() == nullptr)
        return;
    if (GuiIsCurrentThread()) {
        if (QWidget* w = qt::WidgetOf(client))
            w->update();
        return;
    }
    // Widgets belong to the GUI thread: look the handle up there, it may be gone by then.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [client] {
            if (QWidget* w = qt::WidgetOf(client))
                w->update();
        },
        Qt::QueuedConnection);
}

} // namespace pm

namespace pm::qt {

namespace {
struct Lease {
    HWND hwnd;
    std::shared_ptr<Surface> surface;
    std::unique_lock<std::mutex> lock;
};

// The client whose bottom-left corner is at the point; failing that, one that contains it.
bool Acquire(LONG screenX, LONG screenY, DIVE_TARGET* target, void** token) {
    std::shared_ptr<Window> found;
    for (const auto& w : AllWindows()) {
        if (!w->surface)
            continue;
        std::lock_guard<std::mutex> lock(w->mutex);
        if (!w->shown || w->dying)
            continue;
        const RECTL& r = w->screenRect;
        if (r.xLeft == screenX && r.yBottom == screenY) {
            found = w;
            break;
        }
        if (!found && screenX >= r.xLeft && screenX < r.xRight && screenY >= r.yBottom &&
            screenY < r.yTop)
            found = w;
    }
    if (!found)
        return false;
    auto* lease =
        new Lease{found->hwnd, found->surface, std::unique_lock<std::mutex>(found->surface->mutex)};
    target->pixels = lease->surface->pixels.data();
    target->width = lease->surface->width;
    target->height = lease->surface->height;
    target->stride = lease->surface->width;
    *token = lease;
    return true;
}

void Release(void* token, bool changed) {
    auto* lease = static_cast<Lease*>(token);
    HWND hwnd = lease->hwnd;
    delete lease; // unlocks
    if (changed)
        GuiSurfaceChanged(hwnd);
}

const DIVE_TARGET_PROVIDER provider{Acquire, Release};
} // namespace

void InstallDiveTargetProvider() {
    DiveSetTargetProvider(&provider);
}

} // namespace pm::qt
