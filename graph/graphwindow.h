#pragma once

#include <QWidget>

// The graph window. It is prepared and shown by the graph builders; closing it only hides it.
class TForm2 : public QWidget {
    Q_OBJECT
  public:
    explicit TForm2(QWidget* parent = nullptr);
    void FormCreate();
};
