// The control panel's field read-back: whatever text a field holds (typed, or set through the
// window layer), QueryFieldDouble / QueryFieldInt read only its first 19 characters, never
// write outside their buffers, and leave the value untouched when the text is no number (no
// finite one for a double).
//
// Input: byte 0 picks the field and how the text gets there; the rest is the text.
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_gui.h"
#include "panel/panel_fields.h"
#include "platform/pm/pm.h"
#include "platform/pm/qt/qt_access.h"
#include "resources/dialog.h"
#include "resources/resources.h"

#include <QLineEdit>
#include <QString>
#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

HAB hab = NULLHANDLE;
HWND dialog = NULLHANDLE;

const ULONG fieldIds[] = {IDE_XSTART, IDE_YSTART, IDE_XRANGE,   IDE_ITERATIONS,
                          IDE_WIDTH,  IDE_HEIGHT, IDE_COLORSEED};

// The text as the window layer holds it, all of it.
std::string HeldText(ULONG id) {
    static char text[4096];
    WinQueryDlgItemText(dialog, id, sizeof text, text);
    return text;
}

// "%d" as a C library of 32-bit longs reads a text: spaces, a sign, digits (the rest ignored);
// a number beyond the range gives its nearest end.
bool ThirtyTwoBitLong(const std::string& text, int* value) {
    size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        at++;
    const bool negative = at < text.size() && text[at] == '-';
    if (at < text.size() && (text[at] == '-' || text[at] == '+'))
        at++;
    if (at == text.size() || !std::isdigit(static_cast<unsigned char>(text[at])))
        return false;
    int64_t magnitude = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); at++)
        magnitude = std::min<int64_t>(magnitude * 10 + (text[at] - '0'), int64_t{1} << 40);
    const int64_t signedValue = negative ? -magnitude : magnitude;
    *value = signedValue > INT_MAX   ? INT_MAX
             : signedValue < INT_MIN ? INT_MIN
                                     : static_cast<int>(signedValue);
    return true;
}

bool SameDouble(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    hab = FuzzGuiStart();
    WinBindResources(NULLHANDLE, vortexaResources, vortexaResourceCount);
    // The panel's real dialog, with the default procedure: only the fields matter here.
    dialog = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, WinDefDlgProc, NULLHANDLE, IDD_CONTROLPANEL,
                        nullptr);
    if (dialog == NULLHANDLE) {
        std::fprintf(stderr, "fuzz_panel_fields: the control panel dialog did not load\n");
        std::exit(1);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const ULONG id = fieldIds[data[0] % (sizeof fieldIds / sizeof fieldIds[0])];
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 0x80) {
        // Typed: any Unicode text in the real line edit.
        auto* edit = qobject_cast<QLineEdit*>(PmWidgetOf(WinWindowFromID(dialog, id)));
        FUZZ_CHECK(edit != nullptr);
        edit->setText(QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())));
    } else {
        FUZZ_CHECK(WinSetDlgItemText(dialog, id, bytes.c_str()));
    }

    // What the 19 characters alone give.
    const std::string cut = HeldText(id).substr(0, PANEL_FIELD_CHARS);
    double expectedDouble = 0.0;
    const bool isDouble =
        std::sscanf(cut.c_str(), "%lf", &expectedDouble) == 1 && std::isfinite(expectedDouble);
    int expectedInt = 0;
    const bool isInt = ThirtyTwoBitLong(cut, &expectedInt);

    const double untouchedDouble = -12345.5;
    double d = untouchedDouble;
    FUZZ_CHECK((QueryFieldDouble(dialog, id, &d) == TRUE) == isDouble);
    FUZZ_CHECK(SameDouble(d, isDouble ? expectedDouble : untouchedDouble));
    FUZZ_CHECK(SameDouble(ReadFieldDouble(dialog, id, untouchedDouble), d));

    const int untouchedInt = -424242;
    int i = untouchedInt;
    FUZZ_CHECK((QueryFieldInt(dialog, id, &i) == TRUE) == isInt);
    FUZZ_CHECK(i == (isInt ? expectedInt : untouchedInt));
    FUZZ_CHECK(ReadFieldInt(dialog, id, untouchedInt) == i);
    FuzzGuiDrain(hab);
    return 0;
}
