#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// Puts `bytes` in the place of the file at `path` (through a symbolic link, to the file it names):
// written beside it, every write checked, flushed to the disk, and renamed over it only then.
// Whatever goes wrong (no room, no rights, a read-only disk), the file that was there stays
// whole and nothing is left beside it; an Error names the file and the cause.
void ReplaceFile(const QString& path, const QByteArray& bytes);

// What a system error code means for a file being written, as the messages say it: "на диске нет
// места" for ENOSPC, and so on; the system's own text for a code without a wording of ours.
QString WriteFailureCause(int code);

}  // namespace platform
