// Dialogs from a small template: controls at their dialog-unit places with their texts, the
// messages clicks bring, radio groups, item text limits, Tab order and the frame's close.
#include "platform/pm/pm.h"
#include "platform/pm/pm_internal.h" // GuiWaitForEvents
#include "platform/pm/qt/qt_access.h"
#include "testing/core/watchdog.h"
#include "testing/gui/pm_windows.h"
#include "testing/gui/sent_calls.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <thread>

using vortexa::testing::Recorded;
using vortexa::testing::WaitForSentCalls;
using vortexa::testing::Watchdog;

namespace {

constexpr ULONG ENTRY = WS_VISIBLE | WS_TABSTOP | ES_LEFT | ES_MARGIN | ES_AUTOSCROLL;
constexpr ULONG PUSH = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
constexpr ULONG RADIO = WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON;
constexpr ULONG LABEL = WS_VISIBLE | WS_GROUP | SS_TEXT | DT_LEFT | DT_TOP;

// clang-format off
const DLGITEMDEF items[] = {
    {11, WC_ENTRYFIELD, "hello",   5, 60, 60,  8, ENTRY,                            "8.Helv"},
    {12, WC_BUTTON,     "Go",      70, 58, 30, 12, PUSH,                            nullptr},
    {13, WC_STATIC,     "Sizes",   5, 48, 30,  8, LABEL,                            nullptr},
    {14, WC_BUTTON,     "Small",   5, 38, 40, 10, RADIO,                            nullptr},
    {15, WC_BUTTON,     "Large",   5, 28, 40, 10, RADIO,                            nullptr},
    {16, WC_STATIC,     "Other",   50, 48, 30, 8, LABEL,                            nullptr},
    {17, WC_BUTTON,     "Alone",   50, 38, 40, 10, RADIO,                           nullptr},
    {18, WC_STATIC,     "Box",     2,  2, 96, 22, WS_VISIBLE | WS_GROUP | SS_GROUPBOX, "10.Helv"},
    {19, WC_ENTRYFIELD, "",        8,  6, 40,  8, ENTRY,                            nullptr},
};
// clang-format on
const DLGTEMPLATEDEF dialogTemplate = {200,
                                       850,
                                       "Test dialog",
                                       10,
                                       20,
                                       110,
                                       75,
                                       WS_VISIBLE | FS_DLGBORDER,
                                       FCF_TITLEBAR,
                                       "8.Helv",
                                       0,
                                       items,
                                       sizeof items / sizeof items[0]};
const PMRESOURCE resources[] = {{RT_DIALOG, 200, &dialogTemplate}};

bool visibleAtInit = true;
MRESULT DialogProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    Recorded().push_back({hwnd, msg, mp1, mp2});
    if (msg == WM_INITDLG) {
        visibleAtInit = PmWidgetOf(hwnd) && PmWidgetOf(hwnd)->isVisible();
        return MRFROMLONG(TRUE);
    }
    if (msg == WM_COMMAND || msg == WM_CONTROL)
        return nullptr; // handled; the default would dismiss the dialog
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

class DialogsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        hab = WinInitialize(0);
        hmq = WinCreateMsgQueue(hab, 0);
        ASSERT_TRUE(WinBindResources(NULLHANDLE, resources, 1));
        Recorded().clear();
        dlg = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, DialogProc, NULLHANDLE, 200, nullptr);
        ASSERT_NE(dlg, NULLHANDLE);
    }
    void TearDown() override {
        WinDestroyWindow(dlg);
        WinDestroyMsgQueue(hmq);
        WinTerminate(hab);
    }
    QWidget* Item(ULONG id) { return PmWidgetOf(WinWindowFromID(dlg, id)); }
    // Takes the next posted message of the kind, or fails.
    QMSG Take(ULONG msg) {
        QMSG m{};
        EXPECT_TRUE(WinPeekMsg(hab, &m, NULLHANDLE, msg, msg, PM_REMOVE)) << "message " << msg;
        return m;
    }
    void ClickRadio(ULONG id) {
        auto* radio = qobject_cast<QRadioButton*>(Item(id));
        ASSERT_NE(radio, nullptr);
        QStyleOptionButton option;
        option.initFrom(radio);
        QPoint at = radio->style()
                        ->subElementRect(QStyle::SE_RadioButtonIndicator, &option, radio)
                        .center();
        QTest::mouseClick(radio, Qt::LeftButton, {}, at);
    }
    HAB hab = NULLHANDLE;
    HMQ hmq = NULLHANDLE;
    HWND dlg = NULLHANDLE;
};

TEST_F(DialogsTest, ControlsSitAtTheirDialogUnitPlacesWithTheirTexts) {
    QWidget* top = PmWidgetOf(dlg);
    ASSERT_NE(top, nullptr);
    EXPECT_TRUE(top->isVisible());
    EXPECT_FALSE(visibleAtInit) << "WM_INITDLG comes before the dialog shows";
    EXPECT_EQ(top->windowTitle(), QString("Test dialog"));
    // Dialog units of the template's font, computed here from the font itself: Liberation
    // Sans (Helvetica's metrics), DejaVu Sans where it is not installed.
    const QString face =
        QFontDatabase::hasFamily("Liberation Sans") ? "Liberation Sans" : "DejaVu Sans";
    QFont helv(face);
    helv.setPointSize(8);
    ASSERT_EQ(QFontInfo(Item(12)->font()).family(), face);
    QFontMetricsF fm(helv);
    const QString alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    const double ux = fm.horizontalAdvance(alphabet) / 52.0 / 4.0, uy = fm.height() / 8.0;
    const PmDialogUnits units = PmDialogUnitsFor("8.Helv");
    EXPECT_DOUBLE_EQ(units.x, ux);
    EXPECT_DOUBLE_EQ(units.y, uy);
    auto px = [](double units, double unit) { return int(std::lround(units * unit)); };
    // The first item fixes where the template's origin lies; all others follow from it.
    const DLGITEMDEF& first = items[0];
    QWidget* w0 = Item(first.id);
    ASSERT_NE(w0, nullptr);
    // Entry fields with ES_MARGIN draw their border outside the template rectangle.
    auto templateRect = [&](ULONG id, QWidget* w) {
        return QRect(w->mapTo(top, QPoint(0, 0)), w->size())
            .marginsRemoved(PmOutsideMargins(WinWindowFromID(dlg, id)));
    };
    const QRect r0 = templateRect(first.id, w0);
    const int originX = r0.left() - px(first.x, ux);
    const int originBottom = r0.top() + r0.height() + px(first.y, uy); // Qt y of template y=0
    SWP swp0;
    ASSERT_TRUE(WinQueryWindowPos(WinWindowFromID(dlg, first.id), &swp0));
    for (const DLGITEMDEF& d : items) {
        SCOPED_TRACE(d.id);
        QWidget* w = Item(d.id);
        ASSERT_NE(w, nullptr);
        const QRect r = templateRect(d.id, w);
        EXPECT_EQ(r.left(), originX + px(d.x, ux));
        EXPECT_EQ(r.width(), px(d.x + d.cx, ux) - px(d.x, ux));
        EXPECT_EQ(r.top() + r.height(), originBottom - px(d.y, uy)) << "y counts upward";
        EXPECT_EQ(r.height(), px(d.y + d.cy, uy) - px(d.y, uy));
        SWP swp;
        ASSERT_TRUE(WinQueryWindowPos(WinWindowFromID(dlg, d.id), &swp));
        EXPECT_EQ(swp.y - swp0.y, px(d.y, uy) - px(first.y, uy)) << "PM position, y up";
        EXPECT_EQ(swp.cx, r.width());
        char text[32];
        WinQueryDlgItemText(dlg, d.id, sizeof text, text);
        EXPECT_STREQ(text, d.text);
    }
    EXPECT_EQ(qobject_cast<QLineEdit*>(Item(11))->text(), QString("hello"));
    EXPECT_EQ(qobject_cast<QPushButton*>(Item(12))->text(), QString("Go"));
    EXPECT_EQ(qobject_cast<QLabel*>(Item(13))->text(), QString("Sizes"));
    EXPECT_EQ(qobject_cast<QGroupBox*>(Item(18))->title(), QString("Box"));
    EXPECT_EQ(Item(12)->font().pointSize(), 8) << "inherits the dialog's 8.Helv";
    EXPECT_EQ(Item(18)->font().pointSize(), 10);
    EXPECT_EQ(QFontInfo(Item(18)->font()).family(), face);
    const QMargins none;
    EXPECT_NE(PmOutsideMargins(WinWindowFromID(dlg, 11)), none) << "ES_MARGIN";
    EXPECT_EQ(PmOutsideMargins(WinWindowFromID(dlg, 12)), none);
    EXPECT_EQ(WinWindowFromID(dlg, 999), NULLHANDLE);
    EXPECT_EQ(WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, DialogProc, NULLHANDLE, 201, nullptr),
              NULLHANDLE)
        << "no such template";
}

TEST_F(DialogsTest, PushButtonClickPostsCommand) {
    QTest::mouseClick(Item(12), Qt::LeftButton);
    QMSG m = Take(WM_COMMAND);
    EXPECT_EQ(m.hwnd, dlg);
    EXPECT_EQ(SHORT1FROMMP(m.mp1), 12);
    EXPECT_EQ(SHORT1FROMMP(m.mp2), CMDSRC_PUSHBUTTON);
    Recorded().clear();
    WinDispatchMsg(hab, &m);
    ASSERT_EQ(Recorded().size(), 1u);
    EXPECT_EQ(Recorded()[0].msg, ULONG(WM_COMMAND));
    EXPECT_TRUE(PmWidgetOf(dlg)->isVisible()) << "the procedure handled it";
    // The default handling dismisses the dialog.
    WinDefDlgProc(dlg, WM_COMMAND, MPFROMSHORT(12), nullptr);
    EXPECT_FALSE(PmWidgetOf(dlg)->isVisible());
    EXPECT_TRUE(WinIsWindow(hab, dlg));
}

TEST_F(DialogsTest, RadioClicksPostControlAndStayExclusiveWithinTheirGroup) {
    for (ULONG id : {14, 15, 17})
        EXPECT_FALSE(qobject_cast<QRadioButton*>(Item(id))->isChecked()) << "none at start";
    struct Step {
        ULONG click;
        bool small, large, alone;
    };
    const Step steps[] = {{14, true, false, false},
                          {15, false, true, false},
                          {17, false, true, true}, // another group: "Large" stays
                          {15, false, true, true}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.click);
        ClickRadio(s.click);
        QMSG m = Take(WM_CONTROL);
        EXPECT_EQ(m.hwnd, dlg);
        EXPECT_EQ(SHORT1FROMMP(m.mp1), s.click);
        EXPECT_EQ(SHORT2FROMMP(m.mp1), BN_CLICKED);
        EXPECT_EQ(qobject_cast<QRadioButton*>(Item(14))->isChecked(), s.small);
        EXPECT_EQ(qobject_cast<QRadioButton*>(Item(15))->isChecked(), s.large);
        EXPECT_EQ(qobject_cast<QRadioButton*>(Item(17))->isChecked(), s.alone);
    }
}

TEST_F(DialogsTest, ItemTextKeepsOneByteForTheZero) {
    ASSERT_TRUE(WinSetDlgItemText(dlg, 11, "-0.74272314546484390000000"));
    EXPECT_EQ(qobject_cast<QLineEdit*>(Item(11))->text(), QString("-0.74272314546484390000000"));
    char buffer[21];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(WinQueryDlgItemText(dlg, 11, 20, buffer), 19u);
    EXPECT_STREQ(buffer, "-0.7427231454648439");
    EXPECT_EQ(buffer[20], '#') << "nothing written past the 20 bytes";
    // Typed text is what the program reads back.
    auto* edit = qobject_cast<QLineEdit*>(Item(19));
    edit->setFocus();
    QTest::keyClicks(edit, "1234");
    EXPECT_EQ(WinQueryDlgItemText(dlg, 19, 20, buffer), 4u);
    EXPECT_STREQ(buffer, "1234");
    ASSERT_TRUE(WinSetDlgItemText(dlg, 13, "Sizes now"));
    EXPECT_EQ(qobject_cast<QLabel*>(Item(13))->text(), QString("Sizes now"));
    EXPECT_EQ(WinQueryDlgItemText(dlg, 999, 20, buffer), 0u);
    EXPECT_STREQ(buffer, "");
    EXPECT_FALSE(WinSetDlgItemText(dlg, 999, "x"));
}

// Real Tab presses visit every WS_TABSTOP item in template order, radio buttons included.
TEST_F(DialogsTest, TabFollowsTheTabStopsInTemplateOrder) {
    std::vector<QWidget*> stops;
    for (const DLGITEMDEF& d : items)
        if (d.style & WS_TABSTOP)
            stops.push_back(Item(d.id));
    QWidget* top = PmWidgetOf(dlg);
    top->activateWindow();
    QApplication::setActiveWindow(top);
    stops.front()->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), stops.front());
    for (size_t i = 1; i <= stops.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), stops[i % stops.size()]) << "after Tab " << i;
    }
}

TEST_F(DialogsTest, TitleBarOnlyDialogCannotBeClosedFromTheWindowManager) {
    PmWidgetOf(dlg)->close();
    QMSG m;
    EXPECT_FALSE(WinPeekMsg(hab, &m, NULLHANDLE, WM_CLOSE, WM_CLOSE, PM_REMOVE));
    EXPECT_TRUE(PmWidgetOf(dlg)->isVisible());
    EXPECT_FALSE(PmWidgetOf(dlg)->windowFlags() & Qt::WindowCloseButtonHint);
    // Destroying it takes its items along.
    HWND item = WinWindowFromID(dlg, 11);
    ASSERT_TRUE(WinDestroyWindow(dlg));
    EXPECT_FALSE(WinIsWindow(hab, item));
    EXPECT_EQ(PmWidgetOf(item), nullptr);
    dlg = NULLHANDLE;
}

} // namespace

namespace {

// An ES_MARGIN field's frame lies outside its rectangle: the program moves and sizes the
// rectangle and reads the same back, while the widget stays larger by the margins all round.
TEST_F(DialogsTest, MarginFieldsMoveByTheirTemplateRectangle) {
    const HWND item = WinWindowFromID(dlg, 11);
    const QMargins m = PmOutsideMargins(item);
    ASSERT_FALSE(m.isNull());
    SWP before;
    ASSERT_TRUE(WinQueryWindowPos(item, &before));
    QWidget* w = Item(11);
    const QRect widgetBefore = w->geometry();
    EXPECT_EQ(widgetBefore.size(), QSize(before.cx, before.cy).grownBy(m));
    ASSERT_TRUE(WinSetWindowPos(item, HWND_TOP, before.x + 3, before.y + 2, before.cx - 10,
                                before.cy, SWP_MOVE | SWP_SIZE));
    SWP after;
    ASSERT_TRUE(WinQueryWindowPos(item, &after));
    EXPECT_EQ(after.x, before.x + 3);
    EXPECT_EQ(after.y, before.y + 2);
    EXPECT_EQ(after.cx, before.cx - 10);
    EXPECT_EQ(after.cy, before.cy);
    EXPECT_EQ(w->geometry(), widgetBefore.translated(3, -2).adjusted(0, 0, -10, 0))
        << "y upward: two pels up is two pixels toward Qt's top";
}

// Sees every paint of the application before the widget does.
class PaintWatch : public QObject {
  public:
    std::function<void(QObject*)> onPaint;
    bool eventFilter(QObject* target, QEvent* e) override {
        if (e->type() == QEvent::Paint)
            onPaint(target);
        return false;
    }
};

// A dialog's first paint takes milliseconds: a call another thread sends while its first
// control paints is served before the next control paints, while the message loop waits.
TEST_F(DialogsTest, CallSentWhileAControlPaintsIsServedBeforeTheNextOne) {
    Watchdog dog("call sent during a dialog's paint");
    std::set<QObject*> controls;
    for (ULONG id = 11; id <= 19; ++id)
        controls.insert(Item(id));
    std::thread worker;
    std::atomic<bool> done{false};
    std::vector<bool> servedBefore; // one per control paint after the first
    PaintWatch watch;
    watch.onPaint = [&](QObject* target) {
        if (controls.count(target) == 0)
            return;
        if (worker.joinable()) {
            servedBefore.push_back(PmWidgetOf(dlg)->windowTitle() == QString("Sent"));
            return;
        }
        worker = std::thread([&] {
            WinSetWindowText(dlg, "Sent");
            done.store(true);
        });
        WaitForSentCalls(1);
    };
    qApp->installEventFilter(&watch);
    QElapsedTimer clock;
    clock.start();
    QTimer tick; // the wait returns at least this often
    tick.start(1);
    while ((!done.load() || servedBefore.empty()) && clock.elapsed() < 2000)
        pm::GuiWaitForEvents();
    qApp->removeEventFilter(&watch);
    if (worker.joinable())
        worker.join();
    EXPECT_TRUE(done.load());
    ASSERT_FALSE(servedBefore.empty()) << "the dialog's controls did not paint";
    EXPECT_TRUE(servedBefore.front());
    EXPECT_EQ(PmWidgetOf(dlg)->windowTitle(), QString("Sent"));
}

} // namespace
