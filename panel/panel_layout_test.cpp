// The panel as the platform builds it from the template: texts before the first render,
// places of the controls, the preset group and the Tab order.
#include "resources/control_panel_dlg.h"
#include "testing/gui/panel_fixture.h"

#include <QGroupBox>
#include <QLabel>

#include <algorithm>

namespace {

using namespace vortexa::testing;

using LayoutTest = PanelFixture;

QString ShownText(QWidget* w) {
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text();
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    if (auto* g = qobject_cast<QGroupBox*>(w))
        return g->title();
    return QStringLiteral("<unknown widget>");
}

TEST_F(LayoutTest, TemplateTextsUntilTheFirstRender) {
    const DLGTEMPLATEDEF& t = controlPanelTemplate;
    char title[32] = "";
    WinQueryWindowText(panel, sizeof title, title);
    EXPECT_STREQ(title, "Vortexa");
    for (ULONG i = 0; i < t.itemCount; ++i) {
        const DLGITEMDEF& item = t.items[i];
        SCOPED_TRACE("id " + std::to_string(item.id));
        QWidget* w = Control(item.id);
        if (!w)
            continue;
        EXPECT_EQ(ShownText(w).toStdString(), item.text);
        EXPECT_TRUE(w->isVisible());
        EXPECT_TRUE(w->isEnabled());
        if (auto* radio = qobject_cast<QRadioButton*>(w)) {
            EXPECT_FALSE(radio->isChecked()) << "no preset is selected at start";
        }
    }
    // The texts the panel reads back are the template's too.
    EXPECT_EQ(FieldText(IDE_XSTART), "-2.1");
    EXPECT_EQ(FieldText(IDE_YSTART), "-1.5");
    EXPECT_EQ(FieldText(IDE_XRANGE), "3.1");
    EXPECT_EQ(FieldText(IDE_ITERATIONS), "256");
    EXPECT_EQ(FieldText(IDE_WIDTH), "640");
    EXPECT_EQ(FieldText(IDE_HEIGHT), "640");
    EXPECT_EQ(FieldText(IDE_SECONDS), "0");
    EXPECT_EQ(FieldText(IDE_SQUARED), "0");
    EXPECT_EQ(FieldText(IDE_REUSED), "0");
    EXPECT_EQ(FieldText(IDE_COLORSEED), "");
}

// Least-squares line through (units, pels).
struct Line {
    double offset, scale;
};
Line Fit(const std::vector<std::pair<double, double>>& points) {
    double n = points.size(), sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (auto [x, y] : points) {
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    double scale = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    return {(sy - scale * sx) / n, scale};
}

// Every control where the template puts it: one scale per axis maps dialog units to pels,
// y counted upward from the panel's bottom, and each edge lies within a pel of that map.
TEST_F(LayoutTest, EveryControlAtItsTemplatePlace) {
    const DLGTEMPLATEDEF& t = controlPanelTemplate;
    QWidget* dialog = PmWidgetOf(panel);
    ASSERT_NE(dialog, nullptr);
    std::vector<std::pair<double, double>> xs, ys;
    std::vector<QRect> rects;
    for (ULONG i = 0; i < t.itemCount; ++i) {
        QWidget* w = Control(t.items[i].id);
        ASSERT_NE(w, nullptr);
        const DLGITEMDEF& item = t.items[i];
        // An ES_MARGIN entry field draws its border and margin outside the template rectangle
        // (as the panel's platform always did), so its widget is larger by exactly the margins
        // the window layer reports; what remains must sit at the template's place.
        const QMargins outside = PmOutsideMargins(WinWindowFromID(panel, item.id));
        if (!(item.windowClass == WC_ENTRYFIELD && (item.style & ES_MARGIN))) {
            EXPECT_TRUE(outside.isNull()) << "id " << item.id << ": only ES_MARGIN fields";
        }
        QRect r = QRect(w->mapTo(dialog, QPoint(0, 0)), w->size()).marginsRemoved(outside);
        rects.push_back(r);
        xs.push_back({double(item.x), double(r.left())});
        xs.push_back({double(item.x + item.cx), double(r.left() + r.width())});
        // Qt counts y down from the top: the template's top edge is y + cy units up.
        ys.push_back({double(item.y + item.cy), double(r.top())});
        ys.push_back({double(item.y), double(r.top() + r.height())});
    }
    const Line fx = Fit(xs), fy = Fit(ys);
    // One dialog unit is the frame font's unit ("8.Helv"), y growing upward; the unit comes
    // in pels (device pixels), widgets are placed in Qt's logical pixels.
    const PmDialogUnits du = PmDialogUnitsFor("8.Helv");
    const double ratio = PmPelRatio();
    EXPECT_NEAR(fx.scale, du.x / ratio, 0.02);
    EXPECT_NEAR(fy.scale, -du.y / ratio, 0.02);
    for (ULONG i = 0; i < t.itemCount; ++i) {
        const DLGITEMDEF& item = t.items[i];
        SCOPED_TRACE("id " + std::to_string(item.id));
        const QRect& r = rects[i];
        EXPECT_NEAR(r.left(), fx.offset + fx.scale * item.x, 1.0);
        EXPECT_NEAR(r.left() + r.width(), fx.offset + fx.scale * (item.x + item.cx), 1.0);
        EXPECT_NEAR(r.top(), fy.offset + fy.scale * (item.y + item.cy), 1.0);
        EXPECT_NEAR(r.top() + r.height(), fy.offset + fy.scale * item.y, 1.0);
    }
}

TEST_F(LayoutTest, PresetsFormOneExclusiveGroup) {
    const ULONG presets[] = {IDR_SIZE640, IDR_SIZE800, IDR_SIZE1024, IDR_FITSCREEN, IDR_CUSTOM};
    for (ULONG clicked : presets) {
        SCOPED_TRACE(clicked);
        Click(clicked);
        for (ULONG other : presets) {
            auto* radio = qobject_cast<QRadioButton*>(Control(other));
            ASSERT_NE(radio, nullptr);
            EXPECT_EQ(radio->isChecked(), other == clicked) << other;
        }
    }
}

TEST_F(LayoutTest, TabVisitsTheTabStopsInTemplateOrder) {
    const DLGTEMPLATEDEF& t = controlPanelTemplate;
    std::vector<QWidget*> stops;
    for (ULONG i = 0; i < t.itemCount; ++i) {
        if (t.items[i].style & WS_TABSTOP)
            stops.push_back(Control(t.items[i].id));
    }
    ASSERT_FALSE(stops.empty());
    QWidget* dialog = PmWidgetOf(panel);
    ASSERT_NE(dialog, nullptr);
    // Follow Qt's focus chain from the first stop: the stops come in template order.
    std::vector<QWidget*> chain;
    QWidget* w = stops.front();
    for (size_t guard = 0; guard < 200 && chain.size() < stops.size(); ++guard) {
        if (std::find(stops.begin(), stops.end(), w) != stops.end())
            chain.push_back(w);
        w = w->nextInFocusChain();
        if (w == stops.front())
            break;
    }
    EXPECT_EQ(chain, stops);
}

// A title bar only: nothing to close, minimise, maximise or size the panel with.
TEST_F(LayoutTest, PanelFrameOffersOnlyATitleBar) {
    QWidget* dialog = PmWidgetOf(panel);
    ASSERT_NE(dialog, nullptr);
    const Qt::WindowFlags flags = dialog->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowTitleHint);
    EXPECT_FALSE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowSystemMenuHint);
    // A close request from the window manager leaves it on the screen.
    dialog->close();
    Pump();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(WinIsWindow(hab, panel));
}

// Real Tab presses, from the first stop round to it again.
TEST_F(LayoutTest, TabKeyWalksTheStops) {
    const DLGTEMPLATEDEF& t = controlPanelTemplate;
    std::vector<QWidget*> stops;
    for (ULONG i = 0; i < t.itemCount; ++i) {
        if (t.items[i].style & WS_TABSTOP)
            stops.push_back(Control(t.items[i].id));
    }
    ASSERT_FALSE(stops.empty());
    QWidget* dialog = PmWidgetOf(panel);
    dialog->activateWindow();
    QApplication::setActiveWindow(dialog);
    stops.front()->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), stops.front());
    for (size_t i = 1; i <= stops.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), stops[i % stops.size()])
            << "after Tab " << i << ": "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                            : "nothing")
            << " " << ShownText(QApplication::focusWidget()).toStdString();
    }
}

} // namespace
