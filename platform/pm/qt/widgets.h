// The Qt side of frames and clients: the widgets, the table from handles to widgets, and the
// geometry helpers that turn Qt's coordinates into PM's (y upward from the screen's bottom).
#pragma once

#include "platform/pm/pm_internal.h"

#include <QWidget>

#include <optional>
#include <string>
#include <string_view>

namespace pm::qt {

struct Margins {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// ---- Table of widgets (GUI thread only) ----
void RegisterWidget(HWND hwnd, QWidget* widget);
void UnregisterWidget(HWND hwnd);
QWidget* WidgetOf(HWND hwnd);
// Handles of the registered widgets inside a top-level widget.
std::vector<HWND> ChildHandlesOf(HWND top);
// Shows a window text: a frame's title, a control's text.
void ApplyText(HWND hwnd, const QString& text);
// Calls sent from other threads are served ahead of each paint of this control, as at the
// message loop's wait (GUI thread).
void ServeSentCallsBeforePaint(QWidget* control);

// ---- Geometry ----
// Pels are device pixels: everything the program sees (positions, sizes, mouse points, system
// values, surfaces) counts them; Qt's logical coordinates stay inside this folder. The ratio
// is the primary screen's, one for the whole process, so that positions on any screen and
// surface sizes agree with each other.
double PelRatio();
// The largest side a window takes, in pels: every client keeps a surface of its whole size
// (1 GB at this side), and no screen shows more.
constexpr LONG kMaxWindowPels = 16384;
// Positions are held this far off the screen's origin, in pels: far beyond every screen, and
// far from where a size added in Qt's int coordinates would overflow.
constexpr LONG kMaxWindowOffset = LONG(1) << 24;
int ToPels(int logical);
int ToLogical(int pels);
// True where Qt has no window manager (offscreen, minimal): frames then draw decorations of
// their own inside the top-level widget, so frame and client sizes still differ as on PM.
bool EmulatedDecorations();
// Decorations a frame draws itself (zero where the window manager provides them).
Margins EmulatedInsets(ULONG createFlags);
// The window manager's decorations around a top-level widget (measured when it is shown,
// assumed from the last measurement before that).
Margins WindowManagerMargins(const QWidget* top, ULONG createFlags);
// Until the window manager has framed the window, its decorations are taken to be these (a
// restored profile entry brings the ones measured when it was stored).
void AssumeMargins(QWidget* top, const Margins& m);
int ScreenHeight(); // in pels
// Whether a stored outer frame rectangle (PM coordinates) can come back, with the window
// manager's decorations it will have: not when it has no room for a client of one pel inside
// its decorations, nor when it lies off every screen. Otherwise it stays as it is when 64 pels
// of its title bar lie on a screen, else it is moved as little as brings them onto the screen
// that shows most of it.
bool PlaceStoredFrame(const QWidget* top, const Margins& decorations, SWP* swp);
// Moves an outer rectangle (PM pels) as little as puts it wholly on the primary screen; one
// larger than the screen gets its top-left corner, where the title bar is, on the screen's.
void FitOnScreen(LONG* x, LONG* y, LONG cx, LONG cy);
// Bottom-left corner of a window on the screen in PM coordinates; HWND_DESKTOP is (0, 0).
bool PmOrigin(HWND hwnd, POINTL* origin);
// Refreshes the screen rectangle and shown flag that blits and visible regions read.
void UpdateScreenRect(HWND client);
// Sends WM_VRNDISABLED then WM_VRNENABLED when the window asked for them.
void NotifyVisibleRegion(HWND client);

// A frame or dialog: a top-level widget, title = window text.
class FrameWidget : public QWidget {
  public:
    FrameWidget(HWND hwnd, ULONG createFlags, bool dialog);
    HWND hwnd() const { return hwnd_; }
    ULONG createFlags() const { return createFlags_; }
    Margins insets() const { return insets_; }
    bool closable() const;
    void LayoutClient(); // places the client inside the decorations
    void SetTitle(const QString& title);

  protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;   // keys.cpp
    void keyReleaseEvent(QKeyEvent* event) override; // keys.cpp

  private:
    void GeometryChanged(bool notify);
    HWND hwnd_;
    ULONG createFlags_;
    bool dialog_;
    Margins insets_;
};

// A client: shows its backing surface; input becomes posted messages.
class ClientWidget : public QWidget {
  public:
    ClientWidget(HWND hwnd, std::shared_ptr<Surface> surface, QWidget* parent);
    HWND hwnd() const { return hwnd_; }
    // Resizes the surface and sends WM_SIZE when the size differs from the last one sent.
    void ReportSize();
    QSize PelSize() const; // the client's size in pels, the surface's size
    // Until WM_CREATE has run, size changes only resize the surface.
    void SetCreated() { created_ = true; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;   // keys.cpp
    void keyReleaseEvent(QKeyEvent* event) override; // keys.cpp
    void wheelEvent(QWheelEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override; // drops.cpp
    void dragMoveEvent(QDragMoveEvent* event) override;   // drops.cpp
    void dropEvent(QDropEvent* event) override;           // drops.cpp

  private:
    HWND hwnd_;
    std::shared_ptr<Surface> surface_;
    QSize reported_{0, 0};
    bool created_ = false;
};

// Posts a mouse message to the client, position relative to its bottom-left corner; mp2 carries
// the wheel's delta in its low half.
void PostMouse(ClientWidget* client, ULONG msg, QPointF qtPos, SHORT delta = 0);
void ReleaseCaptureOf(HWND hwnd);
// The program's name and the toolkit options for QApplication (options.cpp).
char** ToolkitArguments(int* argc);
// The value Qt takes for one of its options that take the next argument (the last one given:
// "-display :1" or "--display :1"), or nothing when it was not given (options.cpp).
std::optional<std::string> ToolkitOptionValue(std::string_view name);
// Posts WM_CHAR for a Qt key event to hwnd (keys.cpp).
void PostKey(HWND hwnd, const QKeyEvent* event, bool released);
void InstallDiveTargetProvider();

} // namespace pm::qt
