#include "panel/panel_fields.h"

#include <cstdio>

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
    if (std::sscanf(text, "%lf", &parsed) != 1)
        return FALSE;
    *value = parsed;
    return TRUE;
}

BOOL QueryFieldInt(HWND panel, ULONG id, int* value) {
    char text[PANEL_FIELD_CHARS + 1];
    QueryFieldText(panel, id, text);
    int parsed;
    if (std::sscanf(text, "%d", &parsed) != 1)
        return FALSE;
    *value = parsed;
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
