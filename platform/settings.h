#pragma once

#include <QSettings>

namespace platform {

// The program's settings in the desktop's usual place (~/.config/Velmora/Velmora.conf on Linux).
inline QSettings ProgramSettings() {
    return QSettings(QStringLiteral("Velmora"), QStringLiteral("Velmora"));
}

}  // namespace platform
