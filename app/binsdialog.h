#pragma once

#include <QDialog>

#include "analysis/bins.h"

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;

// The small modal window behind "Карманы по данным...": the axis the bins are made for, the
// number of classes per decade (logarithmic) or the number of classes (linear), "Заполнить" and
// "Отмена". Only the number of the chosen axis can be changed. Enter presses "Заполнить",
// Escape "Отмена".
class BinsFromDataDialog : public QDialog {
    Q_OBJECT
  public:
    // perDecade is shown as the nearest number offered.
    BinsFromDataDialog(QWidget* parent, const QString& dataSet, XScale scale, int perDecade,
                       int classCount);

    XScale Scale() const;
    // Classes per decade on the logarithmic axis, the number of classes on the linear one.
    int Classes() const;
    int PerDecade() const;
    int ClassCount() const;

    QRadioButton* LogarithmicAxis;
    QRadioButton* LinearAxis;
    QLabel* PerDecadeLabel;
    QComboBox* PerDecadeBox;
    QLabel* ClassCountLabel;
    QSpinBox* ClassCountBox;
    QPushButton* FillButton;
    QPushButton* CancelButton;

  private:
    void EnableChosenAxis();
};
