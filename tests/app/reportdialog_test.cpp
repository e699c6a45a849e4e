// "Отчёт..." from the "Популяции" tab and the graph window, and the picture on the clipboard.
#include "app/reportdialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QImageReader>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

#include "app/forms.h"
#include "app/mainwindow.h"
#include "app/populationstab.h"
#include "app/project_io.h"
#include "locale_guard.h"
#include "project/analysisfile.h"
#include "recording_reporter.h"
#include "ui/graphwindow.h"
#include "ui/importdialog.h"
#include "widgets/filedialogs.h"
#include "widgets/stringgrid.h"
#include "window_set.h"

namespace {

class SaveDialogs : public platform::FileDialogs {
  public:
    std::optional<QString> OpenFileName(QWidget*, const QString&) override { return open; }
    std::optional<QString> SaveFileName(QWidget*, const QString& filter) override {
        filters << filter;
        if (save.isEmpty()) return std::nullopt;
        return save.takeFirst();
    }
    bool ConfirmReplace(QWidget*, const QString&) override { return true; }
    std::optional<QString> open;
    QStringList save;
    QStringList filters;
};

class ReportWindows : public WindowSetTest {
  protected:
    void SetUp() override {
        platform::SetErrorReporter(&reporter);
        platform::SetFileDialogs(&dialogs);
        WindowSetTest::SetUp();
        Form1->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1));
    }
    void TearDown() override {
        WindowSetTest::TearDown();
        platform::SetFileDialogs(nullptr);
        platform::SetErrorReporter(nullptr);
    }
    // The general population from sheet 2 of the fixture, five bins, ticked: a picture.
    void Picture() {
        Form1->Button5Click();
        Form4->Edit3->setText("2");
        dialogs.open = QString(VELMORA_FIXTURES) + "/import/import.xlsx";
        Form4->Button1Click();
        const char* bins[] = {"0,5", "1", "1,5", "2", "2,5"};
        for (int i = 0; i < 5; ++i) Form1->StringGrid4->SetCell(1, i + 1, bins[i]);
        Form1->StringGrid4SelectCell(1, 5);
        Form1->CheckBox9->setChecked(true);
        ASSERT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
    }
    // Presses `button` and hands the report dialog it opens to `use`, which must close it.
    void WithDialog(QPushButton* button, const std::function<void(app::ReportDialog&)>& use) {
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<app::ReportDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) return;
            seen = true;
            use(*dialog);
            dialog->CloseButton->click();
        });
        button->click();
        EXPECT_TRUE(seen) << "no report dialog";
    }

    LocaleGuard locale{LocaleGuard::DecimalComma()};
    RecordingReporter reporter;
    SaveDialogs dialogs;
    QTemporaryDir dir;
};

QString Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The boxes reach the files: the title and unit in the SVG's texts with the legend, the PNG at
// the chosen resolution, the PDF as a PDF; the extension is added, and the next dialog, from the
// graph window, starts with the unit and format chosen last.
TEST_F(ReportWindows, TheDialogWritesWhatItsBoxesSay) {
    Picture();
    WithDialog(Form1->PopulationsTab1->ReportButton, [&](app::ReportDialog& d) {
        EXPECT_TRUE(d.TitleEdit->text().isEmpty());
        EXPECT_EQ(d.UnitBox->currentText(), "%");
        EXPECT_FALSE(d.TablesBox->isChecked());
        d.TitleEdit->setText("Скважина 12, Au");
        d.UnitBox->setEditText("г/т");
        d.FormatBox->setCurrentText("SVG");
        dialogs.save << dir.filePath("отчёт");
        d.SaveButton->click();
        d.FormatBox->setCurrentText("PNG");
        d.ResolutionBox->setCurrentText("300 dpi");
        dialogs.save << dir.filePath("отчёт.png");
        d.SaveButton->click();
        d.FormatBox->setCurrentText("PDF");
        d.PageBox->setCurrentText("Letter");
        dialogs.save << dir.filePath("отчёт.PDF");
        d.SaveButton->click();
    });
    EXPECT_EQ(dialogs.filters, (QStringList{"SVG (*.svg)", "PNG (*.png)", "PDF (*.pdf)"}));
    const QString svg = Read(dir.filePath("отчёт.svg"));
    for (const char* text : {"Скважина 12, Au", "Содержание, г/т", "Накопленная частота, %",
                             "Генеральная совокупность", "import.xlsx"})
        EXPECT_TRUE(svg.contains(QString::fromUtf8(text))) << text;
    EXPECT_EQ(QImageReader(dir.filePath("отчёт.png")).size(), QSize(3508, 2480));
    EXPECT_TRUE(Read(dir.filePath("отчёт.PDF")).startsWith("%PDF"));
    EXPECT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();

    // Opened again for the same analysis: its choices, the title too.
    WithDialog(Form2->ReportButton, [&](app::ReportDialog& d) {
        EXPECT_EQ(d.TitleEdit->text(), "Скважина 12, Au");
        EXPECT_EQ(d.UnitBox->currentText(), "г/т");
        EXPECT_EQ(d.FormatBox->currentText(), "PDF");
        EXPECT_EQ(d.PageBox->currentText(), "Letter");
        EXPECT_EQ(d.Options().page, report::Page::Letter);
    });
}

// The choices made for an analysis go with its file: opened again after other choices were made
// for another analysis, the dialog shows the file's; a new analysis starts from the program's
// last choices, untitled.
TEST_F(ReportWindows, AnAnalysisKeepsItsReportChoices) {
    Picture();
    WithDialog(Form1->PopulationsTab1->ReportButton, [&](app::ReportDialog& d) {
        d.TitleEdit->setText("Скважина 7");
        d.UnitBox->setEditText("ppm");
        d.TablesBox->setChecked(true);
        d.FormatBox->setCurrentText("PNG");
        d.PageBox->setCurrentText("Letter");
        d.ResolutionBox->setCurrentText("600 dpi");
    });
    const project::Analysis analysis = project::Capture();
    ASSERT_TRUE(analysis.report.has_value());
    const QString path = dir.filePath("отчёт.velmora");
    project::Save(analysis, path);

    DestroyWindowSet();
    CreateWindowSet();
    Picture();
    WithDialog(Form1->PopulationsTab1->ReportButton, [&](app::ReportDialog& d) {
        EXPECT_TRUE(d.TitleEdit->text().isEmpty());
        EXPECT_EQ(d.UnitBox->currentText(), "ppm");
        d.UnitBox->setEditText("%");
        d.TablesBox->setChecked(false);
        d.FormatBox->setCurrentText("SVG");
        d.PageBox->setCurrentText("A4");
        d.ResolutionBox->setCurrentText("150 dpi");
    });

    project::Restore(project::Load(path));
    WithDialog(Form1->PopulationsTab1->ReportButton, [&](app::ReportDialog& d) {
        EXPECT_EQ(d.Settings(), *analysis.report);
        EXPECT_EQ(d.TitleEdit->text(), "Скважина 7");
        EXPECT_EQ(d.UnitBox->currentText(), "ppm");
        EXPECT_TRUE(d.TablesBox->isChecked());
        EXPECT_EQ(d.FormatBox->currentText(), "PNG");
        EXPECT_EQ(d.PageBox->currentText(), "Letter");
        EXPECT_EQ(d.Options().dotsPerInch, 600);
    });
    // Ctrl+C copies the report as these choices make it.
    QApplication::clipboard()->clear();
    QTest::keyClick(Form2, Qt::Key_C, Qt::ControlModifier);
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    const QString svg = QString::fromUtf8(data->data("image/svg+xml"));
    EXPECT_TRUE(svg.contains("Скважина 7"));
    EXPECT_TRUE(svg.contains("Содержание, ppm"));
    EXPECT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
}

// Ctrl+C on the graph window: the picture with its legend as an image and as SVG.
TEST_F(ReportWindows, CtrlCCopiesThePictureAsImageAndSvg) {
    QApplication::clipboard()->clear();
    Picture();
    QTest::keyClick(Form2, Qt::Key_C, Qt::ControlModifier);
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->hasImage());
    EXPECT_GE(qvariant_cast<QImage>(data->imageData()).width(), 870);
    EXPECT_TRUE(
        QString::fromUtf8(data->data("image/svg+xml")).contains("Генеральная совокупность"));
    EXPECT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
}

// Before anything is drawn, "Отчёт..." says what to do instead of opening an empty report.
TEST_F(ReportWindows, WithoutAPictureItSaysHowToMakeOne) {
    Form1->PopulationsTab1->ReportButton->click();
    ASSERT_EQ(reporter.texts.size(), 1);
    EXPECT_TRUE(reporter.texts[0].startsWith("Отчёт: графика ещё нет."))
        << reporter.texts[0].toStdString();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
