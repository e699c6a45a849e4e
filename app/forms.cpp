#include "app/forms.h"

#include <QCheckBox>
#include <utility>

#include "app/mainwindow.h"
#include "app/populationstab.h"
#include "app/reportdialog.h"
#include "ui/graphwindow.h"
#include "ui/importdialog.h"
#include "ui/pointswindow.h"
#include "widgets/stringgrid.h"

TForm1* Form1 = nullptr;
TForm2* Form2 = nullptr;
TForm3* Form3 = nullptr;
TForm4* Form4 = nullptr;
TForm7* Form7 = nullptr;
TForm8* Form8 = nullptr;

namespace {

QStringList creationOrder;

// What an import dialog writes: the workspace, which works on the main window's grids, and the
// lines under them.
analysis::ImportDialogLinks MakeImportLinks() {
    analysis::ImportDialogLinks links;
    links.workspace = &Form1->Workspace();
    links.summaries = {Form1->ImportSummary1, Form1->ImportSummary2, Form1->ImportSummary3};
    return links;
}

// What the graph window reads and fires: the main state, the points window, the sample check
// boxes, the graph controls' texts and the approximation step.
graph::GraphLinks MakeGraphLinks() {
    graph::GraphLinks links;
    links.state = &Form1->State();
    links.points = Form3;
    links.sample1Box = Form1->CheckBox7;
    links.sample2Box = Form1->CheckBox8;
    links.controlTexts = [] { return Form1->GraphControlTexts(); };
    links.approximate = [] { Form1->Button11Click(); };
    links.selectionsChanged = [] { Form1->RefreshPopulations(); };
    links.deleteSelections = [] { Form1->DeleteSelectionsKey(); };
    links.undoSegment = [] { return Form1->UndoSegmentKey(); };
    links.split = [] { return Form1->PopulationsTab1->SplitOnGraph(); };
    links.mixture = [] { return Form1->Workspace().DrawnMixture(); };
    links.topCut = [] { return Form1->Workspace().DrawnTopCut(); };
    links.mainWindow = Form1;
    links.openReport = [] { app::OpenReportDialog(Form2); };
    links.copyPicture = [] { app::CopyPictureToClipboard(); };
    return links;
}

}  // namespace

const QStringList& WindowCreationOrder() { return creationOrder; }

// Runs the window's start-up and records its name with the globals set at that moment: the
// window's own and those of the windows made before it, never a later one's.
static void StartUp(QWidget* window, void (*formCreate)()) {
    QString entry = window->objectName() + ":";
    const std::pair<const char*, QWidget*> globals[] = {{"Form1", Form1}, {"Form2", Form2},
                                                        {"Form3", Form3}, {"Form4", Form4},
                                                        {"Form7", Form7}, {"Form8", Form8}};
    for (const auto& [name, global] : globals)
        if (global) entry += QString(" ") + name;
    creationOrder << entry;
    formCreate();
}

void CreateWindowSet() {
    creationOrder.clear();
    Form1 = new TForm1;
    StartUp(Form1, [] { Form1->FormCreate(); });
    Form2 = new TForm2(Form1->Workspace().Graph());
    StartUp(Form2, [] { Form2->FormCreate(); });
    Form3 = new TForm3(Form1->Workspace().Points());
    StartUp(Form3, [] { Form3->FormCreate(); });
    Form2->Links = MakeGraphLinks();
    Form4 = new TForm4;
    // The workspace works on the grids the user sees, the row counts of the general
    // population's import dialog, the points window's grid and the graph window's picture.
    Form1->Workspace().ShowIn(
        {{{Form1->StringGrid1, Form1->StringGrid4, Form1->StringGrid5, &Form4->DataRows1},
          {Form1->StringGrid2, Form1->StringGrid8, Form1->StringGrid6, &Form4->DataRows2},
          {Form1->StringGrid3, Form1->StringGrid9, Form1->StringGrid7, &Form4->DataRows3}}},
        *Form3->StringGrid2, [] { Form2->GraphPreparation(); },
        []() -> platform::Canvas& { return Form2->GraphCanvas(); });
    Form4->Links = MakeImportLinks();
    StartUp(Form4, [] { Form4->FormCreate(); });
    // The graph settings window and the rotated-label test window are never shown and take no
    // part in the program's work: they are not made.
    Form7 = new TForm7;
    Form7->Links = MakeImportLinks();
    StartUp(Form7, [] { Form7->FormCreate(); });
    Form8 = new TForm8;
    Form8->Links = MakeImportLinks();
    StartUp(Form8, [] { Form8->FormCreate(); });
}

void DestroyWindowSet() {
    delete Form8;
    delete Form7;
    delete Form4;
    delete Form3;
    delete Form2;
    delete Form1;
    Form1 = nullptr;
    Form2 = nullptr;
    Form3 = nullptr;
    Form4 = nullptr;
    Form7 = nullptr;
    Form8 = nullptr;
}
