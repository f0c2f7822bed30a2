// Where top-level windows may come back on the screen: a stored frame place checked and brought
// within the user's reach, and a new dialog kept on the screen.
#include "platform/pm/qt/widgets.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace pm::qt {

namespace {

// Pels of a title bar that stay on a screen, so that the user can still take the frame by it.
constexpr int kTitleBarReach = 64;

// std::clamp, but an empty range gives its low end instead of undefined behaviour.
int ClampLow(int value, int low, int high) {
    return std::max(low, std::min(value, high));
}

} // namespace

bool PlaceStoredFrame(const QWidget* top, const Margins& decorations, SWP* swp) {
    auto frame = dynamic_cast<const FrameWidget*>(top);
    const Margins in = frame ? frame->insets() : Margins{};
    const Margins& d = decorations;
    const int screenHeight = ScreenHeight();
    QRect outer(ToLogical(swp->x), ToLogical(screenHeight - (swp->y + swp->cy)), ToLogical(swp->cx),
                ToLogical(swp->cy)); // Qt coordinates
    if (outer.width() < d.left + d.right + in.left + in.right + 1 ||
        outer.height() < d.top + d.bottom + in.top + in.bottom + 1)
        return false; // no room for a client: the window could not be shown
    const QRect title(outer.left(), outer.top(), outer.width(), std::max(1, d.top + in.top));
    const int reach = std::min(outer.width(), std::max(1, ToLogical(kTitleBarReach)));
    QScreen* nearest = nullptr; // the screen that shows most of the frame
    qint64 shownMost = 0;
    for (QScreen* s : QGuiApplication::screens()) {
        const QRect g = s->geometry();
        const QRect bar = g.intersected(title);
        if (bar.height() == title.height() && bar.width() >= reach)
            return true; // left where the user put it
        const QRect shown = g.intersected(outer);
        const qint64 area = qint64(shown.width()) * shown.height();
        if (area > shownMost) {
            shownMost = area;
            nearest = s;
        }
    }
    if (nearest == nullptr)
        return false; // off every screen
    const QRect g = nearest->geometry();
    outer.moveTo(ClampLow(outer.left(), g.left() + reach - outer.width(), g.right() + 1 - reach),
                 ClampLow(outer.top(), g.top(), g.bottom() + 1 - title.height()));
    swp->x = ToPels(outer.left());
    swp->y = screenHeight - ToPels(outer.top()) - swp->cy;
    return true;
}

void FitOnScreen(LONG* x, LONG* y, LONG cx, LONG cy) {
    QScreen* s = QGuiApplication::primaryScreen();
    if (s == nullptr)
        return;
    const QRect g = s->geometry();
    const LONG left = ToPels(g.left()), right = ToPels(g.left() + g.width());
    const LONG top = ScreenHeight() - ToPels(g.top()); // PM's y counts upward
    const LONG bottom = ScreenHeight() - ToPels(g.top() + g.height());
    *x = cx > right - left ? left : std::clamp(*x, left, right - cx);
    *y = cy > top - bottom ? top - cy : std::clamp(*y, bottom, top - cy);
}

} // namespace pm::qt
