#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace platform::detail {

using i64 = std::int64_t;
__extension__ typedef __int128 i128;

// Floor and ceiling of n / d for d > 0.
inline i128 FloorDiv(i128 n, i128 d) { return n >= 0 ? n / d : -((-n + d - 1) / d); }
inline i128 CeilDiv(i128 n, i128 d) { return -FloorDiv(-n, d); }

// The pixels of the one-pixel line from (x0, y0) to (x1, y1), the end pixel left out, inside
// 0 <= x < width, 0 <= y < height, handed to `run(x, y, w, h)` as rectangles one pixel thick
// along the line's major axis: one rectangle for a horizontal or vertical line, one per step of
// the minor axis otherwise.
//
// Bresenham's line: along the longer axis every pixel gets one step; the shorter axis
// coordinate of step i is i * dMinor / dMajor rounded to the nearest integer, halves towards the
// start point, whatever the direction of the line. Only the steps that land inside are visited,
// so far-off coordinates cost nothing. The line is the same, shifted, wherever it starts.
template <typename Run>
void ForEachLineRun(i64 x0, i64 y0, i64 x1, i64 y1, i64 width, i64 height, Run&& run) {
    if (x0 == x1 && y0 == y1) return;
    if (width <= 0 || height <= 0) return;

    if (y0 == y1) {  // horizontal
        if (y0 < 0 || y0 >= height) return;
        i64 from = x0 < x1 ? x0 : x1 + 1;
        i64 to = x0 < x1 ? x1 - 1 : x0;
        from = std::max<i64>(from, 0);
        to = std::min<i64>(to, width - 1);
        if (from > to) return;
        run(from, y0, to - from + 1, i64{1});
        return;
    }
    if (x0 == x1) {  // vertical
        if (x0 < 0 || x0 >= width) return;
        i64 from = y0 < y1 ? y0 : y1 + 1;
        i64 to = y0 < y1 ? y1 - 1 : y0;
        from = std::max<i64>(from, 0);
        to = std::min<i64>(to, height - 1);
        if (from > to) return;
        run(x0, from, i64{1}, to - from + 1);
        return;
    }

    // General case in terms of a major axis a and a minor axis b.
    const bool xMajor = std::abs(x1 - x0) >= std::abs(y1 - y0);
    const i64 a0 = xMajor ? x0 : y0;
    const i64 b0 = xMajor ? y0 : x0;
    const i64 a1 = xMajor ? x1 : y1;
    const i64 b1 = xMajor ? y1 : x1;
    const i64 aLimit = xMajor ? width : height;
    const i64 bLimit = xMajor ? height : width;
    const i64 sa = a1 > a0 ? 1 : -1;
    const i64 sb = b1 > b0 ? 1 : -1;
    const i64 dMajor = std::abs(a1 - a0);
    const i64 dMinor = std::abs(b1 - b0);

    // Steps i = 0 .. dMajor - 1; a = a0 + sa * i, b = b0 + sb * off(i) with
    // off(i) = ceil((2 i dMinor - dMajor) / (2 dMajor)), which never decreases.
    i64 first = 0;
    i64 last = dMajor - 1;
    // Inside along the major axis.
    if (sa > 0) {
        first = std::max(first, -a0);
        last = std::min(last, aLimit - 1 - a0);
    } else {
        first = std::max(first, a0 - (aLimit - 1));
        last = std::min(last, a0);
    }
    if (first > last) return;
    // Inside along the minor axis: off(i) in [kLow, kHigh].
    const i64 kLow = sb > 0 ? -b0 : b0 - (bLimit - 1);
    const i64 kHigh = sb > 0 ? bLimit - 1 - b0 : b0;
    // off(i) >= k  <=>  i >= floor((2k - 1) dMajor / (2 dMinor)) + 1
    // off(i) <= k  <=>  i <= floor((2k + 1) dMajor / (2 dMinor))
    const i128 twoMinor = static_cast<i128>(2) * dMinor;
    const i128 lowI = FloorDiv((static_cast<i128>(2) * kLow - 1) * dMajor, twoMinor) + 1;
    const i128 highI = FloorDiv((static_cast<i128>(2) * kHigh + 1) * dMajor, twoMinor);
    if (lowI > first) first = lowI > last ? last + 1 : static_cast<i64>(lowI);
    if (highI < last) last = highI < first ? first - 1 : static_cast<i64>(highI);
    if (first > last) return;

    i64 k = static_cast<i64>(
        CeilDiv(static_cast<i128>(2) * first * dMinor - dMajor, static_cast<i128>(2) * dMajor));
    // Decision value 2 (i + 1) dMinor - (2 k + 1) dMajor: positive when the next step moves on
    // the minor axis. It stays within a few times dMajor, so 64 bits hold it.
    i64 decision = static_cast<i64>(static_cast<i128>(2) * (first + 1) * dMinor -
                                    (static_cast<i128>(2) * k + 1) * dMajor);
    i64 runStart = first;
    auto handRun = [&](i64 fromI, i64 toI) {
        const i64 aFrom = a0 + sa * fromI;
        const i64 aTo = a0 + sa * toI;
        const i64 aLow = std::min(aFrom, aTo);
        const i64 length = toI - fromI + 1;
        const i64 b = b0 + sb * k;
        if (xMajor)
            run(aLow, b, length, i64{1});
        else
            run(b, aLow, i64{1}, length);
    };
    for (i64 i = first; i <= last; ++i) {
        if (decision > 0 || i == last) {
            handRun(runStart, i);
            runStart = i + 1;
        }
        if (decision > 0) {
            ++k;
            decision -= 2 * dMajor;
        }
        decision += 2 * dMinor;
    }
}

}  // namespace platform::detail
