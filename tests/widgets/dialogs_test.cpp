// The message box, the Qt file dialogs and the questions, and replacing them.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

#include "recording_reporter.h"
#include "widgets/filedialogs.h"
#include "widgets/messagebox.h"

namespace {

// Null gives StandardErrorReporter until UseMessageBoxForErrors has run and MessageBoxReporter
// afterwards. The first half must therefore come before that call, and it also needs a process in
// which nothing has made the switch yet.
TEST(ErrorReporterSetting, NullRestoresTheMessageBoxOnceItIsTheDefault) {
    RecordingReporter reporter;
    platform::SetErrorReporter(&reporter);
    EXPECT_EQ(&platform::CurrentErrorReporter(), &reporter);
    platform::SetErrorReporter(nullptr);
    EXPECT_NE(dynamic_cast<platform::StandardErrorReporter*>(&platform::CurrentErrorReporter()),
              nullptr);
    platform::UseMessageBoxForErrors();
    platform::SetErrorReporter(&reporter);
    EXPECT_EQ(&platform::CurrentErrorReporter(), &reporter);
    // Comparing addresses shows that the setting refers to the caller's object itself, so the
    // local reporter has to be taken out again before the test ends.
    platform::SetErrorReporter(nullptr);
    EXPECT_NE(dynamic_cast<platform::MessageBoxReporter*>(&platform::CurrentErrorReporter()),
              nullptr);
}

// Runs `act` on the modal window that the next call opens, once it is up.
void OnNextModal(std::function<void(QWidget*)> act) {
    // The zero timer fires only when an event loop runs, and that is the loop of the modal window
    // opened next. So this has to be called before the blocking call, and `act` must close the
    // window or that call does not return. The lambda holds its own copy of `act`, because this
    // function has returned by the time it runs.
    QTimer::singleShot(0, [act] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        act(modal);
    });
}

TEST(MessageBoxReporter, ShowsACriticalBoxTitledWithTheApplicationName) {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    OnNextModal([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        // The values are copied out while the box is up. Capturing by reference works because the
        // lambda runs inside Report, while these locals are still alive.
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        box->accept();
    });
    platform::MessageBoxReporter().Report(QStringLiteral("Floating point division by zero"));
    EXPECT_EQ(title, QCoreApplication::applicationName());
    EXPECT_EQ(text, QStringLiteral("Floating point division by zero"));
    EXPECT_EQ(icon, QMessageBox::Critical);
}

TEST(QtFileDialogs, CancelGivesNothingAndAChoiceGivesItsPath) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The name has no extension, so the comparison at the end also shows that the filter's .bmp is
    // not appended.
    const QString path = QDir(dir.path()).filePath(QStringLiteral("picture"));
    platform::QtFileDialogs dialogs;

    OnNextModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    EXPECT_EQ(dialogs.OpenFileName(nullptr, QString()), std::nullopt);

    OnNextModal([&](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        // Without a question about overwriting, accept() cannot bring up a second modal window
        // that nobody here would answer.
        dialog->setOption(QFileDialog::DontConfirmOverwrite);
        dialog->selectFile(path);
        // QFileDialog declares accept() protected, while it is public in QDialog. The call is
        // virtual, so the file dialog's own version still runs.
        static_cast<QDialog*>(dialog)->accept();
    });
    EXPECT_EQ(dialogs.SaveFileName(nullptr, QStringLiteral("Bitmaps (*.bmp)")), path);
}

// A yes that nobody meant would let an import wipe out hand corrections: Enter and Escape say no.
TEST(QtQuestions, AskInRussianAndEnterOrEscapeSayNo) {
    platform::QtQuestions questions;
    QStringList buttons;
    QString text;
    OnNextModal([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        text = box->text();
        for (QAbstractButton* b : box->buttons()) buttons << b->text();
        // Return presses the default button, so the false result shows that the default is "Нет".
        QTest::keyClick(box, Qt::Key_Return);
    });
    EXPECT_FALSE(
        questions.AskYesNo(nullptr, QStringLiteral("Загрузка"), QStringLiteral("Заменить?")));
    EXPECT_EQ(text, QStringLiteral("Заменить?"));
    // The order of the buttons depends on the platform's style. Sorting makes the comparison
    // independent of it.
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("Да"), QStringLiteral("Нет")}));

    OnNextModal([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
    EXPECT_FALSE(questions.AskYesNo(nullptr, QStringLiteral("Загрузка"), QStringLiteral("?")));

    // The yes button is found by its text, which shows that the true answer belongs to "Да" and
    // not to a position in the box.
    OnNextModal([](QWidget* w) {
        for (QAbstractButton* b : qobject_cast<QMessageBox*>(w)->buttons())
            if (b->text() == QStringLiteral("Да")) b->click();
    });
    EXPECT_TRUE(questions.AskYesNo(nullptr, QStringLiteral("Загрузка"), QStringLiteral("?")));
}

// Answers at once without opening a window, so the test using it needs no OnNextModal. The open
// path is a fixed one that Qt's dialogs would not return by themselves, and lastFilter shows that
// the caller's filter arrived unchanged.
class AnsweringDialogs : public platform::FileDialogs {
  public:
    std::optional<QString> OpenFileName(QWidget*, const QString& filter) override {
        lastFilter = filter;
        return QStringLiteral("/data/скв1.xlsx");
    }
    std::optional<QString> SaveFileName(QWidget*, const QString&) override { return std::nullopt; }
    bool ConfirmReplace(QWidget*, const QString&) override { return false; }
    QString lastFilter;
};

TEST(FileDialogSetting, ReplacedDialogsAnswerAndNullRestoresQts) {
    AnsweringDialogs dialogs;
    platform::SetFileDialogs(&dialogs);
    EXPECT_EQ(platform::CurrentFileDialogs().OpenFileName(nullptr, QStringLiteral("*.xls")),
              QStringLiteral("/data/скв1.xlsx"));
    EXPECT_EQ(dialogs.lastFilter, QStringLiteral("*.xls"));
    EXPECT_EQ(platform::CurrentFileDialogs().SaveFileName(nullptr, QString()), std::nullopt);
    // `dialogs` is a local object, so it is taken out of the setting before it is destroyed.
    platform::SetFileDialogs(nullptr);
    EXPECT_NE(dynamic_cast<platform::QtFileDialogs*>(&platform::CurrentFileDialogs()), nullptr);
}

}  // namespace
