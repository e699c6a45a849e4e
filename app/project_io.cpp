/*
 * Moves the state of an open analysis between the windows and an Analysis value, in both
 * directions. Capture starts from what the workspace maps, then overlays what lives in the
 * widgets: import dialog boxes, summary lines, controls and the populations tab. Restore writes
 * these back in a fixed order: shared data and sources, then dialogs and controls, then the
 * partition box, and after that the picture, which draws from what was put back. Both directions
 * reach most widgets through the same two lookup functions, so a field added to one direction
 * needs its counterpart in the other.
 */
#include "app/project_io.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <memory>
#include <vector>

#include "app/forms.h"
#include "app/mainwindow.h"
#include "app/mixturetab.h"
#include "app/populationstab.h"
#include "app/topcuttab.h"
#include "project/workspacemap.h"
#include "steps/statisticstables.h"
#include "ui/graphwindow.h"
#include "ui/importdialog.h"
#include "ui/pointswindow.h"
#include "widgets/stringgrid.h"

namespace project {

namespace {

// The pointers are borrowed from the global forms; nothing here owns or deletes them.
struct DataSetParts {
    platform::StringGrid* data;
    platform::StringGrid* bins;
    platform::StringGrid* cumulative;
    QLabel* summary;
    analysis::ImportDialog* dialog;
    int* dataRows;
};

// The index matches a.dataSets, so the rows must keep this order. The grid numbers do not run
// evenly: index 1 has its bins in StringGrid8 and its cumulative table in StringGrid6. All three
// row counts sit on Form4, although the dialogs are Form4, Form7 and Form8.
std::array<DataSetParts, 3> Parts() {
    return {{{Form1->StringGrid1, Form1->StringGrid4, Form1->StringGrid5, Form1->ImportSummary1,
              Form4, &Form4->DataRows1},
             {Form1->StringGrid2, Form1->StringGrid8, Form1->StringGrid6, Form1->ImportSummary2,
              Form7, &Form4->DataRows2},
             {Form1->StringGrid3, Form1->StringGrid9, Form1->StringGrid7, Form1->ImportSummary3,
              Form8, &Form4->DataRows3}}};
}

// The controls of "Параметры", in the order Controls names them.
struct ControlWidgets {
    QComboBox* coefficient[2];
    QComboBox* colour[3];
    QComboBox* marker[3];
    QLineEdit* width[3];
    QCheckBox* shown[3];
};

// Filled by position, so swapping two members of the same type would still compile and silently
// mix up the controls. The check boxes are out of step with their numbers: index 0 is CheckBox9,
// then come CheckBox7 and CheckBox8.
ControlWidgets Widgets() {
    TForm1& f = *Form1;
    return {{f.ComboBox1, f.ComboBox2},
            {f.ComboBox6, f.ComboBox7, f.ComboBox8},
            {f.ComboBox11, f.ComboBox12, f.ComboBox13},
            {f.Edit9, f.Edit10, f.Edit11},
            {f.CheckBox9, f.CheckBox7, f.CheckBox8}};
}

// How the data set's rows were read, beyond the dialog's four boxes.
void CaptureReading(const analysis::ImportDialog& dialog, ImportSource& source) {
    const analysis::AssayRequest& r = dialog.ImportedRequest;
    source.weightForm = static_cast<std::int32_t>(r.weightForm);
    source.toColumn = r.toColumn;
    source.holeColumn = r.holeColumn;
    source.compositeLength = r.compositeLength;
    // Appends, so source.filters must be empty on entry; Capture sees to that by resetting the
    // source first.
    for (const analysis::RowFilter& f : r.filters) source.filters.emplace_back(f.column, f.values);
    source.trimBelow = dialog.ImportedRules.trimBelow;
    source.trimAbove = dialog.ImportedRules.trimAbove;
    source.nonPositiveRule = static_cast<std::int32_t>(dialog.ImportedRules.nonPositive);
    source.holes = dialog.ImportedHoles;
    source.holeNames = dialog.ImportedHoleNames;
    source.limits = dialog.ImportedLimits;
}

void RestoreReading(const ImportSource& source, analysis::ImportDialog& dialog) {
    analysis::AssayRequest& r = dialog.ImportedRequest;
    // Also drops the filters of the analysis open before, since the loop below appends to the
    // list.
    r = {};
    r.dataSet = dialog.DataSet();
    r.path = source.path;
    // The dialog keeps the sheet and row as text. An empty or non-numeric text becomes 0 here: "2"
    // gives 2, "" gives 0.
    r.sheet = source.sheet.toInt();
    r.firstRow = source.firstRow.toInt();
    r.weightColumn = source.weightColumn;
    r.contentColumn = source.contentColumn;
    r.weightForm = static_cast<analysis::WeightForm>(source.weightForm);
    r.toColumn = source.toColumn;
    r.holeColumn = source.holeColumn;
    r.compositeLength = source.compositeLength;
    for (const auto& [column, values] : source.filters) r.filters.push_back({column, values});
    dialog.ImportedRules.trimBelow = source.trimBelow;
    dialog.ImportedRules.trimAbove = source.trimAbove;
    dialog.ImportedRules.nonPositive =
        static_cast<analysis::NonPositiveRule>(source.nonPositiveRule);
    dialog.ImportedHoles = source.holes;
    dialog.ImportedHoleNames = source.holeNames;
    dialog.ImportedLimits = source.limits;
    // The stored number serves both as the enum value and as the box's index, so the items must
    // stay in the enum's order.
    dialog.WeightFormBox->setCurrentIndex(source.weightForm);
    dialog.Edit5->setText(source.toColumn);
}

// The box "Две совокупности"; the report's choices are the workspace's.
void CapturePartitionAndReport(Analysis& a) {
    const PopulationsTab& tab = *Form1->PopulationsTab1;
    PartitionBox& box = a.partition;
    box.dataSet = tab.PartitionShownFor();
    box.split = tab.Split();
    // The text is kept just for the third state, a message in place of a split. With the hint on
    // show it stays empty, which is how the restoring side tells a hint from a message.
    if (!box.split && !tab.ShowsPartitionHint()) box.text = tab.PartitionSummary->text();
    box.showOnGraph = tab.ShowOnGraph->isChecked();
}

void RestorePartitionAndReport(const Analysis& a) {
    PopulationsTab& tab = *Form1->PopulationsTab1;
    const PartitionBox& box = a.partition;
    // A split takes precedence; without one, an empty text means the starting hint, and a
    // non-empty text is shown again as the message, with the data set it was about.
    if (box.split)
        tab.ShowPartition(static_cast<DataSetId>(box.split->dataSet), box.split->axis,
                          box.split->partition);
    else if (box.text.isEmpty())
        tab.ShowPartitionHint();
    else
        tab.ShowPartitionProblem(box.text, DataSetOfNumber(box.dataSet));
    {
        // Ticking the box must not set off a redraw here: the rest of Restore decides whether the
        // picture is drawn.
        const QSignalBlocker block(tab.ShowOnGraph);
        tab.ShowOnGraph->setChecked(box.showOnGraph);
    }
}

}  // namespace

Analysis Capture() {
    // What the windows share is the workspace's, mapped as velmora-batch maps it; the rest is
    // the windows' own: the import dialogs' boxes, the lines under the grids, the controls and
    // the tab's share.
    Analysis a = AnalysisOf(Form1->Workspace());
    const auto parts = Parts();
    for (int i = 0; i < 3; ++i) {
        const DataSetParts& p = parts[static_cast<std::size_t>(i)];
        DataSet& d = a.dataSets[i];
        // Discards what AnalysisOf put in the source, so that the fields below come from the
        // dialog alone.
        d.source = ImportSource{};
        d.source.path = p.dialog->ImportedFrom;
        d.source.sheet = p.dialog->Edit3->text();
        d.source.firstRow = p.dialog->Edit4->text();
        d.source.weightColumn = p.dialog->Edit1->text();
        d.source.contentColumn = p.dialog->Edit2->text();
        d.source.belowLimitRule = static_cast<std::int32_t>(p.dialog->ImportedRules.belowLimit);
        d.source.missingRule = static_cast<std::int32_t>(p.dialog->ImportedRules.missing);
        CaptureReading(*p.dialog, d.source);
        // Taken from the tool tip, not from the label's own text; Restore hands the line to
        // ShowImportSummary.
        d.summaryLine = p.summary->toolTip();
        d.editedByHand = p.data->EditedByHand();
    }

    Controls& c = a.controls;
    const ControlWidgets w = Widgets();
    const TForm1::AcceptedTexts accepted = Form1->Accepted();
    c.scale = Form1->RadioButton6->isChecked() ? 2 : 1;
    for (int i = 0; i < 2; ++i) {
        c.coefficient[i] = w.coefficient[i]->currentText();
        // The text in the box and the last accepted text are saved separately, because they can
        // differ while an entry has not been accepted.
        c.acceptedCoefficient[i] = accepted.coefficient[i];
    }
    for (int i = 0; i < 3; ++i) {
        c.colour[i] = w.colour[i]->currentText();
        c.marker[i] = w.marker[i]->currentText();
        c.width[i] = w.width[i]->text();
        c.acceptedWidth[i] = accepted.width[i];
        c.shown[i] = w.shown[i]->isChecked();
    }
    c.brightness = Form1->ScrollBar1->value();
    a.share = Form1->PopulationsTab1->ShareEdit->text();
    // The data set selected in the box, which may differ from the one whose result is on show;
    // that one is saved as partition.dataSet.
    a.partitionDataSet = Form1->PopulationsTab1->PartitionDataSet->currentIndex();
    a.graphShown = Form2->isVisible();
    CapturePartitionAndReport(a);
    return a;
}

void Restore(const Analysis& a) {
    const auto parts = Parts();
    {
        // What the windows share goes back as velmora-batch puts it back, into the grids shown.
        std::vector<std::unique_ptr<QSignalBlocker>> blockers;
        // The blockers live to the end of this block, so the data and bins grids stay silent
        // through both calls below.
        for (const DataSetParts& p : parts) {
            blockers.push_back(std::make_unique<QSignalBlocker>(p.data));
            blockers.push_back(std::make_unique<QSignalBlocker>(p.bins));
        }
        PutShared(Form1->Workspace(), a);
        // The slots' sources and rules: the fit reads the rows' detection limits and holes
        // there, and the calculation the rule of contents at or below 0.
        PutSources(Form1->Workspace(), a);
    }
    for (int i = 0; i < 3; ++i) {
        const DataSetParts& p = parts[static_cast<std::size_t>(i)];
        const DataSet& d = a.dataSets[i];
        // Set after the rows are in place, so the saved flag has the last word whatever filling
        // the grid did to it.
        if (d.editedByHand)
            p.data->MarkEditedByHand();
        else
            p.data->ClearEditedByHand();
        p.dialog->ImportedFrom = d.source.path;
        p.dialog->Edit3->setText(d.source.sheet);
        p.dialog->Edit4->setText(d.source.firstRow);
        p.dialog->Edit1->setText(d.source.weightColumn);
        p.dialog->Edit2->setText(d.source.contentColumn);
        p.dialog->ImportedRules.belowLimit =
            static_cast<analysis::BelowLimitRule>(d.source.belowLimitRule);
        p.dialog->ImportedRules.missing = static_cast<analysis::MissingRule>(d.source.missingRule);
        RestoreReading(d.source, *p.dialog);
        analysis::ShowImportSummary(p.summary, d.summaryLine);
    }

    const Controls& c = a.controls;
    const ControlWidgets w = Widgets();
    {
        // Both buttons are blocked, because checking one radio button of a group unchecks the
        // other, and each change would emit a signal. Values other than 2 select RadioButton5.
        const QSignalBlocker b5(Form1->RadioButton5), b6(Form1->RadioButton6);
        Form1->RadioButton5->setChecked(c.scale != 2);
        Form1->RadioButton6->setChecked(c.scale == 2);
    }
    auto setCombo = [](QComboBox* box, const QString& text) {
        const QSignalBlocker block(box);
        // An editable box takes the text as it is. A fixed list selects the matching item and
        // keeps its current choice when nothing matches.
        if (box->isEditable())
            box->setEditText(text);
        else
            box->setCurrentText(text);
    };
    for (int i = 0; i < 2; ++i) setCombo(w.coefficient[i], c.coefficient[i]);
    for (int i = 0; i < 3; ++i) {
        setCombo(w.colour[i], c.colour[i]);
        setCombo(w.marker[i], c.marker[i]);
        const QSignalBlocker blockWidth(w.width[i]), blockShown(w.shown[i]);
        w.width[i]->setText(c.width[i]);
        w.shown[i]->setChecked(c.shown[i]);
    }
    {
        const QSignalBlocker block(Form1->ScrollBar1);
        Form1->ScrollBar1->setValue(c.brightness);
    }
    TForm1::AcceptedTexts accepted;
    for (int i = 0; i < 2; ++i) accepted.coefficient[i] = c.acceptedCoefficient[i];
    for (int i = 0; i < 3; ++i) accepted.width[i] = c.acceptedWidth[i];
    // Follows the box texts, so that the marks are worked out with both the shown and the accepted
    // texts in place.
    Form1->SetAccepted(accepted);
    Form1->ShowCoefficientMarks();

    {
        PopulationsTab& tab = *Form1->PopulationsTab1;
        const QSignalBlocker blockShare(tab.ShareEdit), blockSet(tab.PartitionDataSet);
        tab.ShareEdit->setText(a.share);
        tab.PartitionDataSet->setCurrentIndex(a.partitionDataSet);
    }
    // Before the picture, which draws the split.
    RestorePartitionAndReport(a);

    if (a.graphShown) {
        // The picture is drawn afresh from the restored state, as the next tick would.
        Form2->GraphPreparation();
        Form2->Timer1Timer();
    } else {
        // The window may still be open from the analysis before, so it has to be hidden
        // explicitly.
        Form2->hide();
    }
    // The tabs come last, once the workspace and the controls hold the restored state.
    Form1->RefreshPopulations();
    Form1->MixtureTab1->ShowState();
    Form1->TopCutTab1->ShowState();
}

}  // namespace project
