// The analysis file: everything saved comes back, a failed save keeps the old file, and files
// that are not analyses are refused with a message naming them.
#include "project/analysisfile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "locale_guard.h"
#include "platform/convert.h"
#include "project/analysischeck.h"

namespace {

// Turns rows written out in reading order into the column-wise texts that GridTexts keeps. Each
// row must have at least cols entries, because the index is not checked. The row count includes a
// heading row if there is one.
project::GridTexts Grid(int cols, const std::vector<std::vector<QString>>& rows) {
    project::GridTexts grid;
    grid.colCount = cols;
    grid.rowCount = static_cast<int>(rows.size());
    grid.columns.resize(static_cast<std::size_t>(cols));
    for (const auto& row : rows)
        for (int c = 0; c < cols; ++c)
            grid.columns[static_cast<std::size_t>(c)].Append(row[static_cast<std::size_t>(c)]);
    return grid;
}

// A fit of two populations with its intervals, one threshold with one without an interval, and
// a k that was not fitted: every list and optional of the result holds something.
analysis::MixtureResult TwoPopulations() {
    analysis::MixtureResult r;
    r.axis = XScale::Logarithmic;
    r.samples = 600;
    r.censored = 118;
    r.k = 2;
    r.fit.components = {{0.9, -1.0 / 3.0, 0.5}, {0.1, 1.25, 0.25}};
    r.fit.logLikelihood = -812.125;
    r.fit.bic = 1656.5;
    r.fit.iterations = 1000;
    r.fit.iterationLimit = true;
    r.fit.starts = 9;
    r.fit.startsAtBest = 4;
    r.figures = {{0.9, 0.7165, 0.5, 0.2171, 0.812, 0.433, 0.5329},
                 {0.1, 3.49, 0.25, 0.1086, 3.6, 0.9, std::nullopt}};
    r.thresholds = {{2.5, 0.031, 0.125}};
    r.logLikelihoodOfK = {{1, -900.5}, {2, -812.125}};
    r.bicOfK = {{1, 1813.8}, {2, 1656.5}};
    r.problemOfK = {{3, "для трёх совокупностей мало проб"}};
    r.bootstrapAsked = 50;
    r.bootstrapDone = 49;
    analysis::FigureIntervals first{{0.85, 0.95},
                                    {0.6, 0.8},
                                    {0.45, 0.55},
                                    {0.19, 0.24},
                                    {0.7, 0.9},
                                    {0.4, 0.5},
                                    analysis::Interval{0.5, 0.6}};
    analysis::FigureIntervals second = first;
    second.cv.reset();
    r.intervals = {first, second};
    r.thresholdIntervals = {analysis::Interval{2.25, 2.75}};
    return r;
}

// A workbench with a cap of each kind of interval (the threshold's, none), the bootstrap's
// intervals, every part of the decile analysis and two rules tripped.
analysis::TopCutResult TwoCapsWorkbench() {
    analysis::TopCutResult r;
    r.samples = 40;
    r.weight = 52.5;
    r.mean = 2.0 / 3.0;
    r.cv = 1.75;
    r.max = 31.25;
    r.caps = {{9.5, "P97.5", std::nullopt, 2, 3.0, 0.61, 8.5, 1.75, 1.25},
              {12.5, "threshold", analysis::Interval{10.0, 14.5}, 1, 1.5, 0.64, 4.0, 1.75, 1.5}};
    for (int d = 0; d < 10; ++d)
        r.deciles.deciles.push_back({d == 9 ? 55.0 : 5.0, 4, 0.1 * (d + 1)});
    for (int p = 0; p < 10; ++p) r.deciles.percentiles.push_back({5.5, p == 9 ? 0 : 1, 1.0 + p});
    r.deciles.halves = {{0.0, 0, 0.0}, {0.0, 0, 0.0}};
    r.deciles.topDecileOver40 = true;
    r.deciles.topPercentileShort = true;
    r.cumulativeCv = {1.75, 1.5};
    r.bootstrap.resamples = 40;
    r.bootstrap.mean = {0.5, 0.875};
    r.bootstrap.capped = {{0.5, 0.7}, {0.55, 0.75}};
    r.bootstrap.movesMean = {false, true};
    return r;
}

// An analysis with every field set to something other than its start value, texts of both
// decimal separators and of both alphabets.
project::Analysis Filled() {
    project::Analysis a;
    for (int i = 0; i < 3; ++i) {
        project::DataSet& d = a.dataSets[i];
        d.data = Grid(3, {{"", "Вес", "Сод."},
                          {"1", "2,5", QString("0.%1").arg(i + 3)},
                          {"2", "1.25E-7", ""},
                          {"3", "  ручная правка ", "<0,005"}});
        d.dataRows = 3 - i;
        d.source = project::ImportSource{};
        d.source.path = QStringLiteral("/data/проба %1.xlsx").arg(i);
        d.source.sheet = "2";
        d.source.firstRow = "5";
        d.source.weightColumn = "AB";
        d.source.contentColumn = "Au";
        d.source.belowLimitRule = i % 3;
        d.source.missingRule = (i + 1) % 2;
        if (i == 1) {
            d.source.weightForm = 1;
            d.source.toColumn = "To";
            d.source.holeColumn = QStringLiteral("Скважина");
            d.source.compositeLength = 2.5;
            d.source.filters = {{"Rock", {"Ox", " 2"}}, {"E", {}}};
            d.source.trimBelow = -99;
            d.source.trimAbove = 1e31;
            d.source.nonPositiveRule = 1;
            d.source.holes = {0, 1, 1, 2};
            d.source.holeNames = {"DH1", QStringLiteral("скв. 2")};
        }
        if (i == 1) d.source.limits = {0, 0.01, 1.0 / 3.0};
        d.summaryLine = QStringLiteral("проба.xlsx, лист 2: 3 строки; <x → x/2: 1");
        d.bins = Grid(
            2, {{"", "Гр."}, {"1", "0,5"}, {"2", "1e3"}, {"3", ""}, {"4", ""}, {"", ""}, {"", ""}});
        d.binCount = 2 + i;
        d.cumulative = Grid(4, {{"a", "b", "c", "d"}, {"0,1", "0.2", "3", "-4"}});
        d.editedByHand = i == 1;
        if (i != 2)
            d.offPaper =
                graph::OffPaper{i + 1, 0.25, 2, 1.0 / 7.0, {1, 4}, {3, 0.06, 0.1}, {i, 2e3, 5e3}};
    }
    project::Controls& c = a.controls;
    c.scale = 2;
    c.coefficient[0] = "1,5";
    c.coefficient[1] = "abc";
    c.acceptedCoefficient[0] = "1,5";
    c.acceptedCoefficient[1] = "2.5";
    for (int i = 0; i < 3; ++i) {
        c.colour[i] = QStringLiteral("Синий %1").arg(i);
        c.marker[i] = QStringLiteral("Круг");
        c.width[i] = i == 1 ? QString() : QString::number(i + 3);
        c.acceptedWidth[i] = QString::number(i + 1);
        c.shown[i] = i != 1;
    }
    c.brightness = 37;
    MainState& s = a.state;
    s.DrawMode = 2;
    s.SeriesActive1 = 1;
    s.SeriesActive3 = 3;
    s.ApproxOnGeneral = 1;
    s.ApproxOnSample = 2;
    s.GraphWidth = 800;
    s.GraphHeight = 700;
    s.ScaleMode = 2;
    s.BinCount1 = 4;
    s.BinCount2 = 5;
    s.BinCount3 = 6;
    s.WorkWeights = {0, 1.5, 0.1 + 0.2};
    s.WorkContents = {0, -0.0, std::numeric_limits<double>::denorm_min()};
    s.Weights2 = {0, 1e300};
    s.Contents2 = {0, 3};
    s.Weights3 = {};
    s.Contents3 = {0};
    s.BinBounds = {0, 0.5, 1, 1000};
    s.ImportTarget = 3;
    s.GridBrightness = 63;
    s.MeanContent1 = 1.0 / 3.0;
    s.MeanContent2 = -2.5e-12;
    s.MeanContent3 = 7;
    graph::GraphFields& g = a.graph;
    g.CursorX = 401;
    g.DragPhase = 2;
    g.DragStartX = 120;
    g.DragCurrentX = 300;
    g.MaxBinCount = 6;
    g.ReleaseCount = 3;
    g.RangeFirstX = {0, 10.25, 20.5, 30.75};
    g.RangeLastX = {0, 40, 50, 60};
    g.RangeSeries = 3;
    g.RangeInnerCount = 1;
    g.ButtonHeld = 0;
    g.Sample1LineColour = 2;
    g.Sample2LineColour = 3;
    g.Series = {0, 1, 3, 1, 0};
    g.StartX = {0, 120, 130};
    g.EndX = {0, 300, 310, 320};
    graph::PointsData& p = a.points;
    p.PlotX1 = {0, 100.125, 200.5};
    p.PlotY1 = {0, 650.75, 400.0 / 3.0};
    p.PlotX2 = {0, 1};
    p.PlotY2 = {0, 2};
    p.PlotX3 = {0, 3, 4, 5};
    p.PlotY3 = {0, 6, 7, 8};
    p.SelectionCount = 1;
    p.Slope = {0, -1.25, 0.1};
    p.Intercept = {0, 700.5};
    a.approximation = Grid(2, {{"X", "Y"}, {"100,125", "650,75"}});
    a.share = QStringLiteral("35,5");
    a.partitionDataSet = 2;
    a.graphShown = true;
    // Sample 1's data grid with its header row an ordinary one, the general population's with
    // two fixed rows, sample 2's bins with none fixed; the rest as a new grid has them.
    for (project::DataSet& d : a.dataSets)
        for (project::GridTexts* grid : {&d.data, &d.bins, &d.cumulative})
            grid->fixedCols = grid->fixedRows = 1;
    a.dataSets[1].data.fixedRows = 0;
    a.dataSets[0].data.fixedRows = 2;
    a.dataSets[2].bins.fixedCols = 0;
    a.dataSets[2].bins.fixedRows = 0;
    graph::Partition& part = a.partition.split.emplace().partition;
    a.partition.split->dataSet = 2;
    a.partition.split->axis = XScale::Linear;
    part.bends = true;
    part.share = 0.355;
    part.inflection = 0;
    part.lower = {true, 0.5, 0.5, 0, 0, 0.125, 0.25, 7};
    part.upper = {false, 0, 0, 0, 0, 0, 0, 3};
    part.misfitPercent = 1.0 / 3.0;
    a.partition.dataSet = 2;
    a.partition.showOnGraph = true;
    a.report =
        project::ReportSettings{QStringLiteral("Скважина 12"), QStringLiteral("г/т"),    true,
                                QStringLiteral("PNG"),         QStringLiteral("Letter"), 600};
    a.mixture = {3, 0, 50, 0xFFFFFFFFFFFFFFF7ull, true, TwoPopulations()};
    a.topCut = {2, QStringLiteral("5;12,5"), 40, 0xFFFFFFFFFFFFFFF1ull, 12.5, TwoCapsWorkbench()};
    return a;
}

// Compares the stored bits, because == treats 0.0 and -0.0 as equal and would miss a lost sign.
// The sizes are compared first, so memcmp never reads past the shorter array.
bool SameBits(const DoubleArray& a, const DoubleArray& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Gives each test its own temporary folder, so the tests that list its files see only what they
// made. The save hook outlives a single call, so TearDown clears it even when a test stops early
// and later saves are not interrupted.
class AnalysisFile : public ::testing::Test {
  protected:
    QString PathOf(const QString& name) const { return dir_.filePath(name); }
    QString WriteBytes(const QString& name, const QByteArray& bytes) const {
        QFile file(PathOf(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }
    static QByteArray Bytes(const QString& path) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }
    // The message of Load, or "" when it opened.
    static QString LoadMessage(const QString& path) {
        try {
            project::Load(path);
        } catch (const platform::Error& e) {
            // Only platform::Error is turned into text; an exception of another type escapes and
            // fails the test.
            return QString::fromUtf8(e.what());
        }
        return {};
    }
    void TearDown() override { project::SetSaveStageHookForTests({}); }
    QTemporaryDir dir_;
};

TEST_F(AnalysisFile, GivesBackEveryFieldExactly) {
    const project::Analysis saved = Filled();
    const QString path = PathOf("анализ.velmora");
    project::Save(saved, path);
    const project::Analysis loaded = project::Load(path);
    EXPECT_TRUE(loaded == saved);
    // Doubles come back to the bit, negative zero and denormals included.
    EXPECT_TRUE(SameBits(loaded.state.WorkContents, saved.state.WorkContents));
    EXPECT_TRUE(std::signbit(loaded.state.WorkContents[1]));
    EXPECT_EQ(loaded.dataSets[1].data.Cell(2, 3), QStringLiteral("<0,005"));
    EXPECT_EQ(loaded.dataSets[2].data.Cell(1, 3), QStringLiteral("  ручная правка "));
    // Arrays of different lengths stay different lengths.
    EXPECT_EQ(loaded.graph.Series.size(), 5u);
    EXPECT_EQ(loaded.graph.StartX.size(), 3u);
    EXPECT_EQ(loaded.points.Intercept.size(), 2u);
    // No temporary file stays beside it.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);

    EXPECT_EQ(loaded.dataSets[1].data.fixedRows, 0);
    ASSERT_TRUE(loaded.partition.split.has_value());
    EXPECT_EQ(loaded.partition.split->partition.misfitPercent, 1.0 / 3.0);
    EXPECT_EQ(loaded.report->title, QStringLiteral("Скважина 12"));
    ASSERT_TRUE(loaded.mixture.result.has_value());
    EXPECT_EQ(loaded.mixture.seed, 0xFFFFFFFFFFFFFFF7ull);
    EXPECT_EQ(loaded.mixture.result->fit.components[0].location, -1.0 / 3.0);
    EXPECT_FALSE(loaded.mixture.result->figures[1].cv.has_value());
    EXPECT_EQ(loaded.mixture.result->problemOfK.at(3), "для трёх совокупностей мало проб");
    ASSERT_TRUE(loaded.topCut.result.has_value());
    EXPECT_EQ(loaded.topCut.applied, 12.5);
    EXPECT_EQ(loaded.topCut.result->caps[1].interval, (analysis::Interval{10.0, 14.5}));
    EXPECT_FALSE(loaded.topCut.result->caps[0].interval.has_value());
    EXPECT_EQ(loaded.topCut.result->bootstrap.movesMean, (std::vector<bool>{false, true}));

    // A start-value analysis comes back as one too, and saving over a file replaces it.
    project::Save(project::Analysis{}, path);
    EXPECT_TRUE(project::Load(path) == project::Analysis{});

    // A split that did not bend is kept as what the box says instead.
    project::Analysis problem;
    problem.partition = {1, std::nullopt, QStringLiteral("Ген. совокупн.: кривая без изгиба"),
                         false};
    project::Save(problem, path);
    EXPECT_TRUE(project::Load(path).partition == problem.partition);

    // A fit that ended with a problem keeps its text and the k it tried; one without a threshold
    // ("нет порога") and without intervals keeps those as none.
    problem.mixture.result = analysis::MixtureResult{};
    problem.mixture.result->problem = "для двух совокупностей нужно не меньше 6 проб";
    problem.mixture.result->problemOfK = {{2, "мало проб"}};
    project::Save(problem, path);
    EXPECT_TRUE(project::Load(path).mixture == problem.mixture);
    problem.mixture.result = TwoPopulations();
    problem.mixture.result->thresholds[0].value.reset();
    problem.mixture.result->intervals.clear();
    problem.mixture.result->thresholdIntervals = {std::nullopt};
    project::Save(problem, path);
    EXPECT_TRUE(project::Load(path).mixture == problem.mixture);

    // A workbench with a problem has no parts; one without the bootstrap no intervals; no cap
    // applied stays none.
    problem.topCut.result = analysis::TopCutResult{};
    problem.topCut.result->problem = "нет проб с содержанием";
    project::Save(problem, path);
    EXPECT_TRUE(project::Load(path).topCut == problem.topCut);
    problem.topCut.result = TwoCapsWorkbench();
    problem.topCut.result->bootstrap = {};
    project::Save(problem, path);
    const project::TopCutBox reopened = project::Load(path).topCut;
    EXPECT_TRUE(reopened == problem.topCut);
    EXPECT_FALSE(reopened.applied.has_value());
}

// The file that the program wrote before the grids' fixed counts, the split and the report's
// choices were kept: it opens with the fixed counts of a new grid, the box's starting hint and
// the program's own report choices, and with everything else it kept.
TEST_F(AnalysisFile, OpensAVersion1File) {
    const QString path = QStringLiteral(VELMORA_FIXTURES "/../project/data/version1.velmora");
    const project::Analysis a = project::Load(path);
    const project::DataSet& d = a.dataSets[0];
    EXPECT_EQ(d.dataRows, 13);
    EXPECT_EQ(d.data.rowCount, 14);
    EXPECT_EQ(d.data.Cell(1, 0), QStringLiteral("Интерв."));
    EXPECT_EQ(d.source.weightForm, 1);
    EXPECT_EQ(d.source.holeColumn, "HoleID");
    EXPECT_EQ(d.source.compositeLength, 1.0);
    EXPECT_EQ(d.source.filters.size(), 1u);
    EXPECT_EQ(d.source.trimAbove, 50.0);
    EXPECT_EQ(d.source.nonPositiveRule, 1);
    EXPECT_EQ(d.source.holeNames, (QStringList{"DH-01", "DH-02"}));
    ASSERT_TRUE(d.offPaper.has_value());
    EXPECT_TRUE(a.graphShown);
    // Grids of several rows and columns fix one of each; a grid one row high none.
    EXPECT_EQ(d.data.fixedRows, 1);
    EXPECT_EQ(d.data.fixedCols, 1);
    EXPECT_EQ(a.dataSets[1].data.rowCount, 1);
    EXPECT_EQ(a.dataSets[1].data.fixedRows, 0);
    EXPECT_EQ(a.dataSets[1].data.fixedCols, 1);
    EXPECT_TRUE(a.partition == project::PartitionBox{});
    EXPECT_FALSE(a.report.has_value());
    EXPECT_TRUE(a.mixture == project::MixtureBox{});
    EXPECT_TRUE(a.topCut == project::TopCutBox{});
}

TEST_F(AnalysisFile, HoldsAMillionRowDataSet) {
    project::Analysis a;
    // One heading row, numbered 0, and a million data rows; dataRows is therefore one less.
    const int rows = 1'000'001;
    project::GridTexts& grid = a.dataSets[0].data;
    grid.colCount = 3;
    grid.rowCount = rows;
    grid.columns.resize(3);
    for (int r = 0; r < rows; ++r) {
        grid.columns[0].Append(QString::number(r));
        grid.columns[1].Append(QStringLiteral("%1,5").arg(r % 97));
        // Rows divisible by ten hold text instead of a number, which includes the last row,
        // 1000000, checked below.
        grid.columns[2].Append(r % 10 == 0 ? QStringLiteral("<0,005") : QString::number(r % 13));
    }
    a.dataSets[0].dataRows = rows - 1;
    a.state.WorkWeights.assign(static_cast<std::size_t>(rows), 0.5);
    const QString path = PathOf("big.velmora");
    project::Save(a, path);
    const project::Analysis loaded = project::Load(path);
    const project::GridTexts& back = loaded.dataSets[0].data;
    EXPECT_EQ(back.rowCount, rows);
    EXPECT_EQ(back.columns.size(), 3u);
    EXPECT_EQ(back.columns[2].Rows(), static_cast<std::size_t>(rows));
    EXPECT_EQ(back.Cell(0, 999'999), QStringLiteral("999999"));
    // 500000 is 97 times 5154 plus 62, so the cell reads 62,5.
    EXPECT_EQ(back.Cell(1, 500'000), QStringLiteral("%1,5").arg(500'000 % 97));
    EXPECT_EQ(back.Cell(2, 1'000'000), QStringLiteral("<0,005"));
    EXPECT_EQ(loaded.dataSets[0].dataRows, rows - 1);
    EXPECT_EQ(loaded.state.WorkWeights.size(), static_cast<std::size_t>(rows));
}

TEST_F(AnalysisFile, AFailedSaveLeavesTheOldFileAsItWas) {
    const QString path = PathOf("work.velmora");
    project::Analysis old = Filled();
    project::Save(old, path);
    const QByteArray before = Bytes(path);
    // Differs from the old analysis in one field, so a save that reached the target file would
    // show in the bytes.
    project::Analysis changed = Filled();
    changed.share = QStringLiteral("99");

    // The names under which Save calls the hook. Failing at each in turn covers the save from the
    // tables up to the point after syncing.
    for (const char* stage : {"tables", "grids", "arrays", "written", "synced"}) {
        SCOPED_TRACE(stage);
        // The hook throws at the chosen stage only and lets the earlier ones pass. The exception
        // reaches the caller unchanged, so a runtime_error is expected below.
        project::SetSaveStageHookForTests([stage](const char* at) {
            if (std::strcmp(at, stage) == 0) throw std::runtime_error("простой диска");
        });
        EXPECT_THROW(project::Save(changed, path), std::runtime_error);
        EXPECT_EQ(Bytes(path), before);
        EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden).size(), 1)
            << "the unfinished copy is removed";
    }
    project::SetSaveStageHookForTests({});
    // Loading once more shows that the old file is still a readable analysis after the failed
    // saves.
    EXPECT_TRUE(project::Load(path) == old);
}

// The message of a save that failed, or "" when it went through.
QString SaveMessage(const QString& path) {
    try {
        project::Save(project::Analysis{}, path);
    } catch (const platform::Error& e) {
        // The text is UTF-8 and is decoded as such, since the messages are in Russian.
        return QString::fromUtf8(e.what());
    }
    return {};
}

TEST_F(AnalysisFile, ASaveIntoAFolderThatCannotBeWrittenNamesTheFile) {
    // The parent folder does not exist, so no file can be created; the message must give the bare
    // file name.
    EXPECT_TRUE(SaveMessage(PathOf("нет такой папки/work.velmora"))
                    .contains(QStringLiteral("«work.velmora»")));
    const QString folder = PathOf("только чтение");
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString path = folder + "/work.velmora";
    project::Save(Filled(), path);
    const QByteArray before = Bytes(path);
    // Without the write permission the folder can still be entered and its files read, but no new
    // file can be created in it, not even a temporary one.
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    // Root ignores the permissions: there the folder's part shows nothing and is left out.
    if (!QFileInfo(folder).isWritable()) {
        const QString message = SaveMessage(path);
        EXPECT_TRUE(message.contains(QStringLiteral("«work.velmora»"))) << message.toStdString();
        EXPECT_EQ(Bytes(path), before);
    }
    // Write permission has to come back, or the temporary folder could not delete its contents at
    // the end.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Rewrites a saved analysis with SQL run on it.
void Alter(const QString& path, const char* sql) {
    sqlite3* db = nullptr;
    // The analysis file is an SQLite database, so it can be opened directly and changed in ways
    // that Save would not produce.
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

TEST_F(AnalysisFile, AFileWithoutTheReadingChoicesOpensWithTodaysReading) {
    const QString path = PathOf("old.velmora");
    project::Analysis saved = Filled();
    project::Save(saved, path);
    Alter(path, "DROP TABLE dataset_settings; DROP TABLE holes; DROP TABLE limits");
    const project::Analysis loaded = project::Load(path);
    const project::ImportSource& source = loaded.dataSets[1].source;
    EXPECT_EQ(source.weightForm, 0);
    EXPECT_TRUE(source.toColumn.isEmpty() && source.holeColumn.isEmpty());
    EXPECT_EQ(source.compositeLength, 0.0);
    EXPECT_TRUE(source.filters.empty());
    EXPECT_EQ(source.trimBelow, -1e21);
    EXPECT_EQ(source.trimAbove, 1e21);
    EXPECT_EQ(source.nonPositiveRule, 0);
    EXPECT_TRUE(source.holes.empty() && source.holeNames.isEmpty());
    EXPECT_TRUE(source.limits.empty());  // every row as measured
    EXPECT_EQ(source.path, saved.dataSets[1].source.path);
    EXPECT_TRUE(loaded.dataSets[1].data == saved.dataSets[1].data);
}

// A file written before "Смесь" was kept opens with the tab's start choices and no fit.
TEST_F(AnalysisFile, AFileWithoutTheMixtureOpensWithNone) {
    const QString path = PathOf("no-mixture.velmora");
    project::Analysis saved = Filled();
    project::Save(saved, path);
    Alter(path,
          "DROP TABLE mixture; DROP TABLE mixture_components; DROP TABLE mixture_thresholds; "
          "DROP TABLE mixture_k");
    project::Analysis loaded = project::Load(path);
    EXPECT_TRUE(loaded.mixture == project::MixtureBox{});
    loaded.mixture = saved.mixture;
    EXPECT_TRUE(loaded == saved);
}

// A file written before "Ураганные пробы" was kept opens with the tab's start choices and none.
TEST_F(AnalysisFile, AFileWithoutTheTopCutOpensWithNone) {
    const QString path = PathOf("no-top-cut.velmora");
    project::Analysis saved = Filled();
    project::Save(saved, path);
    Alter(path,
          "DROP TABLE topcut; DROP TABLE topcut_caps; DROP TABLE topcut_parts; "
          "DROP TABLE topcut_cv");
    project::Analysis loaded = project::Load(path);
    EXPECT_TRUE(loaded.topCut == project::TopCutBox{});
    loaded.topCut = saved.topCut;
    EXPECT_TRUE(loaded == saved);
}

TEST_F(AnalysisFile, RefusesWhatIsNotAnAnalysisItCanRead) {
    const QString good = PathOf("good.velmora");
    project::Save(Filled(), good);
    const QByteArray bytes = Bytes(good);

    auto copy = [&](const QString& name) {
        QFile::remove(PathOf(name));
        EXPECT_TRUE(QFile::copy(good, PathOf(name)));
        return PathOf(name);
    };
    QByteArray random(5000, '\0');
    for (int i = 0; i < random.size(); ++i) random[i] = static_cast<char>((i * 7919 + 13) % 251);

    struct Case {
        QString path;
        QString says;
    };
    const QString other = copy("other.velmora");
    Alter(other, "PRAGMA application_id = 1234");
    const QString newer = copy("newer.velmora");
    Alter(newer, "PRAGMA user_version = 3");
    const QString noTable = copy("no-table.velmora");
    Alter(noTable, "DROP TABLE selections");
    const QString badCell = copy("bad-ends.velmora");
    Alter(badCell, "UPDATE grid_columns SET ends = x'FFFFFF7F' || substr(ends, 5) WHERE col = 1");
    const QString shortArray = copy("short-array.velmora");
    Alter(shortArray, "UPDATE arrays SET value = substr(value, 1, 12) WHERE name = 'PlotX1'");
    const QString wrongType = copy("wrong-type.velmora");
    Alter(wrongType, "UPDATE fields SET value = 'много' WHERE name = 'ReleaseCount'");
    const QString badHole = copy("bad-hole.velmora");
    Alter(badHole, "UPDATE holes SET ids = x'0000000003000000'");
    const QString missingSet = copy("missing-set.velmora");
    Alter(missingSet, "DELETE FROM datasets WHERE id = 2");

    const QString damaged = QStringLiteral("файл повреждён или записан не до конца");
    const std::vector<Case> cases = {
        {WriteBytes("text.velmora", "Вес;Сод.\n1;2\n"), QStringLiteral("это не файл анализа")},
        {WriteBytes("random.velmora", random), QStringLiteral("это не файл анализа")},
        {WriteBytes("empty.velmora", {}), QStringLiteral("это не файл анализа")},
        {WriteBytes("truncated.velmora", bytes.left(bytes.size() / 2)), damaged},
        {WriteBytes("header-only.velmora", bytes.left(100)), damaged},
        {other, QStringLiteral("это база данных другой программы")},
        {newer, QStringLiteral("более новой версией программы (формат 3, эта версия читает "
                               "формат 2); откройте его новой версией")},
        {noTable, damaged},
        {badCell, damaged},
        {shortArray, damaged},
        {wrongType, damaged},
        {missingSet, damaged},
        {badHole, damaged},
        {PathOf("absent.velmora"), QStringLiteral("такого файла нет")},
        {dir_.path(), QStringLiteral("файл не читается")},
    };
    for (const Case& c : cases) {
        const QString message = LoadMessage(c.path);
        SCOPED_TRACE(c.path.toStdString() + ": " + message.toStdString());
        EXPECT_TRUE(message.startsWith(
            QStringLiteral("Файл «%1» не открыт: ").arg(QFileInfo(c.path).fileName())));
        EXPECT_TRUE(message.contains(c.says));
    }
}

// A file saved before the boundaries beyond the X axis were counted opens with none counted.
TEST_F(AnalysisFile, AFileWithoutTheAxisCountsOpensWithNone) {
    const QString path = PathOf("before.velmora");
    project::Save(Filled(), path);
    for (const char* column : {"left_of_axis_count", "left_of_axis_low", "left_of_axis_high",
                               "right_of_axis_count", "right_of_axis_low", "right_of_axis_high"})
        Alter(path, ("ALTER TABLE off_paper DROP COLUMN " + std::string(column)).c_str());
    const project::Analysis loaded = project::Load(path);
    ASSERT_TRUE(loaded.dataSets[1].offPaper.has_value());
    const graph::OffPaper& o = *loaded.dataSets[1].offPaper;
    EXPECT_EQ(o.atOrBelowZeroCount, 2);
    EXPECT_EQ(o.clampedBins, (std::vector<int>{1, 4}));
    EXPECT_EQ(o.leftOfAxis.count, 0);
    EXPECT_EQ(o.rightOfAxis.count, 0);
    EXPECT_EQ(o.rightOfAxis.high, 0.0);
}

// The number texts of an analysis's grids and number boxes, as an analysis of one locale holds
// them, and as the other locale shows them.
project::Analysis WithNumberTexts(QChar separator) {
    const QString s(separator);
    project::Analysis a;
    for (int i = 0; i < 3; ++i) {
        project::DataSet& d = a.dataSets[i];
        d.data = Grid(3, {{"", "Вес", "Сод."},
                          {"1", "2" + s + "5", " 0" + s + "06 "},
                          {"2", "1" + s + "25E-7", "-" + s + "5"},
                          {"3", "  ручная правка ", "<0" + s + "005"},
                          {"4", "1,2.3", "7"}});
        d.bins = Grid(2, {{"", "Гр."}, {"1", "0" + s + "5"}, {"2", "1e3"}});
        d.cumulative = Grid(3, {{"1", "0" + s + "25", "12" + s + "5"}});
    }
    a.approximation = Grid(2, {{"X", "Y"}, {"100" + s + "125", "650" + s + "75"}});
    a.controls.coefficient[0] = "0" + s + "1";
    a.controls.coefficient[1] = "abc";
    a.controls.acceptedCoefficient[0] = "0" + s + "1";
    a.controls.acceptedCoefficient[1] = "1";
    a.share = "35" + s + "5";
    a.state.WorkWeights = {0, 0.1 + 0.2, -0.0};
    return a;
}

// Swaps the two decimal separators in every text: what the same analysis shows in the other
// locale, for the texts that are numbers there; the texts that are no number stay as they are.
project::Analysis InTheOtherSeparator(project::Analysis a, QChar from) {
    const QChar to = from == u'.' ? u',' : u'.';
    auto number = [&](const QString& text) {
        try {
            platform::StrToFloat(text, from);
            return true;
        } catch (const platform::Error&) {
            return false;
        }
    };
    auto change = [&](QString& text) {
        if (number(text)) text.replace(from, to);
    };
    auto changeGrid = [&](project::GridTexts& grid) {
        for (project::TextColumn& column : grid.columns) {
            project::TextColumn changed;
            for (std::size_t r = 0; r < column.Rows(); ++r) {
                QString text = column.QText(r);
                change(text);
                changed.Append(text);
            }
            column = changed;
        }
    };
    for (project::DataSet& d : a.dataSets) {
        changeGrid(d.data);
        changeGrid(d.bins);
        changeGrid(d.cumulative);
    }
    changeGrid(a.approximation);
    for (QString& text : a.controls.coefficient) change(text);
    for (QString& text : a.controls.acceptedCoefficient) change(text);
    change(a.share);
    return a;
}

// An analysis written under one decimal separator shows its numbers in the opener's: so the next
// calculation reads them. Texts that are no number in the writer's form stay as typed. A file
// written before the separator was kept tells it by its number texts.
TEST_F(AnalysisFile, OpensTheNumberTextsInTheOpenersDecimalSeparator) {
    struct Case {
        const char* name;
        QChar writer;
        QChar opener;
        bool keepsSeparator;  // false: a file written before the separator was kept
    };
    const Case cases[] = {
        {"point to comma", u'.', u',', true},       {"comma to point", u',', u'.', true},
        {"point to point", u'.', u'.', true},       {"comma to comma", u',', u',', true},
        {"old, point to comma", u'.', u',', false}, {"old, comma to point", u',', u'.', false},
        {"old, comma to comma", u',', u',', false}, {"old, point to point", u'.', u'.', false},
    };
    const auto localeOf = [](QChar separator) {
        return separator == u'.' ? LocaleGuard::DecimalPoint() : LocaleGuard::DecimalComma();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = PathOf(QStringLiteral("%1.velmora").arg(c.name));
        const project::Analysis saved = WithNumberTexts(c.writer);
        {
            LocaleGuard locale(localeOf(c.writer));
            project::Save(saved, path);
        }
        if (!c.keepsSeparator) Alter(path, "DELETE FROM meta WHERE key = 'decimal_separator'");
        LocaleGuard locale(localeOf(c.opener));
        const project::Analysis loaded = project::Load(path);
        const project::Analysis expected =
            c.writer == c.opener ? saved : InTheOtherSeparator(saved, c.writer);
        EXPECT_TRUE(loaded == expected);
        const QString s(c.opener);
        EXPECT_EQ(loaded.dataSets[1].data.Cell(2, 1), " 0" + s + "06 ");
        EXPECT_EQ(loaded.dataSets[1].data.Cell(1, 3), QStringLiteral("  ручная правка "));
        EXPECT_EQ(loaded.dataSets[1].data.Cell(1, 4), QStringLiteral("1,2.3"));
        EXPECT_EQ(loaded.dataSets[2].data.Cell(2, 3), QString("<0") + c.writer + "005");
        EXPECT_EQ(loaded.controls.coefficient[0], "0" + s + "1");
        EXPECT_EQ(loaded.share, "35" + s + "5");
        EXPECT_TRUE(SameBits(loaded.state.WorkWeights, saved.state.WorkWeights));
    }
}

// The temporary files of a save: the name a save of `target` writes them under.
QStringList TemporariesOf(const QDir& folder, const QString& target) {
    return folder.entryList({"." + target + ".*.tmp"}, QDir::Files | QDir::Hidden);
}

// A save killed midway leaves its temporary; the next save of the same file removes it, but
// not one that a running save still holds, nor those of another file.
TEST_F(AnalysisFile, ASaveRemovesTheTemporariesOfKilledSaves) {
    const QDir folder(dir_.path());
    const QString path = PathOf("work.velmora");
    project::Save(Filled(), path);
    const QByteArray before = Bytes(path);

    // A save killed in the middle of writing, as by SIGKILL.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        project::SetSaveStageHookForTests([](const char* stage) {
            if (std::strcmp(stage, "grids") == 0) ::kill(::getpid(), SIGKILL);
        });
        try {
            project::Save(project::Analysis{}, path);
        } catch (...) {
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    ASSERT_EQ(TemporariesOf(folder, "work.velmora").size(), 1);
    EXPECT_EQ(Bytes(path), before);

    // One being written by a running program (the test holds its lock) and one of another file.
    const QString held = PathOf(".work.velmora.0123456789ab.tmp");
    WriteBytes(".work.velmora.0123456789ab.tmp", "being written");
    const int fd = ::open(QFile::encodeName(held).constData(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    WriteBytes(".other.velmora.abcdefabcdef.tmp", "another file's");

    // A second save of the same file while the first is writing removes nothing of the first.
    bool nested = false;
    project::SetSaveStageHookForTests([&](const char* stage) {
        if (nested || std::strcmp(stage, "grids") != 0) return;
        nested = true;
        project::Save(Filled(), path);
    });
    project::Save(project::Analysis{}, path);
    project::SetSaveStageHookForTests({});
    EXPECT_TRUE(nested);
    EXPECT_TRUE(project::Load(path) == project::Analysis{});
    EXPECT_EQ(TemporariesOf(folder, "work.velmora"), QStringList{".work.velmora.0123456789ab.tmp"});
    EXPECT_EQ(TemporariesOf(folder, "other.velmora").size(), 1);

    // Once its writer is gone, the next save removes it too.
    ::close(fd);
    project::Save(Filled(), path);
    EXPECT_TRUE(TemporariesOf(folder, "work.velmora").isEmpty());
    EXPECT_EQ(TemporariesOf(folder, "other.velmora").size(), 1);
}

// Makes `path` a WAL-mode database; with `pending`, a copy of it whose last change is only in its
// WAL, as a program killed before its checkpoint leaves it.
void MakeWal(const QString& path, const QString& pending) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "PRAGMA wal_autocheckpoint = 0; "
                           "UPDATE meta SET value = 'из журнала' WHERE key = 'share'",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    ASSERT_TRUE(QFile::copy(path, pending));
    ASSERT_TRUE(QFile::copy(path + "-wal", pending + "-wal"));
    sqlite3_close(db);
}

// A stray journal beside a good analysis is not a change of it: the file opens as it was saved,
// and the journal stays as it was.
TEST_F(AnalysisFile, AStrayJournalBesideAGoodFileChangesNothing) {
    const project::Analysis saved = Filled();
    const QString path = PathOf("journal.velmora");
    project::Save(saved, path);
    QByteArray junk(4096, '\x5a');
    WriteBytes("journal.velmora-journal", junk);
    EXPECT_EQ(LoadMessage(path).toStdString(), "");
    EXPECT_EQ(Bytes(path + "-journal"), junk);
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"journal.velmora", "journal.velmora-journal"}));
}

// A WAL-mode file opens in its committed state, on a folder that cannot be written too, and
// leaves no side file beside it.
TEST_F(AnalysisFile, AWalModeFileOpensInItsCommittedStateWithoutSideFiles) {
    const project::Analysis saved = Filled();
    const QString folder = PathOf("wal");
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString wal = folder + "/wal.velmora";
    const QString pending = folder + "/pending.velmora";
    project::Save(saved, wal);
    MakeWal(wal, pending);
    ASSERT_FALSE(QFile::exists(wal + "-wal")) << "closing the WAL-mode file checkpoints it";
    ASSERT_TRUE(QFile::exists(pending + "-wal"));
    const QByteArray walBytes = Bytes(wal);
    const QByteArray pendingWal = Bytes(pending + "-wal");
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    // Root writes into the folder all the same; the side files show what the opening left.
    for (const QString& file : {wal, pending}) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_EQ(LoadMessage(file).toStdString(), "");
    }
    project::Analysis changed = saved;
    changed.share = QStringLiteral("из журнала");
    EXPECT_TRUE(LoadMessage(wal).isEmpty() && project::Load(wal) == changed);
    EXPECT_TRUE(LoadMessage(pending).isEmpty() && project::Load(pending) == changed)
        << "the change in the WAL is committed";
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"pending.velmora", "pending.velmora-wal", "wal.velmora"}));
    EXPECT_EQ(Bytes(wal), walBytes);
    EXPECT_EQ(Bytes(pending + "-wal"), pendingWal);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Counts, sizes and positions that do not fit what they count or the picture they draw in: each
// file is refused with its name, the field and its value, and nothing of it is kept.
class Misfits : public AnalysisFile {
  protected:
    // A saved analysis made wrong by `sql`, and what opening it says.
    QString OpenAltered(const char* name, const char* sql) {
        const QString path = PathOf(name);
        project::Save(Filled(), path);
        Alter(path, sql);
        return LoadMessage(path);
    }
    void ExpectRefused(const char* name, const char* sql, const QString& says) {
        const QString message = OpenAltered(name, sql);
        SCOPED_TRACE(std::string(name) + ": " + message.toStdString());
        EXPECT_TRUE(message.startsWith(
            QStringLiteral("Файл «%1» не открыт: файл повреждён или записан не до конца")
                .arg(name)));
        EXPECT_TRUE(message.contains(says));
    }
};

// A grid that claims rows but holds no column to hold them.
TEST_F(Misfits, AGridsRowsMustBeHeldByItsColumns) {
    ExpectRefused("rows.velmora",
                  "UPDATE grids SET col_count = 0, row_count = 2147483647 "
                  "WHERE dataset = 1 AND grid = 'data'; "
                  "DELETE FROM grid_columns WHERE dataset = 1 AND grid = 'data'",
                  QStringLiteral("2147483647"));
    ExpectRefused("approximation.velmora",
                  "UPDATE grids SET col_count = 0, row_count = 3 WHERE grid = 'approximation'; "
                  "DELETE FROM grid_columns WHERE grid = 'approximation'",
                  QStringLiteral("«approximation»"));
    // A grid with neither rows nor columns, and so no data rows, still opens.
    Alter(PathOf("rows.velmora"),
          "UPDATE grids SET row_count = 0, fixed_cols = 0, fixed_rows = 0 "
          "WHERE dataset = 1 AND grid = 'data'; "
          "UPDATE datasets SET data_rows = 0 WHERE id = 1");
    EXPECT_EQ(LoadMessage(PathOf("rows.velmora")).toStdString(), "");
}

// Mouse positions beyond any the window system can give: a drag band of 2^32 columns.
TEST_F(Misfits, MousePositionsStayNearThePicture) {
    ExpectRefused("band.velmora",
                  "UPDATE fields SET value = -2147483648 WHERE name = 'DragStartX'; "
                  "UPDATE fields SET value = 2147483647 WHERE name = 'DragCurrentX'",
                  QStringLiteral("DragStartX"));
    ExpectRefused("cursor.velmora", "UPDATE fields SET value = 40000 WHERE name = 'CursorX'",
                  QStringLiteral("CursorX"));
    ExpectRefused("start.velmora", "UPDATE selections SET start_x = -40000 WHERE n = 2",
                  QStringLiteral("StartX"));
    ExpectRefused("end.velmora", "UPDATE selections SET end_x = 2147483647 WHERE n = 1",
                  QStringLiteral("EndX"));
    // A release far left of the picture, on another screen, is a position the mouse can give.
    EXPECT_EQ(OpenAltered("far.velmora",
                          "UPDATE fields SET value = -3000 WHERE name = 'DragCurrentX'; "
                          "UPDATE selections SET end_x = 9000 WHERE n = 1")
                  .toStdString(),
              "");
}

// The plot area must fit the picture of 870 x 720 it is drawn in, margins included.
TEST_F(Misfits, ThePlotAreaFitsThePicture) {
    ExpectRefused("width.velmora",
                  "UPDATE fields SET value = 2147483647 WHERE name IN ('GraphWidth', "
                  "'GraphHeight')",
                  QStringLiteral("GraphWidth"));
    ExpectRefused("height.velmora", "UPDATE fields SET value = 701 WHERE name = 'GraphHeight'",
                  QStringLiteral("GraphHeight"));
    ExpectRefused("negative.velmora", "UPDATE fields SET value = -1 WHERE name = 'GraphWidth'",
                  QStringLiteral("GraphWidth"));
    // Before the graph window is first prepared the area is 0 x 0.
    EXPECT_EQ(OpenAltered("unprepared.velmora",
                          "UPDATE fields SET value = 0 WHERE name IN ('GraphWidth', "
                          "'GraphHeight')")
                  .toStdString(),
              "");
}

// The fixed counts, the split and the report's choices of a version-2 file.
TEST_F(Misfits, TheFixedCountsTheSplitAndTheReportChoicesFit) {
    struct Case {
        const char* name;
        const char* sql;
        const char* says;
    };
    const Case cases[] = {
        {"fixed-rows.velmora",
         "UPDATE grids SET fixed_rows = 7 WHERE dataset = 1 AND grid = 'data'",
         "закреплённых строк таблицы «data набора 1» = 7"},
        {"fixed-cols.velmora", "UPDATE grids SET fixed_cols = -1 WHERE grid = 'bins'",
         "закреплённых столбцов"},
        {"split-none.velmora", "UPDATE partition SET dataset = 0", "разделение набора 0"},
        {"split-set.velmora", "UPDATE partition SET dataset = 4", "набор данных разделения = 4"},
        {"split-share.velmora", "UPDATE partition SET share = 1.5", "доля нижней совокупности"},
        {"split-empty.velmora",
         "UPDATE partition_populations SET median = NULL WHERE population = 1", "ожидалось число"},
        {"split-inf.velmora", "UPDATE partition_populations SET cv = 9e999 WHERE population = 2",
         "не конечно"},
        {"split-axis.velmora", "UPDATE partition SET axis = 2", "ось разделения"},
        {"no-population.velmora", "DELETE FROM partition_populations WHERE population = 2",
         "совокупности 2"},
        {"no-box.velmora", "DELETE FROM partition", "разделения"},
        {"report-format.velmora", "UPDATE report SET value = 'TIFF' WHERE key = 'format'", "TIFF"},
        {"report-page.velmora", "UPDATE report SET value = 'A3' WHERE key = 'page'", "A3"},
        {"report-dpi.velmora", "UPDATE report SET value = 72 WHERE key = 'dpi'", "72 dpi"},
        {"report-key.velmora", "DELETE FROM report WHERE key = 'unit'", "«unit»"},
    };
    for (const Case& c : cases) ExpectRefused(c.name, c.sql, QString::fromUtf8(c.says));
    // Without any of the report's rows the program's own choices hold.
    const QString path = PathOf("no-report.velmora");
    project::Save(Filled(), path);
    Alter(path, "DELETE FROM report");
    EXPECT_FALSE(project::Load(path).report.has_value());
}

// The tab "Смесь": its choices within the lists it offers, the fit's lists of the sizes its k
// gives, every number finite.
TEST_F(Misfits, TheMixtureFits) {
    struct Case {
        const char* name;
        const char* sql;
        const char* says;
    };
    const Case cases[] = {
        {"mix-set.velmora", "UPDATE mixture SET dataset = 0", "набор данных смеси = 0"},
        {"mix-choice.velmora", "UPDATE mixture SET populations = 5", "число совокупностей смеси"},
        {"mix-b.velmora", "UPDATE mixture SET bootstrap = -1", "бутстрепа смеси = -1"},
        {"mix-k.velmora", "UPDATE mixture SET k = 5", "k смеси = 5"},
        {"mix-k0.velmora", "UPDATE mixture SET k = 0", "k смеси = 0"},
        {"mix-sizes.velmora", "DELETE FROM mixture_components WHERE n = 1",
         "совокупностей 1, их показателей 1"},
        {"mix-gap.velmora", "UPDATE mixture_components SET share = NULL WHERE n = 0",
         "пропуск в совокупностях смеси"},
        {"mix-nan.velmora", "UPDATE mixture_components SET median = NULL WHERE n = 1",
         "ожидалось число"},
        {"mix-inf.velmora", "UPDATE mixture_thresholds SET ci_high = 9e999", "не конечно"},
        {"mix-bic.velmora", "UPDATE mixture_k SET bic = -9e999 WHERE k = 1", "не конечно"},
        {"mix-sigma.velmora", "UPDATE mixture_components SET sigma = 0 WHERE n = 0", "σ 0"},
        {"mix-share.velmora", "UPDATE mixture_components SET share = 1.5 WHERE n = 1", "доля 1.5"},
        {"mix-tried.velmora", "UPDATE mixture_k SET k = 7 WHERE k = 3", "испробованное смесью"},
        {"mix-censored.velmora", "UPDATE mixture SET censored = 601", "цензурированных"},
        {"mix-axis.velmora", "UPDATE mixture SET axis = 2", "ось смеси"},
        {"mix-row.velmora", "DELETE FROM mixture", "«Смесь»"},
    };
    for (const Case& c : cases) ExpectRefused(c.name, c.sql, QString::fromUtf8(c.says));
    // The check reads the values themselves too: a NaN, which no file column holds, is refused.
    project::Analysis a = Filled();
    a.mixture.result->fit.components[1].location = std::nan("");
    EXPECT_TRUE(project::WhatDoesNotFit(a).contains(QStringLiteral("не конечно")));
    a = Filled();
    a.mixture.result->thresholds.clear();
    EXPECT_TRUE(project::WhatDoesNotFit(a).contains(QStringLiteral("порогов 0")));
    EXPECT_EQ(project::WhatDoesNotFit(Filled()).toStdString(), "");
}

// The tab "Ураганные пробы": its choices within what it offers, the lists of the sizes the
// workbench gives, every number finite.
TEST_F(Misfits, TheTopCutFits) {
    struct Case {
        const char* name;
        const char* sql;
        const char* says;
    };
    const Case cases[] = {
        {"tc-set.velmora", "UPDATE topcut SET dataset = 4", "набор данных ураганных проб = 4"},
        {"tc-b.velmora", "UPDATE topcut SET bootstrap = -1", "бутстрепа среднего = -1"},
        {"tc-applied.velmora", "UPDATE topcut SET applied = -2", "применённый порог"},
        {"tc-parts.velmora", "DELETE FROM topcut_parts WHERE part = 0 AND n = 9", "децилей 9"},
        {"tc-gap.velmora", "DELETE FROM topcut_parts WHERE part = 1 AND n = 3", "не по порядку"},
        {"tc-capped.velmora",
         "UPDATE topcut_caps SET capped_low = NULL, capped_high = NULL "
         "WHERE n = 1",
         "интервалов 1"},
        {"tc-nan.velmora", "UPDATE topcut_caps SET mean = NULL WHERE n = 0", "ожидалось число"},
        {"tc-inf.velmora", "UPDATE topcut_cv SET cv = 9e999 WHERE k = 1", "не конечно"},
        {"tc-above.velmora", "UPDATE topcut_caps SET above_count = 41 WHERE n = 0",
         "выше порога = 41"},
        {"tc-from.velmora", "UPDATE topcut_caps SET source = 'P42' WHERE n = 0", "«P42»"},
        {"tc-row.velmora", "DELETE FROM topcut", "«Ураганные пробы»"},
    };
    for (const Case& c : cases) ExpectRefused(c.name, c.sql, QString::fromUtf8(c.says));
    project::Analysis a = Filled();
    a.topCut.result->deciles.halves[0].mean = std::nan("");
    EXPECT_TRUE(project::WhatDoesNotFit(a).contains(QStringLiteral("не конечно")));
    a = Filled();
    a.topCut.applied = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(project::WhatDoesNotFit(a).contains(QStringLiteral("применённый порог")));
}

// The detection limits of a data set: one for each data row after the unused element 0, each a
// finite number from 0.
TEST_F(Misfits, DetectionLimitsAreOneForEachDataRow) {
    ExpectRefused("limits-short.velmora",
                  "UPDATE limits SET row_limits = substr(row_limits, 1, 16)",
                  QStringLiteral("пределов обнаружения набора 2 1, а строк данных 2"));
    ExpectRefused("limits-rows.velmora", "UPDATE datasets SET data_rows = 1 WHERE id = 2",
                  QStringLiteral("пределов обнаружения набора 2 2, а строк данных 1"));
    ExpectRefused("limits-negative.velmora",
                  "UPDATE limits SET row_limits = "
                  "CAST(substr(row_limits, 1, 16) || x'000000000000F0BF' AS BLOB)",
                  QStringLiteral("предел обнаружения строки 2 набора 2 = -1"));
    ExpectRefused("limits-nan.velmora",
                  "UPDATE limits SET row_limits = "
                  "CAST(x'000000000000F87F' || substr(row_limits, 9) AS BLOB)",
                  QStringLiteral("предел обнаружения строки 0 набора 2"));
    ExpectRefused("limits-torn.velmora", "UPDATE limits SET row_limits = x'00'",
                  QStringLiteral("неполный массив чисел"));
}

// Counts beyond the rows and arrays they count would size arrays of gigabytes.
TEST_F(Misfits, CountsStayWithinWhatTheyCount) {
    struct Case {
        const char* name;
        const char* sql;
        const char* says;
    };
    const Case cases[] = {
        {"bins1.velmora", "UPDATE fields SET value = 2147483647 WHERE name = 'BinCount1'",
         "BinCount1"},
        {"bins2.velmora", "UPDATE fields SET value = 200000000 WHERE name = 'BinCount2'",
         "BinCount2"},
        {"bins3.velmora", "UPDATE fields SET value = -1 WHERE name = 'BinCount3'", "BinCount3"},
        {"selections.velmora", "UPDATE fields SET value = 2147483647 WHERE name = 'SelectionCount'",
         "SelectionCount"},
        {"releases.velmora", "UPDATE fields SET value = 2147483647 WHERE name = 'ReleaseCount'",
         "ReleaseCount"},
        {"inner.velmora", "UPDATE fields SET value = 2147483647 WHERE name = 'RangeInnerCount'",
         "RangeInnerCount"},
        {"set-bins.velmora", "UPDATE datasets SET bin_count = 2147483647 WHERE id = 2", "набора 2"},
        {"rows.velmora", "UPDATE datasets SET data_rows = 2147483647 WHERE id = 3", "набора 3"},
        {"seven-bins.velmora", "UPDATE fields SET value = 7 WHERE name = 'BinCount1'", "BinCount1"},
        {"two-lines.velmora", "UPDATE fields SET value = 2 WHERE name = 'SelectionCount'",
         "SelectionCount"},
    };
    for (const Case& c : cases) ExpectRefused(c.name, c.sql, QString::fromUtf8(c.says));
    // The counts that the program leaves: as many bins as the bin grid has rows below its
    // header, one selection per fitted line.
    EXPECT_EQ(OpenAltered("full.velmora",
                          "UPDATE fields SET value = 6 WHERE name = 'BinCount1'; "
                          "UPDATE datasets SET data_rows = 3 WHERE id = 3")
                  .toStdString(),
              "");
}

}  // namespace
