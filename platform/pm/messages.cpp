// Posted and sent messages: WinPostMsg, WinSendMsg, WinGetMsg, WinPeekMsg, WinDispatchMsg.
#include "platform/dos/dos.h"
#include "platform/pm/pm_internal.h"

#include <algorithm>

namespace {

bool Matches(HWND hwnd, ULONG msg, HWND filter, ULONG first, ULONG last) {
    if (filter != NULLHANDLE && hwnd != filter)
        return false;
    if (first == 0 && last == 0)
        return true;
    if (first <= last)
        return msg >= first && msg <= last;
    return msg <= last || msg >= first; // a reversed range excludes the messages between
}

// Posted messages first (in order), then a WM_PAINT for a window waiting to be painted.
bool TakeMessage(pm::ThreadQueue& q, QMSG* out, HWND filter, ULONG first, ULONG last, bool remove) {
    std::lock_guard<std::mutex> lock(q.mutex);
    for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
        if (Matches(it->hwnd, it->msg, filter, first, last)) {
            *out = *it;
            if (remove)
                q.posted.erase(it);
            return true;
        }
    }
    for (auto it = q.paintPending.begin(); it != q.paintPending.end(); ++it) {
        if (Matches(*it, WM_PAINT, filter, first, last)) {
            *out = QMSG{*it, WM_PAINT, nullptr, nullptr, DosMsCount(), {0, 0}, 0};
            if (remove)
                q.paintPending.erase(it);
            return true;
        }
    }
    return false;
}

} // namespace

// WinGetCurrentTime: the millisecond count since start-up.
ULONG WinGetCurrentTime(HAB) {
    return DosMsCount();
}

// WinPostMsg: NULLHANDLE posts to the calling thread's queue; FALSE for a dead window.
BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    std::shared_ptr<pm::ThreadQueue> q;
    if (hwnd == NULLHANDLE) {
        q = pm::CurrentThreadQueue();
    } else {
        auto w = pm::FindWindow(hwnd);
        if (!w)
            return FALSE;
        q = w->queue;
    }
    QMSG m{hwnd, msg, mp1, mp2, DosMsCount(), {0, 0}, 0};
    return pm::PostToQueue(q, m) ? TRUE : FALSE;
}

// WinSendMsg: runs the procedure on the window's thread and returns its result; from another
// thread it waits, serving calls sent to the caller meanwhile. 0 for a dead window.
MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    auto w = pm::FindWindow(hwnd);
    if (!w)
        return nullptr;
    return pm::CallOnThread(w->queue, [hwnd, msg, mp1, mp2]() -> MRESULT {
        auto target = pm::FindWindow(hwnd); // it may have gone while the call waited
        return target ? pm::CallProc(target, msg, mp1, mp2) : nullptr;
    });
}

// WinGetMsg: sent calls first, then posted messages, then WM_PAINT; waits otherwise (the GUI
// thread in Qt's event loop). FALSE when the message is WM_QUIT or the call is invalid.
BOOL WinGetMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, ULONG msgFilterFirst, ULONG msgFilterLast) {
    if (!pm::IsAnchor(hab) || pqmsg == nullptr)
        return FALSE;
    auto q = pm::CurrentThreadQueue();
    for (;;) {
        unsigned long seen;
        {
            std::lock_guard<std::mutex> lock(q->mutex);
            if (q->hmq == NULLHANDLE)
                return FALSE;
            seen = q->wakes;
        }
        pm::ServeSentCalls();
        if (q->gui)
            pm::GuiRunPending();
        if (TakeMessage(*q, pqmsg, hwndFilter, msgFilterFirst, msgFilterLast, true))
            return pqmsg->msg == WM_QUIT ? FALSE : TRUE;
        if (q->gui) {
            pm::GuiWaitForEvents();
        } else {
            std::unique_lock<std::mutex> lock(q->mutex);
            q->changed.wait(lock, [&] { return q->wakes != seen; });
        }
    }
}

// WinPeekMsg: like WinGetMsg without waiting; PM_NOREMOVE leaves the message queued.
BOOL WinPeekMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, ULONG msgFilterFirst, ULONG msgFilterLast,
                ULONG fl) {
    if (!pm::IsAnchor(hab) || pqmsg == nullptr)
        return FALSE;
    auto q = pm::CurrentThreadQueue();
    {
        std::lock_guard<std::mutex> lock(q->mutex);
        if (q->hmq == NULLHANDLE)
            return FALSE;
    }
    pm::ServeSentCalls();
    return TakeMessage(*q, pqmsg, hwndFilter, msgFilterFirst, msgFilterLast, (fl & PM_REMOVE) != 0)
               ? TRUE
               : FALSE;
}

// WinDispatchMsg: calls the procedure of the message's window (on its own thread only); a
// client's WM_PAINT is preceded by WM_ERASEBACKGROUND, and TRUE from it fills the background.
MRESULT WinDispatchMsg(HAB hab, PQMSG pqmsg) {
    if (pqmsg == nullptr || pqmsg->hwnd == NULLHANDLE)
        return nullptr;
    auto w = pm::FindWindow(pqmsg->hwnd);
    if (!w || w->queue != pm::CurrentThreadQueue())
        return nullptr;
    if (pqmsg->msg == WM_PAINT && w->surface) {
        RECTL all{0, 0, 0, 0};
        {
            std::lock_guard<std::mutex> lock(w->surface->mutex);
            all.xRight = w->surface->width;
            all.yTop = w->surface->height;
        }
        if (pm::CallProc(w, WM_ERASEBACKGROUND, nullptr, MPFROMP(&all)) != nullptr) {
            {
                std::lock_guard<std::mutex> lock(w->surface->mutex);
                std::fill(w->surface->pixels.begin(), w->surface->pixels.end(), 0xffffffffu);
            }
            pm::GuiSurfaceChanged(w->hwnd);
        }
    }
    return pm::CallProc(w, pqmsg->msg, pqmsg->mp1, pqmsg->mp2);
}
