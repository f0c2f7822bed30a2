// Positions in PM coordinates (y upward from the screen's bottom; a frame's position is its
// outer bottom-left corner, a child's is relative to its parent) and the system values.
#include "platform/pm/qt/dialog_style.h"
#include "platform/pm/qt/widgets.h"
#include "platform/pm/qt/window_manager.h"

#include <optional>

#include <QGuiApplication>
#include <QScreen>
#include <QVariant>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace pm::qt {

constexpr int kBorder = 4;    // emulated frame border, every kind of border
constexpr int kTitleBar = 20; // emulated title bar

namespace {
std::unordered_map<HWND, QWidget*> widgets;
// Decorations of the window manager as last measured on a shown frame with a title bar, one for
// frames with a sizing border and one for fixed ones (a window manager may give the two different
// borders); the guess before any measurement matches the emulated decorations, or is none where
// no window manager runs (an X server alone), so that a frame is not placed off by them.
Margins measured[2] = {{4, 24, 4, 4}, {4, 24, 4, 4}};
Margins& MeasuredFor(ULONG fcf) {
    static const bool guessed = [] {
        if (!WindowManagerFrames())
            measured[0] = measured[1] = Margins{};
        return true;
    }();
    (void)guessed;
    return measured[(fcf & FCF_SIZEBORDER) ? 1 : 0];
}
QRect ScreenRect() {
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry() : QRect(0, 0, 640, 480);
}
} // namespace

double PelRatio() {
    QScreen* s = QGuiApplication::primaryScreen();
    const double r = s ? s->devicePixelRatio() : 1.0;
    return r > 0 ? r : 1.0;
}

int ToPels(int logical) {
    return int(std::lround(logical * PelRatio()));
}

int ToLogical(int pels) {
    return int(std::lround(pels / PelRatio()));
}

void RegisterWidget(HWND hwnd, QWidget* widget) {
    widgets[hwnd] = widget;
}
void UnregisterWidget(HWND hwnd) {
    widgets.erase(hwnd);
}
QWidget* WidgetOf(HWND hwnd) {
    auto it = widgets.find(hwnd);
    return it == widgets.end() ? nullptr : it->second;
}

std::vector<HWND> ChildHandlesOf(HWND top) {
    std::vector<HWND> handles;
    QWidget* t = WidgetOf(top);
    if (!t)
        return handles;
    for (const auto& [h, w] : widgets)
        if (w != t && t->isAncestorOf(w))
            handles.push_back(h);
    return handles;
}

bool EmulatedDecorations() {
    const QString p = QGuiApplication::platformName();
    return p == QLatin1String("offscreen") || p == QLatin1String("minimal");
}

Margins EmulatedInsets(ULONG fcf) {
    if (!EmulatedDecorations())
        return {};
    int border = (fcf & (FCF_SIZEBORDER | FCF_DLGBORDER | FCF_BORDER)) ? kBorder : 0;
    int title = (fcf & FCF_TITLEBAR) ? kTitleBar : 0;
    return {border, border + title, border, border};
}

Margins WindowManagerMargins(const QWidget* top, ULONG fcf) {
    QWindow* handle = top->windowHandle();
    const QMargins m = handle ? handle->frameMargins() : QMargins();
    if (!m.isNull()) {
        Margins r{m.left(), m.top(), m.right(), m.bottom()};
        if (!EmulatedDecorations() && (fcf & FCF_TITLEBAR))
            MeasuredFor(fcf) = r;
        return r;
    }
    // Nothing reported: none where the window is shown (or no window manager draws any),
    // else the last measurement until the window manager has framed this window.
    if (EmulatedDecorations() || top->isVisible() || !(fcf & FCF_TITLEBAR))
        return {};
    const QVariant assumed = top->property("pmAssumedMargins");
    if (assumed.isValid()) {
        const QMargins a = assumed.value<QMargins>();
        return {a.left(), a.top(), a.right(), a.bottom()};
    }
    return MeasuredFor(fcf);
}

void AssumeMargins(QWidget* top, const Margins& m) {
    top->setProperty("pmAssumedMargins",
                     QVariant::fromValue(QMargins(m.left, m.top, m.right, m.bottom)));
}

// The decorations a frame with a title bar and sizing border has, as the system values report
// them: the program sizes its main frame, such a frame, from them.
static Margins TitledFrameDecorations() {
    constexpr ULONG kSizable = FCF_TITLEBAR | FCF_SIZEBORDER;
    if (!EmulatedDecorations()) {
        // The window manager may have framed a shown frame since the last measurement (the
        // first one is only a guess): measure again, so that a frame sized from these values
        // gets the client it was sized for the first time.
        for (const auto& [hwnd, w] : widgets)
            if (auto* f = dynamic_cast<FrameWidget*>(w);
                f && (f->createFlags() & kSizable) == kSizable && f->isVisible())
                WindowManagerMargins(f, f->createFlags());
        return MeasuredFor(kSizable);
    }
    // Qt's platform may still add margins of its own (offscreen does): measure them once.
    static const Margins platform = [] {
        QWidget probe(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
        probe.winId();
        QMargins m = probe.windowHandle() ? probe.windowHandle()->frameMargins() : QMargins();
        return Margins{m.left(), m.top(), m.right(), m.bottom()};
    }();
    return {platform.left + kBorder, platform.top + kBorder + kTitleBar, platform.right + kBorder,
            platform.bottom + kBorder};
}

int ScreenHeight() {
    QRect s = ScreenRect();
    return ToPels(s.y() + s.height());
}

static QRect OuterRect(const QWidget* top, ULONG fcf) {
    Margins m = WindowManagerMargins(top, fcf);
    return top->geometry().marginsAdded(QMargins(m.left, m.top, m.right, m.bottom));
}

bool PmOrigin(HWND hwnd, POINTL* origin) {
    if (hwnd == HWND_DESKTOP) {
        *origin = POINTL{0, 0};
        return true;
    }
    QWidget* w = WidgetOf(hwnd);
    if (!w)
        return false;
    QWidget* top = w->window();
    auto frame = dynamic_cast<FrameWidget*>(top);
    if (w == top) {
        QRect outer = OuterRect(top, frame ? frame->createFlags() : 0);
        *origin = POINTL{ToPels(outer.x()), ScreenHeight() - ToPels(outer.y() + outer.height())};
        return true;
    }
    const QMargins m = OutsideMargins(w); // the template rectangle's corner, not the widget's
    QPoint p =
        top->geometry().topLeft() + w->mapTo(top, QPoint(m.left(), w->height() - m.bottom()));
    *origin = POINTL{ToPels(p.x()), ScreenHeight() - ToPels(p.y())};
    return true;
}

void UpdateScreenRect(HWND client) {
    auto rec = FindWindow(client);
    QWidget* w = WidgetOf(client);
    POINTL o;
    if (!rec || !w || !PmOrigin(client, &o))
        return;
    QWidget* top = w->window();
    bool shown = top->isVisible() && !top->isMinimized() && !w->isHidden();
    std::lock_guard<std::mutex> lock(rec->mutex);
    rec->screenRect = RECTL{o.x, o.y, o.x + ToPels(w->width()), o.y + ToPels(w->height())};
    rec->shown = shown;
}

void NotifyVisibleRegion(HWND client) {
    auto rec = FindWindow(client);
    if (!rec)
        return;
    {
        std::lock_guard<std::mutex> lock(rec->mutex);
        if (!rec->visibleRegionNotify || rec->dying)
            return;
    }
    CallProc(rec, WM_VRNDISABLED, nullptr, nullptr);
    CallProc(rec, WM_VRNENABLED, MPFROMLONG(1), nullptr);
}

} // namespace pm::qt

using namespace pm::qt;
using pm::qt::kBorder;
using pm::qt::kTitleBar;

// WinSetWindowPos: SWP_MOVE, SWP_SIZE (a frame's outer size), SWP_SHOW, SWP_HIDE, SWP_ZORDER
// with HWND_TOP/HWND_BOTTOM, SWP_ACTIVATE. From another thread it runs on the owner's thread.
// Sides are held to kMaxWindowPels, positions to kMaxWindowOffset.
BOOL WinSetWindowPos(HWND hwnd, HWND hwndInsertBehind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl) {
    auto rec = pm::FindWindow(hwnd);
    if (!rec)
        return FALSE;
    // Whatever size is asked for, the window takes at most what it can show.
    cx = std::min(cx, kMaxWindowPels);
    cy = std::min(cy, kMaxWindowPels);
    x = std::clamp(x, -kMaxWindowOffset, kMaxWindowOffset);
    y = std::clamp(y, -kMaxWindowOffset, kMaxWindowOffset);
    return pm::CallOnThread(
               rec->queue,
               [=]() -> MRESULT {
                   QWidget* w = WidgetOf(hwnd);
                   if (!w)
                       return nullptr;
                   auto frame = dynamic_cast<FrameWidget*>(w);
                   std::optional<QRect> placed; // a top-level's requested geometry
                   if (fl & (SWP_MOVE | SWP_SIZE)) {
                       if (w->isWindow()) {
                           ULONG fcf = frame ? frame->createFlags() : 0;
                           QRect outer = OuterRect(w, fcf);
                           if (fl & SWP_SIZE)
                               outer.setSize(
                                   QSize(std::max(ToLogical(cx), 0), std::max(ToLogical(cy), 0)));
                           if (fl & SWP_MOVE)
                               outer.moveTo(ToLogical(x), ToLogical(ScreenHeight() -
                                                                    (y + ToPels(outer.height()))));
                           else if (fl & SWP_SIZE) // PM keeps the bottom-left corner
                               outer.moveBottom(OuterRect(w, fcf).bottom());
                           Margins m = WindowManagerMargins(w, fcf);
                           QRect content =
                               outer.marginsRemoved(QMargins(m.left, m.top, m.right, m.bottom));
                           // Never less than the decorations around a client of one pel: a
                           // window without an inside cannot be shown (Qt unmaps it). It grows
                           // from its top-left corner, so the title bar stays where asked.
                           const Margins in = frame ? frame->insets() : Margins{};
                           content.setWidth(std::max(content.width(), in.left + in.right + 1));
                           content.setHeight(std::max(content.height(), in.top + in.bottom + 1));
                           // Only a window manager could resize it; none where decorations are
                           // emulated.
                           if (frame && !(fcf & FCF_SIZEBORDER) && !EmulatedDecorations())
                               w->setFixedSize(content.size());
                           w->setGeometry(content);
                           placed = content;
                           if (frame)
                               frame->LayoutClient();
                       } else {
                           QWidget* parent = w->parentWidget();
                           const QMargins outside = OutsideMargins(w);
                           QRect g = w->geometry().marginsRemoved(outside);
                           if (fl & SWP_SIZE)
                               g.setSize(
                                   QSize(std::max(ToLogical(cx), 0), std::max(ToLogical(cy), 0)));
                           POINTL po;
                           if ((fl & SWP_MOVE) && PmOrigin(rec->parent, &po)) {
                               // PM position relative to the parent window's bottom-left
                               // corner (a frame's outer corner), made screen-relative and
                               // then relative to the Qt parent widget.
                               QWidget* top = w->window();
                               QPoint global(
                                   ToLogical(po.x + x),
                                   ToLogical(ScreenHeight() - (po.y + y + ToPels(g.height()))));
                               QPoint inTop = global - top->geometry().topLeft();
                               g.moveTopLeft(inTop - parent->mapTo(top, QPoint(0, 0)));
                           }
                           w->setGeometry(g.marginsAdded(outside));
                       }
                   }
                   if (fl & SWP_ZORDER) {
                       if (hwndInsertBehind == HWND_BOTTOM)
                           w->lower();
                       else
                           w->raise();
                   }
                   if (fl & SWP_SHOW) {
                       w->show();
                       // A first show may place the window differently (the offscreen
                       // platform pushes a frame at the screen's corner inward by its own
                       // margin): the position asked for wins.
                       if (placed && w->geometry() != *placed)
                           w->setGeometry(*placed);
                   }
                   if (fl & SWP_HIDE)
                       w->hide();
                   if (fl & SWP_ACTIVATE) {
                       w->raise();
                       w->activateWindow();
                   }
                   if (frame && rec->client != NULLHANDLE)
                       if (auto* client = dynamic_cast<ClientWidget*>(WidgetOf(rec->client)))
                           client->ReportSize();
                   return MRFROMLONG(1);
               })
               ? TRUE
               : FALSE;
}

// WinQueryWindowPos: position (relative to the parent; a frame's outer bottom-left corner on
// the screen), size, and SWP_SHOW/SWP_HIDE/SWP_MINIMIZE in fl.
BOOL WinQueryWindowPos(HWND hwnd, PSWP pswp) {
    auto rec = pm::FindWindow(hwnd);
    if (!rec || pswp == nullptr)
        return FALSE;
    return pm::CallOnThread(rec->queue,
                            [=]() -> MRESULT {
                                QWidget* w = WidgetOf(hwnd);
                                POINTL o, po{0, 0};
                                if (!w || !PmOrigin(hwnd, &o))
                                    return nullptr;
                                QSize size = w->size().shrunkBy(OutsideMargins(w));
                                if (w->isWindow()) {
                                    auto frame = dynamic_cast<FrameWidget*>(w);
                                    size = OuterRect(w, frame ? frame->createFlags() : 0).size();
                                } else if (!PmOrigin(rec->parent, &po)) {
                                    return nullptr;
                                }
                                *pswp = SWP{};
                                pswp->x = o.x - po.x;
                                pswp->y = o.y - po.y;
                                pswp->cx = ToPels(size.width());
                                pswp->cy = ToPels(size.height());
                                pswp->hwnd = hwnd;
                                pswp->fl = w->isVisible() ? SWP_SHOW : SWP_HIDE;
                                if (w->window()->isMinimized())
                                    pswp->fl |= SWP_MINIMIZE;
                                return MRFROMLONG(1);
                            })
               ? TRUE
               : FALSE;
}

// WinMapWindowPoints: between any two windows and HWND_DESKTOP, in PM coordinates.
BOOL WinMapWindowPoints(HWND hwndFrom, HWND hwndTo, PPOINTL prgptl, LONG cwpt) {
    if (cwpt < 0 || (cwpt > 0 && prgptl == nullptr))
        return FALSE;
    HWND probe = hwndFrom != HWND_DESKTOP ? hwndFrom : hwndTo;
    auto rec = pm::FindWindow(probe);
    if (probe != HWND_DESKTOP && !rec)
        return FALSE;
    auto map = [=]() -> MRESULT {
        POINTL from, to;
        if (!PmOrigin(hwndFrom, &from) || !PmOrigin(hwndTo, &to))
            return nullptr;
        for (LONG i = 0; i < cwpt; ++i) {
            prgptl[i].x += from.x - to.x;
            prgptl[i].y += from.y - to.y;
        }
        return MRFROMLONG(1);
    };
    return (rec ? pm::CallOnThread(rec->queue, map) : map()) ? TRUE : FALSE;
}

// WinShowWindow: shows or hides a frame, dialog or item.
BOOL WinShowWindow(HWND hwnd, BOOL fShow) {
    auto rec = pm::FindWindow(hwnd);
    if (!rec)
        return FALSE;
    return pm::CallOnThread(rec->queue,
                            [=]() -> MRESULT {
                                QWidget* w = WidgetOf(hwnd);
                                if (!w)
                                    return nullptr;
                                w->setVisible(fShow != FALSE);
                                return MRFROMLONG(1);
                            })
               ? TRUE
               : FALSE;
}

// WinQuerySysValue: screen size from the primary screen; frame borders and title bar from the
// window manager's decorations as measured on a shown frame (4, 4 and 20 pels before any
// measurement, and always where Qt has no window manager and frames draw their own).
LONG WinQuerySysValue(HWND hwndDesktop, LONG iSysValue) {
    if (hwndDesktop != HWND_DESKTOP && hwndDesktop != NULLHANDLE)
        return 0;
    if (QCoreApplication::instance() == nullptr)
        return 0;
    auto query = [=]() -> MRESULT {
        Margins m = TitledFrameDecorations();
        QRect s = ScreenRect();
        switch (iSysValue) {
        case SV_CXSCREEN:
            return MRFROMLONG(ToPels(s.width()));
        case SV_CYSCREEN:
            return MRFROMLONG(ToPels(s.height()));
        case SV_CXDLGFRAME:
        case SV_CXSIZEBORDER:
            return MRFROMLONG(ToPels(m.left));
        case SV_CYDLGFRAME:
        case SV_CYSIZEBORDER:
            return MRFROMLONG(ToPels(m.bottom));
        case SV_CYTITLEBAR:
            return MRFROMLONG(ToPels(m.top - m.bottom));
        default:
            return nullptr;
        }
    };
    if (pm::GuiIsCurrentThread())
        return LONG(LONGFROMMR(query()));
    // Qt's screens belong to the GUI thread: ask it through its queue.
    for (const auto& w : pm::AllWindows())
        if (w->queue->gui)
            return LONG(LONGFROMMR(pm::CallOnThread(w->queue, query)));
    return 0;
}
