#include "graph/redraw.h"

#include <gtest/gtest.h>
#include "tables/scaletables.h"
#include "locale_guard.h"

TEST(Explore, Save) {
    LocaleGuard g(LocaleGuard::DecimalComma());
    MainState s; graph::GraphFields w; graph::PointsData p; graph::ControlTexts t;
    tables::BuildNormalTables(s.NormProbTable, s.NormQuantileTable, s.ProbAxisLabels);
    tables::BuildTickTables(s.TickValueTable, s.LogTickTable);
    s.GraphWidth = 800; s.GraphHeight = 700; s.ScaleMode = 1; s.GridBrightness = 70;
    s.BinCount1 = s.BinCount2 = s.BinCount3 = 1; s.SeriesActive1 = 1; s.MeanContent1 = 1.0625; s.DrawMode = 2;
    t.logCoefficient = "1"; t.linearCoefficient = "1";
    t.colour[0] = QStringLiteral("Красный"); t.marker[0] = QStringLiteral("Квадрат"); t.width[0] = "4";
    p.PlotX1 = {0, 300}; p.PlotY1 = {0, 400};
    platform::BitmapCanvas c;
    graph::Redraw(c, s, w, p, t);
    c.Image().save("/tmp/redraw.png"); c.Image().copy(0,0,100,200).scaled(400,800).save("/tmp/crop.png");
    for (int y : {19,20,23,25,31,32,38,160,168,172,173}) { QString r; for (int x=25;x<62;++x) { QRgb v=c.Image().pixel(x,y)&0xffffff; r += v==0?"#":v==0xffffff?".":"g"; } printf("%3d %s\n", y, qPrintable(r)); }
}
