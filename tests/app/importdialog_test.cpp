// The import dialogs as the user meets them from the main window: the focus, Enter, Escape and
// the buttons, by real key presses on the focused control.
#include "ui/importdialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include "app/forms.h"
#include "app/mainwindow.h"
#include "platform/errors.h"
#include "recording_reporter.h"
#include "scripted_questions.h"
#include "ui/importpreview.h"
#include "widgets/filedialogs.h"
#include "widgets/stringgrid.h"
#include "window_set.h"

namespace {

// Answers the open-file dialog with the test workbook and counts the times it was asked.
class ScriptedDialogs : public platform::FileDialogs {
  public:
    std::optional<QString> OpenFileName(QWidget*, const QString&) override {
        ++opened;
        return path;
    }
    std::optional<QString> SaveFileName(QWidget*, const QString&) override { return {}; }
    bool ConfirmReplace(QWidget*, const QString&) override { return false; }
    int opened = 0;
    QString path = QString(VELMORA_FIXTURES) + "/import/import.xlsx";
};

class ImportWindow : public WindowSetTest {
  protected:
    void SetUp() override {
        QStandardPaths::setTestModeEnabled(true);  // the settings of this run, not the user's
        QSettings("Velmora", "Velmora").remove("Import");
        WindowSetTest::SetUp();
        platform::SetErrorReporter(&reporter);
        platform::SetFileDialogs(&dialogs);
        Form1->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1));
    }
    void TearDown() override {
        platform::SetFileDialogs(nullptr);
        platform::SetErrorReporter(nullptr);
        WindowSetTest::TearDown();
    }

    // Presses "Открыть Excel" as the user does, from the main window.
    static void PressOpenExcel(QPushButton* button, QWidget* dialog) {
        QApplication::setActiveWindow(Form1);
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    }

    static void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        QTest::keyClick(focused, key, modifiers);
    }

    RecordingReporter reporter;
    ScriptedDialogs dialogs;
};

TEST_F(ImportWindow, OpenExcelSelectsTheSheetNumberSoThatTypingReplacesIt) {
    struct Case {
        QPushButton* button;
        analysis::ImportDialog* dialog;
    };
    for (const Case& c :
         {Case{Form1->Button5, Form4}, Case{Form1->Button6, Form7}, Case{Form1->Button7, Form8}}) {
        SCOPED_TRACE(c.dialog->objectName().toStdString());
        PressOpenExcel(c.button, c.dialog);
        ASSERT_EQ(QApplication::focusWidget(), c.dialog->Edit3);
        EXPECT_EQ(c.dialog->Edit3->selectedText(), "1");
        Key(Qt::Key_2);
        EXPECT_EQ(c.dialog->Edit3->text(), "2");

        // Shown again while open, with the focus in another box: the same.
        c.dialog->Edit2->setFocus();
        PressOpenExcel(c.button, c.dialog);
        ASSERT_EQ(QApplication::focusWidget(), c.dialog->Edit3);
        Key(Qt::Key_3);
        EXPECT_EQ(c.dialog->Edit3->text(), "3");
    }
}

TEST_F(ImportWindow, EscapeAndCancelCloseTheDialogAndChangeNothing) {
    // "Отмена" lies beside "Открыть", inside the designed size, off the designed controls.
    for (analysis::ImportDialog* dialog :
         {static_cast<analysis::ImportDialog*>(Form4), static_cast<analysis::ImportDialog*>(Form7),
          static_cast<analysis::ImportDialog*>(Form8)}) {
        const QRect cancel = dialog->Button2->geometry();
        EXPECT_EQ(dialog->Button2->text(), "Отмена");
        EXPECT_TRUE(dialog->rect().contains(cancel));
        EXPECT_EQ(dialog->Button1->geometry(), QRect(80, 216, 163, 25));
        for (QWidget* designed :
             {static_cast<QWidget*>(dialog->Button1), static_cast<QWidget*>(dialog->GroupBox1),
              static_cast<QWidget*>(dialog->GroupBox2)})
            EXPECT_FALSE(cancel.intersects(designed->geometry()));
    }

    for (QWidget* start : {static_cast<QWidget*>(Form4->Edit3), static_cast<QWidget*>(Form4->Edit4),
                           static_cast<QWidget*>(Form4->Edit1), static_cast<QWidget*>(Form4->Edit2),
                           static_cast<QWidget*>(Form4->Button1)}) {
        PressOpenExcel(Form1->Button5, Form4);
        start->setFocus();
        Key(Qt::Key_Escape);
        EXPECT_FALSE(Form4->isVisible());
    }
    PressOpenExcel(Form1->Button5, Form4);
    QTest::mouseClick(Form4->Button2, Qt::LeftButton);
    EXPECT_FALSE(Form4->isVisible());

    EXPECT_EQ(dialogs.opened, 0);
    EXPECT_TRUE(reporter.texts.isEmpty());
    EXPECT_EQ(Form4->DataRows1, 0);
    EXPECT_EQ(Form1->StringGrid1->RowCount(), 5);
}

TEST_F(ImportWindow, EnterPressesOpenUnlessAnotherButtonHasTheFocus) {
    // Typed into the first box, Enter straight away: sheet 2 holds ten rows from row 1.
    PressOpenExcel(Form1->Button5, Form4);
    Key(Qt::Key_2);
    Key(Qt::Key_Return);
    EXPECT_EQ(dialogs.opened, 1);
    ASSERT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
    EXPECT_EQ(Form4->DataRows1, 10);
    EXPECT_FALSE(Form4->isVisible());

    // The keypad's Enter in the last box does the same.
    PressOpenExcel(Form1->Button6, Form7);
    Key(Qt::Key_2);
    Form7->Edit2->setFocus();
    Key(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(dialogs.opened, 2);
    EXPECT_EQ(Form4->DataRows2, 10);

    // On "Отмена", Enter presses "Отмена".
    PressOpenExcel(Form1->Button7, Form8);
    Form8->Button2->setFocus();
    Key(Qt::Key_Return);
    EXPECT_EQ(dialogs.opened, 2);
    EXPECT_FALSE(Form8->isVisible());
    EXPECT_EQ(Form4->DataRows3, 0);
}

// "Просмотр..." by the keyboard: the preview takes the focus in its first box; Escape closes it
// and changes nothing, Enter loads and closes the dialog too.
TEST_F(ImportWindow, ThePreviewAnswersEscapeAndEnter) {
    auto openPreview = [&] {
        PressOpenExcel(Form1->Button5, Form4);
        Key(Qt::Key_2);
        Form4->Button3->setFocus();
        Key(Qt::Key_Return);
        analysis::ImportPreview* preview = Form4->Preview();
        if (preview == nullptr) return preview;
        QElapsedTimer clock;
        clock.start();
        while (preview->Counting() && clock.elapsed() < 20000) {
            QApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(1);
        }
        return preview;
    };
    analysis::ImportPreview* preview = openPreview();
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(preview));
    EXPECT_TRUE(preview->WeightBox->isAncestorOf(QApplication::focusWidget()) ||
                QApplication::focusWidget() == preview->WeightBox);
    EXPECT_EQ(preview->Table->horizontalHeaderItem(0)->text(), "A — вес");
    EXPECT_EQ(preview->Table->horizontalHeaderItem(1)->text(), "B — содержание");
    Key(Qt::Key_Escape);
    EXPECT_EQ(Form4->Preview(), nullptr);
    EXPECT_TRUE(Form4->isVisible());
    EXPECT_EQ(Form4->DataRows1, 0);
    EXPECT_EQ(Form1->StringGrid1->RowCount(), 5);

    preview = openPreview();
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(preview));
    ASSERT_TRUE(preview->LoadButton->isEnabled());
    Key(Qt::Key_Return);
    EXPECT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
    EXPECT_EQ(Form4->Preview(), nullptr);
    EXPECT_FALSE(Form4->isVisible());
    EXPECT_EQ(Form4->DataRows1, 10);
    EXPECT_EQ(Form1->StringGrid1->Cell(2, 10), "2,5");
    EXPECT_EQ(Form1->ImportSummary1->toolTip(), "import.xlsx, лист 2: 10 строк");
    EXPECT_EQ(dialogs.opened, 2);
}

TEST_F(ImportWindow, EnterInThePreviewLoadsTheColumnsChosenByName) {
    // With the weight box focused and its text a header name that is not the list's first entry,
    // Enter loads those columns (a completion from the list once put "HoleID" in its place).
    QTemporaryDir dir;
    const QString path = dir.filePath("holes.csv");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("HoleID,Length,Au_ppm\nDH1,1.5,<0.01\nDH1,2,0.25\nDH2,0.5,NS\n");
    file.close();
    dialogs.path = path;

    PressOpenExcel(Form1->Button5, Form4);
    Form4->Edit4->setText("2");
    Form4->Edit1->setText("Length");
    Form4->Edit2->setText("Au_ppm");
    Form4->Button1->setFocus();
    Key(Qt::Key_Return);
    analysis::ImportPreview* preview = Form4->Preview();
    ASSERT_NE(preview, nullptr);
    QElapsedTimer clock;
    clock.start();
    while (preview->Counting() && clock.elapsed() < 20000) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    ASSERT_TRUE(QTest::qWaitForWindowActive(preview));
    preview->WeightBox->setFocus();
    ASSERT_TRUE(preview->LoadButton->isEnabled());
    Key(Qt::Key_Return);
    EXPECT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
    EXPECT_EQ(Form4->Preview(), nullptr);
    ASSERT_EQ(Form4->DataRows1, 3);
    const QStringList weights = {Form1->StringGrid1->Cell(1, 1), Form1->StringGrid1->Cell(1, 2),
                                 Form1->StringGrid1->Cell(1, 3)};
    const QStringList contents = {Form1->StringGrid1->Cell(2, 1), Form1->StringGrid1->Cell(2, 2),
                                  Form1->StringGrid1->Cell(2, 3)};
    // The default rules: <0.01 is 0.005, NS reads as 0; written with the locale's separator.
    const QChar sep = QLocale().decimalPoint().at(0);
    auto number = [sep](const char* whole, const char* fraction) {
        return QString(whole) + sep + QString(fraction);
    };
    EXPECT_EQ(weights, QStringList({number("1", "5"), "2", number("0", "5")}));
    EXPECT_EQ(contents, QStringList({number("0", "005"), number("0", "25"), "0"}));
}

// Enter in a column box of the preview over data corrected by hand asks once whether to replace
// them; answered "Нет", the preview stays open and nothing is loaded.
TEST_F(ImportWindow, EnterInThePreviewAsksOnceBeforeReplacingHandEdits) {
    ScriptedQuestions questions;
    questions.answer = false;
    platform::SetQuestions(&questions);
    struct Restore {
        ~Restore() { platform::SetQuestions(nullptr); }
    } restore;
    Form1->StringGrid1->MarkEditedByHand();
    PressOpenExcel(Form1->Button5, Form4);
    Form4->Edit3->setText("2");
    Form4->Button3->setFocus();
    Key(Qt::Key_Return);
    analysis::ImportPreview* preview = Form4->Preview();
    ASSERT_NE(preview, nullptr);
    QElapsedTimer clock;
    clock.start();
    while (preview->Counting() && clock.elapsed() < 20000) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    ASSERT_TRUE(QTest::qWaitForWindowActive(preview));
    ASSERT_TRUE(preview->LoadButton->isEnabled());
    for (QComboBox* box : {preview->WeightBox, preview->ContentBox}) {
        SCOPED_TRACE(box == preview->WeightBox ? "weight" : "content");
        questions.asked.clear();
        box->setFocus();
        Key(Qt::Key_Return);
        EXPECT_EQ(questions.asked.size(), 1) << questions.asked.join("\n").toStdString();
        EXPECT_EQ(Form4->Preview(), preview);
        EXPECT_EQ(Form4->DataRows1, 0);
    }
    // A changed name is counted first: Enter asks nothing and loads nothing yet.
    questions.asked.clear();
    preview->ContentBox->setFocus();
    preview->ContentBox->lineEdit()->selectAll();
    QTest::keyClicks(QApplication::focusWidget(), "A");
    Key(Qt::Key_Return);
    EXPECT_TRUE(questions.asked.isEmpty()) << questions.asked.join("\n").toStdString();
    EXPECT_FALSE(preview->LoadButton->isEnabled());
    preview->ContentBox->lineEdit()->selectAll();
    QTest::keyClicks(QApplication::focusWidget(), "B");
    Key(Qt::Key_Return);
    clock.restart();
    while (preview->Counting() && clock.elapsed() < 20000) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    EXPECT_TRUE(questions.asked.isEmpty()) << questions.asked.join("\n").toStdString();
    ASSERT_TRUE(preview->LoadButton->isEnabled());
    // Answered "Да", the rows are loaded, with one question too.
    questions.answer = true;
    questions.asked.clear();
    preview->WeightBox->setFocus();
    Key(Qt::Key_Return);
    EXPECT_EQ(questions.asked.size(), 1) << questions.asked.join("\n").toStdString();
    EXPECT_EQ(Form4->Preview(), nullptr);
    EXPECT_EQ(Form4->DataRows1, 10);
    EXPECT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
}

}  // namespace
