// Texts fit their controls: a template laid out as tightly as a real control panel (sizes in
// dialog units for an 8-point Helvetica) shows every text whole, in its control and clear of
// its neighbours, with the face and indicators the layer chooses.
#include "platform/pm/pm.h"
#include "platform/pm/qt/qt_access.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QStyleOptionGroupBox>

namespace {

constexpr ULONG ENTRY = WS_VISIBLE | WS_TABSTOP | ES_LEFT | ES_MARGIN | ES_AUTOSCROLL;
constexpr ULONG LABEL = WS_VISIBLE | WS_GROUP | SS_TEXT | DT_LEFT | DT_TOP;
constexpr ULONG PUSH = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
constexpr ULONG RADIO = WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON;
constexpr ULONG GROUP_BOX = WS_VISIBLE | WS_GROUP | SS_GROUPBOX;

// Entry texts are the widest a user sees in them (a four-digit size, a statistics value).
// clang-format off
const DLGITEMDEF items[] = {
    {1,  WC_ENTRYFIELD, "-2.1",                    5, 199, 101,  6, ENTRY,     "8.Helv"},
    {2,  WC_ENTRYFIELD, "-1.5",                    5, 189, 101,  6, ENTRY,     "8.Helv"},
    {3,  WC_ENTRYFIELD, "256",                     5, 166,  31,  6, ENTRY,     "8.Helv"},
    {4,  WC_STATIC,     "x start",               111, 198,  23,  8, LABEL,     "8.Helv"},
    {5,  WC_STATIC,     "y start",               111, 188,  24,  8, LABEL,     "8.Helv"},
    {6,  WC_STATIC,     "Iterations",             43, 165,  36,  8, LABEL,     "8.Helv"},
    {7,  WC_BUTTON,     "Calc this",               8, 149,  52, 12, PUSH,      nullptr},
    {8,  WC_BUTTON,     "<<",                      8, 135,  25, 12, PUSH,      nullptr},
    {9,  WC_BUTTON,     "640x640",                 9, 115,  39, 10, RADIO,     nullptr},
    {10, WC_BUTTON,     "1024x1024",               9,  95,  49, 10, RADIO,     nullptr},
    {11, WC_BUTTON,     "Fit Screen",              9,  85,  45, 10, RADIO,     nullptr},
    {12, WC_BUTTON,     "Custom",                  9,  75,  35, 10, RADIO,     nullptr},
    {13, WC_ENTRYFIELD, "1024",                   53,  77,  17,  6, ENTRY,     "8.Helv"},
    {14, WC_STATIC,     "x",                      73,  76,   5,  8, LABEL,     nullptr},
    {15, WC_ENTRYFIELD, "1024",                   81,  77,  17,  6, ENTRY,     "8.Helv"},
    {16, WC_BUTTON,     "Color seed",             73,  55,  52, 12, PUSH,      nullptr},
    {17, WC_STATIC,     "Calculation Statistics", 11,   3, 115, 46, GROUP_BOX, "10.Helv"},
    {18, WC_ENTRYFIELD, "38.906",                 23,  19,  43,  6, ENTRY,     "8.Helv"},
    {19, WC_STATIC,     "% Squared",              73,  18,  46,  8, LABEL,     "8.Helv"},
};
// clang-format on
const DLGTEMPLATEDEF fitTemplate = {400,
                                    850,
                                    "Fit",
                                    10,
                                    20,
                                    136,
                                    211,
                                    WS_VISIBLE | FS_DLGBORDER,
                                    FCF_TITLEBAR,
                                    "8.Helv",
                                    0,
                                    items,
                                    sizeof items / sizeof items[0]};
const PMRESOURCE resources[] = {{RT_DIALOG, 400, &fitTemplate}};

// QLineEdit keeps this many pixels between its frame and the text on either side.
constexpr int kLineEditTextMargin = 2;

// The rectangle (widget coordinates) in which the control shows its text.
QRect TextArea(QWidget* w) {
    if (auto* radio = qobject_cast<QRadioButton*>(w)) {
        QStyleOptionButton o;
        o.initFrom(radio);
        o.text = radio->text();
        return radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &o, radio);
    }
    if (auto* push = qobject_cast<QPushButton*>(w)) {
        QStyleOptionButton o;
        o.initFrom(push);
        o.text = push->text();
        return push->style()->subElementRect(QStyle::SE_PushButtonContents, &o, push);
    }
    if (auto* group = qobject_cast<QGroupBox*>(w)) {
        QStyleOptionGroupBox o;
        o.initFrom(group);
        o.text = group->title();
        o.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        return group->style()->subControlRect(QStyle::CC_GroupBox, &o, QStyle::SC_GroupBoxLabel,
                                              group);
    }
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        const QMargins m = edit->textMargins();
        return edit->contentsRect()
            .marginsRemoved(m)
            .adjusted(kLineEditTextMargin, 0, -kLineEditTextMargin, 0)
            .adjusted(1, 1, -1, -1); // the one-pixel frame
    }
    return w->contentsRect();
}

QString TextOf(QWidget* w) {
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text();
    if (auto* g = qobject_cast<QGroupBox*>(w))
        return g->title();
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    return qobject_cast<QLabel*>(w)->text();
}

class DialogFitTest : public ::testing::Test {
  protected:
    void SetUp() override {
        hab = WinInitialize(0);
        hmq = WinCreateMsgQueue(hab, 0);
        ASSERT_TRUE(WinBindResources(NULLHANDLE, resources, 1));
        dlg = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, WinDefDlgProc, NULLHANDLE, 400, nullptr);
        ASSERT_NE(dlg, NULLHANDLE);
        QCoreApplication::processEvents();
    }
    void TearDown() override {
        WinDestroyWindow(dlg);
        WinDestroyMsgQueue(hmq);
        WinTerminate(hab);
    }
    QWidget* Item(ULONG id) { return PmWidgetOf(WinWindowFromID(dlg, id)); }
    HAB hab = NULLHANDLE;
    HMQ hmq = NULLHANDLE;
    HWND dlg = NULLHANDLE;
};

// Each text is as wide as its control's text area allows, a line high at most, and the place
// where it is drawn overlaps no other control (a group box frames others, so it is left out).
TEST_F(DialogFitTest, EveryTextFitsItsControlAndStaysClearOfItsNeighbours) {
    QWidget* top = PmWidgetOf(dlg);
    ASSERT_NE(top, nullptr);
    // The texts fit with Helvetica's metrics (Liberation Sans, from fonts-liberation2).
    SCOPED_TRACE("face " + QFontInfo(top->font()).family().toStdString());
    for (const DLGITEMDEF& d : items) {
        SCOPED_TRACE(d.text);
        QWidget* w = Item(d.id);
        ASSERT_NE(w, nullptr);
        const QFontMetrics fm(w->font());
        const QString text = TextOf(w);
        const QRect area = TextArea(w);
        const int width = fm.horizontalAdvance(text);
        EXPECT_LE(width, area.width()) << "text cut on the right";
        EXPECT_GE(area.height(), fm.ascent() + fm.descent()) << "text cut vertically";
        if (qobject_cast<QGroupBox*>(w))
            continue;
        // Where the text is drawn, in the dialog's coordinates.
        QRect drawn(area.left(), area.top(), width, area.height());
        if (auto* label = qobject_cast<QLabel*>(w); label && (label->alignment() & Qt::AlignTop))
            drawn.setHeight(std::min(area.height(), fm.height()));
        drawn.moveTopLeft(w->mapTo(top, drawn.topLeft()));
        for (const DLGITEMDEF& other : items) {
            QWidget* o = Item(other.id);
            if (o == w || qobject_cast<QGroupBox*>(o))
                continue;
            const QRect rect(o->mapTo(top, QPoint(0, 0)), o->size());
            EXPECT_FALSE(drawn.intersects(rect)) << "overlaps " << other.text;
        }
    }
}

// An indicator about a capital letter high leaves the text most of a radio button's width.
TEST_F(DialogFitTest, RadioIndicatorIsAboutACapitalLetterHigh) {
    auto* radio = qobject_cast<QRadioButton*>(Item(9));
    ASSERT_NE(radio, nullptr);
    QStyleOptionButton o;
    o.initFrom(radio);
    const QRect indicator =
        radio->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &o, radio);
    const QFontMetrics fm(radio->font());
    EXPECT_LE(indicator.height(), fm.capHeight() + 2);
    EXPECT_GE(indicator.height(), fm.capHeight() - 2);
    EXPECT_LE(indicator.width(), fm.capHeight() + 2);
}

// A text set by the program shows from its start, however long: the field does not scroll
// to the end, also once it is painted or has had the focus.
TEST_F(DialogFitTest, SetTextShowsItsStart) {
    auto* edit = qobject_cast<QLineEdit*>(Item(1));
    ASSERT_NE(edit, nullptr);
    const char* longText = "-2.1000000000000000888178419700125232338905334472656250";
    edit->setFocus();
    edit->end(false);
    ASSERT_TRUE(WinSetDlgItemText(dlg, 1, longText));
    EXPECT_EQ(edit->cursorPosition(), 0);
    edit->grab(); // paints, which is when the field scrolls to the cursor
    const QRect cursor = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    EXPECT_LE(cursor.left(), TextArea(edit).left() + 2) << "scrolled away";
    EXPECT_EQ(edit->text(), QString(longText));
}

// An entry field is a one-pixel border of the palette's mid colour round the base colour,
// focused or not, and its text starts right inside that border.
TEST_F(DialogFitTest, EntryFieldIsAThinBorderRoundTheBase) {
    auto* edit = qobject_cast<QLineEdit*>(Item(3));
    ASSERT_NE(edit, nullptr);
    for (const bool focused : {false, true}) {
        SCOPED_TRACE(focused ? "focused" : "not focused");
        if (focused)
            edit->setFocus();
        const QImage shown = edit->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRgb mid = edit->palette().color(QPalette::Mid).rgb();
        const QRgb base = edit->palette().color(QPalette::Base).rgb();
        const int w = shown.width(), h = shown.height();
        ASSERT_GT(w, 4);
        ASSERT_GT(h, 4);
        int wrongEdge = 0;
        for (int x = 0; x < w; ++x)
            wrongEdge += (shown.pixel(x, 0) != mid) + (shown.pixel(x, h - 1) != mid);
        for (int y = 0; y < h; ++y)
            wrongEdge += (shown.pixel(0, y) != mid) + (shown.pixel(w - 1, y) != mid);
        EXPECT_EQ(wrongEdge, 0);
        // Past the short text, inside the border: the base colour.
        EXPECT_EQ(shown.pixel(w - 2, 1), base);
        EXPECT_EQ(shown.pixel(w - 2, h - 2), base);
    }
    QStyleOptionFrame o;
    o.initFrom(edit);
    EXPECT_EQ(edit->style()->subElementRect(QStyle::SE_LineEditContents, &o, edit),
              edit->rect().adjusted(1, 1, -1, -1));
}

} // namespace
