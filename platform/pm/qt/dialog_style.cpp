// Template controls sized from their font.
#include "platform/pm/qt/dialog_style.h"

#include <QApplication>
#include <QFontMetrics>
#include <QProxyStyle>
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
} // namespace

QStyle* TemplateButtonStyle() {
    static QStyle* style = [] {
        auto* s = new ButtonStyle;
        s->setParent(qApp); // lives as long as the application
        return s;
    }();
    return style;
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
