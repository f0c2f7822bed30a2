// vortexa-capture: runs the whole program on Qt's offscreen platform and saves its main window
// and control panel as PNG files once the first render is on screen, for the README.
//
//   vortexa-capture FOLDER   writes FOLDER/vortexa-window.png and FOLDER/vortexa-panel.png
#include "display/display_state.h"
#include "display/startup.h"
#include "engine/diagnostics.h"
#include "engine/render_state.h"
#include "platform/pm/pm.h"
#include "platform/pm/qt/qt_access.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

constexpr int kRenderTimeoutMs = 60000;
// After the idle title the panel still has the render's report to show.
constexpr int kSettleMs = 300;

int Fail(const char* message) {
    std::fprintf(stderr, "vortexa-capture: %s\n", message);
    return 1;
}

// The window shows the image in at most 256 colours: an exact colour table keeps the file
// small without changing a pixel. Anything with more colours stays true colour.
QImage Compact(const QImage& shot) {
    QImage rgb = shot.convertToFormat(QImage::Format_RGB32);
    QImage indexed =
        rgb.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
    if (indexed.convertToFormat(QImage::Format_RGB32) == rgb) {
        return indexed;
    }
    return rgb;
}

bool SaveShot(QWidget* widget, const QString& path) {
    if (widget == nullptr) {
        return false;
    }
    const QImage shot = Compact(widget->grab().toImage());
    return !shot.isNull() && shot.save(path, "PNG", 9);
}

// Ends the process when the program neither renders nor ends, instead of hanging a script.
class Watchdog {
  public:
    explicit Watchdog(std::chrono::milliseconds limit)
        : thread_([this, limit] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (!changed_.wait_for(lock, limit, [this] { return done_; })) {
                  std::fputs("vortexa-capture: the program did not finish its first render in "
                             "time; run build/vortexa-render to check the renderer\n",
                             stderr);
                  std::_Exit(1);
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false;
    std::thread thread_;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: vortexa-capture FOLDER (writes vortexa-window.png and "
                   "vortexa-panel.png there)\n",
                   stderr);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.exists() && !QDir().mkpath(out.path())) {
        return Fail("cannot make the output folder; check the path and its permissions");
    }
    const QString windowPath = out.filePath(QStringLiteral("vortexa-window.png"));
    const QString panelPath = out.filePath(QStringLiteral("vortexa-panel.png"));

    // Offscreen unless told otherwise: the pictures must not depend on the desktop's theme.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // A private profile: no stored window position moves the window, none is left behind.
    QTemporaryDir config;
    if (!config.isValid()) {
        return Fail("cannot make a temporary folder; check TMPDIR");
    }
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());

    static char name[] = "vortexa";
    static int qtArgc = 1;
    static char* qtArgv[] = {name, nullptr};
    QApplication app(qtArgc, qtArgv); // the window layer runs on this one

    bool saved = false;
    bool timedOut = false;
    QElapsedTimer clock;
    QElapsedTimer idleFor;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (displayState.mainFrame == NULLHANDLE) {
            return;
        }
        char title[64] = {};
        WinQueryWindowText(displayState.mainFrame, sizeof title, title);
        const bool idle =
            std::strcmp(title, "Vortexa is idle") == 0 && displayState.controlPanel != NULLHANDLE;
        if (!idle) {
            idleFor.invalidate();
            if (clock.elapsed() > kRenderTimeoutMs) {
                timedOut = true;
                poll.stop();
                WinPostMsg(displayState.mainFrame, WM_CLOSE, MPVOID, MPVOID);
            }
            return;
        }
        if (!idleFor.isValid()) {
            idleFor.start();
        }
        if (idleFor.elapsed() < kSettleMs) {
            return;
        }
        poll.stop();
        saved = SaveShot(PmWidgetOf(displayState.mainFrame), windowPath) &&
                SaveShot(PmWidgetOf(displayState.controlPanel), panelPath);
        WinPostMsg(displayState.mainFrame, WM_CLOSE, MPVOID, MPVOID);
    });
    clock.start();
    poll.start();

    // The program's diagnostic lines are not wanted here; its message boxes still reach
    // standard error on the offscreen platform.
    SetDiagSink(nullptr);
    int status;
    {
        Watchdog watchdog(std::chrono::milliseconds(kRenderTimeoutMs + 30000));
        status = VortexaMain(argc > 0 ? 1 : 0, argv);
    }
    if (timedOut) {
        return Fail("the first render did not finish in time; run build/vortexa-render to "
                    "check the renderer");
    }
    if (status != 0) {
        return Fail("the program could not start; see the lines above");
    }
    if (!saved) {
        return Fail("the windows could not be saved; check that the output folder is writable");
    }
    std::printf("%s\n%s\n", qPrintable(windowPath), qPrintable(panelPath));
    return 0;
}
