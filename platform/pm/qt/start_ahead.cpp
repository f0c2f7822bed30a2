// Reading the font configuration (some eighty files) takes as long as the application's own
// start, and the session bus's connection, opened by Qt's accessibility bridge with the first
// label, a few milliseconds more; both wait in line before the first image. So does the
// loading of the image-format plugins: Qt loads every one of them (with the libraries they
// need) to ask whether it reads a format before it reads its first image, the style's
// group-box frame at the first paint. Qt's list of the installed fonts, which the first
// font metrics of the first dialog wait for, is read once the application exists. Each runs
// on a thread of its own while the GUI thread goes on; the bus and the font list are awaited
// before their first use, and Qt's lock orders the use of the plugins.
// Without a thread (a thread limit), Qt does the same work itself when it needs it.
#include "platform/pm/qt/start_ahead.h"

#include "platform/pm/qt/session_bus.h"

#include <QDBusConnection>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImageReader>

#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <string>
#include <system_error>
#include <thread>

namespace pm::qt {

namespace {
std::thread fontConfiguration;
std::thread sessionBus;
std::thread imagePlugins;
std::thread fontList;

template <class Work> std::thread StartThread(Work work) {
    try {
        return std::thread(work);
    } catch (const std::system_error&) {
        return {};
    }
}

void Join(std::thread& thread) {
    if (thread.joinable())
        thread.join();
}

// With no bus named in the environment and none in the runtime folder, the bus library starts
// dbus-launch, forking this whole process from the connecting thread; every page the GUI
// thread then writes faults once more. Where that start can only fail, the bus is named where
// it would be, so that the connection fails at once, as it would have failed anyway. The
// first variable this process sets: the environment's first array stays valid for a thread
// that reads it meanwhile.
void NameUnreachableSessionBus() {
    const std::string address =
        UnreachableSessionBusAddress(std::getenv("DBUS_SESSION_BUS_ADDRESS"),
                                     std::getenv("XDG_RUNTIME_DIR"), std::getenv("PATH"));
    if (!address.empty())
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 0);
}

} // namespace

void StartAheadOfApplication() {
    NameUnreachableSessionBus();
    fontConfiguration = StartThread([] {
        FcInit();
        // A first listing makes the library's own locks, lazily, here: the thread that lists
        // the fonts for Qt later then finds them made before it started.
        if (FcPattern* any = FcPatternCreate()) {
            if (FcObjectSet* family = FcObjectSetBuild(FC_FAMILY, nullptr)) {
                if (FcFontSet* fonts = FcFontList(nullptr, any, family))
                    FcFontSetDestroy(fonts);
                FcObjectSetDestroy(family);
            }
            FcPatternDestroy(any);
        }
    });
}

void StartAheadWithApplication() {
    Join(fontConfiguration);
    // Qt makes its font database at its first use and tears it down at exit, in the reverse
    // order of making: made here, before the wait at exit is registered, it goes after that
    // wait, never while the thread below still fills it. (An empty list, and no side effect.)
    (void)QFontDatabase::applicationFontFamilies(-1);
    // A program that ends without ending its anchor block still waits for the work ahead.
    static const bool joinAtExit = [] { return std::atexit(FinishStartAhead) == 0; }();
    (void)joinAtExit;
    imagePlugins = StartThread([] { QImageReader::supportedImageFormats(); });
    fontList = StartThread([] { (void)QFontDatabase::families(); });
    // Other platforms (offscreen, Wayland) make no bridge at the first label; the bus is left to
    // whoever needs it there.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    sessionBus = StartThread([] { QDBusConnection::sessionBus(); });
}

void AwaitSessionBus() {
    Join(sessionBus);
}

void AwaitFontList() {
    Join(fontList);
}

void FinishStartAhead() {
    Join(sessionBus);
    Join(imagePlugins);
    Join(fontList);
}

} // namespace pm::qt
