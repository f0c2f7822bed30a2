#include "panel/shown_view.h"

#include "engine/deep/deep_state.h"
#include "engine/render_state.h"
#include "resources/dialog.h"

#include <cstring>

namespace {

// Longer than any text the panel writes into a field (its buffer holds 88 characters).
constexpr ULONG kTextChars = 128;

constexpr ULONG kViewFields[3] = {IDE_XSTART, IDE_YSTART, IDE_XRANGE};

struct ShownView {
    bool deep;
    DeepView view;
    char texts[3][kTextChars];
};

ShownView shown;

void QueryText(HWND panel, ULONG id, char (&text)[kTextChars]) {
    text[0] = '\0';
    WinQueryDlgItemText(panel, id, sizeof text, text);
    text[kTextChars - 1] = '\0';
}

BigFloat* Value(DeepView* view, int field) {
    return field == 0 ? &view->xStart : field == 1 ? &view->yStart : &view->xRange;
}

} // namespace

void NoteShownView(HWND panel) {
    DeepView view;
    ViewParams doubles;
    shown.deep = HeldDeepView(&view, &doubles) &&
                 ViewIsDeep(view, renderState.imageWidth, renderState.imageHeight);
    if (!shown.deep) {
        return;
    }
    shown.view = view;
    for (int i = 0; i < 3; i++) {
        QueryText(panel, kViewFields[i], shown.texts[i]);
    }
}

bool KeptDeepView(HWND panel, double xStart, double yStart, double xRange, int32_t width,
                  int32_t height, DeepView* out) {
    if (!shown.deep) {
        return false;
    }
    const double typed[3] = {xStart, yStart, xRange};
    bool kept = false;
    for (int i = 0; i < 3; i++) {
        char text[kTextChars];
        QueryText(panel, kViewFields[i], text);
        BigFloat* value = Value(out, i);
        if (std::strcmp(text, shown.texts[i]) == 0) {
            *value = *Value(&shown.view, i);
            kept = true;
        } else {
            mpfr_set_prec(value->get(), 64);
            mpfr_set_d(value->get(), typed[i], MPFR_RNDN);
        }
    }
    // A typed x range of 0 or below has no pitch to size the precision by, and a value that is
    // not finite no precision at all: doubles alone, which the exact engines render.
    if (!kept || !mpfr_number_p(out->xStart.get()) || !mpfr_number_p(out->yStart.get()) ||
        !mpfr_number_p(out->xRange.get()) || mpfr_sgn(out->xRange.get()) <= 0) {
        return false;
    }
    RoundDeepView(out, width, height);
    return true;
}

void ResetShownView() {
    shown.deep = false;
}
