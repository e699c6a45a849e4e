#pragma once

#include <QByteArray>
#include <QTemporaryDir>

// Points HOME and the desktop's folders at `home` before the application starts: the settings,
// recovery copies and data folders of a test or benchmark run never meet those of a run beside it
// or the user's.
inline void UseOwnHome(const QTemporaryDir& home) {
    if (!home.isValid()) return;
    const QByteArray path = home.path().toLocal8Bit();
    qputenv("HOME", path);
    qputenv("XDG_CONFIG_HOME", path + "/.config");
    qputenv("XDG_DATA_HOME", path + "/.local/share");
    qputenv("XDG_CACHE_HOME", path + "/.cache");
}
