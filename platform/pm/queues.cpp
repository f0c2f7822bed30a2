// Anchor blocks and per-thread queue records: posting, waking and calls run on another thread.
#include "platform/pm/pm_internal.h"

namespace pm {

namespace {
// Each thread owns one ThreadQueue record, made on first use, and other threads reach it through
// its handle. WinCreateMsgQueue gives the record a handle; without one it refuses posts and calls
// from other threads. CallOnThread places a SentCall in the target's sent list and waits on the
// caller's own record until the target runs it through ServeSentCalls or
// ServeSentCallsAheadOfPosted and Finish hands the result back. A record's lists are changed under
// its mutex, which is released before waiting threads are notified.
std::atomic<LHANDLE> handleCounter{0x100};
HandleTable<ThreadQueue> queues;
struct Anchor {
    std::thread::id thread;
};
HandleTable<Anchor> anchors;
} // namespace

// fetch_add gives the value before the increment, so the first handle is 256 and the next 257, and
// two threads asking at once get different ones.
LHANDLE NextHandle() {
    return handleCounter.fetch_add(1);
}

std::shared_ptr<ThreadQueue> CurrentThreadQueue() {
    // The initialiser runs once per thread. Shared ownership lets a SentCall or the handle table
    // keep the record after its thread has ended.
    thread_local std::shared_ptr<ThreadQueue> mine = [] {
        auto q = std::make_shared<ThreadQueue>();
        q->thread = std::this_thread::get_id();
        return q;
    }();
    return mine;
}

std::shared_ptr<ThreadQueue> FindQueue(HMQ hmq) {
    return queues.Find(hmq);
}

HAB CreateAnchor() {
    auto a = std::make_shared<Anchor>();
    a->thread = std::this_thread::get_id();
    return anchors.Add(a);
}
bool DestroyAnchor(HAB hab) {
    return anchors.Remove(hab) != nullptr;
}
bool IsAnchor(HAB hab) {
    return anchors.Find(hab) != nullptr;
}

void Wake(const std::shared_ptr<ThreadQueue>& q) {
    {
        std::lock_guard<std::mutex> lock(q->mutex);
        ++q->wakes;
    }
    q->changed.notify_all();
    if (q->gui)
        GuiWake();
}

bool PostToQueue(const std::shared_ptr<ThreadQueue>& q, const QMSG& msg) {
    {
        std::lock_guard<std::mutex> lock(q->mutex);
        // Tested under the lock that WinDestroyMsgQueue takes to clear the handle and the posts,
        // so no message can slip in after the clearing.
        if (q->hmq == NULLHANDLE)
            return false;
        q->posted.push_back(msg);
        ++q->wakes;
    }
    q->changed.notify_all();
    if (q->gui)
        GuiWake();
    return true;
}

static void Finish(const std::shared_ptr<SentCall>& call, MRESULT result) {
    {
        // The sender's mutex guards done and result, because the sender tests done under it in
        // CallOnThread.
        std::lock_guard<std::mutex> lock(call->sender->mutex);
        call->result = result;
        call->done = true;
        ++call->sender->wakes;
    }
    call->sender->changed.notify_all();
    if (call->sender->gui)
        GuiWake();
}

bool ServeSentCalls() {
    auto me = CurrentThreadQueue();
    bool ran = false;
    for (;;) {
        std::shared_ptr<SentCall> call;
        {
            std::lock_guard<std::mutex> lock(me->mutex);
            if (me->sent.empty())
                return ran;
            call = std::move(me->sent.front());
            me->sent.pop_front();
        }
        // Runs unlocked: the call may itself post or send to this thread, which takes the same
        // mutex.
        MRESULT result = call->fn();
        Finish(call, result);
        ran = true;
    }
}

void ServeSentCallsAheadOfPosted() {
    auto me = CurrentThreadQueue();
    for (;;) {
        std::shared_ptr<SentCall> call;
        {
            std::lock_guard<std::mutex> lock(me->mutex);
            // Tested again before each call: if the first of two calls posts a message, the second
            // stays queued behind it.
            if (me->sent.empty() || !me->posted.empty())
                return;
            call = std::move(me->sent.front());
            me->sent.pop_front();
        }
        Finish(call, call->fn());
    }
}

void AbortSentCalls(const std::shared_ptr<ThreadQueue>& q) {
    std::deque<std::shared_ptr<SentCall>> pending;
    {
        std::lock_guard<std::mutex> lock(q->mutex);
        pending.swap(q->sent);
    }
    for (auto& call : pending)
        Finish(call, nullptr);
}

MRESULT CallOnThread(const std::shared_ptr<ThreadQueue>& q, std::function<MRESULT()> fn) {
    auto me = CurrentThreadQueue();
    // A thread waiting for itself would not wake, so the call runs directly.
    if (q == me)
        return fn();
    auto call = std::make_shared<SentCall>();
    call->fn = std::move(fn);
    call->sender = me;
    {
        std::lock_guard<std::mutex> lock(q->mutex);
        if (q->hmq == NULLHANDLE)
            return nullptr;
        // Queued under the same lock as the handle test: a closing queue either refuses the call
        // or leaves it for AbortSentCalls to end.
        q->sent.push_back(call);
        ++q->wakes;
    }
    q->changed.notify_all();
    if (q->gui)
        GuiServeSentCalls();
    // Serve calls sent to us meanwhile, so two threads sending to each other never deadlock.
    for (;;) {
        ServeSentCalls();
        std::unique_lock<std::mutex> lock(me->mutex);
        me->changed.wait(lock, [&] { return call->done || !me->sent.empty(); });
        if (call->done)
            return call->result;
    }
}

} // namespace pm

// ---- Queue calls ------------------------------------------------------------------------

// WinCreateMsgQueue: one queue per thread; the size is ignored (queues grow as needed).
HMQ WinCreateMsgQueue(HAB hab, LONG cmsg) {
    if (!pm::IsAnchor(hab))
        return NULLHANDLE;
    auto q = pm::CurrentThreadQueue();
    {
        std::lock_guard<std::mutex> lock(q->mutex);
        if (q->hmq != NULLHANDLE)
            return NULLHANDLE; // a thread has at most one queue
    }
    HMQ hmq = pm::NextHandle();
    // Until hmq is set below, a thread that finds the record here is still refused.
    pm::queues.Put(hmq, q);
    std::lock_guard<std::mutex> lock(q->mutex);
    q->hmq = hmq;
    q->gui = pm::GuiIsCurrentThread();
    return hmq;
}

// WinDestroyMsgQueue: drops waiting posts, ends waiting senders with 0; own thread only.
BOOL WinDestroyMsgQueue(HMQ hmq) {
    auto q = pm::queues.Find(hmq);
    if (!q || q != pm::CurrentThreadQueue())
        return FALSE;
    pm::queues.Remove(hmq);
    {
        std::lock_guard<std::mutex> lock(q->mutex);
        q->hmq = NULLHANDLE;
        q->posted.clear();
        q->paintPending.clear();
    }
    // Must follow the clearing of hmq, so no call can be queued after the sweep.
    pm::AbortSentCalls(q);
    return TRUE;
}

// WinPostQueueMsg: appends to a queue that need not have windows (the render thread's).
BOOL WinPostQueueMsg(HMQ hmq, ULONG msg, MPARAM mp1, MPARAM mp2) {
    auto q = pm::queues.Find(hmq);
    if (!q)
        return FALSE;
    QMSG m{NULLHANDLE, msg, mp1, mp2, WinGetCurrentTime(NULLHANDLE), {0, 0}, 0};
    return pm::PostToQueue(q, m) ? TRUE : FALSE;
}
