// Records behind the window layer's handles, shared by the core and its Qt presentation.
// No toolkit types here: the presentation keeps its widgets in tables of its own.
#pragma once

#include "platform/pm/handle_table.h"
#include "platform/pm/pixel_memory.h"
#include "platform/pm/pm.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pm {

struct ThreadQueue;

// A call waiting to run on another thread: a sent message or a presentation call.
struct SentCall {
    std::function<MRESULT()> fn;
    MRESULT result = nullptr;
    bool done = false;                   // guarded by sender->mutex
    std::shared_ptr<ThreadQueue> sender; // woken when done
};

// Everything a thread waits on: its posted messages, the calls sent to it and the windows it
// has to paint. Every thread that uses the layer has one; hmq is set while it is a message
// queue (between WinCreateMsgQueue and WinDestroyMsgQueue).
struct ThreadQueue {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<QMSG> posted;
    std::deque<std::shared_ptr<SentCall>> sent;
    std::vector<HWND> paintPending;
    HMQ hmq = NULLHANDLE;
    std::thread::id thread;
    std::atomic<bool> gui{false}; // the thread that runs Qt's event loop
    unsigned long wakes = 0;      // bumped on every change, so waiters see each one
};

// The calling thread's queue record (created on first use).
std::shared_ptr<ThreadQueue> CurrentThreadQueue();
std::shared_ptr<ThreadQueue> FindQueue(HMQ hmq);
// Appends under the lock, then wakes the owner. False when the queue is gone.
bool PostToQueue(const std::shared_ptr<ThreadQueue>& q, const QMSG& msg);
// Runs fn on q's thread and returns its result; runs it at once when that is the calling
// thread. While waiting, the caller serves calls sent to it. Returns 0 when q has no queue.
MRESULT CallOnThread(const std::shared_ptr<ThreadQueue>& q, std::function<MRESULT()> fn);
// Runs the calls sent to the calling thread; true when it ran at least one.
bool ServeSentCalls();
// The same while no message is posted to the calling thread: a sender posts before it sends,
// so a call is never served ahead of what its sender posted first.
void ServeSentCallsAheadOfPosted();
// Ends every call still waiting on q with result 0 (its queue is being destroyed).
void AbortSentCalls(const std::shared_ptr<ThreadQueue>& q);
void Wake(const std::shared_ptr<ThreadQueue>& q);

// ---- Anchor blocks ----
HAB CreateAnchor();
bool DestroyAnchor(HAB hab);
bool IsAnchor(HAB hab);

// ---- Pixels a client shows: DIVE blits and GPI drawing write here ----
struct Surface {
    std::mutex mutex;
    std::vector<uint32_t, PixelAllocator<uint32_t>> pixels; // 0xffRRGGBB, top row first
    int width = 0;
    int height = 0;
    // Keeps the overlap, anchored at the bottom-left corner; 0 x 0 when the memory is refused.
    void Resize(int w, int h);
};

// ---- Windows ----
enum class WindowKind { Frame, Client, Dialog, DialogItem };

struct Window {
    HWND hwnd = NULLHANDLE;
    WindowKind kind = WindowKind::Frame;
    HWND parent = HWND_DESKTOP;
    HWND owner = NULLHANDLE;
    HWND frame = NULLHANDLE;  // a client's frame
    HWND client = NULLHANDLE; // a frame's client
    ULONG id = 0;
    ULONG style = 0;
    ULONG createFlags = 0; // FCF_ flags of a frame or dialog
    PFNWP proc = nullptr;
    std::shared_ptr<ThreadQueue> queue; // the owner thread's
    std::shared_ptr<Surface> surface;   // clients only

    std::mutex mutex; // guards the fields below
    std::string text;
    bool visibleRegionNotify = false;
    bool dying = false; // WM_DESTROY is under way
    // The client's rectangle on the screen (PM coordinates), kept by the presentation for the
    // threads that blit; shown is false while it is hidden or minimised.
    RECTL screenRect{0, 0, 0, 0};
    bool shown = false;
};

std::shared_ptr<Window> FindWindow(HWND hwnd);
HWND AddWindow(std::shared_ptr<Window> w);
void RemoveWindow(HWND hwnd);
std::vector<std::shared_ptr<Window>> AllWindows();
// Calls the window's procedure on the calling thread.
MRESULT CallProc(const std::shared_ptr<Window>& w, ULONG msg, MPARAM mp1, MPARAM mp2);
// Whether the calling thread is inside a window procedure called through CallProc.
bool InWindowProcedure();
// Marks the window for a synthesised WM_PAINT on its thread.
void Invalidate(const std::shared_ptr<Window>& w);
PFNWP FindClassProc(const char* className);
// The frame's own procedure: hands visible-region and close messages to its client.
MRESULT FrameProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// ---- Presentation hooks, implemented in qt/ ----
bool GuiIsCurrentThread();
void GuiWake();                      // any thread: makes the GUI thread's wait return
void GuiServeSentCalls();            // any thread: the GUI thread serves them at its next event
void GuiWaitForEvents();             // GUI thread: runs Qt's loop until something happens
void GuiDestroyWidgets(HWND hwnd);   // GUI thread: after WM_DESTROY
void GuiSurfaceChanged(HWND client); // any thread: repaint the client from its surface
void GuiRunPending();                // GUI thread: repaints asked for by other threads

// ---- Presentation spaces, device contexts and regions ----
struct DeviceContext {
    HWND hwnd = NULLHANDLE;
};
struct PresentationSpace {
    std::mutex mutex;
    HDC hdc = NULLHANDLE;
    HWND hwnd = NULLHANDLE; // the window drawn into, through hdc or WinBeginPaint
    bool fromBeginPaint = false;
    LONG mix = FM_DEFAULT;
    LONG color = CLR_WHITE;
    POINTL position{0, 0};
};
struct Region {
    std::mutex mutex;
    std::vector<RECTL> rects;
};
std::shared_ptr<DeviceContext> FindDC(HDC hdc);
std::shared_ptr<PresentationSpace> FindPS(HPS hps);
std::shared_ptr<Region> FindRegion(HRGN hrgn);
HPS CreatePaintPS(HWND hwnd);

} // namespace pm
