// When the session bus is named as unreachable: never while a bus or a way to start one exists.
#include "platform/pm/qt/session_bus.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace {

// The test builds folders that hold a bus file, an executable dbus-launch, one without execute
// permission, or nothing, and passes them to UnreachableSessionBusAddress as runtime folder and
// search path. The table crosses a named address, the runtime folder and the path; a last check
// covers the current folder. No bus is contacted or started: files and their modes decide the
// outcome.
void WriteFile(const std::string& path, mode_t mode) {
    std::ofstream(path) << "#!/bin/sh\n";
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

TEST(SessionBus, NamedUnreachableOnlyWhenNoBusCanBeFoundOrStarted) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string root = dir.path().toStdString();
    const std::string runtime = root + "/runtime", withBus = root + "/with-bus",
                      launcher = root + "/launcher", notExecutable = root + "/not-executable",
                      empty = root + "/empty";
    for (const std::string& folder : {runtime, withBus, launcher, notExecutable, empty})
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    // A plain file is enough to count as the bus here, though nothing listens on it.
    WriteFile(withBus + "/bus", 0600);
    WriteFile(launcher + "/dbus-launch", 0700);
    // Same file name as in the launcher folder, so this case turns on the execute permission
    // alone.
    WriteFile(notExecutable + "/dbus-launch", 0600);
    // A system that has dbus-launch where every search ends can always start a bus.
    const bool systemLauncher =
        access("/usr/bin/dbus-launch", X_OK) == 0 || access("/bin/dbus-launch", X_OK) == 0;
    const std::string unreachable = systemLauncher ? "" : "unix:path=" + runtime + "/bus";

    struct Case {
        const char* what;
        const char* address;
        const char* runtimeDir;
        std::string path;
        std::string expected;
    };
    const Case cases[] = {
        {"address named", "unix:path=/nowhere", runtime.c_str(), empty, ""},
        {"empty address, nothing else", "", runtime.c_str(), empty, unreachable},
        {"no runtime folder", nullptr, nullptr, empty, ""},
        {"empty runtime folder name", nullptr, "", empty, ""},
        {"socket in the runtime folder", nullptr, withBus.c_str(), empty, ""},
        {"dbus-launch on the path", nullptr, runtime.c_str(), empty + ":" + launcher, ""},
        {"dbus-launch not executable", nullptr, runtime.c_str(), notExecutable, unreachable},
        {"no path at all", nullptr, runtime.c_str(), "", unreachable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A case with an empty path stands for a search path that is not set, passed as null.
        EXPECT_EQ(pm::qt::UnreachableSessionBusAddress(c.address, c.runtimeDir,
                                                       c.path.empty() ? nullptr : c.path.c_str()),
                  c.expected);
    }

    // An empty entry of the path is the current folder.
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    // From here dbus-launch can be found only through the empty entries after the first colon,
    // since the folder named before it holds nothing.
    ASSERT_EQ(chdir(launcher.c_str()), 0);
    const std::string fromHere =
        pm::qt::UnreachableSessionBusAddress(nullptr, runtime.c_str(), (empty + "::").c_str());
    // The working folder belongs to the whole process, so it is put back before the result is
    // judged.
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_EQ(fromHere, "");
}

} // namespace
