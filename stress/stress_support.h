// Support for the whole-program stress tests: the program runs in-process on the test's main
// thread (VortexaMain), and a timer inside its own message loop acts through the real widgets.
// Diagnostic lines are recorded with the thread that printed them; a watchdog ends the process
// when the program hangs, so a hang fails the test instead of stalling the suite.
#pragma once

#include "display/display_state.h"
#include "display/startup.h"
#include "engine/diagnostics.h"
#include "engine/render_state.h"
#include "platform/pm/pm.h"
#include "platform/pm/qt/qt_access.h"
#include "testing/core/watchdog.h"

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QString>
#include <QWidget>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace stress {

// The process's Qt application, made before the program starts so that the driving timer has
// an event loop; the window layer takes it instead of making its own.
inline QApplication& App() {
    static int argc = 1;
    static char name[] = "vortexa-stress";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Diagnostic lines from both threads, each with whether the GUI thread printed it.
class DiagLog {
  public:
    struct Line {
        bool mainThread;
        std::string text;
    };
    static DiagLog& Instance() {
        static DiagLog log;
        return log;
    }
    static void Sink(const char* line) { Instance().Add(line); }
    void SetMainThread() { main_ = std::this_thread::get_id(); }
    void Add(const char* line) {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(Line{std::this_thread::get_id() == main_, line});
    }
    std::vector<Line> Lines() {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.clear();
    }
    size_t Count(const std::string& prefix) {
        std::lock_guard<std::mutex> lock(mutex_);
        size_t n = 0;
        for (const Line& line : lines_)
            n += line.text.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }

  private:
    std::mutex mutex_;
    std::thread::id main_;
    std::vector<Line> lines_;
};

using Watchdog = vortexa::testing::Watchdog;

// A private configuration folder for the profile, new for each call.
inline QString FreshConfigFolder(const char* name) {
    const QString path = QDir::tempPath() + QStringLiteral("/vortexa-stress-%1-%2")
                                                .arg(QString::fromLatin1(name))
                                                .arg(QCoreApplication::applicationPid());
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    setenv("XDG_CONFIG_HOME", path.toLocal8Bit().constData(), 1);
    return path;
}

// The stored window position, "" when there is none.
inline std::string StoredWindowPos(const QString& configFolder) {
    QSettings settings(configFolder + QStringLiteral("/vortexa/profile.ini"), QSettings::IniFormat);
    return settings.value(QStringLiteral("Kaleidra/WinPos")).toString().toStdString();
}

inline std::string Title() {
    char text[64] = {};
    if (displayState.mainFrame != NULLHANDLE)
        WinQueryWindowText(displayState.mainFrame, sizeof text, text);
    return text;
}

inline QWidget* Client() {
    return PmWidgetOf(displayState.mainClient);
}
inline QWidget* Frame() {
    return PmWidgetOf(displayState.mainFrame);
}
inline QWidget* PanelItem(ULONG id) {
    return displayState.controlPanel == NULLHANDLE
               ? nullptr
               : PmWidgetOf(WinWindowFromID(displayState.controlPanel, id));
}

// Runs the program with the test's driver already attached to its loop; returns its status.
inline int RunProgram() {
    static char program[] = "/opt/vortexa/bin/vortexa";
    char* argv[] = {program, nullptr};
    return VortexaMain(1, argv);
}

} // namespace stress
