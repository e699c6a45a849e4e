#pragma once

#include <QString>
#include <functional>

namespace platform {

// Where the dispatcher sends the text of an error that ended a handler.
class ErrorReporter {
  public:
    virtual ~ErrorReporter() = default;
    virtual void Report(const QString& text) = 0;
};

// Writes the text to standard error, a line of its own.
class StandardErrorReporter : public ErrorReporter {
  public:
    void Report(const QString& text) override;
};

// The reporter in use: the one set, else the default. The default writes to standard error
// until a program with windows makes the message box the default (UseMessageBoxForErrors).
ErrorReporter& CurrentErrorReporter();
void SetErrorReporter(ErrorReporter* reporter);         // nullptr restores the default
void SetDefaultErrorReporter(ErrorReporter* reporter);  // nullptr restores standard error

// Runs one event handler: an Error or any other std::exception ends the handler, its text is
// reported, and control returns to the caller. Whatever the handler changed stays changed.
// Returns true when the handler ran to its end.
bool RunHandler(const std::function<void()>& handler);

// The message of a file that could not be written: the file and its folder named, the reason,
// what to do, and the system's text as the last line (the reason again when there is no other).
QString CannotWriteFileMessage(const QString& path, const QString& reason);
QString CannotWriteFileMessage(const QString& path, const QString& reason,
                               const QString& systemText);

}  // namespace platform
