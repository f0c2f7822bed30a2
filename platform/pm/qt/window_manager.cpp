#include "platform/pm/qt/window_manager.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <optional>

namespace pm::qt {

namespace {

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// The window that `window`'s property names, if it names one.
std::optional<xcb_window_t> NamedWindow(xcb_connection_t* connection, xcb_window_t window,
                                        xcb_atom_t property) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, XCB_ATOM_WINDOW, 0, 1),
        nullptr);
    std::optional<xcb_window_t> named;
    if (reply && reply->type == XCB_ATOM_WINDOW && reply->format == 32 &&
        xcb_get_property_value_length(reply) >= 4)
        named = *static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
    std::free(reply);
    return named;
}

bool AskServer() {
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (connection == nullptr || xcb_connection_has_error(connection))
        return true;
    // An atom no client has made yet: no window manager has ever said it runs here.
    const xcb_atom_t check = Atom(connection, "_NET_SUPPORTING_WM_CHECK");
    if (check == XCB_ATOM_NONE)
        return false;
    // Any of the display's screens: the one Qt draws on is not told, and one framed is enough
    // to keep the usual guess. A window manager that ended leaves the root's property naming a
    // window that is gone.
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(connection)); it.rem > 0;
         xcb_screen_next(&it)) {
        const std::optional<xcb_window_t> named = NamedWindow(connection, it.data->root, check);
        if (named && NamedWindow(connection, *named, check) == named)
            return true;
    }
    return false;
}

} // namespace

bool WindowManagerFrames() {
    return QGuiApplication::platformName() != QLatin1String("xcb") || AskServer();
}

} // namespace pm::qt
