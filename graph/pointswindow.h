#pragma once

#include <QWidget>

// The points window: never shown, it holds the plot series and the selections' fitted lines.
class TForm3 : public QWidget {
    Q_OBJECT
  public:
    explicit TForm3(QWidget* parent = nullptr);
};
