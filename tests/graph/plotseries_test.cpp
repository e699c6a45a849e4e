/*
 * Checks how probabilities, bin boundaries and coefficient texts turn into pixel positions, and
 * how a whole plot series is built from grid texts. The mappings are tested alone first, against
 * fixed pixels; the BuildPlotSeries fixture then fills a grid and compares the x and y it gets
 * with those same mappings. Reading and writing decimals depends on the default locale, so the
 * tests that do so pin it with a LocaleGuard. Grid rows and points count from 1, and entry 0 of x
 * and y holds no point.
 */
#include "graph/plotseries.h"

#include <gtest/gtest.h>

#include <optional>

#include "locale_guard.h"
#include "platform/convert.h"
#include "platform/grid.h"
#include "tables/scaletables.h"

namespace {

using graph::LinearScalePixelX;
using graph::LogScalePixelX;

struct Tables {
    std::vector<double> prob, quantile, labels, tick, log;
    Tables() {
        tables::BuildNormalTables(prob, quantile, labels);
        tables::BuildTickTables(tick, log);
    }
};

// Built once, on the first call, and then shared read-only by the mapping tests; the fixture
// further down fills its own tables in MainState instead.
const Tables& T() {
    static const Tables tables;
    return tables;
}

// The 665 belongs with the fixture's GraphHeight of 700: the series tests expect y[1] to equal
// Y(0.1) exactly, so the two numbers must change together.
double Y(double p) { return graph::ProbabilityToPixelY(p, 665, T().prob, T().quantile); }
double LogX(double b, double c) { return LogScalePixelX(b, c, 800, T().tick, T().log); }

TEST(ProbabilityToPixelY, SnapsToTheNearestLevelOfTheScale) {
    EXPECT_EQ(Y(0.5), 332.5);
    EXPECT_NEAR(Y(0.9), 212.13, 0.005);
    EXPECT_NEAR(Y(0.1), 452.87, 0.005);
    EXPECT_EQ(Y(0.1) - 332.5, 332.5 - Y(0.9));  // the same level, mirrored
    // Pixel Y grows downwards. p = 1 takes the level 0.9998 and p = 0 the level 0.0002, which lie
    // 0.0079 pixels outside the range 0..665, hence the slightly negative value.
    EXPECT_NEAR(Y(1), -0.0079, 0.0001);
    EXPECT_NEAR(Y(0), 665.0079, 0.0001);
    // Beyond the last level every p takes the last level's Y.
    EXPECT_EQ(Y(0.99995), Y(0.9998));
    EXPECT_EQ(Y(0.00001), Y(0.0002));
    // No interpolation: a p between two levels lands on one of them.
    EXPECT_EQ(Y(0.9001), Y(0.9));
    // Far outside 0..1 still the nearest level, never a stale one.
    EXPECT_EQ(Y(5000000), Y(0.9998));
    EXPECT_EQ(Y(-5000000), Y(0.0002));
}

TEST(LogScalePixelX, PlacesBoundariesOnTheThreeDecades) {
    struct Case {
        double b, c, x;
    };
    // The scale runs from 1 c at 55 to 1000 c at 830, so a decade is 775 / 3 = 258.33 pixels and
    // 10 c lands on 313.33. Boundaries outside it stop at the ends (0.5 and 2000). With c = 0.1
    // some ticks sit a little left of the pure logarithm: 1.1 is 11 c, 55 + 258.33 x 1.0414 =
    // 324.03, but 322.03 is expected.
    const Case cases[] = {
        {1, 1, 55},         {10, 1, 313.33}, {1000, 1, 830},     {0.5, 1, 55},
        {2000, 1, 830},     {0.1, 0.1, 55},  {1, 0.1, 313.33},   {1.1, 0.1, 322.03},
        {2.4, 0.1, 409.55}, {100, 0.1, 826}, {0.001, 0.001, 55}, {24, 0.1, 667.89},
        {25, 0.1, 670.47},  // ticks 210 and 211: offsets 28 and 26
    };
    for (const Case& c : cases) EXPECT_NEAR(LogX(c.b, c.c), c.x, 0.005) << c.b << " " << c.c;
}

TEST(LogScalePixelX, ComparesTheTickTimesTheCoefficientTimesTenInThatOrder) {
    // 0.405 lies midway between the ticks 0.4 and 0.41 at c = 0.1. Multiplied as c x tick x 10
    // the distance to 0.4 is the smaller one; multiplied as c x (tick x 10) it would be 0.41.
    EXPECT_EQ(LogX(0.405, 0.1), LogX(0.4, 0.1));
    // Shows that the two ticks have different pixels, without which the equality above would prove
    // nothing.
    EXPECT_NE(LogX(0.405, 0.1), LogX(0.41, 0.1));
}

TEST(LogScalePixelX, PlacesACoefficientAboveOneLikeOne) {
    // Boundary 2 c sits on the tick 0.2 for any c; with c = 1 that is x0 + 30.
    EXPECT_EQ(LogX(4, 2), LogX(2, 1));
    // Both boundaries are 1000 c and land on 830, whereas 100 at c = 0.1, also 1000 c, lands on
    // 826: the shift of the small coefficients must not reach those above one.
    EXPECT_EQ(LogX(2000, 2), LogX(1000, 1));
}

// A nearest-tick search that starts from a fixed "best distance" would find no tick at all for
// such values; the result must still be an end of the scale.
TEST(LogScalePixelX, SendsABoundaryFarFromEveryTickToTheNearestEnd) {
    EXPECT_EQ(LogX(5e9, 1), 830);
    EXPECT_EQ(LogX(-5e9, 1), 55);
    EXPECT_EQ(LogX(1e300, 0.1), 826);
    EXPECT_EQ(LogX(-1e300, 0.1), 55);
    EXPECT_NEAR(LinearScalePixelX(1e300, 1, 800), 823.65, 0.005);
}

TEST(LinearScalePixelX, PlacesBoundariesOnHalfSteps) {
    struct Case {
        double b, c, x;
    };
    // One c is about 12.71 pixels, (182.05 - 67.70) / 9, and a half step about 6.35, so 1.5 lands
    // on 74.06. 1 c is the lowest position, which 0 and -3 take too; 823.65 is the highest,
    // reached near 60.5 c, so 100 is held there.
    const Case cases[] = {
        {1, 1, 67.70},     {0, 1, 67.70},    {10, 1, 182.05},  {30, 1, 436.15},
        {100, 1, 823.65},  {-3, 1, 67.70},   {1.25, 1, 67.70},  // midway: the lower step
        {0.3, 0.1, 93.11}, {5e9, 1, 823.65}, {1.5, 1, 74.06},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(LinearScalePixelX(c.b, c.c, 800), c.x, 0.005) << c.b << " " << c.c;
}

// The four texts with a comma are accepted whatever the locale. Any other text goes by the
// locale's own decimal sign, which is why "0,05" throws under the decimal point while "0,01" does
// not.
TEST(CoefficientValue, ReadsTheListTextsInEveryLocale) {
    for (const QLocale& locale : {LocaleGuard::DecimalComma(), LocaleGuard::DecimalPoint()}) {
        LocaleGuard guard(locale);
        EXPECT_EQ(graph::CoefficientValue("1"), 1.0);
        EXPECT_EQ(graph::CoefficientValue("0,1"), 0.1);
        EXPECT_EQ(graph::CoefficientValue("0,01"), 0.01);
        EXPECT_EQ(graph::CoefficientValue("0,001"), 0.001);
    }
    {
        LocaleGuard guard(LocaleGuard::DecimalPoint());
        EXPECT_EQ(graph::CoefficientValue("0.05"), 0.05);
        EXPECT_THROW(graph::CoefficientValue("0,05"), platform::Error);
    }
    LocaleGuard guard(LocaleGuard::DecimalComma());
    EXPECT_EQ(graph::CoefficientValue("0,05"), 0.05);
    try {
        graph::CoefficientValue("");
        FAIL() << "an empty text is no number";
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.Text(), "'' is not a valid floating point value");
    }
}

// The powers of ten that "Карманы по данным..." writes into the coefficient box, and the test that
// keeps the digit labels of the axis for them.
TEST(PowerOfTen, IsKnownExactlyAndWrittenAsTheBoxHoldsIt) {
    struct Exponent {
        double c;
        std::optional<int> k;
    };
    // The match is exact, with no tolerance, so a double that is merely close to a power of ten
    // gets no exponent. Zero and negative values give nullopt too.
    for (const Exponent& e : {Exponent{1, 0},
                              {10, 1},
                              {0.1, -1},
                              {0.001, -3},
                              {1e-4, -4},
                              {1e22, 22},
                              {1e-300, -300},
                              {2, std::nullopt},
                              {0.5, std::nullopt},
                              {0.1 + 0.2, std::nullopt},
                              {0, std::nullopt},
                              {-10, std::nullopt}}) {
        EXPECT_EQ(graph::PowerOfTenExponent(e.c), e.k) << e.c;
    }
    EXPECT_EQ(graph::PowerOfTenExponent(0.1 * 0.1), std::nullopt);  // 0,010000000000000002
    struct Text {
        int k;
        const char *comma, *point;
    };
    // From 0 down to -3 the text is the same in both locales, comma included, as CoefficientValue
    // reads those everywhere. From -4 on the decimal sign follows the locale, and the exponent
    // forms hold no decimal sign at all.
    for (const Text& t : {Text{0, "1", "1"},
                          {-1, "0,1", "0,1"},
                          {-3, "0,001", "0,001"},
                          {-4, "0,0001", "0.0001"},
                          {-5, "1E-5", "1E-5"},
                          {2, "100", "100"},
                          {15, "1E15", "1E15"}}) {
        {
            LocaleGuard comma(LocaleGuard::DecimalComma());
            EXPECT_EQ(graph::PowerOfTenText(t.k), t.comma) << t.k;
        }
        LocaleGuard point(LocaleGuard::DecimalPoint());
        const QString text = graph::PowerOfTenText(t.k);
        EXPECT_EQ(text, t.point) << t.k;
        // The box's text reads back as that power, in the locale it was written in.
        EXPECT_EQ(graph::PowerOfTenExponent(graph::CoefficientValue(text)), t.k) << t.k;
    }
}

class BuildPlotSeries : public ::testing::Test {
  protected:
    void SetUp() override {
        state.GraphWidth = 800;
        state.GraphHeight = 700;
        tables::BuildNormalTables(state.NormProbTable, state.NormQuantileTable,
                                  state.ProbAxisLabels);
        tables::BuildTickTables(state.TickValueTable, state.LogTickTable);
    }
    // Fills the grid from row 1 on, boundary in column 1 and fraction in column 2, as
    // decimal-comma texts. Rows left from an earlier call are not cleared.
    void Rows(std::initializer_list<std::pair<const char*, const char*>> rows) {
        int r = 1;
        for (const auto& [bound, fraction] : rows) {
            grid.SetCell(1, r, bound);
            grid.SetCell(2, r, fraction);
            ++r;
        }
    }
    // Whether any black pixel lies in the text row of the labels within columns from..to.
    bool InkIn(int from, int to) const {
        for (int row = 645; row < 645 + 13; ++row)
            for (int col = from; col <= to; ++col)
                if (canvas.Image().pixel(col, row) == qRgb(0, 0, 0)) return true;
        return false;
    }
    void Build(int bins, XScale scale, const QString& coefficient) {
        // The qualification is needed: inside this class the plain name BuildPlotSeries means the
        // fixture itself.
        graph::BuildPlotSeries(state, grid, bins, x, y, scale, coefficient, canvas);
    }

    LocaleGuard locale{LocaleGuard::DecimalComma()};
    MainState state;
    platform::MemoryGrid grid;
    platform::BitmapCanvas canvas;
    // Seven sevens are a marker: a 7 that is still there shows an entry was not written, and a
    // size other than 7 shows the array was resized to bins + 1.
    DoubleArray x{7, 7, 7, 7, 7, 7, 7}, y{7, 7, 7, 7, 7, 7, 7};
};

TEST_F(BuildPlotSeries, GivesEveryBinAPointAndLabelsItsBoundary) {
    Rows({{"1", "0,1"}, {"2", "0,5"}, {"4", "0,9"}});
    Build(3, XScale::Logarithmic, "1");
    EXPECT_EQ(state.DrawMode, 2);
    ASSERT_EQ(x.size(), 4u);
    ASSERT_EQ(y.size(), 4u);
    EXPECT_EQ(x[0], 7);  // entry 0 holds no point and keeps what it had
    // Points and labels use different scales: boundary 1 has its point at 55 on the logarithmic
    // axis, but its label at 1 / 4 x 800 = 200.
    EXPECT_EQ(x[1], LogX(1, 1));
    EXPECT_EQ(x[3], LogX(4, 1));
    EXPECT_EQ(y[1], Y(0.1));
    EXPECT_EQ(y[2], 332.5);
    // Labels at boundary / largest x width, on row 645: 200, 400 and 800.
    EXPECT_FALSE(InkIn(0, 199));
    EXPECT_TRUE(InkIn(200, 210));
    EXPECT_FALSE(InkIn(215, 399));
    EXPECT_TRUE(InkIn(400, 410));
    EXPECT_TRUE(InkIn(800, 810));
}

TEST_F(BuildPlotSeries, UsesTheLinearMappingForTheLinearScale) {
    Rows({{"10", "0,5"}, {"30", "0,9"}});
    Build(2, XScale::Linear, "1");
    EXPECT_EQ(x[1], LinearScalePixelX(10, 1, 800));
    EXPECT_EQ(x[2], LinearScalePixelX(30, 1, 800));
}

// The coefficient text would throw if it were parsed, so a quiet return shows that it is not even
// looked at without bins.
TEST_F(BuildPlotSeries, WithNoBinsReadsNothingAndStillSetsTheMode) {
    Build(0, XScale::Logarithmic, "no number");
    EXPECT_EQ(state.DrawMode, 2);
    EXPECT_EQ(x.size(), 1u);
    EXPECT_EQ(y.size(), 1u);
    EXPECT_EQ(canvas.Image().pixel(400, 650), qRgb(255, 255, 255));
}

TEST_F(BuildPlotSeries, StopsWhereTheFailureIsMet) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> rows;
        const char* coefficient;
        const char* message;
        bool labels, ys;
    };
    // The flags trace the order of work: the grid texts are read before anything is drawn, then
    // come the labels, then Y, and the coefficient is needed only for X. So a bad coefficient
    // leaves labels and Y behind. A largest boundary of 0 fails at the first label: 0 / 0 is an
    // invalid operation, -2 / 0 a division by zero.
    const Case cases[] = {
        {"bad fraction",
         {{"1", "0,5"}, {"2", "x"}},
         "1",
         "'x' is not a valid floating point value",
         false,
         false},
        {"bad boundary",
         {{"1", "0,5"}, {"2,5.", "0,9"}},
         "1",
         "'2,5.' is not a valid floating point value",
         false,
         false},
        {"bad coefficient",
         {{"1", "0,5"}, {"2", "0,9"}},
         "0.1",
         "'0.1' is not a valid floating point value",
         true,
         true},
        {"largest boundary 0",
         {{"0", "0,5"}, {"-2", "0,9"}},
         "1",
         "Invalid floating point operation",
         false,
         false},
        {"largest boundary 0, negative first",
         {{"-2", "0,5"}, {"0", "0,9"}},
         "1",
         "Floating point division by zero",
         false,
         false},
    };
    for (const Case& c : cases) {
        SetUp();
        grid.SetCell(1, 1, c.rows[0].first);
        grid.SetCell(2, 1, c.rows[0].second);
        grid.SetCell(1, 2, c.rows[1].first);
        grid.SetCell(2, 2, c.rows[1].second);
        // All cases share one fixture object, so the marker values have to be put back before each
        // build.
        x.assign(7, 7);
        y.assign(7, 7);
        // A fresh canvas, since the bad coefficient case leaves labels that the cases after it
        // would count as their own ink.
        canvas = platform::BitmapCanvas();
        try {
            Build(2, XScale::Logarithmic, c.coefficient);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const platform::Error& e) {
            EXPECT_EQ(e.Text(), c.message) << c.name;
        }
        // Already resized, mode already 2; X never written.
        EXPECT_EQ(state.DrawMode, 2) << c.name;
        EXPECT_EQ(x.size(), 3u) << c.name;
        EXPECT_EQ(x[1], 7) << c.name;
        EXPECT_EQ(y[1] != 7, c.ys) << c.name;
        EXPECT_EQ(InkIn(0, 869), c.labels) << c.name;
    }
}

}  // namespace
