// The control panel under a German locale (decimal comma): its fields show and read numbers
// with the decimal point, as under any locale; text stays the user's.
#include "panel/panel_fields.h"
#include "testing/core/locale.h"
#include "testing/gui/panel_fixture.h"

#include <QLocale>
#include <clocale>
#include <cstdlib>

namespace {

using namespace vortexa::testing;

using vortexa::testing::kGermanLocale;

// Before main, so before the fixture's WinInitialize makes Qt's application.
const std::string germanLocale = vortexa::testing::UseGermanLocale();

class GermanPanelTest : public PanelFixture {
  protected:
    void SetUp() override {
        ASSERT_EQ(germanLocale, "");
        PanelFixture::SetUp();
    }
};

TEST_F(GermanPanelTest, NumbersAreCAndTextIsTheUsers) {
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), kGermanLocale);
    EXPECT_GT(MB_CUR_MAX, 1u) << "UTF-8 text must stay multibyte";
    EXPECT_EQ(QLocale().decimalPoint(), QStringLiteral("."));
}

TEST_F(GermanPanelTest, RenderDoneShowsDecimalPoints) {
    SetView(-2.1, -1.55, 3.1);
    SetSize(640, 640);
    renderState.pointsFilled = 204800;
    renderState.pointsReused = 1234;
    renderState.renderSeconds = 0.009;
    ASSERT_TRUE(WinPostMsg(panel, UM_RENDERDONE, MPVOID, MPVOID));
    Pump();
    EXPECT_EQ(FieldText(IDE_SQUARED), "50.000");
    EXPECT_EQ(FieldText(IDE_REUSED), "0.301");
    EXPECT_EQ(FieldText(IDE_SECONDS), "0.009000");
    EXPECT_EQ(FieldText(IDE_XSTART), "-2.10000000000000008881784");
    EXPECT_EQ(FieldText(IDE_YSTART), "-1.55000000000000004440892");
    EXPECT_EQ(FieldText(IDE_XRANGE), "3.10000000000000008881784");
}

// Typed into the real fields, then "Calc this"; the panel then shows what it stored.
TEST_F(GermanPanelTest, CalcThisReadsTypedDecimalPoints) {
    const struct {
        const char* typed;
        double stored;
        const char* shown;
    } cases[] = {
        {"-1.5", -1.5, "-1.50000000000000000000000"},
        {"0.000125", 0.000125, "0.00012500000000000000260"},
        {"2.5e-3", 0.0025, "0.00250000000000000005204"},
        // A comma ends the number, as in every locale: the field reads what comes before it.
        {"-1,5", -1.0, "-1.00000000000000000000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        SetView(0.75, 0.75, 0.75);
        Type(IDE_XSTART, c.typed);
        Type(IDE_YSTART, c.typed);
        Type(IDE_XRANGE, c.typed);
        Click(IDB_CALC);
        EXPECT_EQ(renderState.xStart, c.stored);
        EXPECT_EQ(renderState.yStart, c.stored);
        EXPECT_EQ(renderState.xRange, c.stored);
        RefreshPanel(panel);
        EXPECT_EQ(FieldText(IDE_XSTART), c.shown);
        EXPECT_EQ(FieldText(IDE_XRANGE), c.shown);
    }
}

} // namespace
