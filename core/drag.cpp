/*
 * Turns a press, moves and a release into one stored range and the points found in it. Press and
 * Release write the start and end pixels under the same index, SelectionCount + 1, and neither
 * advances that count, so it must not change between them. Release then searches the data set
 * named by the ownership flags.
 */
#include "core/drag.h"

#include "graph/rangeselect.h"

namespace core {

void DragMachine::Press(int x) {
    window_.DragPhase = static_cast<int>(Phase::Held);
    window_.CursorX = x;
    window_.ButtonHeld = 1;
    window_.DragStartX = x;
    const int next = points_.SelectionCount + 1;
    graph::GrowTo(window_.StartX, next + 1);
    window_.StartX[static_cast<std::size_t>(next)] = x;
}

void DragMachine::Move(int x) {
    window_.CursorX = x;
    window_.DragCurrentX = x;
}

void DragMachine::Release(int x) {
    window_.ButtonHeld = 0;
    const int next = points_.SelectionCount + 1;
    graph::GrowTo(window_.EndX, next + 1);
    window_.EndX[static_cast<std::size_t>(next)] = x;
    graph::GrowTo(window_.Series, next + 1);  // reads 0 when no data set owns the range
    window_.DragPhase = static_cast<int>(Phase::Released);
    window_.ReleaseCount = window_.ReleaseCount + 1;
    // Both arrays are enlarged before the searches, which receive the window fields holding them.
    graph::GrowTo(window_.RangeFirstX, window_.ReleaseCount + 333);
    graph::GrowTo(window_.RangeLastX, window_.ReleaseCount + 333);
    if (state_.ApproxOnGeneral == 1)
        graph::SearchRange(window_, points_.SelectionCount, 1, points_.PlotX1, points_.PlotY1,
                           state_.BinCount1, approximation_);
    if (state_.ApproxOnSample == 1)
        graph::SearchRange(window_, points_.SelectionCount, 2, points_.PlotX2, points_.PlotY2,
                           state_.BinCount2, approximation_);
    if (state_.ApproxOnSample == 2)
        graph::SearchRange(window_, points_.SelectionCount, 3, points_.PlotX3, points_.PlotY3,
                           state_.BinCount3, approximation_);
    approximation_.SetColCount(3);
    // Sized last, because RangeInnerCount is read after the searches have run.
    approximation_.SetRowCount(window_.RangeInnerCount + 1);
}

}  // namespace core
