#pragma once

#include <QStringList>

#include "platform/errors.h"

// Keeps the texts of the errors that handlers report, in place of the message box.
class RecordingReporter : public platform::ErrorReporter {
  public:
    void Report(const QString& text) override { texts.append(text); }
    QStringList texts;
};
