#pragma once

// Copies between the running window set and an analysis: what is open goes into the analysis
// file, and an opened analysis comes back into the windows.

#include "project/analysis.h"

namespace project {

// Everything the window set holds that an analysis file keeps.
Analysis Capture();

// Puts an analysis into the window set as it was when it was captured: grids, controls, the
// main state, the graph and points windows' fields, the "Популяции" tab; the picture is drawn
// afresh from them when the graph window was shown. No handler runs on the way, so nothing is
// recalculated.
void Restore(const Analysis& analysis);

}  // namespace project
