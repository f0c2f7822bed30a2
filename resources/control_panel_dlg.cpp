// Dialog template 100: the control panel. Dialog units, origin at the lower left, y upward;
// the item order is the z-order and the Tab order.
#include "resources/control_panel_dlg.h"

#include "resources/dialog.h"

namespace {

constexpr ULONG ENTRY = WS_VISIBLE | WS_TABSTOP | ES_LEFT | ES_MARGIN | ES_AUTOSCROLL;
constexpr ULONG ENTRY_RIGHT = WS_VISIBLE | WS_TABSTOP | ES_RIGHT | ES_MARGIN | ES_AUTOSCROLL;
constexpr ULONG LABEL = WS_VISIBLE | WS_GROUP | SS_TEXT | DT_LEFT | DT_TOP;
constexpr ULONG GROUP_BOX = WS_VISIBLE | WS_GROUP | SS_GROUPBOX;
constexpr ULONG PUSH = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
// No radio button carries WS_GROUP: the "x" label before them opens their group.
constexpr ULONG RADIO = WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON;

constexpr PCSZ HELV8 = "8.Helv";
constexpr PCSZ HELV10 = "10.Helv";
constexpr PCSZ INHERIT = nullptr;

// clang-format off
const DLGITEMDEF controlPanelItems[] = {
    {IDE_SECONDS,    WC_ENTRYFIELD, "0",                      23,  29,  43,  6, ENTRY,       HELV8},
    {IDE_SQUARED,    WC_ENTRYFIELD, "0",                      23,  19,  43,  6, ENTRY,       HELV8},
    {IDE_REUSED,     WC_ENTRYFIELD, "0",                      23,   9,  43,  6, ENTRY,       HELV8},
    {IDE_XSTART,     WC_ENTRYFIELD, "-2.1",                    5, 199, 101,  6, ENTRY,       HELV8},
    {IDE_YSTART,     WC_ENTRYFIELD, "-1.5",                    5, 189, 101,  6, ENTRY,       HELV8},
    {IDE_XRANGE,     WC_ENTRYFIELD, "3.1",                     5, 179, 101,  6, ENTRY,       HELV8},
    {IDE_ITERATIONS, WC_ENTRYFIELD, "256",                     5, 166,  31,  6, ENTRY,       HELV8},
    {IDG_STATISTICS, WC_STATIC,     "Calculation Statistics", 11,   3, 115, 46, GROUP_BOX,   HELV10},
    {IDT_SECONDS,    WC_STATIC,     "Seconds",                74,  28,  36,  8, LABEL,       HELV8},
    {IDT_SQUARED,    WC_STATIC,     "% Squared",              73,  18,  46,  8, LABEL,       HELV8},
    {IDT_REUSED,     WC_STATIC,     "% Reused",               73,   8,  46,  8, LABEL,       HELV8},
    {IDE_WIDTH,      WC_ENTRYFIELD, "640",                    53,  77,  17,  6, ENTRY,       HELV8},
    {IDE_HEIGHT,     WC_ENTRYFIELD, "640",                    81,  77,  17,  6, ENTRY,       HELV8},
    {IDT_XSTART,     WC_STATIC,     "x start",               111, 198,  23,  8, LABEL,       HELV8},
    {IDT_YSTART,     WC_STATIC,     "y start",               111, 188,  24,  8, LABEL,       HELV8},
    {IDT_XRANGE,     WC_STATIC,     "x range",               111, 178,  25,  8, LABEL,       HELV8},
    {IDT_ITERATIONS, WC_STATIC,     "Iterations",             43, 165,  36,  8, LABEL,       HELV8},
    {IDB_CALC,       WC_BUTTON,     "Calc this",               8, 149,  52, 12, PUSH,        INHERIT},
    {IDB_SNAP11,     WC_BUTTON,     "Snap 1:1",               73, 111,  52, 12, PUSH,        HELV8},
    {IDB_RESTART,    WC_BUTTON,     "Restart",                73, 149,  52, 12, PUSH,        INHERIT},
    {IDT_TIMES,      WC_STATIC,     "x",                      73,  76,   5,  8, LABEL,       INHERIT},
    {IDB_SNAP22,     WC_BUTTON,     "Snap 2:2",               73,  98,  52, 12, PUSH,        INHERIT},
    {IDB_BACK,       WC_BUTTON,     "<<",                      8, 135,  25, 12, PUSH,        INHERIT},
    {IDB_DEMO,       WC_BUTTON,     "Demo",                   73, 135,  52, 12, PUSH,        INHERIT},
    {IDB_FORWARD,    WC_BUTTON,     ">>",                     35, 135,  25, 12, PUSH,        INHERIT},
    {IDR_SIZE640,    WC_BUTTON,     "640x640",                 9, 115,  39, 10, RADIO,       INHERIT},
    {IDR_SIZE800,    WC_BUTTON,     "800x800",                 9, 105,  39, 10, RADIO,       INHERIT},
    {IDR_SIZE1024,   WC_BUTTON,     "1024x1024",               9,  95,  49, 10, RADIO,       INHERIT},
    {IDR_FITSCREEN,  WC_BUTTON,     "Fit Screen",              9,  85,  45, 10, RADIO,       INHERIT},
    {IDR_CUSTOM,     WC_BUTTON,     "Custom",                  9,  75,  35, 10, RADIO,       INHERIT},
    {IDE_COLORSEED,  WC_ENTRYFIELD, "",                       19,  57,  46,  8, ENTRY_RIGHT, INHERIT},
    {IDB_COLORSEED,  WC_BUTTON,     "Color seed",             73,  55,  52, 12, PUSH,        INHERIT},
};
// clang-format on

} // namespace

const DLGTEMPLATEDEF controlPanelTemplate = {
    IDD_CONTROLPANEL,
    850, // code page
    "Vortexa",
    396,
    52,
    136,
    211,
    WS_VISIBLE | WS_CLIPSIBLINGS | WS_SAVEBITS | FS_DLGBORDER,
    FCF_TITLEBAR, // a title bar only: nothing to close, minimise, maximise or size the panel
    HELV8,
    0, // no initial focus item
    controlPanelItems,
    sizeof controlPanelItems / sizeof controlPanelItems[0],
};
