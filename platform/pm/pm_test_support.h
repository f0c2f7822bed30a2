// Shared by this folder's tests: a watchdog that fails a hanging test instead of waiting
// forever, and a small window class whose procedure logs what reaches it.
#pragma once

#include "platform/pm/pm.h"
#include "testing/core/watchdog.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pmtest {

using Watchdog = vortexa::testing::Watchdog;

// What the logging procedure saw, in order, from any thread.
struct Log {
    std::mutex mutex;
    std::vector<std::string> lines;
    void Add(std::string line) {
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back(std::move(line));
    }
    std::vector<std::string> Take() {
        std::lock_guard<std::mutex> lock(mutex);
        return std::move(lines);
    }
};

inline Log& TheLog() {
    static Log log;
    return log;
}

// Logs "proc <msg - WM_USER>" for private messages and returns mp1 (so a send can check its
// result); other messages get the default.
inline MRESULT LoggingProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg >= WM_USER) {
        TheLog().Add("proc " + std::to_string(msg - WM_USER));
        return mp1;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

} // namespace pmtest

namespace pmtest {

// Every message a procedure saw, with its parameters.
struct Seen {
    HWND hwnd;
    ULONG msg;
    MPARAM mp1;
    MPARAM mp2;
};

inline std::vector<Seen>& Recorded() {
    static std::vector<Seen> seen; // GUI thread only
    return seen;
}

inline MRESULT RecordingProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    Recorded().push_back({hwnd, msg, mp1, mp2});
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// The messages recorded so far with the given numbers, in order.
inline std::vector<ULONG> RecordedOf(std::initializer_list<ULONG> which) {
    std::vector<ULONG> out;
    for (const Seen& s : Recorded())
        for (ULONG w : which)
            if (s.msg == w)
                out.push_back(s.msg);
    return out;
}

// Dispatches what is queued for the calling thread without waiting.
inline void DrainQueue(HAB hab) {
    QMSG m;
    while (WinPeekMsg(hab, &m, NULLHANDLE, 0, 0, PM_REMOVE))
        WinDispatchMsg(hab, &m);
}

} // namespace pmtest
