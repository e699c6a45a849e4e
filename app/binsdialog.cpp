/*
 * Builds a modal form whose two radio buttons decide which of two numbers counts: classes per
 * decade or a total class count. The constructor fills both inputs from the caller's values, then
 * enables the one that fits the axis. The dialog only collects choices: the caller runs it, checks
 * for acceptance and reads the getters, which take their answers straight from the widgets.
 */
#include "app/binsdialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpacerItem>
#include <QSpinBox>
#include <QVBoxLayout>

#include "platform/convert.h"
#include "platform/windowtitle.h"

BinsFromDataDialog::BinsFromDataDialog(QWidget* parent, const QString& dataSet,
                                       analysis::BinScale scale, int perDecade, int classCount)
    : QDialog(parent) {
    // Must come before the layout is built, as the spacer below measures this title.
    setWindowTitle(QStringLiteral("Карманы по данным: %1").arg(dataSet));
    setModal(true);

    auto* axisBox = new QGroupBox(QStringLiteral("Ось X"), this);
    LogarithmicAxis = new QRadioButton(QStringLiteral("Логарифмическая"), axisBox);
    LinearAxis = new QRadioButton(QStringLiteral("Линейная"), axisBox);
    auto* axisLayout = new QVBoxLayout(axisBox);
    axisLayout->addWidget(LogarithmicAxis);
    axisLayout->addWidget(LinearAxis);

    PerDecadeLabel = new QLabel(QStringLiteral("Классов на декаду:"), this);
    PerDecadeBox = new QComboBox(this);
    const std::vector<int>& choices = analysis::ClassesPerDecadeChoices();
    // Each item carries its number as data, which the lookup below and PerDecade() use instead of
    // parsing the text.
    for (const int n : choices) PerDecadeBox->addItem(platform::IntToStr(n), n);
    const int shown = static_cast<int>(analysis::DecadeLadder(perDecade).size());
    PerDecadeBox->setCurrentIndex(PerDecadeBox->findData(shown));
    PerDecadeLabel->setBuddy(PerDecadeBox);

    ClassCountLabel = new QLabel(QStringLiteral("Число классов:"), this);
    ClassCountBox = new QSpinBox(this);
    // The range goes first because setValue clamps to the range in force: under the spin box's
    // default 0..99, a count of 150 would become 99.
    ClassCountBox->setRange(1, analysis::kMaxDataBins);
    ClassCountBox->setValue(classCount);
    ClassCountLabel->setBuddy(ClassCountBox);

    auto* numbers = new QGridLayout;
    numbers->addWidget(PerDecadeLabel, 0, 0);
    numbers->addWidget(PerDecadeBox, 0, 1);
    numbers->addWidget(ClassCountLabel, 1, 0);
    numbers->addWidget(ClassCountBox, 1, 1);

    FillButton = new QPushButton(QStringLiteral("Заполнить"), this);
    CancelButton = new QPushButton(QStringLiteral("Отмена"), this);
    FillButton->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(FillButton);
    buttons->addWidget(CancelButton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(axisBox);
    layout->addLayout(numbers);
    layout->addLayout(buttons);
    // No narrower than its title, which names the data set.
    const QMargins margins = layout->contentsMargins();
    // An item of no height that only forces the width. The layout adds its margins again, so they
    // come off here: a title needing 300 with margins of 9 and 9 gives 282.
    layout->addItem(
        new QSpacerItem(platform::WidthForTitle(windowTitle()) - margins.left() - margins.right(),
                        0, QSizePolicy::Fixed, QSizePolicy::Fixed));
    layout->setSizeConstraint(QLayout::SetFixedSize);

    (scale == analysis::BinScale::Linear ? LinearAxis : LogarithmicAxis)->setChecked(true);
    // Called directly because with the linear axis chosen the logarithmic button never changes
    // state, so no signal would come.
    EnableChosenAxis();
    // One button is enough: the two exclude each other within their box, so either choice toggles
    // this one.
    connect(LogarithmicAxis, &QRadioButton::toggled, this, [this] { EnableChosenAxis(); });
    connect(FillButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

analysis::BinScale BinsFromDataDialog::Scale() const {
    return LinearAxis->isChecked() ? analysis::BinScale::Linear : analysis::BinScale::Logarithmic;
}

int BinsFromDataDialog::PerDecade() const { return PerDecadeBox->currentData().toInt(); }

int BinsFromDataDialog::ClassCount() const { return ClassCountBox->value(); }

int BinsFromDataDialog::Classes() const {
    return Scale() == analysis::BinScale::Linear ? ClassCount() : PerDecade();
}

// The disabled number keeps its value, so the caller can still read and store both.
void BinsFromDataDialog::EnableChosenAxis() {
    const bool logarithmic = LogarithmicAxis->isChecked();
    PerDecadeLabel->setEnabled(logarithmic);
    PerDecadeBox->setEnabled(logarithmic);
    ClassCountLabel->setEnabled(!logarithmic);
    ClassCountBox->setEnabled(!logarithmic);
}
