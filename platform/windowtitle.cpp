#include "platform/windowtitle.h"

#include <QApplication>
#include <QFontMetrics>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace platform {

int WidthForTitle(const QString& title) {
    // The icon on the left, three buttons on the right, and the margins between them.
    constexpr int kRestOfTheBar = 120;
    QFont font = QApplication::font();
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(title) + kRestOfTheBar;
}

void FitWidthToTitle(QWidget* window) {
    int wanted = WidthForTitle(window->windowTitle());
    if (const QScreen* screen = window->screen())
        wanted = std::min(wanted, screen->availableGeometry().width());
    if (wanted > window->width()) window->resize(wanted, window->height());
}

}  // namespace platform
