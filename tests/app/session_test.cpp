// The open analysis as a user keeps it: the "Файл" menu, the title, the questions before changes
// would be lost, the recent files, what the program remembers, the command line and the recovery
// copy.
#include "app/session.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/forms.h"
#include "app/mainwindow.h"
#include "app/mixturetab.h"
#include "app/populationstab.h"
#include "app/project_io.h"
#include "app/reportdialog.h"
#include "app/topcuttab.h"
#include "locale_guard.h"
#include "platform/convert.h"
#include "platform/settings.h"
#include "project/analysisfile.h"
#include "recording_reporter.h"
#include "scripted_questions.h"
#include "ui/graphwindow.h"
#include "ui/importdialog.h"
#include "ui/pointswindow.h"
#include "widgets/filedialogs.h"
#include "widgets/stringgrid.h"

namespace {

const QString kBook = QString(VELMORA_FIXTURES) + "/import/import.xlsx";

// File dialogs that answer with the next scripted path and count how often they were shown.
class ScriptedDialogs : public platform::FileDialogs {
  public:
    std::optional<QString> OpenFileName(QWidget*, const QString& filter) override {
        filters << filter;
        return Next();
    }
    std::optional<QString> SaveFileName(QWidget*, const QString& filter) override {
        filters << filter;
        return Next();
    }
    bool ConfirmReplace(QWidget*, const QString&) override { return replace; }
    std::optional<QString> Next() {
        if (paths.isEmpty()) return std::nullopt;
        return paths.takeFirst();
    }
    QStringList paths;
    QStringList filters;
    bool replace = true;
};

class Session : public ::testing::Test {
  protected:
    void SetUp() override {
        settings.clear();
        settings.sync();
        platform::SetErrorReporter(&reporter);
        platform::SetFileDialogs(&dialogs);
        platform::SetQuestions(&questions);
        Start();
    }
    void TearDown() override {
        Stop();
        platform::SetQuestions(nullptr);
        platform::SetFileDialogs(nullptr);
        platform::SetErrorReporter(nullptr);
    }
    // A program start: the window set, its session, the main window shown.
    void Start() {
        CreateWindowSet();
        session = std::make_unique<AnalysisSession>(
            AnalysisSession::Options{dir.filePath("recovery"), 20});
        session->Attach();
        Form1->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1));
    }
    void Stop() {
        session.reset();
        DestroyWindowSet();
    }
    // Imports sheet 2 of the fixture (10 rows) or sheet 1 (fewer) into the general population.
    void Import(const QString& sheet) {
        Form1->Button5Click();
        Form4->Edit3->setText(sheet);
        dialogs.paths << kBook;
        Form4->Button1Click();
        ASSERT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
    }
    // Typed bins and the data set ticked: a picture.
    void Calculate() {
        const char* bins[] = {"0,5", "1", "1,5", "2", "2,5"};
        for (int i = 0; i < 5; ++i) Form1->StringGrid4->SetCell(1, i + 1, bins[i]);
        Form1->StringGrid4SelectCell(1, 5);
        Form1->CheckBox9->setChecked(true);
        ASSERT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
    }
    QString Title() const { return Form1->windowTitle(); }

    LocaleGuard locale{LocaleGuard::DecimalComma()};
    QSettings settings = platform::ProgramSettings();
    RecordingReporter reporter;
    ScriptedDialogs dialogs;
    ScriptedQuestions questions;
    QTemporaryDir dir;
    std::unique_ptr<AnalysisSession> session;
};

using Unsaved = platform::Questions::Unsaved;

// Looking, clicking tabs and the timers change nothing; the title follows the changes and the
// saves; "Новый", "Открыть..." and closing ask before changes would be lost, and do nothing on
// "Отмена".
TEST_F(Session, ChangesShowInTheTitleAndEveryQuestionGuardsThem) {
    Form1->PageControl1->setCurrentIndex(2);
    QTest::qWait(50);
    EXPECT_FALSE(session->IsModified());
    EXPECT_EQ(Title(), "Velmora");

    Form1->Edit9->setText("3");
    EXPECT_TRUE(session->IsModified());
    EXPECT_EQ(Title(), "Без имени* — Velmora");

    // Ctrl+S on a new analysis asks for a name and adds the extension.
    dialogs.paths << dir.filePath("первый");
    QTest::keyClick(Form1, Qt::Key_S, Qt::ControlModifier);
    const QString first = dir.filePath("первый.velmora");
    ASSERT_TRUE(QFile::exists(first)) << reporter.texts.join("\n").toStdString();
    EXPECT_EQ(dialogs.filters.back(), "Анализы (*.velmora)");
    EXPECT_EQ(Title(), "первый.velmora — Velmora");
    EXPECT_FALSE(session->IsModified());
    EXPECT_EQ(project::Load(first).controls.width[0], "3");

    Form1->Edit9->setText("2");
    EXPECT_EQ(Title(), "первый.velmora* — Velmora");

    // "Новый": Cancel keeps everything, "Не сохранять" starts afresh.
    questions.unsaved = {Unsaved::Cancel};
    Form1->NewAction->trigger();
    EXPECT_EQ(Form1->Edit9->text(), "2");
    EXPECT_EQ(Title(), "первый.velmora* — Velmora");
    ASSERT_EQ(questions.asked.size(), 1);
    EXPECT_EQ(questions.asked[0],
              "Velmora: В анализе «первый.velmora» есть несохранённые изменения. Сохранить их?");
    questions.unsaved = {Unsaved::Discard};
    Form1->NewAction->trigger();
    EXPECT_EQ(Form1->Edit9->text(), "4");
    EXPECT_EQ(Title(), "Velmora");
    EXPECT_TRUE(session->FilePath().isEmpty());

    // "Открыть...": "Сохранить" on a new analysis saves it under a name first, then opens.
    Form1->Edit10->setText("1");
    questions.unsaved = {Unsaved::Save};
    dialogs.paths << dir.filePath("второй.velmora") << first;
    QTest::keyClick(Form1, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(project::Load(dir.filePath("второй.velmora")).controls.width[1], "1");
    EXPECT_EQ(Form1->Edit9->text(), "3");
    EXPECT_EQ(Form1->Edit10->text(), "2");
    EXPECT_EQ(Title(), "первый.velmora — Velmora");
    EXPECT_EQ(session->RecentFiles(), (QStringList{first, dir.filePath("второй.velmora")}));

    // Closing with changes: Cancel keeps the window open; "Сохранить" saves, then closes.
    Form1->ComboBox6->setCurrentIndex(3);
    questions.unsaved = {Unsaved::Cancel};
    Form1->Button12Click();
    EXPECT_TRUE(Form1->isVisible());
    questions.unsaved = {Unsaved::Save};
    Form1->QuitAction->trigger();
    EXPECT_FALSE(Form1->isVisible());
    EXPECT_EQ(project::Load(first).controls.colour[0], Form1->ComboBox6->itemText(3));
    EXPECT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
}

// An analysis opened in a running program gives what it gives in a program just started: the
// picture, every grid (hidden rows too) and control.
TEST_F(Session, OpeningOverOtherWorkGivesWhatAFreshStartGives) {
    Import("2");
    Calculate();
    Form1->PopulationsTab1->ShareEdit->setText("35");
    const QString path = dir.filePath("работа.velmora");
    dialogs.paths << path;
    ASSERT_TRUE(session->SaveAs());
    Stop();
    Start();
    ASSERT_TRUE(session->OpenFile(path));
    QTest::qWait(20);
    const QImage fresh = Form2->GraphCanvas().Image().copy();
    const project::Analysis freshState = project::Capture();

    // Other work: a longer table typed over, another axis and share; then the file again.
    questions.unsaved = {Unsaved::Discard};
    ASSERT_TRUE(session->NewAnalysis());
    Form1->StringGrid1->SetRowCount(40);
    for (int r = 1; r < 40; ++r) Form1->StringGrid1->SetCell(1, r, "9");
    Form1->StringGrid1->SetRowCount(3);  // rows 3 to 39 keep "9" where nobody sees it
    Form1->RadioButton6->setChecked(true);
    Form1->PopulationsTab1->ShareEdit->setText("80");
    questions.unsaved = {Unsaved::Discard};
    ASSERT_TRUE(session->OpenFile(path));
    QTest::qWait(20);

    EXPECT_TRUE(project::Capture() == freshState);
    EXPECT_TRUE(Form2->GraphCanvas().Image() == fresh);
    Form1->StringGrid1->SetRowCount(40);
    EXPECT_EQ(Form1->StringGrid1->Cell(1, 30), "") << "texts of the other work stayed hidden";
    EXPECT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
}

// The split is a result of the analysis it was made in: "Новый" and "Открыть..." take it off the
// "Популяции" tab and the picture, and making it or showing it is a change of the analysis.
TEST_F(Session, TheSplitIsTheAnalysissOwn) {
    // Ten boundaries, one row in each: nine points between 0 and 100 %, enough for a split.
    const auto calculate = [] {
        Form1->RadioButton6->setChecked(true);
        for (int i = 1; i <= 10; ++i)
            Form1->StringGrid4->SetCell(1, i, platform::FloatToStr(0.25 * i));
        Form1->StringGrid4SelectCell(1, 10);
        Form1->CheckBox9->setChecked(true);
    };
    Import("2");
    calculate();
    const QString path = dir.filePath("без разделения.velmora");
    dialogs.paths << path;
    ASSERT_TRUE(session->SaveAs());
    ASSERT_FALSE(session->IsModified());
    PopulationsTab& tab = *Form1->PopulationsTab1;
    // The work is saved under another name: the file opened below never held a split.
    const auto save = [&] {
        dialogs.paths << dir.filePath("работа.velmora");
        ASSERT_TRUE(session->SaveAs());
        ASSERT_FALSE(session->IsModified());
    };
    const auto split = [&] {
        tab.ShareEdit->setText("30");
        save();
        tab.PartitionButton->click();
        ASSERT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
        ASSERT_TRUE(tab.PartitionTable->isVisibleTo(&tab))
            << tab.PartitionSummary->text().toStdString();
    };

    for (const char* step : {"Новый", "Открыть..."}) {
        SCOPED_TRACE(step);
        split();
        EXPECT_TRUE(session->IsModified()) << "«Разделить» is a change";
        EXPECT_TRUE(Title().contains('*'));
        save();
        tab.ShowOnGraph->setChecked(!tab.ShowOnGraph->isChecked());
        EXPECT_TRUE(session->IsModified()) << "«Показать на графике» is a change";
        tab.ShowOnGraph->setChecked(true);
        ASSERT_TRUE(tab.SplitOnGraph().has_value());

        questions.unsaved = {Unsaved::Discard};
        if (QString(step) == "Новый") {
            ASSERT_TRUE(session->NewAnalysis());
        } else {
            ASSERT_TRUE(session->OpenFile(path));
        }
        EXPECT_FALSE(tab.SplitOnGraph().has_value()) << "the split is drawn over other data";
        EXPECT_FALSE(tab.PartitionTable->isVisibleTo(&tab));
        for (const QStringList& row : tab.Tables())
            EXPECT_FALSE(row.join(';').contains("Доля, %")) << row.join(';').toStdString();
        if (QString(step) == "Новый") {
            Import("2");
            calculate();
        }
    }
}

// A fit of "Смесь" and "Показать на графике" are changes of the analysis; a fit still running
// when "Новый" or "Открыть..." replaces the analysis never reaches the next one, and an opened
// analysis shows the fit it kept.
TEST_F(Session, TheMixtureIsTheAnalysissOwn) {
    Import("2");
    const QString path = dir.filePath("смесь.velmora");
    dialogs.paths << path;
    ASSERT_TRUE(session->SaveAs());
    MixtureTab& tab = *Form1->MixtureTab1;
    const auto finished = [&tab] {
        for (int i = 0; i < 6000 && tab.Running(); ++i) QTest::qWait(10);
        return !tab.Running();
    };
    tab.Populations->setCurrentIndex(1);
    tab.Bootstrap->setValue(0);
    tab.CalculateButton->click();
    ASSERT_TRUE(finished());
    ASSERT_TRUE(Form1->Workspace().Mixture().result.has_value());
    EXPECT_TRUE(session->IsModified()) << "a fit is a change";
    ASSERT_TRUE(session->Save());
    const QList<QStringList> kept = tab.Tables();
    tab.ShowOnGraph->setChecked(true);
    EXPECT_TRUE(session->IsModified()) << "«Показать на графике» is a change";
    ASSERT_TRUE(session->Save());

    for (const char* step : {"Новый", "Открыть..."}) {
        SCOPED_TRACE(step);
        tab.Populations->setCurrentIndex(1);
        tab.Bootstrap->setValue(100000);
        tab.CalculateButton->click();
        ASSERT_TRUE(tab.Running());
        questions.unsaved = {Unsaved::Discard};
        if (QString(step) == "Новый") {
            ASSERT_TRUE(session->NewAnalysis());
            EXPECT_FALSE(Form1->Workspace().Mixture().result.has_value());
        } else {
            ASSERT_TRUE(session->OpenFile(path));
            EXPECT_EQ(tab.Tables(), kept);
            EXPECT_TRUE(tab.ShowOnGraph->isChecked());
        }
        EXPECT_FALSE(tab.Running());
        EXPECT_TRUE(tab.CalculateButton->isEnabled());
        QTest::qWait(200);  // what the dropped run queued, if anything, arrives now
        EXPECT_FALSE(session->IsModified()) << "the dropped run is no change";
        EXPECT_EQ(tab.Bootstrap->value(), QString(step) == "Новый" ? 200 : 0);
        if (QString(step) == "Новый") Import("2");
    }
}

// The workbench of "Ураганные пробы" and a cap applied are changes of the analysis; an opened
// analysis shows the tables and the cap it kept, and "Новый" drops them.
TEST_F(Session, TheTopCutIsTheAnalysissOwn) {
    Import("2");
    const QString path = dir.filePath("ураганные.velmora");
    dialogs.paths << path;
    ASSERT_TRUE(session->SaveAs());
    TopCutTab& tab = *Form1->TopCutTab1;
    tab.Bootstrap->setValue(0);
    tab.CalculateButton->click();
    for (int i = 0; i < 6000 && tab.Running(); ++i) QTest::qWait(10);
    ASSERT_FALSE(tab.Running());
    ASSERT_TRUE(Form1->Workspace().TopCut().result.has_value());
    EXPECT_TRUE(session->IsModified()) << "a workbench is a change";
    ASSERT_TRUE(session->Save());
    tab.CapsTable->selectRow(0);
    tab.ApplyButton->click();
    ASSERT_TRUE(Form1->Workspace().TopCut().applied.has_value());
    EXPECT_TRUE(session->IsModified()) << "«Применить» is a change";
    ASSERT_TRUE(session->Save());
    const QList<QStringList> kept = tab.Tables();
    const std::optional<double> applied = Form1->Workspace().TopCut().applied;

    ASSERT_TRUE(session->NewAnalysis());
    EXPECT_FALSE(Form1->Workspace().TopCut().result.has_value());
    EXPECT_FALSE(Form1->Workspace().TopCut().applied.has_value());
    ASSERT_TRUE(session->OpenFile(path));
    EXPECT_EQ(tab.Tables(), kept);
    EXPECT_EQ(Form1->Workspace().TopCut().applied, applied);
    EXPECT_FALSE(session->IsModified());
}

// A file that is not an analysis, or that is gone, is refused with a message naming it; the open
// work, its title and its file stay as they were.
TEST_F(Session, FilesThatCannotBeOpenedChangeNothing) {
    Form1->Edit9->setText("3");
    const QString notAnalysis = kBook;
    questions.unsaved = {Unsaved::Discard, Unsaved::Discard};
    dialogs.paths << notAnalysis;
    Form1->OpenAction->trigger();
    ASSERT_EQ(reporter.texts.size(), 1);
    EXPECT_TRUE(reporter.texts[0].contains("«import.xlsx»")) << reporter.texts[0].toStdString();
    EXPECT_EQ(Form1->Edit9->text(), "3");
    EXPECT_EQ(Title(), "Без имени* — Velmora");
    EXPECT_TRUE(session->RecentFiles().isEmpty());

    // A file of a later format than this program reads says so and what to do.
    reporter.texts.clear();
    questions.unsaved = {Unsaved::Discard, Unsaved::Discard};
    dialogs.paths << QString(VELMORA_FIXTURES) + "/../../fuzz/corpus/analysis_file/newer.velmora";
    Form1->OpenAction->trigger();
    ASSERT_EQ(reporter.texts.size(), 1);
    EXPECT_EQ(reporter.texts[0].section('\n', 0, 0).toStdString(),
              "Файл «newer.velmora» не открыт: он записан более новой версией программы (формат "
              "3, эта версия читает формат 2); откройте его новой версией.");
    EXPECT_EQ(Form1->Edit9->text(), "3");
    EXPECT_EQ(Title(), "Без имени* — Velmora");

    // A recent file that has gone is named and leaves the list.
    const QString gone = dir.filePath("пропал.velmora");
    project::Save(project::Capture(), gone);
    settings.setValue("Recent/Files", QStringList{gone});  // as another run of the program left it
    QFile::remove(gone);
    emit Form1->FileMenu->aboutToShow();
    reporter.texts.clear();
    Form1->RecentActions[0]->trigger();
    ASSERT_EQ(reporter.texts.size(), 1);
    EXPECT_TRUE(reporter.texts[0].startsWith("Файл «пропал.velmora» не найден"))
        << reporter.texts[0].toStdString();
    EXPECT_TRUE(session->RecentFiles().isEmpty());
}

// The menu lists the five files saved or opened last, newest first; one of them opens by a click.
TEST_F(Session, TheMenuListsTheLastFiveFiles) {
    QStringList saved;
    for (int i = 1; i <= 7; ++i) {
        Form1->Edit9->setText(QString::number(i % 4 + 1));
        saved.prepend(dir.filePath(QStringLiteral("%1.velmora").arg(i)));
        dialogs.paths << saved.front();
        ASSERT_TRUE(session->SaveAs());
    }
    EXPECT_EQ(session->RecentFiles(), saved.mid(0, 5));
    QStringList texts;
    for (QAction* action : Form1->RecentActions)
        if (action->isVisible()) texts << action->text();
    EXPECT_EQ(texts, (QStringList{"&1 7.velmora", "&2 6.velmora", "&3 5.velmora", "&4 4.velmora",
                                  "&5 3.velmora"}));
    Form1->RecentActions[2]->trigger();
    EXPECT_EQ(session->FilePath(), dir.filePath("5.velmora"));
    EXPECT_EQ(Form1->Edit9->text(), "2");
    EXPECT_EQ(session->RecentFiles().front(), dir.filePath("5.velmora"));
}

// The next start has the import dialogs' boxes, the main window's size and place and the graph
// window's place of the last run.
TEST_F(Session, TheNextStartRemembersWindowsAndImportBoxes) {
    Form7->Edit3->setText("3");
    Form7->Edit1->setText("Length");
    Form1->resize(760, 640);
    Form2->PlaceAt(QPoint(300, 120));
    ASSERT_TRUE(Form1->close());
    Stop();
    Start();
    EXPECT_EQ(Form7->Edit3->text(), "3");
    EXPECT_EQ(Form7->Edit1->text(), "Length");
    EXPECT_EQ(Form4->Edit3->text(), "1");
    EXPECT_EQ(Form1->size(), QSize(760, 640));
    EXPECT_TRUE(Form2->Placed());
    EXPECT_EQ(Form2->pos(), QPoint(300, 120));
    EXPECT_FALSE(session->IsModified()) << "remembered boxes are no change of the analysis";
}

// "velmora FILE.velmora" opens the analysis; "velmora BOOK.xlsx" opens the general population's
// import dialog on the book, whose "Открыть" then reads it without asking for a file.
TEST_F(Session, TheCommandLineOpensAnAnalysisOrAWorkbook) {
    Form1->Edit9->setText("1");
    const QString path = dir.filePath("из командной строки.velmora");
    dialogs.paths << path;
    ASSERT_TRUE(session->SaveAs());
    session->NewAnalysis();
    session->OpenFromCommandLine({path});
    EXPECT_EQ(session->FilePath(), path);
    EXPECT_EQ(Form1->Edit9->text(), "1");

    session->OpenFromCommandLine({kBook});
    EXPECT_TRUE(Form4->isVisible());
    EXPECT_EQ(Form4->windowTitle(), "Генеральная совокупность — import.xlsx");
    Form4->Edit3->setText("2");
    const int asked = static_cast<int>(dialogs.filters.size());
    Form4->Button1Click();
    EXPECT_EQ(dialogs.filters.size(), asked) << "the file was asked for again";
    EXPECT_EQ(Form4->DataRows1, 10);
    EXPECT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();

    session->OpenFromCommandLine({dir.filePath("нет такого.xlsx")});
    ASSERT_EQ(reporter.texts.size(), 1);
    EXPECT_TRUE(reporter.texts[0].startsWith("Файл «нет такого.xlsx» не найден"));
}

// While changes are unsaved a copy follows them; a save or "Не сохранять" takes it away.
TEST_F(Session, TheRecoveryCopyFollowsUnsavedChanges) {
    QSignalSpy written(session.get(), &AnalysisSession::RecoveryWritten);
    Import("2");
    Form1->StringGrid1->SetCell(2, 3, "7,25");
    ASSERT_TRUE(written.wait(5000));
    session->FlushRecovery();
    ASSERT_TRUE(QFile::exists(session->RecoveryPath()));
    const project::Analysis copy = project::Load(session->RecoveryPath());
    EXPECT_EQ(copy.dataSets[0].data.Cell(2, 3), "7,25");
    EXPECT_EQ(copy.dataSets[0].dataRows, 10);

    dialogs.paths << dir.filePath("сохранено.velmora");
    ASSERT_TRUE(session->Save());
    EXPECT_FALSE(QFile::exists(session->RecoveryPath()));

    Form1->Edit9->setText("1");
    ASSERT_TRUE(written.wait(5000));
    ASSERT_TRUE(QFile::exists(session->RecoveryPath()));
    questions.unsaved = {Unsaved::Discard};
    ASSERT_TRUE(Form1->close());
    EXPECT_FALSE(QFile::exists(session->RecoveryPath()));
}

// A copy left by a run that ended without saving is offered with its time; accepted, it is the
// open work again, unsaved and under its file's name; declined, it stays until the next save.
TEST_F(Session, TheNextStartOffersTheCopyOfARunThatDied) {
    Import("2");
    Form1->StringGrid1->SetCell(2, 3, "7,25");
    dialogs.paths << dir.filePath("отчёт.velmora");
    ASSERT_TRUE(session->Save());
    Form1->StringGrid1->SetCell(2, 4, "8,5");
    session->FlushRecovery();
    const QString copy = session->RecoveryPath();
    ASSERT_TRUE(QFile::exists(copy));
    // The run dies: its lock goes with it, the copy stays.
    const QByteArray bytes = [&] {
        QFile file(copy);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }();
    const QString ini = QFileInfo(copy).path() + "/" + QFileInfo(copy).completeBaseName() + ".ini";
    const QByteArray sidecar = [&] {
        QFile file(ini);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }();
    questions.unsaved = {Unsaved::Discard};
    ASSERT_TRUE(Form1->close());
    Stop();
    const QString left = dir.filePath("recovery/run-1-1.velmora");
    for (const auto& [path, content] :
         {std::pair{left, bytes}, std::pair{dir.filePath("recovery/run-1-1.ini"), sidecar}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // Declined: asked once with the time, nothing restored, the copy kept.
    Start();
    questions.asked.clear();
    questions.answer = false;
    session->OfferRecovery();
    ASSERT_EQ(questions.asked.size(), 1);
    EXPECT_TRUE(questions.asked[0].startsWith(
        "Восстановление: Программа завершилась, не сохранив изменения. Найдена копия анализа "
        "«отчёт.velmora», записанная " +
        QLocale().toString(QDate::currentDate(), "dd.MM.yyyy") + " в "))
        << questions.asked[0].toStdString();
    EXPECT_EQ(Form4->DataRows1, 0);
    EXPECT_TRUE(QFile::exists(left));

    // Offered again at the next start; accepted, the change is back, unsaved.
    Stop();
    Start();
    questions.answer = true;
    session->OfferRecovery();
    EXPECT_EQ(Form1->StringGrid1->Cell(2, 4), "8,5");
    EXPECT_EQ(Form4->DataRows1, 10);
    EXPECT_TRUE(session->IsModified());
    EXPECT_EQ(Title(), "отчёт.velmora* — Velmora");
    EXPECT_FALSE(session->FindRecoveryCopy()) << "the copy is this run's own now";
    ASSERT_TRUE(session->Save());
    EXPECT_EQ(project::Load(dir.filePath("отчёт.velmora")).dataSets[0].data.Cell(2, 4), "8,5");
    EXPECT_TRUE(QDir(dir.filePath("recovery")).entryList({"*.velmora"}, QDir::Files).isEmpty());
    EXPECT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
}

}  // namespace

namespace {

// Files of the fuzz corpus whose counts, plot area or mouse positions do not fit: each opening
// shows one message naming the file, and the work on screen stays as it was.
TEST_F(Session, AnalysesWithCountsThatDoNotFitChangeNothing) {
    Import("2");
    Calculate();
    Form1->Edit9->setText("3");
    const auto settled = [] {
        QTest::qWait(50);  // the timers tick over what is shown
        EXPECT_TRUE(QTest::qWaitFor(
            [] { return Form2->Timer1->interval() == TForm2::kIdleInterval; }, 4000));
        return Form2->GraphCanvas().Image().copy();
    };
    const QImage picture = settled();
    const QString corpus = QString(VELMORA_FIXTURES) + "/../../fuzz/corpus/analysis_file/";
    for (const char* name :
         {"rows-without-columns.velmora", "drag-band.velmora", "graph-size.velmora",
          "bin-count.velmora", "selection-count.velmora"}) {
        SCOPED_TRACE(name);
        reporter.texts.clear();
        questions.unsaved = {Unsaved::Discard};
        dialogs.paths << corpus + name;
        Form1->OpenAction->trigger();
        const QImage after = settled();
        ASSERT_EQ(reporter.texts.size(), 1) << reporter.texts.join("\n").toStdString();
        EXPECT_TRUE(reporter.texts[0].startsWith(
            QStringLiteral("Файл «%1» не открыт: файл повреждён или записан не до конца")
                .arg(name)))
            << reporter.texts[0].toStdString();
        EXPECT_EQ(Form1->Edit9->text(), "3");
        EXPECT_EQ(Form1->State().GraphWidth, 800);
        EXPECT_EQ(Form1->State().BinCount1, 5);
        EXPECT_EQ(Form1->StringGrid1->RowCount(), 11);
        EXPECT_TRUE(after == picture);
        EXPECT_EQ(Title(), "Без имени* — Velmora");
    }
}

// The report's choices go with the analysis: changing them is a change, looking at them is not,
// and "Новый" starts from the program's last choices without the title.
TEST_F(Session, TheReportsChoicesAreAChangeOfTheAnalysis) {
    Import("2");
    Calculate();
    const QString path = dir.filePath("отчёт.velmora");
    dialogs.paths << path;
    ASSERT_TRUE(session->SaveAs());
    auto withDialog = [](const std::function<void(app::ReportDialog&)>& use) {
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<app::ReportDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) return;
            seen = true;
            use(*dialog);
            dialog->CloseButton->click();
        });
        Form1->PopulationsTab1->ReportButton->click();
        EXPECT_TRUE(seen) << "no report dialog";
    };
    withDialog([](app::ReportDialog&) {});
    EXPECT_FALSE(session->IsModified()) << Title().toStdString();
    withDialog([](app::ReportDialog& d) { d.TitleEdit->setText("Скважина 3"); });
    EXPECT_EQ(Title(), "отчёт.velmora* — Velmora");
    ASSERT_TRUE(session->Save());

    questions.unsaved = {};
    ASSERT_TRUE(session->NewAnalysis());
    EXPECT_FALSE(Form1->ReportChoices.has_value());
    ASSERT_TRUE(session->OpenFile(path));
    ASSERT_TRUE(Form1->ReportChoices.has_value());
    EXPECT_EQ(Form1->ReportChoices->title, "Скважина 3");
    EXPECT_FALSE(session->IsModified()) << Title().toStdString();
    EXPECT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
}

// Opening is no change, whatever the file holds: the program's own corrections of what it shows
// (a brightness below its least, say) happen while opening and count as the file's state.
TEST_F(Session, OpeningIsNoChange) {
    // A file of the fuzz corpus with a brightness of 0, which the program shows as 10.
    const QString filled =
        QString(VELMORA_FIXTURES) + "/../../fuzz/corpus/analysis_file/filled.velmora";
    ASSERT_TRUE(session->OpenFile(filled)) << reporter.texts.join("\n").toStdString();
    QTest::qWait(100);
    EXPECT_FALSE(session->IsModified()) << Title().toStdString();
}

}  // namespace
