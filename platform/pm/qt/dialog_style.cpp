// Template controls sized from their font.
#include "platform/pm/qt/dialog_style.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOption>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace pm::qt {

namespace {
const char kOutside[] = "pmOutsideMargins";

class ButtonStyle : public QProxyStyle {
  public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        switch (metric) {
        case PM_ExclusiveIndicatorWidth:
        case PM_ExclusiveIndicatorHeight:
        case PM_IndicatorWidth:
        case PM_IndicatorHeight:
            return IndicatorSide(widget);
        case PM_RadioButtonLabelSpacing:
        case PM_CheckBoxLabelSpacing:
            return std::max(2, IndicatorSide(widget) / 3);
        default:
            return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }

  private:
    // A capital letter's height, and never so small that the mark cannot be seen.
    static int IndicatorSide(const QWidget* widget) {
        const QFontMetrics fm(widget ? widget->font() : QApplication::font());
        return std::max(7, fm.capHeight() + 1);
    }
};
// Entry fields in a thin border of the palette's mid colour on the base colour, text
// reaching the border: as a style sheet would draw them, without the style-sheet machinery,
// which took a quarter of a millisecond a field on the way to the first window.
class EntryStyle : public QProxyStyle {
  public:
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        switch (element) {
        case PE_PanelLineEdit:
            painter->fillRect(option->rect, option->palette.brush(QPalette::Base));
            DrawBorder(option, painter);
            return;
        case PE_FrameLineEdit:
            DrawBorder(option, painter);
            return;
        default:
            QProxyStyle::drawPrimitive(element, option, painter, widget);
        }
    }
    QRect subElementRect(SubElement element, const QStyleOption* option,
                         const QWidget* widget) const override {
        if (element == SE_LineEditContents)
            return option->rect.adjusted(kBorder, kBorder, -kBorder, -kBorder);
        return QProxyStyle::subElementRect(element, option, widget);
    }
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        if (metric == PM_DefaultFrameWidth)
            return kBorder;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

  private:
    static constexpr int kBorder = 1;
    static void DrawBorder(const QStyleOption* option, QPainter* painter) {
        const QRect r = option->rect;
        const QColor edge = option->palette.color(QPalette::Mid);
        painter->fillRect(QRect(r.left(), r.top(), r.width(), kBorder), edge);
        painter->fillRect(QRect(r.left(), r.bottom() - kBorder + 1, r.width(), kBorder), edge);
        painter->fillRect(QRect(r.left(), r.top() + kBorder, kBorder, r.height() - 2 * kBorder),
                          edge);
        painter->fillRect(
            QRect(r.right() - kBorder + 1, r.top() + kBorder, kBorder, r.height() - 2 * kBorder),
            edge);
    }
};

template <class Style> QStyle* OneStyle() {
    static QStyle* style = [] {
        auto* s = new Style;
        s->setParent(qApp); // lives as long as the application
        return s;
    }();
    return style;
}
} // namespace

QStyle* TemplateEntryStyle() {
    return OneStyle<EntryStyle>();
}

QStyle* TemplateButtonStyle() {
    return OneStyle<ButtonStyle>();
}

QMargins EntryMarginsFor(const QFont& font, int templateHeight) {
    const QFontMetrics fm(font);
    constexpr int kBorder = 1; // the field's frame, each side
    const int vertical =
        std::max(1, int(std::ceil((fm.height() + 2 * kBorder - templateHeight) / 2.0)));
    const int horizontal = std::max(1, int(std::lround(fm.averageCharWidth() / 4.0)));
    return QMargins(horizontal, vertical, horizontal, vertical);
}

QMargins OutsideMargins(const QWidget* w) {
    const QVariant v = w ? w->property(kOutside) : QVariant();
    return v.isValid() ? v.value<QMargins>() : QMargins();
}

void SetOutsideMargins(QWidget* w, const QMargins& m) {
    w->setProperty(kOutside, QVariant::fromValue(m));
}

} // namespace pm::qt
