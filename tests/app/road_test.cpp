// The typical road through the real windows, done as a user does it: load a workbook, type the
// bins, tick the general population, drag over points on the graph, save the picture, and read
// the saved file back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImageReader>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cmath>

#include "app/forms.h"
#include "app/mainwindow.h"
#include "locale_guard.h"
#include "platform/convert.h"
#include "platform/errors.h"
#include "recording_reporter.h"
#include "ui/graphwindow.h"
#include "ui/importdialog.h"
#include "ui/pointswindow.h"
#include "widgets/filedialogs.h"
#include "widgets/stringgrid.h"
#include "window_set.h"

namespace {

class UserDialogs : public platform::FileDialogs {
  public:
    std::optional<QString> OpenFileName(QWidget*, const QString&) override { return open; }
    std::optional<QString> SaveFileName(QWidget*, const QString&) override { return save; }
    bool ConfirmReplace(QWidget*, const QString&) override { return false; }
    std::optional<QString> open, save;
};

void TypeInto(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

void ClickCell(platform::StringGrid* grid, int col, int row) {
    const QModelIndex index =
        grid->model()->index(row - grid->FixedRows(), col - grid->FixedCols());
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                      grid->visualRect(index).center());
}

int Round(double v) { return platform::RoundHalfEven(v); }

// The window set of the road, taken down however the test ends.
class Road : public WindowSetTest {};

TEST_F(Road, FromWorkbookToSavedPicture) {
    LocaleGuard locale(LocaleGuard::DecimalComma());
    RecordingReporter reporter;
    platform::SetErrorReporter(&reporter);
    UserDialogs dialogs;
    platform::SetFileDialogs(&dialogs);
    QTemporaryDir dir;
    Form1->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1));

    // "Открыть Excel": sheet 2 holds ten rows from row 1, weights 1..10, contents 0,25..2,5.
    QTest::mouseClick(Form1->Button5, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form4));
    TypeInto(Form4->Edit3, "2");
    TypeInto(Form4->Edit4, "1");
    dialogs.open = QString(VELMORA_FIXTURES) + "/import/import.xlsx";
    QTest::mouseClick(Form4->Button1, Qt::LeftButton);
    ASSERT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
    ASSERT_EQ(Form4->DataRows1, 10);
    EXPECT_EQ(Form1->StringGrid1->Cell(2, 10), "2,5");

    // "Карманы": five boundaries typed key by key, moving down with the arrow key.
    Form1->activateWindow();
    Form1->PageControl1->setCurrentIndex(1);
    ClickCell(Form1->StringGrid4, 1, 1);
    for (const char* text : {"0,5", "1", "1,5", "2", "2,5"}) {
        for (const char* ch = text; *ch != '\0'; ++ch)
            QTest::keyClick(QApplication::focusWidget(), *ch);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    ASSERT_EQ(Form1->State().BinCount1, 5);

    // "Параметры": ticking the general population calculates it and opens the graph.
    Form1->PageControl1->setCurrentIndex(2);
    QTest::mouseClick(Form1->CheckBox9, Qt::LeftButton);
    ASSERT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
    ASSERT_TRUE(Form2->isVisible());
    EXPECT_DOUBLE_EQ(Form1->State().MeanContent1, 1.75);
    ASSERT_EQ(Form3->Points().PlotX1.size(), 6u);
    QTRY_COMPARE_WITH_TIMEOUT(Form2->Timer1->interval(), 5000, 2000);

    // Grades of 0,25 to 2,5 want the axis from 0,1: the next item of the coefficient list.
    Form1->activateWindow();
    Form1->ComboBox1->setFocus();
    QTest::keyClick(Form1->ComboBox1, Qt::Key_Down);
    ASSERT_EQ(Form1->ComboBox1->currentText(), "0,1");
    ASSERT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();

    // A drag over the picture from just left of the second point to just right of the fourth.
    const DoubleArray& px = Form3->Points().PlotX1;
    const DoubleArray& py = Form3->Points().PlotY1;
    const int from = Round(px[2]) - 3;
    const int to = Round(px[4]) + 3;
    QWidget* image = Form2->Image1;
    QTest::mouseMove(image, QPoint(from, 300));
    QTest::mousePress(image, Qt::LeftButton, Qt::NoModifier, QPoint(from, 300));
    for (int x = from + 10; x < to; x += 10) QTest::mouseMove(image, QPoint(x, 300));
    QTest::mouseMove(image, QPoint(to, 300));
    QTest::mouseRelease(image, Qt::LeftButton, Qt::NoModifier, QPoint(to, 300));
    ASSERT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
    ASSERT_EQ(Form3->Points().SelectionCount, 1);
    EXPECT_EQ(Form2->Fields().RangeInnerCount, 1);
    const double k = Form3->Points().Slope[1];
    const double b = Form3->Points().Intercept[1];
    // The three points lie on the paper only roughly on a line; the fit goes near them.
    for (int i = 2; i <= 4; ++i) EXPECT_NEAR(k * px[i] + b, py[i], 20) << i;

    // The redraw 2 s after the release replaces the full-width line by the segment.
    QTRY_COMPARE_WITH_TIMEOUT(Form2->Timer1->interval(), 5000, 4000);

    const QString saved = QDir(dir.path()).filePath("road");
    dialogs.save = saved;
    QTest::mouseClick(Form1->Button18, Qt::LeftButton);
    ASSERT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
    QImageReader reader(saved + ".BMP");
    ASSERT_EQ(reader.format(), "bmp");
    const QImage picture = reader.read().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(picture.size(), QSize(870, 720));

    const QRgb lightRed = qRgb(255, 90, 90);
    // Every point: the four nested squares of the start settings, corners at +-1 .. +-4.
    for (int i = 1; i <= 5; ++i) {
        const int x = Round(px[i]);
        const int y = Round(py[i]);
        if (y - 4 < 0 || y + 4 >= 720) continue;
        for (int d = 1; d <= 4; ++d) {
            EXPECT_EQ(picture.pixel(x - d, y - d), lightRed) << "point " << i << " size " << d;
            EXPECT_EQ(picture.pixel(x + d - 1, y + d), lightRed) << "point " << i << " size " << d;
        }
    }
    // The segment runs from the press to the release only, in the general population's colour.
    const int mid = (from + to) / 2;
    EXPECT_EQ(picture.pixel(mid, Round(mid * k + b)), lightRed);
    EXPECT_EQ(picture.pixel(from, Round(from * k + b)), lightRed);
    EXPECT_NE(picture.pixel(from - 30, Round((from - 30) * k + b)), lightRed);
    EXPECT_NE(picture.pixel(to + 30, Round((to + 30) * k + b)), lightRed);
    // The frame: the left axis and the blue median lines.
    EXPECT_NE(picture.pixel(54, 200), qRgb(255, 255, 255));
    EXPECT_EQ(picture.pixel(600, 333), qRgb(100, 100, 220));
}

}  // namespace
