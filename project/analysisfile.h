#pragma once

// The analysis file: an SQLite database holding an Analysis. Saving writes a new file beside the
// target and puts it in the target's place only when it is complete, so a crash or a full disk
// during a save leaves the old file as it was. Opening checks that the file is an analysis file
// of a version this program reads and refuses anything else with a message naming the file.

#include <QString>
#include <cstdint>
#include <functional>

#include "project/analysis.h"

namespace project {

// The file's mark in its header (PRAGMA application_id): "VLMR".
inline constexpr std::int32_t kApplicationId = 0x564C4D52;
// The version of the tables (PRAGMA user_version) that this program writes; it reads this one
// and every one before it. Version 2 added the grids' fixed counts, the split of "Популяции" and
// the report's choices.
inline constexpr std::int32_t kFormatVersion = 2;

// Writes the analysis to `path`, replacing any file there only once the new one is complete.
// Throws platform::Error naming the file when it cannot be written; the old file stays then.
void Save(const Analysis& analysis, const QString& path);

// Reads an analysis file. Throws platform::Error naming the file and what is wrong with it: not
// an analysis file, another program's database, a newer version, damaged or incomplete.
Analysis Load(const QString& path);

// The message of a file that cannot be opened as an analysis: the file, what is wrong, what to
// do, and the library's text, if any, as the last line.
QString CannotOpenMessage(const QString& path, const QString& what, const QString& detail = {});

// Called at each stage of a save ("tables", "grids", "arrays", "written", "synced"); a test hook
// that throws there makes the save fail at that point. Empty by default.
void SetSaveStageHookForTests(std::function<void(const char* stage)> hook);

}  // namespace project
