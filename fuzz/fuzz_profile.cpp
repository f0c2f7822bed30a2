// The window position read at start-up: whatever the profile holds, WinRestoreWindowPos either
// places the frame at a sane size or refuses and changes nothing; a stored position always
// comes back.
//
// Input: byte 0 picks how the rest reaches the profile: bit 0 set, the rest is the whole INI
// file (a corrupt or truncated profile); clear, the rest is the stored value of the key.
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_gui.h"
#include "platform/pm/pm.h"

#include <QByteArray>
#include <QDir>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

HAB hab = NULLHANDLE;
HWND frame = NULLHANDLE;
QString profilePath;
int64_t fakeSeconds = 1000000000;

MRESULT ClientProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

SWP Position() {
    SWP swp{};
    FUZZ_CHECK(WinQueryWindowPos(frame, &swp));
    return swp;
}

bool SamePlace(const SWP& a, const SWP& b) {
    return a.x == b.x && a.y == b.y && a.cx == b.cx && a.cy == b.cy;
}

// Writes the file and gives it a new modification time, so that the profile reader cannot
// take a cached copy of the previous input for this one.
void WriteProfile(const char* bytes, size_t size) {
    const QByteArray path = profilePath.toLocal8Bit();
    const int fd = open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    FUZZ_CHECK(fd >= 0);
    FUZZ_CHECK(write(fd, bytes, size) == static_cast<ssize_t>(size));
    const timespec times[2] = {{fakeSeconds, 0}, {fakeSeconds, 0}};
    fakeSeconds++;
    FUZZ_CHECK(futimens(fd, times) == 0);
    close(fd);
}

// A stored size up to 16384 a side is restored (larger ones are refused), and the frame's
// backing surface then takes up to 1 GB: values with any number above 4096 are not restored
// here, so that every input stays quick and small.
bool AsksForAHugeFrame() {
    QSettings settings(profilePath, QSettings::IniFormat);
    const QString value = settings.value(QStringLiteral("Kaleidra/WinPos")).toString();
    static const QRegularExpression number(QStringLiteral("\\d+"));
    for (auto it = number.globalMatch(value); it.hasNext();) {
        QString digits = it.next().captured(0);
        while (digits.size() > 1 && digits.startsWith(QLatin1Char('0')))
            digits.remove(0, 1);
        if (digits.size() > 4 || digits.toInt() > 4096)
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // On a memory file system where there is one: every input writes the profile.
    char configDir[] = "/dev/shm/vortexa-fuzz-profile-XXXXXX";
    if (mkdtemp(configDir) == nullptr) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    setenv("XDG_CONFIG_HOME", configDir, 1);
    hab = FuzzGuiStart();
    WinRegisterClass(hab, "FuzzProfile", ClientProc, 0, 0);
    ULONG flags = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_MINBUTTON | FCF_MAXBUTTON;
    HWND client = NULLHANDLE;
    frame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, "FuzzProfile", "fuzz", 0, NULLHANDLE, 0,
                               &client);
    if (frame == NULLHANDLE) {
        std::fprintf(stderr, "fuzz_profile: no frame window\n");
        std::exit(1);
    }
    profilePath = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                  QStringLiteral("/vortexa/profile.ini");
    QDir().mkpath(QStringLiteral("%1/vortexa").arg(configDir));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const char* rest = reinterpret_cast<const char*>(data) + 1;
    if (data[0] & 1) {
        WriteProfile(rest, size - 1);
    } else {
        WriteProfile("", 0);
        QSettings settings(profilePath, QSettings::IniFormat);
        settings.setValue(QStringLiteral("Kaleidra/WinPos"),
                          QString::fromUtf8(rest, static_cast<qsizetype>(size - 1)));
        settings.sync();
    }

    if (AsksForAHugeFrame()) {
        FuzzGuiDrain(hab);
        return 0;
    }
    FUZZ_CHECK(WinSetWindowPos(frame, HWND_TOP, 40, 30, 320, 240, SWP_MOVE | SWP_SIZE));
    const SWP before = Position();
    if (WinRestoreWindowPos("Kaleidra", "WinPos", frame)) {
        const SWP after = Position();
        FUZZ_CHECK(after.cx > 0 && after.cy > 0 && after.cx <= 32767 && after.cy <= 32767);
        // What start-up restored is what the next close stores, and that comes back: a file
        // read as a profile is one that a store replaces.
        FUZZ_CHECK(WinStoreWindowPos("Kaleidra", "WinPos", frame));
        FUZZ_CHECK(WinSetWindowPos(frame, HWND_TOP, 40, 30, 320, 240, SWP_MOVE | SWP_SIZE));
        FUZZ_CHECK(WinRestoreWindowPos("Kaleidra", "WinPos", frame));
        FUZZ_CHECK(SamePlace(Position(), after));
    } else {
        FUZZ_CHECK(SamePlace(Position(), before));
    }
    FuzzGuiDrain(hab);
    return 0;
}
