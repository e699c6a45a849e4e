#include "analysis/bins.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QRegularExpression>
#include <QString>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "analysis/cumulative.h"
#include "locale_guard.h"
#include "platform/convert.h"
#include "widgets/stringgrid.h"

namespace {

enum class Kind { General, Sample };

// A bin grid as the main window starts it: 5 x 5, editable, bin 1 numbered, count 1; its
// selection event runs the handler of its kind.
struct BinGrid {
    platform::StringGrid grid;
    int count = 1;
    Kind kind;

    explicit BinGrid(Kind k) : kind(k) {
        grid.SetOptions(grid.Options() | platform::goEditing | platform::goRowSizing |
                        platform::goColSizing | platform::goRowMoving | platform::goColMoving);
        grid.SetScrollBarsVisible(false);
        grid.SetCell(0, 1, "1");
        Connect();
    }
    void Connect() {
        grid.OnSelectCell = [this](int col, int row) {
            if (kind == Kind::General) {
                analysis::GeneralBinsSelectCell(grid, col, row, count);
            } else {
                analysis::SampleBinsSelectCell(grid, col, row, count);
            }
        };
    }
    void Type(int row, const QString& text) { grid.SetCell(1, row, text); }
    void Select(int col, int row) { grid.SelectCell(col, row); }

    // Column 0 of rows 1 to the last stored row: the numbers shown and any left behind.
    std::vector<QString> Numbers() const {
        std::vector<QString> numbers;
        for (int i = 1; i < grid.Store().StoredRows(0); ++i) numbers.push_back(grid.Cell(0, i));
        while (!numbers.empty() && numbers.back().isEmpty()) numbers.pop_back();
        return numbers;
    }
};

std::vector<QString> OneTo(int n) {
    std::vector<QString> v;
    for (int i = 1; i <= n; ++i) v.push_back(QString::number(i));
    return v;
}

// ---- one selection from a given state ----

struct SelectCase {
    const char* name;
    Kind kind;
    std::vector<int> boundaryRows;  // rows of column 1 holding a boundary
    int count, rows;                // bin count and row count before the selection
    int col, row;                   // the cell selected
    int newCount, newRows, newCols;
};
void PrintTo(const SelectCase& c, std::ostream* os) { *os << c.name; }

class BinSelection : public ::testing::TestWithParam<SelectCase> {};

TEST_P(BinSelection, KeepsTheCountAsTheRowsAndStopRulesSay) {
    const SelectCase& t = GetParam();
    BinGrid g(t.kind);
    g.grid.OnSelectCell = nullptr;
    for (int r : t.boundaryRows) g.Type(r, QString::number(r * 10));
    g.grid.SetRowCount(t.rows);
    for (int i = 1; i <= t.count; ++i) g.grid.SetCell(0, i, QString::number(i));
    g.count = t.count;
    g.Select(t.col == 2 ? 3 : 2, t.row == 1 ? 2 : 1);  // start elsewhere, unhandled
    g.Connect();

    g.Select(t.col, t.row);
    EXPECT_EQ(g.grid.Cell(0, 0), "№");
    EXPECT_EQ(g.grid.Cell(1, 0), "Границы");
    EXPECT_EQ(g.count, t.newCount);
    EXPECT_EQ(g.grid.RowCount(), t.newRows);
    EXPECT_EQ(g.grid.ColCount(), t.newCols);
    EXPECT_EQ(g.Numbers(), OneTo(t.newCount));
    for (int r : t.boundaryRows) EXPECT_EQ(g.grid.Cell(1, r), QString::number(r * 10));
}

INSTANTIATE_TEST_SUITE_P(
    Bins, BinSelection,
    ::testing::Values(
        // A fresh grid: the general population changes nothing but the headers, a sample renumbers.
        SelectCase{"FreshGeneral", Kind::General, {}, 1, 5, 1, 1, 1, 5, 5},
        SelectCase{"FreshSample", Kind::Sample, {}, 1, 5, 1, 1, 1, 3, 2},
        SelectCase{"EmptyTopGeneral", Kind::General, {}, 1, 5, 1, 2, 1, 5, 5},
        SelectCase{"EmptyTopSample", Kind::Sample, {}, 1, 5, 1, 2, 1, 3, 2},
        // The last numbered row, empty with an empty row below.
        SelectCase{"LastNumberedRowGeneral", Kind::General, {1, 2}, 3, 5, 1, 3, 3, 5, 5},
        SelectCase{"LastNumberedRowSample", Kind::Sample, {1, 2}, 3, 5, 1, 3, 3, 5, 2},
        // Other columns write the headers only.
        SelectCase{"ColumnTwoGeneral", Kind::General, {1, 2}, 2, 4, 2, 1, 2, 4, 5},
        SelectCase{"ColumnFourSample", Kind::Sample, {1}, 2, 4, 4, 2, 2, 4, 5},
        // Boundaries select the count of the last boundary, empty rows one more.
        SelectCase{"BoundaryGeneral", Kind::General, {1, 2, 3}, 4, 6, 1, 2, 3, 5, 5},
        SelectCase{"EmptyRowBelowGeneral", Kind::General, {1, 2, 3}, 3, 5, 1, 4, 4, 6, 2},
        SelectCase{"BoundarySample", Kind::Sample, {1, 2, 3}, 4, 6, 1, 2, 3, 5, 5},
        SelectCase{"EmptyRowBelowSample", Kind::Sample, {1, 2, 3}, 3, 5, 1, 4, 4, 6, 2},
        // An empty row inside the count, under two boundaries: renumbered, columns kept.
        SelectCase{"EmptyInsideCountGeneral", Kind::General, {1, 2, 5}, 5, 7, 1, 3, 6, 8, 5},
        // An empty row elsewhere: renumbered, down to 2 columns.
        SelectCase{"EmptyAwayFromCountGeneral", Kind::General, {1, 4}, 4, 6, 1, 2, 5, 7, 2},
        // A gap counts as a bin; hidden rows count too.
        SelectCase{"GapGeneral", Kind::General, {1, 3}, 1, 3, 1, 1, 3, 5, 5},
        SelectCase{"GapSample", Kind::Sample, {1, 3}, 1, 3, 1, 1, 3, 5, 2}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- typing boundaries and moving on ----

TEST(Bins, TypingAndMovingKeepsTheCountInStep) {
    BinGrid g(Kind::General);
    struct Step {
        int typeRow;  // 0: type nothing
        int selectRow;
        int count, rows;
    };
    const std::vector<Step> steps = {
        {1, 2, 2, 4},  // first boundary, move down: the empty row is bin 2
        {2, 1, 2, 4},  // second boundary, back up to row 1: two bins
        {0, 3, 3, 5},  // into the empty row 3
        {3, 2, 3, 5},  // third boundary, up to row 2: counts the boundaries
        {0, 4, 4, 6},  // into the empty row below
        {0, 3, 3, 5},  // back onto a boundary
    };
    g.Select(2, 1);
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        if (s.typeRow > 0) g.Type(s.typeRow, QString::number(s.typeRow));
        g.Select(1, s.selectRow);
        EXPECT_EQ(g.count, s.count) << "step " << i;
        EXPECT_EQ(g.grid.RowCount(), s.rows) << "step " << i;
        EXPECT_EQ(g.Numbers(), OneTo(s.count)) << "step " << i;
    }
    EXPECT_EQ(g.grid.ColCount(), 2);
}

TEST(Bins, TypedOnTheKeyboardCountsTheTypedBoundaries) {
    LocaleGuard locale(LocaleGuard::DecimalComma());
    BinGrid g(Kind::General);
    g.grid.resize(300, 300);
    g.grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&g.grid));
    g.grid.activateWindow();
    g.grid.setFocus();
    g.Select(1, 1);
    // Key by key to whatever has the focus: the first key opens the cell's editor.
    for (const QString text : {"0,5", "1", "2,5"}) {
        for (QChar ch : text) QTest::keyClick(QApplication::focusWidget(), ch.toLatin1());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    }
    EXPECT_EQ(g.grid.Cell(1, 1), "0,5");
    EXPECT_EQ(g.grid.Cell(1, 3), "2,5");
    EXPECT_EQ(g.count, 4);  // the row moved into counts
    EXPECT_EQ(g.grid.RowCount(), 6);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(g.count, 3);
    EXPECT_EQ(g.grid.RowCount(), 5);
    EXPECT_EQ(g.Numbers(), OneTo(3));
}

TEST(Bins, MoreThanFiftyBoundariesWork) {
    BinGrid g(Kind::General);
    g.Select(2, 1);
    for (int r = 1; r <= 60; ++r) {
        g.Type(r, QString::number(r));
        g.Select(1, r + 1);
        ASSERT_EQ(g.count, r + 1) << "after boundary " << r;
    }
    g.Select(1, 1);
    EXPECT_EQ(g.count, 60);
    EXPECT_EQ(g.grid.RowCount(), 62);
    EXPECT_EQ(g.Numbers(), OneTo(60));

    // Fewer boundaries again: every number below the new count is cleared, past row 49 too.
    for (int r = 11; r <= 60; ++r) g.Type(r, QString());
    g.Select(1, 5);
    EXPECT_EQ(g.count, 10);
    EXPECT_EQ(g.grid.RowCount(), 12);
    EXPECT_EQ(g.Numbers(), OneTo(10));
}

TEST(Bins, CopyTakesTheGeneralBinsAndKeepsOldRowsHidden) {
    BinGrid general(Kind::General), sample(Kind::Sample);
    general.Select(2, 1);
    sample.Select(2, 1);
    for (int r = 1; r <= 4; ++r) {
        general.Type(r, QString::number(r) + ",5");
        general.Select(1, r + 1);
    }
    general.Select(1, 1);
    for (int r = 1; r <= 7; ++r) {
        sample.Type(r, QString::number(r * 10));
        sample.Select(1, r + 1);
    }
    sample.Select(1, 1);
    ASSERT_EQ(general.count, 4);
    ASSERT_EQ(sample.count, 7);

    analysis::CopyBins(general.grid, general.count, sample.grid, sample.count);
    EXPECT_EQ(sample.count, 4);
    EXPECT_EQ(sample.grid.ColCount(), 2);
    EXPECT_EQ(sample.grid.RowCount(), 5);
    for (int r = 1; r <= 4; ++r) {
        EXPECT_EQ(sample.grid.Cell(0, r), QString::number(r));
        EXPECT_EQ(sample.grid.Cell(1, r), general.grid.Cell(1, r));
    }
    EXPECT_EQ(sample.grid.Cell(1, 5), "50");  // hidden, still stored
    EXPECT_EQ(sample.grid.Cell(1, 7), "70");

    // The next selection of a copied boundary finds the old last boundary again.
    sample.Select(1, 2);
    EXPECT_EQ(sample.count, 7);
    EXPECT_EQ(sample.grid.RowCount(), 9);
    EXPECT_EQ(sample.Numbers(), OneTo(7));
}

// ---- the count as the calculation sees it ----

TEST(Bins, CalculationLeavesOutTheEmptyRowsTheCountTakesInAtItsEnd) {
    LocaleGuard locale(LocaleGuard::DecimalComma());
    platform::StringGrid data, cumulative;
    data.SetCell(1, 1, "1");
    data.SetCell(2, 1, "0,5");
    std::vector<double> w, c, b;
    double mean = 0;
    int calculated = 0;
    auto calculate = [&](const BinGrid& g) {
        try {
            calculated = analysis::RunCumulative(QStringLiteral("Генеральная совокупность"), data,
                                                 1, g.grid, g.count, w, c, b, mean, cumulative);
        } catch (const platform::Error& e) {
            return e.Text().section('\n', 0, 0);
        }
        return QStringLiteral("ok");
    };

    BinGrid g(Kind::General);
    g.Select(2, 1);
    g.Type(1, "1");
    g.Type(3, "3");
    g.Select(1, 1);  // a gap is a bin, and the calculation names it
    EXPECT_EQ(g.count, 3);
    EXPECT_EQ(calculate(g),
              "Генеральная совокупность, карманы, строка 2, столбец «Границы»: строка пуста, а "
              "ниже есть границы — введите границу в эту строку.");
    g.Type(2, "2");

    g.Select(1, 4);  // moving on below the last boundary
    ASSERT_EQ(g.count, 4);
    EXPECT_EQ(calculate(g), "ok");
    EXPECT_EQ(calculated, 3);
    EXPECT_EQ(cumulative.RowCount(), 4);
    EXPECT_EQ(cumulative.Cell(2, 3), "1");
    EXPECT_EQ(g.count, 4);  // the grid and its numbering are left as they are
    EXPECT_EQ(g.Numbers(), OneTo(4));

    g.Type(4, " ");  // blanks are no boundary either
    g.Select(1, 5);
    ASSERT_EQ(g.count, 5);
    EXPECT_EQ(calculate(g), "ok");
    EXPECT_EQ(calculated, 3);
}

TEST(Bins, CopyStopsAtTheLastBoundaryTyped) {
    BinGrid general(Kind::General), sample(Kind::Sample);
    general.Select(2, 1);
    sample.Select(2, 1);
    for (int r = 1; r <= 5; ++r) sample.Type(r, QString::number(r * 10));
    sample.Select(1, 1);
    ASSERT_EQ(sample.count, 5);

    // Nothing typed: the one empty bin is copied, as the sample needs a bin.
    analysis::CopyBins(general.grid, general.count, sample.grid, sample.count);
    EXPECT_EQ(sample.count, 1);
    EXPECT_EQ(sample.grid.Cell(1, 1), QString());

    for (int r = 1; r <= 3; ++r) {
        general.Type(r, QString::number(r));
        general.Select(1, r + 1);
    }
    ASSERT_EQ(general.count, 4);  // with the empty row the user moved into
    analysis::CopyBins(general.grid, general.count, sample.grid, sample.count);
    EXPECT_EQ(sample.count, 3);
    EXPECT_EQ(sample.grid.RowCount(), 4);
    EXPECT_EQ(sample.grid.Cell(1, 3), "3");
    EXPECT_EQ(sample.grid.Cell(1, 4), "40");  // not overwritten by the empty row
}

// ---- bins from the data ----

const QString kGeneral = QStringLiteral("Генеральная совокупность");

// The double nearest digits x 10^exponent, parsed apart from the code under test.
double Decimal(long long digits, int exponent) {
    return std::strtod((std::to_string(digits) + "e" + std::to_string(exponent)).c_str(), nullptr);
}

// Contents in elements 1..n, element 0 unused.
std::vector<double> Contents(std::vector<double> values) {
    values.insert(values.begin(), 0.0);
    return values;
}

std::vector<double> Bins(const std::vector<double>& contents, XScale scale, int classes) {
    return analysis::BinsFromContents(contents, static_cast<int>(contents.size()) - 1, scale,
                                      classes, kGeneral);
}

std::string Refusal(const std::vector<double>& contents, int n, XScale scale, int classes) {
    try {
        analysis::BinsFromContents(contents, n, scale, classes, kGeneral);
    } catch (const platform::Error& e) {
        return e.Text().toStdString();
    }
    return "no error";
}

// The decade ladders as round decimals (times 10), written out apart from the code under test.
const std::vector<std::pair<int, std::vector<int>>> kLadders = {
    {1, {10}},
    {2, {10, 30}},
    {3, {10, 20, 50}},
    {4, {10, 20, 30, 50}},
    {5, {10, 15, 25, 40, 60}},
    {6, {10, 15, 20, 30, 50, 70}},
    {10, {10, 12, 15, 20, 25, 30, 40, 50, 60, 80}},
    {20, {10, 11, 12, 14, 16, 18, 20, 22, 25, 28, 32, 36, 40, 45, 50, 56, 63, 71, 80, 90}},
};

// The decade of a ladder value and its place on the ladder, or -1 when it is on none.
std::pair<int, int> LadderPlace(double bound, const std::vector<int>& ladder) {
    const int d0 = static_cast<int>(std::floor(std::log10(bound)));
    for (int d = d0 - 1; d <= d0 + 1; ++d)
        for (size_t i = 0; i < ladder.size(); ++i)
            if (Decimal(ladder[i], d - 1) == bound) return {d, static_cast<int>(i)};
    return {0, -1};
}

TEST(BinsFromData, LogarithmicClassesAreRoundRisingAndCoverALognormalSample) {
    LocaleGuard locale(LocaleGuard::DecimalComma());
    std::mt19937 random(20240611);
    std::lognormal_distribution<double> lognormal(0.0, 1.0);  // median 1, sigma 1 in ln
    std::vector<double> contents(1, 0.0);
    for (int i = 0; i < 2000; ++i) contents.push_back(lognormal(random));
    contents.push_back(0.0);  // at or below 0: left out of the range
    contents.push_back(-3.0);
    double smallest = 1e300, largest = 0;
    for (size_t i = 1; i < contents.size(); ++i) {
        if (contents[i] <= 0) continue;
        smallest = std::min(smallest, contents[i]);
        largest = std::max(largest, contents[i]);
    }
    ASSERT_LT(smallest, 0.05);  // the sample spans more than three decades
    ASSERT_GT(largest, 20);

    std::vector<int> offered;
    for (const auto& [perDecade, ladder] : kLadders) {
        SCOPED_TRACE(perDecade);
        offered.push_back(perDecade);
        EXPECT_EQ(analysis::DecadeLadder(perDecade), ladder);
        const std::vector<double> b = Bins(contents, XScale::Logarithmic, perDecade);
        ASSERT_GE(b.size(), 3u);
        EXPECT_EQ(b[0], 0.0);
        std::vector<std::pair<int, int>> places;
        for (size_t k = 1; k < b.size(); ++k) {
            places.push_back(LadderPlace(b[k], ladder));
            ASSERT_GE(places.back().second, 0) << "off the ladder: " << b[k];
            // Written short, and read back as the same double.
            const QString text = platform::FloatToStr(b[k]);
            EXPECT_LE(text.count(QRegularExpression("[1-9]")), 2) << text.toStdString();
            EXPECT_EQ(platform::StrToFloat(text), b[k]);
            if (k > 1) {
                EXPECT_GT(b[k], b[k - 1]);
                // Consecutive: the next place on the ladder, into the next decade after its end.
                const auto [d, i] = places[places.size() - 2];
                const bool wraps = i + 1 == static_cast<int>(ladder.size());
                EXPECT_EQ(places.back(), std::make_pair(wraps ? d + 1 : d, wraps ? 0 : i + 1));
            }
        }
        // The span: from the value at or just below the smallest content to the first one at or
        // above the largest.
        EXPECT_LE(b[1], smallest);
        EXPECT_GT(b[2], smallest);
        EXPECT_GE(b.back(), largest);
        EXPECT_LT(b[b.size() - 2], largest);
        // Every full decade inside the span holds the chosen number of boundaries.
        int inDecadeZero = 0;
        for (double bound : b) inDecadeZero += bound >= 1 && bound < 10;
        EXPECT_EQ(inDecadeZero, perDecade);
    }
    EXPECT_EQ(analysis::ClassesPerDecadeChoices(), offered);

    // Other numbers take the nearest ladder, the finer one on a tie.
    for (const auto& [asked, given] :
         {std::pair{0, 1}, {7, 6}, {8, 10}, {9, 10}, {15, 20}, {14, 10}, {100, 20}})
        EXPECT_EQ(analysis::DecadeLadder(asked).size(), static_cast<size_t>(given)) << asked;
}

TEST(BinsFromData, LinearClassesAreEqualRoundStepsCoveringANormalSample) {
    std::mt19937 random(7);
    std::normal_distribution<double> normal(10.0, 2.0);
    std::vector<double> contents(1, 0.0);
    for (int i = 0; i < 1000; ++i) contents.push_back(normal(random));
    const double largest = *std::max_element(contents.begin(), contents.end());

    // The 1, 2, 5 steps of the decades around, as (mantissa, exponent).
    std::vector<std::pair<int, int>> steps;
    for (int e = -4; e <= 3; ++e)
        for (int m : {1, 2, 5}) steps.emplace_back(m, e);
    const auto countOf = [&](std::pair<int, int> step) {
        int n = 1;
        while (Decimal(static_cast<long long>(n) * step.first, step.second) < largest) ++n;
        return n;
    };

    for (const int classes : {1, 5, 10, 30, 100, 500}) {
        SCOPED_TRACE(classes);
        const std::vector<double> b = Bins(contents, XScale::Linear, classes);
        const int m = static_cast<int>(b.size()) - 1;
        ASSERT_GE(m, 1);
        std::pair<int, int> step{0, 0};
        for (const auto& s : steps)
            if (Decimal(s.first, s.second) == b[1]) step = s;
        ASSERT_NE(step.first, 0) << "not a 1, 2 or 5 step: " << b[1];
        for (int k = 1; k <= m; ++k)
            EXPECT_EQ(b[k], Decimal(static_cast<long long>(k) * step.first, step.second)) << k;
        EXPECT_GE(b[m], largest);
        if (m > 1) {
            EXPECT_LT(b[m - 1], largest);
        }
        // No other round step comes nearer to the chosen count.
        for (const auto& s : steps)
            EXPECT_GE(std::abs(countOf(s) - classes), std::abs(m - classes))
                << s.first << "e" << s.second;
    }
    // The default: 30 classes up to about 17 give steps of 0,5.
    EXPECT_EQ(Bins(contents, XScale::Linear, 30)[1], 0.5);
}

TEST(BinsFromData, EdgeCases) {
    LocaleGuard locale(LocaleGuard::DecimalComma());
    struct Case {
        const char* name;
        std::vector<double> contents;
        XScale scale;
        int classes;
        std::vector<double> bounds;  // without element 0
    };
    const Case cases[] = {
        {"equal contents on the ladder", {2.5, 2.5, 2.5}, XScale::Logarithmic, 10, {2.5}},
        {"equal contents between", {2.7, 2.7}, XScale::Logarithmic, 10, {2.5, 3}},
        {"a single content", {0.0314}, XScale::Logarithmic, 3, {0.02, 0.05}},
        {"a power of ten",
         {0.001, 1000},
         XScale::Logarithmic,
         1,
         {0.001, 0.01, 0.1, 1, 10, 100, 1000}},
        {"at or below 0 left out", {-1, 0, 0.5, 7}, XScale::Logarithmic, 3, {0.5, 1, 2, 5, 10}},
        {"tiny grades",
         {0.00012, 0.00031},
         XScale::Logarithmic,
         10,
         {0.00012, 0.00015, 0.0002, 0.00025, 0.0003, 0.0004}},
        {"equal contents, linear", {2.5, 2.5}, XScale::Linear, 5, {0.5, 1, 1.5, 2, 2.5}},
        {"a single content, one class", {0.7}, XScale::Linear, 1, {1}},
        {"linear beyond the largest", {-4, 0.37}, XScale::Linear, 4, {0.1, 0.2, 0.3, 0.4}},
    };
    for (const Case& c : cases) {
        const std::vector<double> b = Bins(Contents(c.contents), c.scale, c.classes);
        EXPECT_EQ(std::vector<double>(b.begin() + 1, b.end()), c.bounds) << c.name;
    }

    // Refusals name the data set and say what to do.
    EXPECT_EQ(Refusal(Contents({0, -1.5, 0}), 3, XScale::Logarithmic, 10),
              "Генеральная совокупность, данные, столбец «Сод.», строки 1–3: нет ни одного "
              "содержания больше 0 — карманы по данным не построить; проверьте данные или "
              "введите границы вручную.");
    EXPECT_EQ(Refusal(Contents({5}), 0, XScale::Linear, 30),
              "Генеральная совокупность, данные: нет данных — загрузите их кнопкой «Открыть "
              "Excel» на вкладке «Загрузка», затем постройте карманы по данным.");
    EXPECT_EQ(Refusal(Contents({1e-200, 1e200}), 2, XScale::Logarithmic, 10),
              "Генеральная совокупность, карманы: содержания больше 0 лежат от 1E-200 до 1E200, "
              "карманов по данным вышло бы 4001 — больше предела 1000; уменьшите «Классов на "
              "декаду» или исправьте ошибочные содержания.");
    EXPECT_EQ(Refusal(Contents({7}), 1, XScale::Linear, 5000),
              "Генеральная совокупность, карманы: содержания больше 0 лежат от 7 до 7, карманов "
              "по данным вышло бы 3500 — больше предела 1000; уменьшите «Число классов» или "
              "исправьте ошибочные содержания.");
    const QString outOfRange =
        "Генеральная совокупность, данные, столбец «Сод.»: содержания больше 0 лежат от %1 до "
        "%2 — границы карманов для них не записать числом; исправьте ошибочные содержания или "
        "введите границы вручную.";
    EXPECT_EQ(Refusal(Contents({1.79e308}), 1, XScale::Logarithmic, 10),
              outOfRange.arg("1,79E308", "1,79E308").toStdString());
    EXPECT_EQ(Refusal(Contents({1.79e308}), 1, XScale::Linear, 30),
              outOfRange.arg("1,79E308", "1,79E308").toStdString());
    EXPECT_EQ(
        Refusal(Contents({1e-320, 1e-319}), 2, XScale::Logarithmic, 1),
        outOfRange.arg(platform::FloatToStr(1e-320), platform::FloatToStr(1e-319)).toStdString());
    // The cap itself is still allowed: 100 decades of 10 from 1.
    EXPECT_EQ(Bins(Contents({1, 8e99}), XScale::Logarithmic, 10).size(), 1001u);
}

// The logarithmic coefficient "Карманы по данным..." chooses, worked out by hand from the decades
// the weights fall in (d: 10^d <= x < 10^(d+1)); the axis of 10^k holds the decades k .. k+2 and
// 10^(k+3) itself.
TEST(BinsFromData, TheCoefficientIsThePowerOfTenWhoseDecadesHoldTheMostWeight) {
    struct Case {
        const char* name;
        std::vector<double> weights, contents;  // without element 0
        std::optional<int> current;
        int exponent;
    };
    const Case cases[] = {
        // Cu in %: weights 2 in d = -2, 6 in d = -1, 2 in d = 0. At coefficient 1 (k = 0) the
        // axis holds 2 of 10; k = -1 and -3 hold 8, k = -2 all 10.
        {"Cu in %", {2, 1, 3, 2, 1, 1}, {0.05, 0.2, 0.4, 0.8, 1.5, 3}, 0, -2},
        // Weight, not the number of samples: three light ones in d = -3 against one of 10 in
        // d = 1. k = -1, 0 and 1 hold 10; of them k = -1 lies nearest the middle of the contents
        // (log10 from -2,7 to 1,7: -0,5; the middle of its decades 0,5 against 1,5 and 2,5).
        {"weight wins over count", {1, 1, 1, 10}, {0.002, 0.003, 0.004, 50}, std::nullopt, -1},
        // A tie: 0,5 and 5 lie in both k = -2 and k = -1. The middle of the contents, 0,2, is
        // nearer the middle of k = -1 (0,5) than of k = -2 (-0,5).
        {"a tie goes to the centred axis", {1, 1}, {0.5, 5}, 0, -1},
        // ... unless the coefficient in force is one of those that hold the most.
        {"a tie keeps the coefficient in force", {1, 1}, {0.5, 5}, -2, -2},
        // 1 and 100: k = -1 and k = 0 hold both (100 = 10^(k+3) for k = -1 is on the axis's
        // right end), and their middles, 0,5 and 1,5, are as near 1: the lower wins.
        {"the top end counts, equal centring takes the lower", {1, 1}, {1, 100}, std::nullopt, -1},
        // Contents at or below 0 count nowhere; without one above 0 the coefficient stays.
        {"at or below 0 left out", {100, 100, 1}, {0, -3, 20}, std::nullopt, 0},
        {"nothing above 0", {1, 1}, {0, -1}, 2, 2},
        {"nothing above 0 and no power in force", {1}, {0}, std::nullopt, 0},
        // Large and small grades get their own powers: 1500 .. 42000 lie in k = 2 and 3, and
        // their middle, 3,9, is nearer 3,5 than 4,5; 3e-6 and 4e-5 in k = -7 and -6, middle -4,96.
        {"large grades", {1, 1, 1}, {1500, 7000, 42000}, 0, 2},
        {"small grades", {1, 1}, {3e-6, 4e-5}, 0, -6},
    };
    for (const Case& c : cases) {
        std::vector<double> weights = {0}, contents = {0};
        weights.insert(weights.end(), c.weights.begin(), c.weights.end());
        contents.insert(contents.end(), c.contents.begin(), c.contents.end());
        const int n = static_cast<int>(c.contents.size());
        EXPECT_EQ(analysis::BestLogExponent(weights, contents, n, c.current), c.exponent) << c.name;
    }
    // Only the samples 1..n count: without the 50 the light ones decide.
    const std::vector<double> weights = {0, 1, 1, 1, 10}, contents = {0, 0.002, 0.003, 0.004, 50};
    EXPECT_EQ(analysis::BestLogExponent(weights, contents, 3, 0), -4);
}

TEST(BinsFromData, ReadFromTheDataGridAndFilledIntoTheBinGrid) {
    LocaleGuard locale(LocaleGuard::DecimalComma());
    platform::StringGrid data;
    const char* texts[] = {"0,5", "-1", "12", "0.489"};
    for (int i = 0; i < 4; ++i) data.SetCell(2, i + 1, texts[i]);
    EXPECT_EQ(analysis::ReadContents(data, 3, kGeneral), (std::vector<double>{0, 0.5, -1, 12}));
    try {
        analysis::ReadContents(data, 4, QStringLiteral("Выборка 1"));
        ADD_FAILURE() << "no error";
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.Text(),
                  "Выборка 1, данные, строка 4, столбец «Сод.»: «0.489» — не число; десятичный "
                  "разделитель — запятая.\n'0.489' is not a valid floating point value");
    }

    // A grid with seven boundaries, the last three hidden by a copy, takes three new ones.
    BinGrid g(Kind::Sample);
    EXPECT_FALSE(analysis::HoldsAnyBound(g.grid));
    g.Type(1, "  ");
    EXPECT_FALSE(analysis::HoldsAnyBound(g.grid));
    for (int r = 1; r <= 7; ++r) g.Type(r, QString::number(r * 10));
    g.Select(1, 1);
    g.grid.SetRowCount(5);
    EXPECT_TRUE(analysis::HoldsAnyBound(g.grid));
    analysis::FillBins(g.grid, {0, 0.12, 0.15, 0.2}, g.count);
    EXPECT_EQ(g.count, 3);
    EXPECT_EQ(g.grid.RowCount(), 5);
    EXPECT_EQ(g.grid.ColCount(), 2);
    EXPECT_EQ(g.grid.Cell(0, 0), "№");
    EXPECT_EQ(g.grid.Cell(1, 0), "Границы");
    EXPECT_EQ(g.Numbers(), OneTo(3));
    for (const auto& [row, text] :
         {std::pair{1, "0,12"}, {2, "0,15"}, {3, "0,2"}, {4, ""}, {6, ""}, {7, ""}})
        EXPECT_EQ(g.grid.Cell(1, row), QString(text)) << row;
    // The next selection of a boundary keeps the count: no old row comes back.
    g.Select(1, 2);
    EXPECT_EQ(g.count, 3);
    EXPECT_EQ(analysis::ReadBinBounds(g.grid, g.count, kGeneral),
              (std::vector<double>{0, 0.12, 0.15, 0.2}));
}

}  // namespace
