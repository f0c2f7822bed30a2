// Anchor blocks on Qt: the first WinInitialize on the process's main thread makes the
// QApplication, which then lives as long as the process; the GUI thread's waits run Qt's loop.
#include "platform/dive/dive_target.h"
#include "platform/dos/dos.h"
#include "platform/pm/qt/indexed_screen.h"
#include "platform/pm/qt/start_ahead.h"
#include "platform/pm/qt/widgets.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEvent>
#include <QLocale>
#include <QScreen>
#include <QThread>

#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

namespace pm {

namespace {
std::mutex guiMutex;
std::thread::id guiThread;
std::atomic<QAbstractEventDispatcher*> guiDispatcher{nullptr};

bool OnMainThread() {
    return syscall(SYS_gettid) == getpid();
}

// The thread checker's blind spot for one call into Qt (see GuiServeSentCalls).
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();
void IgnoreThreadBegin() {
    __tsan_ignore_thread_begin();
}
void IgnoreThreadEnd() {
    __tsan_ignore_thread_end();
}
#else
void IgnoreThreadBegin() {}
void IgnoreThreadEnd() {}
#endif

// A call sent from another thread is served at the GUI thread's next event while the thread
// waits in its message loop, ahead of the input and paints already waiting, so that the
// sender (the render thread with its title) goes on while the first windows paint. Never
// inside a window procedure (a dialog's own loop, or Qt sending its posted events), and not
// while a message is posted to the thread: the message loop then takes the call, and that
// message before any more input, as it always did (a panel refreshed before the next
// keystroke). The same holds between the paints of a dialog's controls: a dialog's first
// paint takes milliseconds, and PM too serves sent messages ahead of each control's paint.
class SentCallServer : public QObject {
  public:
    static QEvent::Type Type() {
        static const auto type = QEvent::Type(QEvent::registerEventType());
        return type;
    }
    bool event(QEvent* e) override {
        if (e->type() != Type())
            return QObject::event(e);
        MakeSpare();
        if (waitingForMessages && !InWindowProcedure())
            ServeSentCallsAheadOfPosted();
        return true;
    }
    // Installed on the controls of dialogs.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint && waitingForMessages && !InWindowProcedure())
            ServeSentCallsAheadOfPosted();
        return false;
    }
    // The event a sender posts is made here on the GUI thread, before it is needed: an event
    // made by the sender would reach the GUI thread through Qt's queue only, which the thread
    // checker cannot see. One at a time: while it is on its way there is none to take.
    void MakeSpare() {
        if (spare.load() == nullptr)
            spare.store(new QEvent(Type()));
    }
    std::atomic<QEvent*> spare{nullptr};
    static thread_local bool waitingForMessages;
};
thread_local bool SentCallServer::waitingForMessages = false;
std::atomic<SentCallServer*> sentCallServer{nullptr};

// Serves calls sent to the waiting thread; DosWaitThread calls it while it waits.
void ServeWhileWaiting(ULONG maxWaitMs) {
    if (ServeSentCalls())
        return;
    auto q = CurrentThreadQueue();
    {
        std::unique_lock<std::mutex> lock(q->mutex);
        q->changed.wait_for(lock, std::chrono::milliseconds(maxWaitMs),
                            [&] { return !q->sent.empty(); });
    }
    ServeSentCalls();
}

// Qt ends the process with an abort and a page about plugins when it cannot reach the
// display; the user gets one line that says what is wrong and what to do instead: Qt's own
// first reason from its platform layer ("could not connect to display :1", a platform it does
// not have), the display and platform asked for in the environment, and those given as Qt's
// options, which win over it. Qt's other start-up lines are held back until the display is
// known to work, then printed as usual.
QByteArray* heldStartupLines = nullptr;
QByteArray* platformReason = nullptr;

void StartupMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        const auto env = [](const char* name) { return qgetenv(name).toStdString(); };
        std::string asked = "DISPLAY='" + env("DISPLAY") + "', WAYLAND_DISPLAY='" +
                            env("WAYLAND_DISPLAY") + "', QT_QPA_PLATFORM='" +
                            env("QT_QPA_PLATFORM") + "'";
        for (const char* option : {"display", "platform"})
            if (const auto value = qt::ToolkitOptionValue(option))
                asked += std::string(", -") + option + " '" + *value + "'";
        const std::string why = platformReason->isEmpty() ? "no display could be reached"
                                                          : platformReason->toStdString();
        std::fprintf(stderr,
                     "vortexa: cannot open a window: %s (%s); start Vortexa from a desktop "
                     "session, or set DISPLAY to a running X server\n",
                     why.c_str(), asked.c_str());
        std::_Exit(1);
    }
    const char* category = context.category != nullptr ? context.category : "";
    if (platformReason->isEmpty() && std::strncmp(category, "qt.qpa", 6) == 0)
        *platformReason = text.trimmed().toLocal8Bit();
    heldStartupLines->append(qFormatLogMessage(type, context, text).toLocal8Bit() + '\n');
}

void StartGui() {
    std::lock_guard<std::mutex> lock(guiMutex);
    if (guiDispatcher.load() != nullptr)
        return;
    if (QCoreApplication::instance() == nullptr) {
        if (!OnMainThread())
            return; // a worker thread only gets an anchor block
        qt::StartAheadOfApplication();
        static int argc = 0;
        char** argv = qt::ToolkitArguments(&argc);
        QByteArray held;
        QByteArray reason;
        heldStartupLines = &held;
        platformReason = &reason;
        const QtMessageHandler previous = qInstallMessageHandler(StartupMessage);
        new QApplication(argc, argv); // kept for the whole process
        qInstallMessageHandler(previous);
        heldStartupLines = nullptr;
        platformReason = nullptr;
        std::fputs(held.constData(), stderr);
        qt::StartAheadWithApplication();
    }
    if (QCoreApplication::instance()->thread() != QThread::currentThread())
        return;
    // Qt's application takes every locale category from the environment; the program reads
    // and writes numbers (fields, lines, titles) in the C locale, as its C runtime always did.
    // Text stays the user's (LC_CTYPE: UTF-8 names and typed text). Once, before the program
    // starts a thread of its own.
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale::c());
    guiThread = std::this_thread::get_id();
    SentCallServer::Type();
    auto* server = new SentCallServer; // kept for the whole process
    server->MakeSpare();
    sentCallServer.store(server);
    guiDispatcher.store(QAbstractEventDispatcher::instance());
    if (QScreen* screen = QGuiApplication::primaryScreen())
        DiveSetScreenDepth(ULONG(screen->depth()));
    qt::StartIndexedScreen();
    qt::InstallDiveTargetProvider();
}
} // namespace

bool GuiIsCurrentThread() {
    if (guiDispatcher.load() == nullptr)
        return false;
    std::lock_guard<std::mutex> lock(guiMutex);
    return guiThread == std::this_thread::get_id();
}

void GuiWake() {
    if (QAbstractEventDispatcher* d = guiDispatcher.load())
        d->wakeUp();
}

void GuiServeSentCalls() {
    SentCallServer* server = sentCallServer.load();
    if (server != nullptr) {
        if (QEvent* event = server->spare.exchange(nullptr)) {
            // Qt orders its list of posted events with a lock of its own that the thread
            // checker cannot see (Qt is not built for it), so a post from here and the GUI
            // thread's taking of events look like a race inside that list whenever it grows;
            // the checker looks away from exactly this post.
            IgnoreThreadBegin();
            QCoreApplication::postEvent(server, event, Qt::HighEventPriority);
            IgnoreThreadEnd();
        }
    }
    GuiWake();
}

namespace qt {
void ServeSentCallsBeforePaint(QWidget* control) {
    if (SentCallServer* server = sentCallServer.load())
        control->installEventFilter(server);
}
} // namespace qt

void GuiWaitForEvents() {
    qt::AwaitFontList(); // before anything paints text
    GuiRunPending();
    const bool outer = SentCallServer::waitingForMessages;
    SentCallServer::waitingForMessages = true;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    SentCallServer::waitingForMessages = outer;
    GuiRunPending();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace pm

// WinInitialize: an anchor block for the calling thread; the first call on the main thread
// also starts Qt (QApplication) and installs the wait service and the DIVE target provider.
HAB WinInitialize(ULONG flOptions) {
    pm::StartGui();
    DosSetWaitService(pm::ServeWhileWaiting);
    return pm::CreateAnchor();
}

// WinTerminate: ends the anchor block; Qt stays for the rest of the process.
BOOL WinTerminate(HAB hab) {
    if (pm::OnMainThread())
        pm::qt::FinishStartAhead();
    return pm::DestroyAnchor(hab) ? TRUE : FALSE;
}
