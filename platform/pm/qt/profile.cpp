// The user profile: window positions in an INI file in the user's configuration folder
// ($XDG_CONFIG_HOME/vortexa/profile.ini), section = application name, key = key name. The file
// is used only when it is a regular file of this user that reads as INI text; a link to it is
// followed and kept. Whatever else is there is left alone: the window starts at its first-start
// placement and one line on standard error says why.
#include "platform/pm/qt/profile_file.h"
#include "platform/pm/qt/profile_lock.h"
#include "platform/pm/qt/widgets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#include <cstdio>
#include <mutex>
#include <set>

namespace {

namespace profile = pm::qt::profile;

QString ProfilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/vortexa/profile.ini");
}

// Names the INI writer keeps as they are, so the file reads the same to every version.
bool ValidName(PCSZ name) {
    if (!name || !*name)
        return false;
    for (PCSZ c = name; *c; ++c)
        if (!((*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9') ||
              *c == '_' || *c == '-' || *c == '.'))
            return false;
    return true;
}

bool ValidNames(PCSZ app, PCSZ key) {
    return ValidName(app) && ValidName(key);
}

std::string Named(const std::string& path, const profile::ProfileFile& file) {
    return file.target == path ? path : path + " (leading to " + file.target + ")";
}

// Says once per run what is wrong with the profile, however often it is looked at.
void ReportRefused(const std::string& path, const profile::ProfileFile& file, bool atStore) {
    static std::mutex mutex;
    static std::set<std::string> said;
    std::lock_guard<std::mutex> lock(mutex);
    if (!said.insert(file.target + '\n' + file.reason).second)
        return;
    if (atStore)
        std::fprintf(stderr, "vortexa: window position not stored: the profile %s %s\n",
                     Named(path, file).c_str(), file.reason.c_str());
    else
        std::fprintf(stderr,
                     "vortexa: the profile %s %s: the window starts at its first-start "
                     "placement, and the profile is not written\n",
                     Named(path, file).c_str(), file.reason.c_str());
}

// Writes value under app/key while holding the profile's lock; FALSE when it did not.
bool Store(PCSZ app, PCSZ key, const std::string& value) {
    const QString qpath = ProfilePath();
    if (!QDir().mkpath(QFileInfo(qpath).path()))
        return false;
    const std::string path = QFile::encodeName(qpath).toStdString();
    profile::ProfileLock lock(path + ".lock");
    switch (lock.outcome()) {
    case profile::ProfileLock::Outcome::Taken:
        break;
    case profile::ProfileLock::Outcome::Held:
        std::fprintf(stderr,
                     "vortexa: window position not stored: the profile %s is locked by %s\n",
                     path.c_str(), lock.holder().c_str());
        return false;
    case profile::ProfileLock::Outcome::Blocked:
        std::fprintf(stderr, "vortexa: window position not stored: %s\n", lock.holder().c_str());
        return false;
    case profile::ProfileLock::Outcome::Failed:
        return false;
    }
    const profile::ProfileFile file = profile::ReadProfileFile(path);
    switch (file.state) {
    case profile::ProfileFile::State::Read:
    case profile::ProfileFile::State::Missing:
        return profile::ReplaceProfileFile(file, profile::WithValue(file.text, app, key, value));
    case profile::ProfileFile::State::Refused:
        ReportRefused(path, file, true);
        return false;
    case profile::ProfileFile::State::Failed:
        return false;
    }
    return false;
}

} // namespace

// WinStoreWindowPos: stores the frame's outer position and size in PM coordinates and the
// window manager's decorations around it ("x y cx cy left top right bottom"), so that a
// restore before the window manager frames the window again gives the same client size.
BOOL WinStoreWindowPos(PCSZ pszAppName, PCSZ pszKeyName, HWND hwnd) {
    SWP swp;
    auto rec = pm::FindWindow(hwnd);
    if (!ValidNames(pszAppName, pszKeyName) || !rec || !WinQueryWindowPos(hwnd, &swp))
        return FALSE;
    pm::qt::Margins m;
    pm::CallOnThread(rec->queue, [&]() -> MRESULT {
        if (QWidget* w = pm::qt::WidgetOf(hwnd); w && w->isWindow())
            m = pm::qt::WindowManagerMargins(w, rec->createFlags);
        return nullptr;
    });
    const QString value = QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8")
                              .arg(swp.x)
                              .arg(swp.y)
                              .arg(swp.cx)
                              .arg(swp.cy)
                              .arg(pm::qt::ToPels(m.left))
                              .arg(pm::qt::ToPels(m.top))
                              .arg(pm::qt::ToPels(m.right))
                              .arg(pm::qt::ToPels(m.bottom));
    return Store(pszAppName, pszKeyName, value.toStdString()) ? TRUE : FALSE;
}

// WinRestoreWindowPos: gives the frame the stored position and size and shows it. FALSE, and
// nothing changes, when nothing is stored, the value is malformed, lies off every screen, is
// too small for the frame's decorations around a client of one pel or larger than a window can
// be (kMaxWindowPels a side). A frame whose title bar is out of reach is moved into it.
BOOL WinRestoreWindowPos(PCSZ pszAppName, PCSZ pszKeyName, HWND hwnd) {
    auto rec = pm::FindWindow(hwnd);
    if (!ValidNames(pszAppName, pszKeyName) || !rec)
        return FALSE;
    const std::string path = QFile::encodeName(ProfilePath()).toStdString();
    const profile::ProfileFile file = profile::ReadProfileFile(path);
    if (file.state == profile::ProfileFile::State::Refused)
        ReportRefused(path, file, false);
    std::string stored;
    if (file.state != profile::ProfileFile::State::Read ||
        !profile::FindValue(file.text, pszAppName, pszKeyName, &stored))
        return FALSE;
    const QStringList parts =
        QString::fromStdString(stored).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != 4 && parts.size() != 8)
        return FALSE;
    LONG v[8] = {};
    for (int i = 0; i < parts.size(); ++i) {
        bool ok = false;
        v[i] = parts[i].toInt(&ok);
        if (!ok)
            return FALSE;
    }
    SWP swp{};
    swp.x = v[0];
    swp.y = v[1];
    swp.cx = v[2];
    swp.cy = v[3];
    // A side beyond what a window takes would be clipped to a frame no screen shows whole.
    if (swp.cx <= 0 || swp.cy <= 0 || swp.cx > pm::qt::kMaxWindowPels ||
        swp.cy > pm::qt::kMaxWindowPels)
        return FALSE;
    for (int i = 4; i < 8; ++i)
        if (v[i] < 0 || v[i] > 512)
            return FALSE;
    // Too small to show, off every screen, or its title bar out of reach (moved into it).
    bool usable = false;
    pm::CallOnThread(rec->queue, [&]() -> MRESULT {
        QWidget* w = pm::qt::WidgetOf(hwnd);
        if (!w || !w->isWindow())
            return nullptr;
        const pm::qt::Margins m =
            parts.size() == 8 ? pm::qt::Margins{pm::qt::ToLogical(v[4]), pm::qt::ToLogical(v[5]),
                                                pm::qt::ToLogical(v[6]), pm::qt::ToLogical(v[7])}
                              : pm::qt::WindowManagerMargins(w, rec->createFlags);
        usable = pm::qt::PlaceStoredFrame(w, m, &swp);
        if (usable && parts.size() == 8)
            pm::qt::AssumeMargins(w, m);
        return nullptr;
    });
    if (!usable)
        return FALSE;
    return WinSetWindowPos(hwnd, HWND_TOP, swp.x, swp.y, swp.cx, swp.cy,
                           SWP_MOVE | SWP_SIZE | SWP_SHOW);
}
