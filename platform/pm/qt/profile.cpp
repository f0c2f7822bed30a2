// The user profile: window positions in an INI file in the user's configuration folder
// ($XDG_CONFIG_HOME/vortexa/profile.ini), group = application name, key = key name.
#include "platform/pm/qt/widgets.h"

#include <QGuiApplication>
#include <QScreen>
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

// True when some part of the rectangle (PM coordinates) lies on a screen.
bool OnSomeScreen(const SWP& swp) {
    const int h = pm::qt::ScreenHeight();
    QRect r(swp.x, h - (swp.y + swp.cy), swp.cx, swp.cy); // Qt coordinates
    for (QScreen* s : QGuiApplication::screens())
        if (s->geometry().intersects(r))
            return true;
    return false;
}

} // namespace

// WinStoreWindowPos: stores the frame's outer position and size ("x y cx cy", PM coordinates).
BOOL WinStoreWindowPos(PCSZ pszAppName, PCSZ pszKeyName, HWND hwnd) {
    SWP swp;
    if (!ValidNames(pszAppName, pszKeyName) || !WinQueryWindowPos(hwnd, &swp))
        return FALSE;
    QSettings settings(ProfilePath(), QSettings::IniFormat);
    settings.setValue(Key(pszAppName, pszKeyName),
                      QStringLiteral("%1 %2 %3 %4").arg(swp.x).arg(swp.y).arg(swp.cx).arg(swp.cy));
    settings.sync();
    return settings.status() == QSettings::NoError ? TRUE : FALSE;
}

// WinRestoreWindowPos: gives the frame the stored position and size and shows it. FALSE, and
// nothing changes, when nothing is stored, the value is malformed or lies off every screen.
BOOL WinRestoreWindowPos(PCSZ pszAppName, PCSZ pszKeyName, HWND hwnd) {
    if (!ValidNames(pszAppName, pszKeyName) || !pm::FindWindow(hwnd))
        return FALSE;
    QSettings settings(ProfilePath(), QSettings::IniFormat);
    const QStringList parts = settings.value(Key(pszAppName, pszKeyName))
                                  .toString()
                                  .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != 4)
        return FALSE;
    LONG v[4];
    for (int i = 0; i < 4; ++i) {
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
    if (swp.cx <= 0 || swp.cy <= 0 || swp.cx > 32767 || swp.cy > 32767 || !OnSomeScreen(swp))
        return FALSE;
    return WinSetWindowPos(hwnd, HWND_TOP, swp.x, swp.y, swp.cx, swp.cy,
                           SWP_MOVE | SWP_SIZE | SWP_SHOW);
}
