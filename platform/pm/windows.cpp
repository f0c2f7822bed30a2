// Window classes and window records: registration, default procedures, text, destruction.
#include "platform/pm/pm_internal.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <new>

namespace pm {

namespace {
HandleTable<Window> windows;
std::mutex classMutex;
std::map<std::string, PFNWP> classes;
} // namespace

std::shared_ptr<Window> FindWindow(HWND hwnd) {
    return windows.Find(hwnd);
}

HWND AddWindow(std::shared_ptr<Window> w) {
    HWND hwnd = NextHandle();
    w->hwnd = hwnd;
    windows.Put(hwnd, std::move(w));
    return hwnd;
}

void RemoveWindow(HWND hwnd) {
    windows.Remove(hwnd);
}

std::vector<std::shared_ptr<Window>> AllWindows() {
    return windows.Snapshot();
}

namespace {
thread_local int proceduresRunning = 0;
} // namespace

MRESULT CallProc(const std::shared_ptr<Window>& w, ULONG msg, MPARAM mp1, MPARAM mp2) {
    PFNWP proc = w->proc ? w->proc : WinDefWindowProc;
    struct Running {
        Running() { ++proceduresRunning; }
        ~Running() { --proceduresRunning; }
    } running;
    return proc(w->hwnd, msg, mp1, mp2);
}

bool InWindowProcedure() {
    return proceduresRunning > 0;
}

void Invalidate(const std::shared_ptr<Window>& w) {
    auto& q = w->queue;
    {
        std::lock_guard<std::mutex> lock(q->mutex);
        if (std::find(q->paintPending.begin(), q->paintPending.end(), w->hwnd) !=
            q->paintPending.end())
            return;
        q->paintPending.push_back(w->hwnd);
    }
    Wake(q);
}

PFNWP FindClassProc(const char* className) {
    if (className == nullptr)
        return nullptr;
    std::lock_guard<std::mutex> lock(classMutex);
    auto it = classes.find(className);
    return it == classes.end() ? nullptr : it->second;
}

MRESULT FrameProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_VRNENABLED:
    case WM_VRNDISABLED:
    case WM_CLOSE:
    case WM_REALIZEPALETTE: {
        auto frame = FindWindow(hwnd);
        auto client = frame ? FindWindow(frame->client) : nullptr;
        if (client)
            return CallProc(client, msg, mp1, mp2);
        return msg == WM_CLOSE ? WinDefWindowProc(hwnd, msg, mp1, mp2) : nullptr;
    }
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

void Surface::Resize(int w, int h) {
    w = std::max(w, 0);
    h = std::max(h, 0);
    if (w == width && h == height)
        return;
    decltype(pixels) next;
    try {
        next.assign(size_t(w) * size_t(h), 0xff000000u);
    } catch (const std::bad_alloc&) {
        // Called from Qt's event handlers, which must not throw: the client goes without a
        // surface, which blits and drawing then leave alone, until a size that fits.
        decltype(pixels)().swap(pixels);
        width = 0;
        height = 0;
        return;
    }
    int cw = std::min(w, width), ch = std::min(h, height);
    if (cw == 0)
        ch = 0; // nothing to keep; and no row of an empty surface may be addressed
    for (int row = 0; row < ch; ++row) // row counted from the bottom edge
        std::copy_n(&pixels[size_t(height - 1 - row) * width], cw, &next[size_t(h - 1 - row) * w]);
    pixels.swap(next);
    width = w;
    height = h;
}

} // namespace pm

// WinRegisterClass: a name and a procedure; styles and window words are accepted and unused.
BOOL WinRegisterClass(HAB hab, PCSZ pszClassName, PFNWP pfnWndProc, ULONG flStyle,
                      ULONG cbWindowData) {
    if (!pm::IsAnchor(hab) || pszClassName == nullptr || *pszClassName == '\0' ||
        pfnWndProc == nullptr)
        return FALSE;
    std::lock_guard<std::mutex> lock(pm::classMutex);
    pm::classes[pszClassName] = pfnWndProc;
    return TRUE;
}

// WinDefWindowProc: WM_CLOSE posts WM_QUIT to the window's queue; everything else gives 0.
MRESULT WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_CLOSE)
        WinPostMsg(hwnd, WM_QUIT, nullptr, nullptr);
    return nullptr;
}

// WinQueryWindowText: copies at most cchBufferMax - 1 characters and a zero; gives the length.
LONG WinQueryWindowText(HWND hwnd, LONG cchBufferMax, PCH pchBuffer) {
    auto w = pm::FindWindow(hwnd);
    if (!w || cchBufferMax <= 0 || pchBuffer == nullptr)
        return 0;
    std::lock_guard<std::mutex> lock(w->mutex);
    size_t n = std::min(w->text.size(), size_t(cchBufferMax - 1));
    std::memcpy(pchBuffer, w->text.data(), n);
    pchBuffer[n] = '\0';
    return LONG(n);
}

// WinIsWindow: TRUE while the handle names a live window.
BOOL WinIsWindow(HAB hab, HWND hwnd) {
    return pm::FindWindow(hwnd) ? TRUE : FALSE;
}

// WinQueryWindow: QW_PARENT, QW_OWNER and QW_CLIENT (a frame's client).
HWND WinQueryWindow(HWND hwnd, LONG cmd) {
    auto w = pm::FindWindow(hwnd);
    if (!w)
        return NULLHANDLE;
    switch (cmd) {
    case QW_PARENT:
        return w->parent;
    case QW_OWNER:
        return w->owner;
    case QW_CLIENT:
        return w->client;
    default:
        return NULLHANDLE;
    }
}

// WinWindowFromID: the child (client or dialog item) with that id; FID_CLIENT for a client.
HWND WinWindowFromID(HWND hwndParent, ULONG id) {
    auto parent = pm::FindWindow(hwndParent);
    if (!parent)
        return NULLHANDLE;
    if (id == FID_CLIENT && parent->client != NULLHANDLE)
        return parent->client;
    for (const auto& w : pm::AllWindows())
        if (w->parent == hwndParent && w->id == id && w->kind != pm::WindowKind::Frame)
            return w->hwnd;
    return NULLHANDLE;
}

// WinInvalidateRect: the whole window is repainted (the rectangle is not used); a frame passes
// it on to its client.
BOOL WinInvalidateRect(HWND hwnd, const RECTL* prcl, BOOL fIncludeChildren) {
    auto w = pm::FindWindow(hwnd);
    if (!w)
        return FALSE;
    if (w->kind == pm::WindowKind::Frame && w->client != NULLHANDLE)
        w = pm::FindWindow(w->client);
    if (w)
        pm::Invalidate(w);
    return TRUE;
}

// WinSetVisibleRegionNotify: turns WM_VRNDISABLED/WM_VRNENABLED on resize, move, show and hide
// on or off for the window.
BOOL WinSetVisibleRegionNotify(HWND hwnd, BOOL fEnable) {
    auto w = pm::FindWindow(hwnd);
    if (!w)
        return FALSE;
    std::lock_guard<std::mutex> lock(w->mutex);
    w->visibleRegionNotify = fEnable != FALSE;
    return TRUE;
}

// WinDestroyWindow: WM_DESTROY to the window, then to its children (client or dialog items);
// then the handles die and the widgets go. Runs on the window's own thread.
BOOL WinDestroyWindow(HWND hwnd) {
    auto w = pm::FindWindow(hwnd);
    if (!w)
        return FALSE;
    MRESULT ok = pm::CallOnThread(w->queue, [hwnd]() -> MRESULT {
        auto w = pm::FindWindow(hwnd);
        if (!w)
            return nullptr;
        {
            std::lock_guard<std::mutex> lock(w->mutex);
            if (w->dying)
                return nullptr;
            w->dying = true;
        }
        std::vector<std::shared_ptr<pm::Window>> family{w};
        for (const auto& c : pm::AllWindows())
            if (c->parent == hwnd)
                family.push_back(c);
        for (const auto& member : family) {
            std::lock_guard<std::mutex> lock(member->mutex);
            member->dying = true;
        }
        for (const auto& member : family)
            pm::CallProc(member, WM_DESTROY, nullptr, nullptr);
        for (const auto& member : family) {
            {
                std::lock_guard<std::mutex> lock(member->mutex);
                member->shown = false;
            }
            pm::RemoveWindow(member->hwnd);
            auto& q = member->queue;
            std::lock_guard<std::mutex> lock(q->mutex);
            std::erase(q->paintPending, member->hwnd);
        }
        pm::GuiDestroyWidgets(hwnd);
        return MRFROMLONG(1);
    });
    return ok ? TRUE : FALSE;
}
