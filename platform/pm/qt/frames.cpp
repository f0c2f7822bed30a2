// Frames and clients as Qt widgets: creation with the frame flags, window text, destruction,
// and the events that become WM_SIZE, the visible-region pair and WM_CLOSE.
#include "platform/pm/qt/widgets.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>

namespace pm::qt {

namespace {
Qt::WindowFlags FlagsFor(ULONG fcf, bool dialog) {
    Qt::WindowFlags f = (dialog ? Qt::Tool : Qt::Window) | Qt::CustomizeWindowHint;
    if (fcf & FCF_TITLEBAR)
        f |= Qt::WindowTitleHint;
    if (fcf & FCF_SYSMENU)
        f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (fcf & FCF_MINBUTTON)
        f |= Qt::WindowMinimizeButtonHint;
    if (fcf & FCF_MAXBUTTON)
        f |= Qt::WindowMaximizeButtonHint;
    return f;
}
} // namespace

FrameWidget::FrameWidget(HWND hwnd, ULONG createFlags, bool dialog)
    : QWidget(nullptr, FlagsFor(createFlags, dialog)), hwnd_(hwnd), createFlags_(createFlags),
      dialog_(dialog), insets_(EmulatedInsets(createFlags)) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    winId(); // the platform window reports the window manager's margins from now on
}

bool FrameWidget::closable() const {
    return (createFlags_ & FCF_SYSMENU) != 0;
}

void FrameWidget::SetTitle(const QString& title) {
    setWindowTitle(title);
    if (insets_.top > insets_.bottom)
        update(); // the emulated title bar shows it too
}

void FrameWidget::LayoutClient() {
    auto rec = FindWindow(hwnd_);
    if (!rec || rec->client == NULLHANDLE)
        return;
    if (QWidget* client = WidgetOf(rec->client))
        client->setGeometry(insets_.left, insets_.top,
                            std::max(0, width() - insets_.left - insets_.right),
                            std::max(0, height() - insets_.top - insets_.bottom));
}

void FrameWidget::GeometryChanged(bool notify) {
    auto rec = FindWindow(hwnd_);
    if (!rec || rec->client == NULLHANDLE)
        return;
    UpdateScreenRect(rec->client);
    if (notify)
        NotifyVisibleRegion(rec->client);
}

// The window manager's close (title-bar button, Alt+F4) becomes a posted WM_CLOSE; the widget
// itself stays until WinDestroyWindow. A frame without a system menu cannot be closed.
void FrameWidget::closeEvent(QCloseEvent* event) {
    event->ignore();
    if (!closable())
        return;
    auto rec = FindWindow(hwnd_);
    if (!rec)
        return;
    WinPostMsg(rec->client != NULLHANDLE ? rec->client : hwnd_, WM_CLOSE, nullptr, nullptr);
}

void FrameWidget::resizeEvent(QResizeEvent*) {
    LayoutClient();
    GeometryChanged(false); // the client's own resize sends the messages
}

void FrameWidget::moveEvent(QMoveEvent*) {
    GeometryChanged(true);
}

void FrameWidget::showEvent(QShowEvent*) {
    LayoutClient();
    auto rec = FindWindow(hwnd_);
    if (rec && rec->client != NULLHANDLE) {
        if (auto* client = dynamic_cast<ClientWidget*>(WidgetOf(rec->client)))
            client->ReportSize();
        if (auto c = FindWindow(rec->client))
            Invalidate(c);
    }
    GeometryChanged(true);
}

void FrameWidget::hideEvent(QHideEvent*) {
    GeometryChanged(true);
}

void FrameWidget::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowStateChange)
        GeometryChanged(true);
    QWidget::changeEvent(event);
}

// Emulated decorations (no window manager): a border and a title bar with the window text.
void FrameWidget::paintEvent(QPaintEvent*) {
    if (insets_.left == 0 && insets_.top == 0)
        return;
    QPainter p(this);
    p.fillRect(rect(), QColor(0xc0, 0xc0, 0xc0));
    int title = insets_.top - insets_.bottom;
    if (title > 0) {
        QRect bar(insets_.left, insets_.bottom, width() - insets_.left - insets_.right, title);
        p.fillRect(bar, QColor(0x00, 0x00, 0x80));
        p.setPen(Qt::white);
        p.drawText(bar.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, windowTitle());
    }
}

ClientWidget::ClientWidget(HWND hwnd, std::shared_ptr<Surface> surface, QWidget* parent)
    : QWidget(parent), hwnd_(hwnd), surface_(std::move(surface)) {
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
}

QSize ClientWidget::PelSize() const {
    return QSize(ToPels(width()), ToPels(height()));
}

void ClientWidget::ReportSize() {
    QSize now = PelSize();
    UpdateScreenRect(hwnd_);
    {
        std::lock_guard<std::mutex> lock(surface_->mutex);
        surface_->Resize(now.width(), now.height());
    }
    if (now == reported_ || !created_)
        return;
    QSize before = reported_;
    reported_ = now;
    auto rec = FindWindow(hwnd_);
    if (!rec)
        return;
    {
        std::lock_guard<std::mutex> lock(rec->mutex);
        if (rec->dying)
            return;
    }
    CallProc(rec, WM_SIZE, MPFROM2SHORT(before.width(), before.height()),
             MPFROM2SHORT(now.width(), now.height()));
    NotifyVisibleRegion(hwnd_);
    if (isVisible())
        Invalidate(rec);
}

void ClientWidget::resizeEvent(QResizeEvent*) {
    ReportSize();
}

// Only copies the backing surface to the screen; drawing happens into the surface. The
// surface has the client's size in device pixels and is drawn one pixel to one pixel.
void ClientWidget::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    std::lock_guard<std::mutex> lock(surface_->mutex);
    if (surface_->width == 0 || surface_->height == 0)
        return;
    QImage image(reinterpret_cast<const uchar*>(surface_->pixels.data()), surface_->width,
                 surface_->height, surface_->width * 4, QImage::Format_RGB32);
    const double ratio = PelRatio();
    image.setDevicePixelRatio(ratio);
    if (ratio == 1.0) {
        p.drawImage(event->rect().topLeft(), image, event->rect());
        return;
    }
    p.setClipRegion(event->region());
    p.drawImage(QPointF(0, 0), image);
}

void ApplyText(HWND hwnd, const QString& text) {
    QWidget* w = WidgetOf(hwnd);
    if (auto* frame = dynamic_cast<FrameWidget*>(w))
        frame->SetTitle(text);
    else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        edit->setText(text);
        edit->setCursorPosition(0); // show the beginning, as a new entry-field text does
    } else if (auto* button = qobject_cast<QAbstractButton*>(w))
        button->setText(text);
    else if (auto* label = qobject_cast<QLabel*>(w))
        label->setText(text);
    else if (auto* group = qobject_cast<QGroupBox*>(w))
        group->setTitle(text);
}

void GuiDestroyWidgetsImpl(HWND hwnd) {
    QWidget* w = WidgetOf(hwnd);
    ReleaseCaptureOf(hwnd);
    UnregisterWidget(hwnd);
    if (!w)
        return;
    w->hide();
    w->deleteLater();
}

} // namespace pm::qt

namespace pm {
void GuiDestroyWidgets(HWND hwnd) {
    // The children's handles are already gone from the window table; drop their widgets too.
    for (HWND h : qt::ChildHandlesOf(hwnd)) {
        qt::ReleaseCaptureOf(h);
        qt::UnregisterWidget(h);
    }
    qt::GuiDestroyWidgetsImpl(hwnd);
}
} // namespace pm

using namespace pm::qt;

// WinCreateStdWindow: a top-level frame (FCF_TITLEBAR, SYSMENU, MINBUTTON, MAXBUTTON,
// SIZEBORDER, SHELLPOSITION honoured; the others accepted) with a client of the registered
// class filling it; WM_CREATE reaches the client during the call. Hidden unless flStyle has
// WS_VISIBLE. GUI thread only.
HWND WinCreateStdWindow(HWND hwndParent, ULONG flStyle, PULONG pflCreateFlags, PCSZ pszClientClass,
                        PCSZ pszTitle, ULONG styleClient, HMODULE hmod, ULONG idResources,
                        HWND* phwndClient) {
    if (phwndClient)
        *phwndClient = NULLHANDLE;
    if (hwndParent != HWND_DESKTOP || !pm::GuiIsCurrentThread())
        return NULLHANDLE;
    PFNWP clientProc = nullptr;
    if (pszClientClass != nullptr && *pszClientClass != '\0') {
        clientProc = pm::FindClassProc(pszClientClass);
        if (!clientProc)
            return NULLHANDLE;
    }
    ULONG fcf = pflCreateFlags ? *pflCreateFlags : 0;
    auto queue = pm::CurrentThreadQueue();

    auto frame = std::make_shared<pm::Window>();
    frame->kind = pm::WindowKind::Frame;
    frame->proc = pm::FrameProc;
    frame->style = flStyle;
    frame->createFlags = fcf;
    frame->queue = queue;
    frame->text = pszTitle ? pszTitle : "";
    HWND hwndFrame = pm::AddWindow(frame);

    auto* frameWidget = new FrameWidget(hwndFrame, fcf, false);
    frameWidget->setWindowTitle(QString::fromLocal8Bit(frame->text.c_str()));
    RegisterWidget(hwndFrame, frameWidget);

    HWND hwndClient = NULLHANDLE;
    if (clientProc) {
        auto client = std::make_shared<pm::Window>();
        client->kind = pm::WindowKind::Client;
        client->proc = clientProc;
        client->parent = hwndFrame;
        client->owner = hwndFrame;
        client->frame = hwndFrame;
        client->id = FID_CLIENT;
        client->style = styleClient;
        client->queue = queue;
        client->surface = std::make_shared<pm::Surface>();
        hwndClient = pm::AddWindow(client);
        frame->client = hwndClient;
        RegisterWidget(hwndClient, new ClientWidget(hwndClient, client->surface, frameWidget));
    }

    // The shell's place for a new frame: near the top-left corner, a third of the screen.
    QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry()
                                                    : QRect(0, 0, 640, 480);
    LONG cx = std::max(ToPels(screen.width()) / 3, 160);
    LONG cy = std::max(ToPels(screen.height()) / 3, 120);
    WinSetWindowPos(hwndFrame, HWND_TOP, 32, ScreenHeight() - 32 - cy, cx, cy, SWP_MOVE | SWP_SIZE);

    if (hwndClient != NULLHANDLE) {
        auto client = pm::FindWindow(hwndClient);
        if (client && pm::CallProc(client, WM_CREATE, nullptr, nullptr) != nullptr) {
            WinDestroyWindow(hwndFrame); // WM_CREATE refused the window
            return NULLHANDLE;
        }
        // WM_SIZE for the shell's size comes after WM_CREATE, as on PM.
        if (auto* cw = dynamic_cast<ClientWidget*>(WidgetOf(hwndClient))) {
            cw->SetCreated();
            cw->ReportSize();
        }
    }
    if (flStyle & WS_VISIBLE)
        frameWidget->show();
    if (phwndClient)
        *phwndClient = hwndClient;
    return hwndFrame;
}

// WinSetWindowText: the frame's title or a dialog item's text; from another thread a
// synchronous call into the window's thread.
BOOL WinSetWindowText(HWND hwnd, PCSZ pszText) {
    auto rec = pm::FindWindow(hwnd);
    if (!rec)
        return FALSE;
    std::string text = pszText ? pszText : "";
    return pm::CallOnThread(rec->queue,
                            [hwnd, text]() -> MRESULT {
                                auto rec = pm::FindWindow(hwnd);
                                if (!rec)
                                    return nullptr;
                                {
                                    std::lock_guard<std::mutex> lock(rec->mutex);
                                    rec->text = text;
                                }
                                ApplyText(hwnd, QString::fromLocal8Bit(text.c_str()));
                                return MRFROMLONG(1);
                            })
               ? TRUE
               : FALSE;
}
