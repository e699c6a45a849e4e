/*
 * Lets the user check and adjust the reading of an assay sheet before it is loaded, and words the
 * result of a reading for the import dialog. The constructor shows the first rows, fills the boxes
 * and starts a count of the sheet in an ImportJob; a timer polls that job and puts its outcome
 * into the summary. A change in a box goes through ChoicesChanged, which compares it with request_
 * and rules_, the last accepted choices, and replaces the running job when something differs.
 * Loading is enabled only after a count has succeeded, and accept then hands that count's own rows
 * to the parent dialog, so the sheet is not read again.
 */
#include "analysis/importpreview.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "analysis/importjob.h"
#include "platform/convert.h"
#include "platform/errors.h"
#include "platform/settings.h"
#include "workbook/workbook.h"

namespace analysis {

namespace {

// RememberRules writes these keys and RememberedRules reads them back, so a key and the words
// stored under it have to change in both places together.
const char* const kBelowLimitKey = "Import/BelowLimit";
const char* const kMissingKey = "Import/Missing";

// A count with its noun in the right Russian form: 1 строка, 2 строки, 5 строк.
QString Counted(int n, const char* one, const char* few, const char* many) {
    // The last two digits decide first: 11 to 14 take the "many" form whatever their last digit.
    // So 21 gives units 1 and "21 строка", while 112 gives tens 12 and "112 строк", though it ends
    // in 2.
    const int tens = n % 100;
    const int units = n % 10;
    const char* noun = many;
    if (tens < 11 || tens > 14) {
        if (units == 1)
            noun = one;
        else if (units >= 2 && units <= 4)
            noun = few;
    }
    return QLocale().toString(n) + " " + QString::fromUtf8(noun);
}

// Without a default label the compiler can warn when a new rule has no case here. Zero leaves the
// switch and shares the final return.
QString RuleValue(BelowLimitRule rule) {
    switch (rule) {
        case BelowLimitRule::Half:
            return "x/2";
        case BelowLimitRule::Limit:
            return "x";
        case BelowLimitRule::Zero:
            break;
    }
    return "0";
}

// A code as the summary names it; the empty code stands for empty cells.
QString CodeName(const QString& code) { return code.isEmpty() ? "пусто" : code; }

}  // namespace

// An absent or unknown setting matches no word and leaves the default of AssayRules. The stored
// words "half" and, for missing contents, "zero" have no branch of their own either, so the round
// trip with RememberRules rests on those defaults being Half and Zero.
AssayRules RememberedRules() {
    AssayRules rules;
    QSettings settings = platform::ProgramSettings();
    const QString below = settings.value(kBelowLimitKey).toString();
    if (below == "limit") rules.belowLimit = BelowLimitRule::Limit;
    if (below == "zero") rules.belowLimit = BelowLimitRule::Zero;
    if (settings.value(kMissingKey).toString() == "skip") rules.missing = MissingRule::SkipRow;
    return rules;
}

// Stores two of the rules; the trimming limits, the treatment of contents at or below 0 and the
// decimal separator are not written here.
void RememberRules(const AssayRules& rules) {
    QSettings settings = platform::ProgramSettings();
    settings.setValue(kBelowLimitKey, rules.belowLimit == BelowLimitRule::Half    ? "half"
                                      : rules.belowLimit == BelowLimitRule::Limit ? "limit"
                                                                                  : "zero");
    settings.setValue(kMissingKey, rules.missing == MissingRule::SkipRow ? "skip" : "zero");
}

// Starts with file, sheet and row count, then appends a part for each kind of exception that
// occurred, so a plain import gives a short line. The parameter rows is the number of rows the
// import yields; with composites that number moves to the composites' own part.
QString ImportSummaryLine(const QString& path, int sheet, int rows, const AssaySummary& summary) {
    // With composites the rows are the composites; the line counts the intervals they came from.
    const bool composited = summary.compositeLength > 0;
    // Every count grouped as the locale groups it ("23 685"), as the rows are.
    const QLocale locale;
    QString line =
        QString("%1, лист %2: %3")
            .arg(QFileInfo(path).fileName())
            .arg(sheet)
            .arg(Counted(composited ? summary.rowsKept : rows, "строка", "строки", "строк"));
    if (composited) {
        line += QString("; композиты %1 м: %2 (отброшено %3)")
                    .arg(platform::FloatToStr(summary.compositeLength), locale.toString(rows))
                    .arg(locale.toString(summary.compositesDropped));
    }
    if (summary.skippedByFilter > 0)
        line += QString("; не по фильтру: %1").arg(locale.toString(summary.skippedByFilter));
    // Rows left out and contents read as 0 because of the limits are added up here: 3 rows and 4
    // contents show as 7. PreviewSummaryText lists them apart.
    if (summary.skippedByTrim + summary.contentsTrimmed > 0)
        line += QString("; вне пределов: %1")
                    .arg(locale.toString(summary.skippedByTrim + summary.contentsTrimmed));
    // Each limit with its value, as the grid writes numbers; many limits in one entry.
    const QChar separator = platform::DecimalSeparator();
    // Up to three different limits get an entry each; from four on, one entry gives the rule and
    // the total, so that the line stays short.
    if (summary.limits.size() > 3) {
        line += QString("; <x → %1: %2")
                    .arg(RuleValue(summary.belowLimitRule))
                    .arg(locale.toString(summary.belowLimit));
    } else {
        // With the Half rule, a limit of 0.5 met 12 times reads "<0,5 → 0,25: 12" where the
        // separator is a comma; the Limit rule would repeat 0,5 and the Zero rule would show 0.
        for (const auto& [limit, count] : summary.limits) {
            const double value = summary.belowLimitRule == BelowLimitRule::Half    ? limit / 2
                                 : summary.belowLimitRule == BelowLimitRule::Limit ? limit
                                                                                   : 0.0;
            line += QString("; <%1 → %2: %3")
                        .arg(platform::FloatToStr(limit, separator),
                             platform::FloatToStr(value, separator))
                        .arg(locale.toString(count));
        }
    }
    // The word is chosen from the count of rows skipped for their content, not from a rule: above
    // 0 the codes are listed as skipped, otherwise as read as 0. The empty code goes through
    // CodeName and shows as "пусто".
    for (const auto& [code, count] : summary.contentCodes) {
        line += QString("; %1 → %2: %3")
                    .arg(CodeName(code), summary.skippedByContent > 0 ? "пропуск" : "0")
                    .arg(locale.toString(count));
    }
    if (summary.skippedByWeight > 0)
        line += QString("; пропущено по весу: %1").arg(locale.toString(summary.skippedByWeight));
    return line;
}

// For rows read without assay rules: the empty contents are put into a summary under the empty
// code, so that the other overload can word them. With 4 empty contents the line lists "пусто"
// with a count of 4; with none, no code entry is made.
QString ImportSummaryLine(const QString& path, int sheet, const ImportedRows& rows) {
    AssaySummary summary;
    summary.contentsMissing = rows.emptyContents;
    if (rows.emptyContents > 0) summary.contentCodes[QString()] = rows.emptyContents;
    return ImportSummaryLine(path, sheet, rows.Count(), summary);
}

// The line is cut to the label's width at the time of the call and is not cut anew when the label
// is resized; the tooltip keeps the full text. A null label is accepted and ignored.
void ShowImportSummary(QLabel* label, const QString& line) {
    if (label == nullptr) return;
    label->setText(label->fontMetrics().elidedText(line, Qt::ElideRight, label->width()));
    label->setToolTip(line);
}

// Serves a finished count and also the partial summary that an AssayCellError carries, see Poll.
// The first line is always there; the others depend on their counts. The limits and replacement
// values come from rules, which must therefore be the rules of the same reading.
QString PreviewSummaryText(const AssaySummary& summary, const AssayRules& rules) {
    QStringList lines;
    const QLocale locale;
    // What ends the data depends on the weight form: the first empty From cell, the first empty
    // weight cell, or, where there is no weight to go by, the last filled content cell.
    const QString end = summary.weightForm == WeightForm::FromTo ? "до первой пустой ячейки «От»"
                        : summary.weightForm == WeightForm::None
                            ? "до последней непустой ячейки содержания"
                            : "до первой пустой ячейки веса";
    lines << QString("Строк с данными: %1 (%2); будет загружено: %3.")
                 .arg(locale.toString(summary.rowsRead), end, locale.toString(summary.rowsKept));
    if (summary.weightForm == WeightForm::None) lines << "Без веса: вес каждой пробы — 1.";
    if (summary.skippedByFilter > 0)
        lines
            << QString("Не подходят под фильтр: %1.").arg(locale.toString(summary.skippedByFilter));
    if (summary.skippedByTrim > 0 || summary.contentsTrimmed > 0) {
        QStringList counts;
        if (summary.skippedByTrim > 0)
            counts << "строк пропущено — " + locale.toString(summary.skippedByTrim);
        if (summary.contentsTrimmed > 0)
            counts << "содержаний прочитано как 0 — " + locale.toString(summary.contentsTrimmed);
        lines << QString("Вне пределов (меньше %1 или от %2 и больше): %3.")
                     .arg(platform::FloatToStr(rules.trimBelow),
                          platform::FloatToStr(rules.trimAbove), counts.join(", "));
    }
    if (summary.compositeLength > 0) {
        lines << QString("Композиты %1 м: %2 (отброшено %3: опробовано меньше половины длины).")
                     .arg(platform::FloatToStr(summary.compositeLength),
                          locale.toString(summary.composites),
                          locale.toString(summary.compositesDropped));
    }
    if (summary.skippedByWeight > 0)
        lines << QString("Пропущено строк, где %1 — код или пробелы: %2.")
                     .arg(summary.weightForm == WeightForm::FromTo ? "«От» или «До»" : "вес",
                          locale.toString(summary.skippedByWeight));
    if (summary.belowLimit > 0)
        lines << QString("Ниже предела обнаружения («<x»): %1 — заменяются на %2.")
                     .arg(locale.toString(summary.belowLimit), RuleValue(rules.belowLimit));
    if (summary.contentsMissing > 0) {
        lines << QString("Без анализа (коды, пустые ячейки): %1 — %2.")
                     .arg(locale.toString(summary.contentsMissing),
                          rules.missing == MissingRule::Zero ? "читаются как 0"
                                                             : "строки пропускаются");
    }
    // Each code is listed with its count, the empty code as "пустые" without quotation marks,
    // since there is no text to quote.
    if (!summary.codes.empty()) {
        QStringList codes;
        for (const auto& [code, count] : summary.codes)
            codes << (code.isEmpty() ? "пустые — " + locale.toString(count)
                                     : QString("«%1» — %2").arg(code, locale.toString(count)));
        lines << "Найдены коды и пустые ячейки: " + codes.join(", ") + ".";
    }
    // The first such text found in the sheet serves as the example; "1,234" stands in when the
    // summary holds none. The radio buttons that the sentence refers to are brought into view by
    // Poll.
    if (summary.ambiguous > 0) {
        lines << QString(
                     "Чисел вроде «%1», где запятая или точка может отделять и дробную часть, "
                     "и тысячи: %2 — выберите десятичный разделитель.")
                     .arg(summary.firstAmbiguous ? summary.firstAmbiguous->text : "1,234",
                          locale.toString(summary.ambiguous));
    }
    if (summary.firstUnreadable) {
        const AssayCell& at = *summary.firstUnreadable;
        lines << QString("Не читается: лист %1, строка %2, столбец %3: «%4».")
                     .arg(at.sheet)
                     .arg(at.row)
                     .arg(at.column, at.text);
    }
    return lines.join("\n");
}

// Boxes are built, filled and set to the given choices before their signals are connected, so that
// setting them does not start a count; Recount then starts the first one. The parent is kept in
// dialog_ because accept hands it the rows, so it must not be null.
ImportPreview::ImportPreview(const AssayRequest& request, const AssayRules& rules,
                             ImportDialog* parent)
    : QDialog(parent), dialog_(parent), request_(request), rules_(rules) {
    setObjectName("ImportPreview");
    setWindowTitle("Просмотр: " + QFileInfo(request.path).fileName());
    setModal(true);
    rules_.decimal = DecimalChoice::Undecided;  // asked anew for every file
    auto* layout = new QVBoxLayout(this);

    auto* place = new QLabel(QString("Файл «%1», лист %2, данные со строки %3")
                                 .arg(QFileInfo(request.path).fileName())
                                 .arg(request.sheet)
                                 .arg(request.firstRow),
                             this);
    layout->addWidget(place);
    Table = new QTableWidget(this);
    Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Table->setMinimumSize(560, 220);
    layout->addWidget(Table);

    auto* form = new QFormLayout;
    auto combo = [this](bool editable) {
        auto* box = new QComboBox(this);
        box->setEditable(editable);
        box->setInsertPolicy(QComboBox::NoInsert);
        // What the user types is what is read: no completion from the list, which would put its
        // first entry in place of the text on Enter.
        if (editable) box->setCompleter(nullptr);
        return box;
    };
    WeightFormBox = combo(false);
    WeightFormBox->addItems(WeightFormTexts());
    // The box index is cast to and from WeightForm, here and in ShowWeightForm, MarkColumns and
    // ChoicesChanged, so WeightFormTexts must list its texts in the order of the enum's values.
    WeightFormBox->setCurrentIndex(static_cast<int>(request_.weightForm));
    form->addRow("Вес", WeightFormBox);
    WeightBox = combo(true);
    ToBox = combo(true);
    ContentBox = combo(true);
    WeightLabel = new QLabel(this);
    form->addRow(WeightLabel, WeightBox);
    form->addRow(FieldLabel(ImportField::ToColumn), ToBox);
    form->addRow("Содержание", ContentBox);
    BelowLimitBox = combo(false);
    // The entries stand in the order of BelowLimitRule's values, since the index is the rule. The
    // same holds for MissingBox and ZeroBox below: a new or moved enum value needs its entry at
    // the same position.
    BelowLimitBox->addItems({"x/2", "x", "0"});
    BelowLimitBox->setCurrentIndex(static_cast<int>(rules_.belowLimit));
    form->addRow("Ниже предела обнаружения («<x»)", BelowLimitBox);
    MissingBox = combo(false);
    MissingBox->addItems({"читать как 0", "пропустить строку"});
    MissingBox->setCurrentIndex(static_cast<int>(rules_.missing));
    form->addRow("Не проанализировано (коды, пустые ячейки)", MissingBox);
    DecimalRow = new QWidget(this);
    auto* decimalLayout = new QHBoxLayout(DecimalRow);
    decimalLayout->setContentsMargins(0, 0, 0, 0);
    decimalLayout->addWidget(
        new QLabel("Десятичный разделитель в числах вроде «1,234»:", DecimalRow));
    DecimalComma = new QRadioButton("запятая", DecimalRow);
    DecimalPoint = new QRadioButton("точка", DecimalRow);
    decimalLayout->addWidget(DecimalComma);
    decimalLayout->addWidget(DecimalPoint);
    decimalLayout->addStretch();
    form->addRow(DecimalRow);
    // Hidden until a count meets numbers such as "1,234"; most files need no such choice, and
    // while neither button is checked the separator stays undecided.
    DecimalRow->setVisible(false);

    // Holes and composites, the filter and the limits, beside the column choices.
    auto* more = new QFormLayout;
    HoleBox = combo(true);
    more->addRow(FieldLabel(ImportField::HoleColumn), HoleBox);
    // A length of 0 means no composites and is shown as an empty box, where the placeholder can be
    // seen.
    CompositeEdit = new QLineEdit(
        request_.compositeLength > 0 ? platform::FloatToStr(request_.compositeLength) : QString(),
        this);
    CompositeEdit->setPlaceholderText("нет");
    more->addRow(FieldLabel(ImportField::CompositeLength), CompositeEdit);
    auto* limits = new QHBoxLayout;
    TrimBelowEdit = new QLineEdit(platform::FloatToStr(rules_.trimBelow), this);
    TrimAboveEdit = new QLineEdit(platform::FloatToStr(rules_.trimAbove), this);
    limits->addWidget(TrimBelowEdit);
    limits->addWidget(new QLabel(FieldLabel(ImportField::TrimAbove), this));
    limits->addWidget(TrimAboveEdit);
    more->addRow(FieldLabel(ImportField::TrimBelow), limits);
    ZeroBox = combo(false);
    ZeroBox->addItems({"ниже первой границы", "исключить"});
    ZeroBox->setCurrentIndex(static_cast<int>(rules_.nonPositive));
    more->addRow("Содержания ≤ 0", ZeroBox);
    FilterBox = combo(true);
    more->addRow(FieldLabel(ImportField::FilterColumn), FilterBox);
    FilterValues = new QListWidget(this);
    FilterValues->setMinimumHeight(FilterValues->fontMetrics().lineSpacing() * 5);
    FilterValues->setToolTip("Отмеченные значения; ничего не отмечено — все строки");
    more->addRow(FilterValues);

    auto* columns = new QHBoxLayout;
    columns->addLayout(form, 1);
    columns->addSpacing(12);
    columns->addLayout(more, 1);
    layout->addLayout(columns);

    Summary = new QLabel(this);
    Summary->setWordWrap(true);
    Summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Summary->setMinimumHeight(Summary->fontMetrics().lineSpacing() * 5);
    Summary->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(Summary);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    LoadButton = new QPushButton("Загрузить", this);
    LoadButton->setDefault(true);
    CancelButton = new QPushButton("Отмена", this);
    // A dialog's push buttons take over as the default button when they get the focus; switched
    // off here so that Enter stays with loading.
    CancelButton->setAutoDefault(false);
    buttons->addWidget(LoadButton);
    buttons->addWidget(CancelButton);
    layout->addLayout(buttons);
    // accept is virtual, so the click runs ImportPreview::accept with its checks and not the plain
    // QDialog one.
    connect(LoadButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

    if (!request_.filters.empty()) {
        // The filter's column also becomes valuesColumn, so that the first count brings back the
        // values of that column for the list, where ListValues ticks the chosen ones.
        request_.filters.resize(1);  // the preview offers one filter
        request_.valuesColumn = request_.filters.front().column;
    }
    // Has to run before the choices are set below: it fills the lists that findText searches, and
    // headers_ and maxColumn_, which MarkColumns needs to resolve names.
    ReadFirstRows();
    // The entry of the text, when the list has it, so that the box's entry and text agree.
    for (auto [box, text] :
         {std::pair{WeightBox, request_.weightColumn}, std::pair{ToBox, request_.toColumn},
          std::pair{ContentBox, request_.contentColumn}, std::pair{HoleBox, request_.holeColumn},
          std::pair{FilterBox, request_.valuesColumn}}) {
        // A text that the list does not hold, such as a column beyond those offered, gives -1; it
        // is then only written into the edit field and still counts as the choice.
        const int index = box->findText(text);
        if (index >= 0) box->setCurrentIndex(index);
        box->setEditText(text);
    }
    ShowWeightForm();
    MarkColumns();

    connect(WeightFormBox, &QComboBox::currentIndexChanged, this, [this] {
        ShowWeightForm();
        ChoicesChanged();
    });
    // itemChanged also fires when code changes an item, not only on the user's tick, which is why
    // ListValues blocks the list's signals while it fills it.
    connect(FilterValues, &QListWidget::itemChanged, this, [this] { ChoicesChanged(); });
    for (QLineEdit* edit : {CompositeEdit, TrimBelowEdit, TrimAboveEdit})
        connect(edit, &QLineEdit::editingFinished, this, [this] { ChoicesChanged(); });
    connect(ZeroBox, &QComboBox::currentIndexChanged, this, [this] { ChoicesChanged(); });
    for (QComboBox* box : {WeightBox, ToBox, ContentBox, HoleBox, FilterBox}) {
        // activated comes when the user picks an entry, editingFinished when Enter is pressed or
        // the focus leaves. One action can so call ChoicesChanged more than once; repeated calls
        // with equal choices end there without a new count.
        connect(box, &QComboBox::activated, this, [this] { ChoicesChanged(); });
        connect(box->lineEdit(), &QLineEdit::editingFinished, this, [this] { ChoicesChanged(); });
        // Enter counts a changed name first; the key then goes on to the dialog, whose default
        // button loads when the count is done (and is off while counting), once.
        connect(box->lineEdit(), &QLineEdit::returnPressed, this, [this] { ChoicesChanged(); });
    }
    for (QComboBox* box : {BelowLimitBox, MissingBox})
        connect(box, &QComboBox::currentIndexChanged, this, [this] { ChoicesChanged(); });
    for (QRadioButton* button : {DecimalComma, DecimalPoint})
        connect(button, &QRadioButton::toggled, this, [this](bool on) {
            // Choosing one button switches the other off, which is signalled too; only the
            // switched-on one is acted upon.
            if (on) ChoicesChanged();
        });

    // The timer runs in the window's event loop, so the job's result is taken and the widgets are
    // changed in the window's own thread.
    poll_.setInterval(30);
    connect(&poll_, &QTimer::timeout, this, [this] { Poll(); });
    Recount();
    WeightBox->setFocus(Qt::OtherFocusReason);
}

// done stops the jobs as well, but the dialog can also be destroyed without having been closed.
ImportPreview::~ImportPreview() {
    // Stops every reading first, then waits for them.
    if (job_) job_->Stop();
    for (auto& job : stopping_) job->Stop();
}

// True from Recount until Poll has taken the outcome, so it can still be true for a moment after
// the job itself has finished.
bool ImportPreview::Counting() const { return counting_; }

// Rows are counted from 1. For a first row of 5 the table starts at the header row 4 and ends at
// row 4 + kRows; for a first row of 1 there is no header, and it holds rows 1 to kRows.
void ImportPreview::ReadFirstRows() {
    // A look at the first rows only: the reading stops below them, whatever the sheet's size.
    const int headerRow = std::max(1, request_.firstRow - 1);
    const int lastRow = request_.firstRow - 1 + kRows;
    std::vector<std::vector<QString>> cells(static_cast<size_t>(lastRow - headerRow + 1));
    int columns = 2;
    try {
        auto book = workbook::Workbook::Open(request_.path.toStdString());
        maxColumn_ = book->MaxColumn();
        book->LimitRows(lastRow);
        book->ForEachCell(request_.sheet, [&](int row, int column, const workbook::Value& value) {
            // Column 1000 bounds the width of the table, so that a stray cell far to the right
            // does not create thousands of columns. The row test keeps the index into cells in
            // range.
            if (row < headerRow || row > lastRow || column > 1000) return;
            auto& texts = cells[static_cast<size_t>(row - headerRow)];
            // Rows grow only as far as their last cell, and skipped cells stay empty texts. Row
            // vectors can therefore differ in length, and loops over them go by their own size.
            if (texts.size() < static_cast<size_t>(column))
                texts.resize(static_cast<size_t>(column));
            texts[static_cast<size_t>(column - 1)] = platform::VarToStr(value);
            columns = std::max(columns, column);
        });
        book->Close();
    } catch (const workbook::Error&) {
        // The count of the whole sheet says what is wrong with the file.
    }
    // Entry i of headers_ is the header of column i + 1, empty texts included, so none may be
    // dropped here. With a first row of 1 the front row is data, and headers_ stays empty.
    if (request_.firstRow > 1) {
        for (const QString& text : cells.front()) headers_ << text;
    }

    Table->setColumnCount(columns);
    Table->setRowCount(static_cast<int>(cells.size()));
    QStringList rowNames;
    for (int r = 0; r < static_cast<int>(cells.size()); ++r) {
        rowNames << QString::number(headerRow + r);
        const auto& texts = cells[static_cast<size_t>(r)];
        for (int c = 0; c < static_cast<int>(texts.size()); ++c) {
            // Empty cells get no item here, so Table->item can return null; MarkColumns creates
            // the items it needs for colouring.
            if (texts[static_cast<size_t>(c)].isEmpty()) continue;
            auto* item = new QTableWidgetItem(texts[static_cast<size_t>(c)]);
            if (request_.firstRow > 1 && r == 0) {
                QFont bold = item->font();
                bold.setBold(true);
                item->setFont(bold);
            }
            Table->setItem(r, c, item);
        }
    }
    Table->setVerticalHeaderLabels(rowNames);

    // The header row's names first, then the letters.
    QStringList choices;
    // Empty headers are left out and a repeated name is offered once. Headers "Au", "" and "Au"
    // over three columns give the choices Au, A, B, C; the letters still tell the two Au columns
    // apart.
    for (const QString& name : headers_) {
        if (!name.trimmed().isEmpty() && !choices.contains(name.trimmed()))
            choices << name.trimmed();
    }
    for (int c = 1; c <= columns; ++c) choices << ColumnLetters(c);
    for (QComboBox* box : {WeightBox, ToBox, ContentBox}) box->addItems(choices);
    // The optional columns start with "none".
    for (QComboBox* box : {HoleBox, FilterBox}) {
        box->addItem(QString());
        box->addItems(choices);
    }
}

// WeightBox has two uses: the weight column, or the interval's start in the From–To form, hence
// the changing label. Composites are cut from intervals, so their box needs that form too. A
// disabled box keeps its text for when the form is switched back.
void ImportPreview::ShowWeightForm() {
    const auto form = static_cast<WeightForm>(WeightFormBox->currentIndex());
    WeightLabel->setText(FieldLabel(form == WeightForm::FromTo ? ImportField::FromColumn
                                                               : ImportField::WeightLetter));
    WeightBox->setEnabled(form != WeightForm::None);
    ToBox->setEnabled(form == WeightForm::FromTo);
    CompositeEdit->setEnabled(form == WeightForm::FromTo);
}

// Goes by the texts now in the boxes, turns each into a column number and marks that column's
// title and cells. A role whose number is 0 has no column and matches none in the loops, which
// start at 1.
void ImportPreview::MarkColumns() {
    const HeaderRow header{
        FilePlace{request_.dataSet, request_.path, request_.sheet, request_.firstRow, 0}, headers_};
    auto resolve = [&](ImportField field, const QString& text) {
        if (text.trimmed().isEmpty()) return 0;
        try {
            return ResolveColumn(header, field, text, request_.columnsBy, maxColumn_);
        } catch (const platform::Error&) {
            // A text that names no column just leaves its role unmarked; no message is shown from
            // here.
            return 0;
        }
    };
    const auto form = static_cast<WeightForm>(WeightFormBox->currentIndex());
    struct Role {
        int column;
        const char* name;
        QColor colour;
    };
    const QColor weightColour(255, 236, 179);
    const QColor contentColour(200, 230, 201);
    const QColor otherColour(225, 232, 245);
    // The first role of a column gives its colour.
    const Role roles[] = {
        {resolve(ImportField::ContentLetter, ContentBox->currentText()), "содержание",
         contentColour},
        {form == WeightForm::None ? 0
                                  : resolve(form == WeightForm::FromTo ? ImportField::FromColumn
                                                                       : ImportField::WeightLetter,
                                            WeightBox->currentText()),
         form == WeightForm::FromTo ? "от" : "вес", weightColour},
        {form == WeightForm::FromTo ? resolve(ImportField::ToColumn, ToBox->currentText()) : 0,
         "до", weightColour},
        {resolve(ImportField::HoleColumn, HoleBox->currentText()), "скважина", otherColour},
        {resolve(ImportField::FilterColumn, FilterBox->currentText()), "фильтр", otherColour},
    };
    int widest = 0;
    for (const Role& role : roles) {
        // A chosen column past the ones read widens the table so that its mark can be seen: column
        // 5 makes a table of 3 columns 5 wide. Beyond 1000 the table is left as it is.
        if (role.column <= 1000) widest = std::max(widest, role.column);
    }
    if (widest > Table->columnCount()) Table->setColumnCount(widest);
    for (int c = 1; c <= Table->columnCount(); ++c) {
        QString title = ColumnLetters(c);
        QStringList names;
        QBrush brush;
        for (const Role& role : roles) {
            if (role.column != c) continue;
            // If column C is both the content and the hole column, its title is "C — содержание,
            // скважина" and it has the content's colour, because content comes first in roles.
            if (names.isEmpty()) brush = QBrush(role.colour);
            names << role.name;
        }
        if (!names.isEmpty()) title += " — " + names.join(", ");
        Table->setHorizontalHeaderItem(c - 1, new QTableWidgetItem(title));
        for (int r = 0; r < Table->rowCount(); ++r) {
            QTableWidgetItem* item = Table->item(r, c - 1);
            if (item == nullptr) {
                if (names.isEmpty()) continue;
                item = new QTableWidgetItem;
                Table->setItem(r, c - 1, item);
            }
            // For a column without a role the brush is the default one, which clears the colour
            // left from an earlier choice.
            item->setBackground(brush);
        }
    }
    for (const Role& role : roles) {
        if (role.column > 0 && role.column <= Table->columnCount())
            Table->resizeColumnToContents(role.column - 1);
    }
    // roles[1] is the weight or From column, so the order of the array matters here. The loop
    // above has given each cell of a marked column an item, so there is one to scroll to.
    if (roles[1].column > 0 && roles[1].column <= Table->columnCount())
        Table->scrollToItem(Table->item(0, roles[1].column - 1));
}

// Builds the new choices in copies and writes them to rules_ and request_ only at the end. A box
// that cannot be read thus leaves the last accepted choices untouched.
void ImportPreview::ChoicesChanged() {
    AssayRules rules = rules_;
    rules.belowLimit = static_cast<BelowLimitRule>(BelowLimitBox->currentIndex());
    rules.missing = static_cast<MissingRule>(MissingBox->currentIndex());
    rules.nonPositive = static_cast<NonPositiveRule>(ZeroBox->currentIndex());
    if (DecimalComma->isChecked()) rules.decimal = DecimalChoice::Comma;
    if (DecimalPoint->isChecked()) rules.decimal = DecimalChoice::Point;
    AssayRequest request = request_;
    request.weightForm = static_cast<WeightForm>(WeightFormBox->currentIndex());
    request.weightColumn = WeightBox->currentText().trimmed();
    // The To column is blanked in the other forms, so that a text left in the disabled box is
    // neither read nor taken for a change.
    request.toColumn =
        request.weightForm == WeightForm::FromTo ? ToBox->currentText().trimmed() : QString();
    request.contentColumn = ContentBox->currentText().trimmed();
    request.holeColumn = HoleBox->currentText().trimmed();
    request.valuesColumn = FilterBox->currentText().trimmed();
    // A box that is no number stops the counting until it is mended.
    try {
        request.compositeLength = request.weightForm == WeightForm::FromTo
                                      ? ReadCompositeLength(request.dataSet, CompositeEdit->text())
                                      : 0.0;
        rules.trimBelow =
            ReadTrimLimit(request.dataSet, ImportField::TrimBelow, TrimBelowEdit->text());
        rules.trimAbove =
            ReadTrimLimit(request.dataSet, ImportField::TrimAbove, TrimAboveEdit->text());
        // Equal limits are refused too: contents below the first and from the second upwards are
        // out of range, so limits of 5 and 5 would leave nothing.
        if (rules.trimBelow >= rules.trimAbove)
            FailTrimOrder(request.dataSet, rules.trimBelow, rules.trimAbove);
    } catch (const ImportFieldError& e) {
        if (job_) {
            job_->Stop();
            stopping_.push_back(std::move(job_));
        }
        // With both flags off, putting the old value back into the box starts a count again: the
        // test further down returns early for equal choices only while counting or counted.
        counting_ = false;
        counted_ = false;
        LoadButton->setEnabled(false);
        Summary->setText(e.Text());
        return;
    }
    // A new filter column lists its values afresh, with nothing ticked.
    if (request.valuesColumn != request_.valuesColumn) {
        const QSignalBlocker block(FilterValues);
        FilterValues->clear();
        listed_ = false;
    }
    request.filters.clear();
    QStringList ticked;
    // The value is taken from the item's user data because its visible text has the count
    // appended. The closing line about further values has no check mark and so is not taken as
    // ticked.
    for (int i = 0; i < FilterValues->count(); ++i) {
        if (FilterValues->item(i)->checkState() == Qt::Checked)
            ticked << FilterValues->item(i)->data(Qt::UserRole).toString();
    }
    // Ticks make the filter, and no ticks in a filled list mean all rows. While the list still
    // awaits its first count, an earlier filter on the same column is carried over; otherwise
    // changing another box in that time would drop it.
    if (!request.valuesColumn.isEmpty() && !ticked.isEmpty())
        request.filters.push_back({request.valuesColumn, ticked});
    else if (!request.valuesColumn.isEmpty() && !listed_ && !request_.filters.empty() &&
             request_.filters.front().column == request.valuesColumn)
        request.filters = request_.filters;  // chosen before, not listed yet

    // Leaving a box signals an end of editing even when nothing was changed, and without this
    // comparison the count would start over. A new choice must be added here as well, or changing
    // it alone would have no effect.
    const bool same =
        rules.belowLimit == rules_.belowLimit && rules.missing == rules_.missing &&
        rules.decimal == rules_.decimal && rules.nonPositive == rules_.nonPositive &&
        rules.trimBelow == rules_.trimBelow && rules.trimAbove == rules_.trimAbove &&
        request.weightForm == request_.weightForm &&
        request.weightColumn == request_.weightColumn && request.toColumn == request_.toColumn &&
        request.contentColumn == request_.contentColumn &&
        request.holeColumn == request_.holeColumn &&
        request.valuesColumn == request_.valuesColumn &&
        request.compositeLength == request_.compositeLength && request.filters == request_.filters;
    if (same && (counting_ || counted_)) return;
    // Stored before the two calls, since MarkColumns and Recount read request_, and Recount reads
    // rules_ too.
    rules_ = rules;
    request_ = request;
    MarkColumns();
    Recount();
}

// Fills the list once per filter column. Later counts leave it alone, so the user's ticks stay;
// ChoicesChanged clears listed_ when the column changes.
void ImportPreview::ListValues(const AssaySummary& summary) {
    if (listed_ || request_.valuesColumn.isEmpty()) return;
    // Without the block, each item set up below would call ChoicesChanged with a half-filled list.
    const QSignalBlocker block(FilterValues);
    FilterValues->clear();
    QStringList chosen;
    if (!request_.filters.empty()) chosen = request_.filters.front().values;
    const QLocale locale;
    for (const auto& entry : summary.values) {
        const QString& value = entry.first;
        const int count = entry.second;
        auto* item = new QListWidgetItem(
            QString("%1 — %2").arg(value.isEmpty() ? "(пусто)" : value, locale.toString(count)),
            FilterValues);
        item->setData(Qt::UserRole, value);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Compared by FilterMatches and not as plain strings, so that a value is ticked by the
        // filter's own idea of a match.
        const bool on = std::any_of(chosen.begin(), chosen.end(), [&](const QString& c) {
            return FilterMatches(workbook::Value::Text(value.toStdString()), {c});
        });
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    if (summary.moreValues > 0) {
        auto* item = new QListWidgetItem(
            QString("и ещё значений: %1").arg(locale.toString(summary.moreValues)), FilterValues);
        // Without flags the line cannot be ticked or selected; it only tells how many values are
        // not listed.
        item->setFlags(Qt::NoItemFlags);
    }
    listed_ = true;
}

// Replaces the running count by one for the present request_ and rules_. Loading stays off until
// Poll has a successful result, so rows counted for older choices cannot be loaded.
void ImportPreview::Recount() {
    if (job_) {
        job_->Stop();
        // Set aside and not destroyed here, because destroying a job waits for its reading to end,
        // which would hold up the window. Poll removes it once it is done.
        stopping_.push_back(std::move(job_));
    }
    counted_ = false;
    counting_ = true;
    LoadButton->setEnabled(false);
    Summary->setText("Подсчёт…");
    // The job gets its own copies of the request and the rules, so later changes in the boxes do
    // not reach a reading under way.
    job_ = std::make_unique<ImportJob>(
        [request = request_, rules = rules_](const ImportProgress& progress) {
            return ReadAssayRows(request, rules, progress);
        },
        request_.firstRow);
    poll_.start();
}

void ImportPreview::Poll() {
    std::erase_if(stopping_, [](const std::unique_ptr<ImportJob>& job) { return job->Done(); });
    if (!job_ || !job_->Done()) return;
    // The timer goes on while stopped jobs are still winding down, so that a later tick can remove
    // them.
    if (stopping_.empty()) poll_.stop();
    // The outcome was already shown, or the count was called off; without this test a further tick
    // would show it again.
    if (!counting_) return;
    QString text;
    bool ambiguous = false;
    try {
        // A reading that failed reports it here, as an exception from Result; counted_ is set only
        // when nothing was thrown.
        const AssayRows& result = job_->Result();
        text = PreviewSummaryText(result.summary, rules_);
        ListValues(result.summary);
        counted_ = true;
    } catch (const AssayCellError& e) {
        // The error carries what was counted up to then, so the user sees the counts with the
        // message below them. Ambiguous numbers end up here, and the separator row is then shown.
        ambiguous = e.Summary().ambiguous > 0;
        text = PreviewSummaryText(e.Summary(), rules_) + "\n\n" + e.Text();
    } catch (const ImportStopped&) {
        return;
    } catch (const platform::Error& e) {
        text = e.Text();
    }
    counting_ = false;
    // Once asked for, the choice stays in sight.
    if (ambiguous) DecimalRow->setVisible(true);
    Summary->setText(text);
    LoadButton->setEnabled(counted_);
}

// Loading and cancelling both close the dialog through here. The jobs are told to stop but not
// waited for, which is left to their destruction.
void ImportPreview::done(int result) {
    if (job_) job_->Stop();
    for (auto& job : stopping_) job->Stop();
    poll_.stop();
    counting_ = false;
    QDialog::done(result);
}

void ImportPreview::accept() {
    // Enter can arrive while a count is running, after one has failed or when the dialog is
    // already closed; in those cases there are no rows to hand over.
    if (!isVisible() || !counted_ || !job_ || !job_->Done()) return;
    // Stored before the hand-over, so the rules are remembered even if the parent dialog turns the
    // rows down.
    RememberRules(rules_);
    AssayRows& result = job_->Result();
    // A refusal leaves the preview open and sends no signal. On success Loaded goes out with the
    // choices as changed here, before the dialog closes.
    if (!dialog_->ImportPreviewed(request_, rules_, result, std::move(job_->Texts()))) return;
    emit Loaded(request_);
    QDialog::accept();
}

}  // namespace analysis
