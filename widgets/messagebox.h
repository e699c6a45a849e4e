#pragma once

#include "platform/errors.h"

namespace platform {

// Shows the text in a modal message box; without a widget application, on standard error.
class MessageBoxReporter : public ErrorReporter {
  public:
    void Report(const QString& text) override;
};

// Makes the message box the default reporter of errors that end a handler.
void UseMessageBoxForErrors();

}  // namespace platform
