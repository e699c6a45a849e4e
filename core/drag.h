#pragma once

// The mouse on the picture as a small state machine, in this header alone: a press holds the
// button, moves follow it, and the release searches the range of the data set that owns new
// selections and writes its points into the approximation grid. No window: the graph window passes
// its mouse here, and a run without windows presses, moves and releases at the pixels it chooses.

#include "graph/graphdata.h"
#include "graph/rangeselect.h"
#include "platform/grid.h"

namespace core {

class DragMachine {
  public:
    // The phases as GraphFields::DragPhase keeps them.
    enum class Phase { BeforeAnyPress = 0, Held = 1, Released = 2 };

    DragMachine(MainState& state, graph::GraphFields& window, graph::PointsData& points,
                platform::Grid& approximation)
        : state_(state), window_(window), points_(points), approximation_(approximation) {}

    Phase CurrentPhase() const { return static_cast<Phase>(window_.DragPhase); }

    // The button pressed at x: the drag starts there and the next selection's StartX is x.
    void Press(int x);
    // The mouse at x: the drag band reaches it.
    void Move(int x);
    // The button released at x: the next selection's EndX is x, and the points of the owning
    // data set between the press and the last move are in the approximation grid (its rows 1..
    // RangeInnerCount + 2). Whether a data set owned the range is told by the fit that follows.
    void Release(int x);

  private:
    MainState& state_;
    graph::GraphFields& window_;
    graph::PointsData& points_;
    platform::Grid& approximation_;
};

inline void DragMachine::Press(int x) {
    window_.DragPhase = static_cast<int>(Phase::Held);
    window_.CursorX = x;
    window_.ButtonHeld = 1;
    window_.DragStartX = x;
    const int next = points_.SelectionCount + 1;
    graph::GrowTo(window_.StartX, next + 1);
    window_.StartX[static_cast<std::size_t>(next)] = x;
}

inline void DragMachine::Move(int x) {
    window_.CursorX = x;
    window_.DragCurrentX = x;
}

inline void DragMachine::Release(int x) {
    window_.ButtonHeld = 0;
    const int next = points_.SelectionCount + 1;
    graph::GrowTo(window_.EndX, next + 1);
    window_.EndX[static_cast<std::size_t>(next)] = x;
    graph::GrowTo(window_.Series, next + 1);  // reads 0 when no data set owns the range
    window_.DragPhase = static_cast<int>(Phase::Released);
    window_.ReleaseCount = window_.ReleaseCount + 1;
    graph::GrowTo(window_.RangeFirstX, window_.ReleaseCount + 333);
    graph::GrowTo(window_.RangeLastX, window_.ReleaseCount + 333);
    if (state_.ApproxOnGeneral == 1)
        graph::SearchRange(window_, points_.SelectionCount, DataSetId::General, points_.PlotX1,
                           points_.PlotY1, state_.BinCount1, approximation_);
    if (state_.ApproxOnSample == 1)
        graph::SearchRange(window_, points_.SelectionCount, DataSetId::Sample1, points_.PlotX2,
                           points_.PlotY2, state_.BinCount2, approximation_);
    if (state_.ApproxOnSample == 2)
        graph::SearchRange(window_, points_.SelectionCount, DataSetId::Sample2, points_.PlotX3,
                           points_.PlotY3, state_.BinCount3, approximation_);
    approximation_.SetColCount(3);
    approximation_.SetRowCount(window_.RangeInnerCount + 1);
}

}  // namespace core
