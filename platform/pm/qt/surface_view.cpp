// Backing surfaces on the screen: repaint requests from any thread and the DIVE target
// provider that finds a client's surface by its bottom-left corner on the screen.
#include "platform/dive/dive_target.h"
#include "platform/pm/qt/widgets.h"

#include <QCoreApplication>

#include <algorithm>

namespace pm {

namespace {
// Clients whose surface changed on another thread, repainted by the GUI thread. Only our own
// lock and Qt's wake-up cross threads: no Qt object is handed from one thread to another.
std::mutex dirtyMutex;
std::vector<HWND> dirty;
} // namespace

void GuiSurfaceChanged(HWND client) {
    if (QCoreApplication::instance() == nullptr)
        return;
    if (GuiIsCurrentThread()) {
        if (QWidget* w = qt::WidgetOf(client))
            w->update();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(dirtyMutex);
        if (std::find(dirty.begin(), dirty.end(), client) != dirty.end())
            return;
        dirty.push_back(client);
    }
    GuiWake();
}

void GuiRunPending() {
    std::vector<HWND> now;
    {
        std::lock_guard<std::mutex> lock(dirtyMutex);
        now.swap(dirty);
    }
    for (HWND client : now) // the handle may have died meanwhile
        if (QWidget* w = qt::WidgetOf(client))
            w->update();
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
