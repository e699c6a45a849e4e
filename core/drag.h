#pragma once

// The mouse on the picture as a small state machine: a press holds the button, moves follow it,
// and the release searches the range of the data set that owns new selections and writes its
// points into the approximation grid. No window: the graph window passes its mouse here, and a
// run without windows presses, moves and releases at the pixels it chooses.

#include "graph/graphdata.h"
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

}  // namespace core
