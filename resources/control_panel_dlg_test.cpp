// The control panel's template as data: the resource table, the frame and every control row.
#include "resources/control_panel_dlg.h"
#include "resources/dialog.h"
#include "resources/help_dlg.h"
#include "resources/resources.h"

#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>

namespace {

const DLGTEMPLATEDEF* FindDialog(ULONG id) {
    for (ULONG i = 0; i < vortexaResourceCount; ++i) {
        if (vortexaResources[i].type == RT_DIALOG && vortexaResources[i].id == id)
            return static_cast<const DLGTEMPLATEDEF*>(vortexaResources[i].data);
    }
    return nullptr;
}

std::string Text(PCSZ s) {
    return s ? std::string(s) : std::string("<inherit>");
}

TEST(ResourceTable, HoldsTheDialogsAndTheIncludeNamingTheIdHeader) {
    ASSERT_EQ(vortexaResourceCount, 3u);
    EXPECT_EQ(FindDialog(IDD_CONTROLPANEL), &controlPanelTemplate);
    EXPECT_EQ(FindDialog(IDD_HELP), &helpTemplate);
    bool sawInclude = false;
    for (ULONG i = 0; i < vortexaResourceCount; ++i) {
        if (vortexaResources[i].type != RT_DLGINCLUDE)
            continue;
        sawInclude = true;
        EXPECT_EQ(vortexaResources[i].id, 1u);
        EXPECT_STREQ(static_cast<PCSZ>(vortexaResources[i].data), "dialog.h");
    }
    EXPECT_TRUE(sawInclude);
}

TEST(ControlPanelTemplate, FrameIsATitledFixedPanel) {
    const DLGTEMPLATEDEF& t = controlPanelTemplate;
    EXPECT_EQ(t.id, 100u);
    EXPECT_EQ(t.codepage, 850);
    EXPECT_STREQ(t.title, "Vortexa");
    EXPECT_EQ(t.x, 396);
    EXPECT_EQ(t.y, 52);
    EXPECT_EQ(t.cx, 136);
    EXPECT_EQ(t.cy, 211);
    EXPECT_EQ(t.style, WS_VISIBLE | WS_CLIPSIBLINGS | WS_SAVEBITS | FS_DLGBORDER);
    // Title bar only: no system menu, min/max buttons or sizing border.
    EXPECT_EQ(t.createFlags, 1u);
    EXPECT_STREQ(t.font, "8.Helv");
    EXPECT_EQ(t.focusItem, 0u);
    EXPECT_EQ(t.itemCount, 32u);
}

enum class Kind { Entry, EntryRight, Label, GroupBox, Push, Radio };

struct ExpectedItem {
    ULONG id;
    PCSZ windowClass;
    PCSZ text;
    SHORT x, y, cx, cy;
    Kind kind;
    PCSZ font;
};

ULONG StyleOf(Kind k) {
    switch (k) {
    case Kind::Entry:
        return WS_VISIBLE | WS_TABSTOP | ES_LEFT | ES_MARGIN | ES_AUTOSCROLL;
    case Kind::EntryRight:
        return WS_VISIBLE | WS_TABSTOP | ES_RIGHT | ES_MARGIN | ES_AUTOSCROLL;
    case Kind::Label:
        return WS_VISIBLE | WS_GROUP | SS_TEXT | DT_LEFT | DT_TOP;
    case Kind::GroupBox:
        return WS_VISIBLE | WS_GROUP | SS_GROUPBOX;
    case Kind::Push:
        return WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
    case Kind::Radio:
        return WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON;
    }
    return 0;
}

// The panel as laid out, in template order; numeric ids on purpose, so a wrong define in
// dialog.h shows up here too.
// clang-format off
const ExpectedItem expectedItems[] = {
    {101, WC_ENTRYFIELD, "0",                      23,  29,  43,  6, Kind::Entry,      "8.Helv"},
    {102, WC_ENTRYFIELD, "0",                      23,  19,  43,  6, Kind::Entry,      "8.Helv"},
    {103, WC_ENTRYFIELD, "0",                      23,   9,  43,  6, Kind::Entry,      "8.Helv"},
    {104, WC_ENTRYFIELD, "-2.1",                    5, 199, 101,  6, Kind::Entry,      "8.Helv"},
    {105, WC_ENTRYFIELD, "-1.5",                    5, 189, 101,  6, Kind::Entry,      "8.Helv"},
    {106, WC_ENTRYFIELD, "3.1",                     5, 179, 101,  6, Kind::Entry,      "8.Helv"},
    {107, WC_ENTRYFIELD, "256",                     5, 166,  31,  6, Kind::Entry,      "8.Helv"},
    {109, WC_STATIC,     "Calculation Statistics", 11,   3, 115, 46, Kind::GroupBox,   "10.Helv"},
    {110, WC_STATIC,     "Seconds",                74,  28,  36,  8, Kind::Label,      "8.Helv"},
    {111, WC_STATIC,     "% Squared",              73,  18,  46,  8, Kind::Label,      "8.Helv"},
    {112, WC_STATIC,     "% Reused",               73,   8,  46,  8, Kind::Label,      "8.Helv"},
    {113, WC_ENTRYFIELD, "640",                    53,  77,  17,  6, Kind::Entry,      "8.Helv"},
    {114, WC_ENTRYFIELD, "640",                    81,  77,  17,  6, Kind::Entry,      "8.Helv"},
    {115, WC_STATIC,     "x start",               111, 198,  23,  8, Kind::Label,      "8.Helv"},
    {116, WC_STATIC,     "y start",               111, 188,  24,  8, Kind::Label,      "8.Helv"},
    {117, WC_STATIC,     "x range",               111, 178,  25,  8, Kind::Label,      "8.Helv"},
    {118, WC_STATIC,     "Iterations",             43, 165,  36,  8, Kind::Label,      "8.Helv"},
    {122, WC_BUTTON,     "Calc this",               8, 149,  52, 12, Kind::Push,       nullptr},
    {123, WC_BUTTON,     "Snap 1:1",               73, 111,  52, 12, Kind::Push,       "8.Helv"},
    {119, WC_BUTTON,     "Restart",                73, 149,  52, 12, Kind::Push,       nullptr},
    {120, WC_STATIC,     "x",                      73,  76,   5,  8, Kind::Label,      nullptr},
    {121, WC_BUTTON,     "Snap 2:2",               73,  98,  52, 12, Kind::Push,       nullptr},
    {130, WC_BUTTON,     "<<",                      8, 135,  25, 12, Kind::Push,       nullptr},
    {131, WC_BUTTON,     "Demo",                   73, 135,  52, 12, Kind::Push,       nullptr},
    {138, WC_BUTTON,     ">>",                     35, 135,  25, 12, Kind::Push,       nullptr},
    {125, WC_BUTTON,     "640x640",                 9, 115,  39, 10, Kind::Radio,      nullptr},
    {126, WC_BUTTON,     "800x800",                 9, 105,  39, 10, Kind::Radio,      nullptr},
    {127, WC_BUTTON,     "1024x1024",               9,  95,  49, 10, Kind::Radio,      nullptr},
    {128, WC_BUTTON,     "Fit Screen",              9,  85,  45, 10, Kind::Radio,      nullptr},
    {129, WC_BUTTON,     "Custom",                  9,  75,  35, 10, Kind::Radio,      nullptr},
    {134, WC_ENTRYFIELD, "",                       19,  57,  46,  8, Kind::EntryRight, nullptr},
    {135, WC_BUTTON,     "Color seed",             73,  55,  52, 12, Kind::Push,       nullptr},
};
// clang-format on

TEST(ControlPanelTemplate, EveryControlInTemplateOrder) {
    const DLGTEMPLATEDEF& t = controlPanelTemplate;
    ASSERT_EQ(t.itemCount, std::size(expectedItems));
    for (size_t i = 0; i < std::size(expectedItems); ++i) {
        const ExpectedItem& want = expectedItems[i];
        const DLGITEMDEF& got = t.items[i];
        SCOPED_TRACE("item " + std::to_string(i + 1) + " id " + std::to_string(want.id));
        EXPECT_EQ(got.id, want.id);
        EXPECT_EQ(got.windowClass, want.windowClass);
        EXPECT_STREQ(got.text, want.text);
        EXPECT_EQ(got.x, want.x);
        EXPECT_EQ(got.y, want.y);
        EXPECT_EQ(got.cx, want.cx);
        EXPECT_EQ(got.cy, want.cy);
        EXPECT_EQ(got.style, StyleOf(want.kind));
        EXPECT_EQ(Text(got.font), Text(want.font));
    }
}

// Rules the platform relies on when it builds the panel, checked on the data as a whole.
TEST(ControlPanelTemplate, GroupingTabStopsAndBounds) {
    const DLGTEMPLATEDEF& t = controlPanelTemplate;
    std::set<ULONG> ids;
    int firstRadio = -1;
    for (ULONG i = 0; i < t.itemCount; ++i) {
        const DLGITEMDEF& item = t.items[i];
        SCOPED_TRACE("id " + std::to_string(item.id));
        EXPECT_TRUE(ids.insert(item.id).second) << "duplicate id";
        EXPECT_FALSE(item.style & WS_DISABLED);
        if (item.windowClass == WC_ENTRYFIELD) {
            EXPECT_FALSE(item.style & ES_READONLY);
        }
        if (item.windowClass == WC_BUTTON) {
            EXPECT_FALSE(item.style & BS_DEFAULT);
        }
        // Every control lies inside the frame's 136 x 211 units.
        EXPECT_GE(item.x, 0);
        EXPECT_GE(item.y, 0);
        EXPECT_LE(item.x + item.cx, t.cx);
        EXPECT_LE(item.y + item.cy, t.cy);
        bool radio = item.windowClass == WC_BUTTON && (item.style & 0xf) == BS_AUTORADIOBUTTON;
        if (radio && firstRadio < 0)
            firstRadio = static_cast<int>(i);
    }
    ASSERT_GT(firstRadio, 0);
    // The five presets form one group: the last item before them that opens a group is
    // the "x" label, and nothing from the first preset on opens another.
    int opener = firstRadio - 1;
    while (opener >= 0 && !(t.items[opener].style & WS_GROUP))
        --opener;
    ASSERT_GE(opener, 0);
    EXPECT_EQ(t.items[opener].id, ULONG(IDT_TIMES));
    for (ULONG i = firstRadio; i < t.itemCount; ++i)
        EXPECT_FALSE(t.items[i].style & WS_GROUP) << "id " << t.items[i].id;
    for (ULONG i = firstRadio; i < ULONG(firstRadio) + 5; ++i)
        EXPECT_EQ(t.items[i].id, ULONG(IDR_SIZE640) + (i - firstRadio));
    // The ids left free stay free.
    for (ULONG unused : {108u, 124u, 132u, 133u, 136u, 137u})
        EXPECT_EQ(ids.count(unused), 0u) << unused;
}

} // namespace
