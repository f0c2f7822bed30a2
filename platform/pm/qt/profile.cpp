// The user profile: window positions in an INI file in the user's configuration folder
// ($XDG_CONFIG_HOME/vortexa/profile.ini), group = application name, key = key name.
#include "platform/pm/qt/widgets.h"

#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

namespace {

QString ProfilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/vortexa/profile.ini");
}

bool ValidNames(PCSZ app, PCSZ key) {
    return app && *app && key && *key;
}

QString Key(PCSZ app, PCSZ key) {
    return QString::fromLocal8Bit(app) + QLatin1Char('/') + QString::fromLocal8Bit(key);
}

// True when the profile file, read past QSettings and its cache, holds key=value in the
// application's group. The value is a list of numbers, which the INI writer keeps as it is;
// names are compared as written, which covers names of letters, digits, '_', '-' and '.'.
bool FileHolds(PCSZ app, PCSZ key, const QString& value) {
    QFile file(ProfilePath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray group = '[' + QByteArray(app) + ']';
    const QByteArray line = QByteArray(key) + '=' + value.toLatin1();
    bool inGroup = false;
    for (QByteArray text : file.readAll().split('\n')) {
        text = text.trimmed();
        if (text.startsWith('['))
            inGroup = text == group;
        else if (inGroup && text == line)
            return true;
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
    QSettings settings(ProfilePath(), QSettings::IniFormat);
    settings.setValue(Key(pszAppName, pszKeyName), value);
    settings.sync();
    switch (settings.status()) {
    case QSettings::NoError:
        return TRUE;
    case QSettings::FormatError:
        // Left from reading a malformed line, and it hides whether the write failed after it:
        // the file tells.
        return FileHolds(pszAppName, pszKeyName, value) ? TRUE : FALSE;
    default:
        return FALSE;
    }
}

// WinRestoreWindowPos: gives the frame the stored position and size and shows it. FALSE, and
// nothing changes, when nothing is stored, the value is malformed, lies off every screen, is
// too small for the frame's decorations around a client of one pel or larger than a window can
// be (kMaxWindowPels a side). A frame whose title bar is out of reach is moved into it.
BOOL WinRestoreWindowPos(PCSZ pszAppName, PCSZ pszKeyName, HWND hwnd) {
    auto rec = pm::FindWindow(hwnd);
    if (!ValidNames(pszAppName, pszKeyName) || !rec)
        return FALSE;
    QSettings settings(ProfilePath(), QSettings::IniFormat);
    const QStringList parts = settings.value(Key(pszAppName, pszKeyName))
                                  .toString()
                                  .split(QLatin1Char(' '), Qt::SkipEmptyParts);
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
