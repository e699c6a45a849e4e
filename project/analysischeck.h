#pragma once

// What an opened analysis may hold beyond what its tables say: every count within the rows or
// the array it counts, the plot area within the picture it is drawn in, every mouse position
// within reach of the picture. The windows size arrays by these counts and loop over these
// positions; a file that holds anything else is damaged, and is refused before anything of it
// reaches them.

#include <QString>

#include "project/analysis.h"

namespace project {

// The plot area is at most this large: the picture of 870 x 720 less its margins.
inline constexpr int kMaxGraphWidth = 800;
inline constexpr int kMaxGraphHeight = 700;
// A mouse position on the picture, held past its edge onto any screen: a window system
// coordinate, 16 bits.
inline constexpr int kMinMouseX = -32768;
inline constexpr int kMaxMouseX = 32767;

// What does not fit, in the words of the message that refuses the file; empty when all fits.
QString WhatDoesNotFit(const Analysis& analysis);

}  // namespace project
