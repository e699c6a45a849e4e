#pragma once

// An analysis file's content and the workspace, both ways: what "Сохранить" keeps of a
// workspace, and a workspace put back as opening the file puts it back.

#include "core/workspace.h"
#include "project/analysis.h"

namespace project {

// The analysis as "Сохранить" saves it. The graph counts as shown when a data set is drawn.
Analysis AnalysisOf(const core::Workspace& workspace);

// What the windows share, put back from an analysis: the data sets' grids and row counts, what
// fell off the paper and the statistics made again from those, the main state (with the scale
// tables of the running program), the graph and points fields, the approximation grid, the split,
// the report's choices and the tab "Смесь" with its fit.
void PutShared(core::Workspace& workspace, const Analysis& analysis);

// The workspace as the analysis left it, its picture drawn afresh.
void OpenInto(core::Workspace& workspace, const Analysis& analysis);
// Where each data set's rows came from and the rules they were read by (its detection limits
// and holes among them), and the line under its grid: what the fit and the calculation read
// from the workspace's slots.
void PutSources(core::Workspace& workspace, const Analysis& analysis);

}  // namespace project
