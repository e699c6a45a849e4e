#pragma once

#include <QStringList>
#include <deque>

#include "widgets/filedialogs.h"

// Answers the program's questions from a script and keeps what was asked ("title: question").
// Yes/no questions get `answer`; questions about unsaved changes get the next of `unsaved`, or
// Cancel when the script has run out.
class ScriptedQuestions : public platform::Questions {
  public:
    bool AskYesNo(QWidget*, const QString& title, const QString& question) override {
        asked << title + ": " + question;
        return answer;
    }
    Unsaved AskUnsaved(QWidget*, const QString& title, const QString& question) override {
        asked << title + ": " + question;
        if (unsaved.empty()) return Unsaved::Cancel;
        const Unsaved next = unsaved.front();
        unsaved.pop_front();
        return next;
    }
    bool answer = false;
    std::deque<Unsaved> unsaved;
    QStringList asked;
};
