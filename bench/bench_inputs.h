#pragma once

// What the import and calculation benchmarks share: the folder of generated workbooks and the
// scripted file dialog that answers with one of them.

#include <QString>
#include <cstdlib>
#include <optional>
#include <string>

#include "widgets/filedialogs.h"

namespace bench {

// The folder that bench/make_inputs.py wrote (VELMORA_BENCH_INPUTS, /tmp/velmora-bench unset).
inline std::string InputPath(const std::string& name) {
    const char* folder = std::getenv("VELMORA_BENCH_INPUTS");
    return std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp/velmora-bench") + "/" +
           name;
}

// Answers the open-file dialog with a fixed path.
class AnswerWith : public platform::FileDialogs {
  public:
    explicit AnswerWith(QString path) : path_(std::move(path)) {}
    std::optional<QString> OpenFileName(QWidget*, const QString&) override { return path_; }
    std::optional<QString> SaveFileName(QWidget*, const QString&) override { return {}; }
    bool ConfirmReplace(QWidget*, const QString&) override { return false; }

  private:
    QString path_;
};

}  // namespace bench
