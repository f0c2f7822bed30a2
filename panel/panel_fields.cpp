#include "panel/panel_fields.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Query into PANEL_FIELD_CHARS + 1 bytes: the platform keeps that many characters and the
// terminating zero. A failed query leaves an empty text.
void QueryFieldText(HWND panel, ULONG id, char (&text)[PANEL_FIELD_CHARS + 1]) {
    text[0] = '\0';
    WinQueryDlgItemText(panel, id, sizeof text, text);
    text[PANEL_FIELD_CHARS] = '\0';
}

} // namespace

BOOL QueryFieldDouble(HWND panel, ULONG id, double* value) {
    char text[PANEL_FIELD_CHARS + 1];
    QueryFieldText(panel, id, text);
    double parsed;
    // "nan", "inf" and a number beyond the doubles (1e400) give no view: such a view would
    // render one colour and be recorded, copied and saved as a view nothing reads back.
    if (std::sscanf(text, "%lf", &parsed) != 1 || !std::isfinite(parsed))
        return FALSE;
    *value = parsed;
    return TRUE;
}

BOOL QueryFieldInt(HWND panel, ULONG id, int* value) {
    char text[PANEL_FIELD_CHARS + 1];
    QueryFieldText(panel, id, text);
    // The text "%d" takes (spaces, a sign, digits, anything after them ignored), read as a
    // 32-bit long is: a number beyond the range gives its nearest end, never a wrapped value
    // (99999999999 is 2147483647, not 1215752191).
    char* end = nullptr;
    const long long parsed = std::strtoll(text, &end, 10);
    if (end == text)
        return FALSE;
    *value = static_cast<int>(std::clamp<long long>(parsed, INT_MIN, INT_MAX));
    return TRUE;
}

double ReadFieldDouble(HWND panel, ULONG id, double fallback) {
    double value = fallback;
    QueryFieldDouble(panel, id, &value);
    return value;
}

int ReadFieldInt(HWND panel, ULONG id, int fallback) {
    int value = fallback;
    QueryFieldInt(panel, id, &value);
    return value;
}
