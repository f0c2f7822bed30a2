// Test support for the window layer's tests: window procedures that log or record what reaches
// them, and a drain of the calling thread's queue.
#pragma once

#include "platform/pm/pm.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace vortexa::testing {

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

// Gives Qt's offscreen platform one screen of width x height pixels, through a configuration
// file in the temporary folder (removed at exit). Call before the first WinInitialize.
inline bool UseOffscreenScreen(int width, int height) {
    static std::string path;
    const char* tmp = std::getenv("TMPDIR");
    path = std::string(tmp && *tmp ? tmp : "/tmp") + "/vortexa-screen-" + std::to_string(getpid()) +
           ".json";
    std::ofstream file(path);
    file << R"({"screens": [{"name": "s", "x": 0, "y": 0, "width": )" << width << R"(, "height": )"
         << height << R"(, "logicalDpi": 96, "dpr": 1}]})";
    file.close();
    if (!file)
        return false;
    std::atexit([] { std::remove(path.c_str()); });
    return setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + path).c_str(), 1) == 0;
}

} // namespace vortexa::testing
