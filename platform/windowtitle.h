#pragma once

#include <QString>

class QWidget;

namespace platform {

// The width a window needs for the window system to show `title` whole in its title bar, beside
// the window's icon and buttons: the title in the bold face of the program's font, which is no
// narrower than the title fonts of the usual window managers, and room for the rest of the bar.
int WidthForTitle(const QString& title);

// Widens `window` to the width its title needs, within the screen; never narrows it.
void FitWidthToTitle(QWidget* window);

}  // namespace platform
