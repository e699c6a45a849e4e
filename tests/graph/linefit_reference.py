#!/usr/bin/python3
"""Works out the expected lines of the line-fit tests apart from the program.

The search is written out again here, step by step, in Python floats (IEEE doubles, rounded to
nearest, no fused multiply-add), so that the tests compare the program against numbers it did not
make itself. Run it and it prints every case with the line its test expects:

  python3 tests/graph/linefit_reference.py

The score of a candidate line sums the rows in grid order, each row's vertical plus horizontal
distance added as one term: S + (v + h). With an even number of points the best intercept lies on
a flat stretch of the score, where only rounding tells the candidates apart, so the other grouping,
(S + v) + h, and points one rounding away (a 15-digit text instead of the double it was written
from) end in other lines. Each case prints those lines too, to show that its test can tell.
"""

STAGES = 40
START_SCORE = 1000000000000.0


def span(u, v, old):
    """The width of a candidate set u..v; an end at exactly 0 keeps the old width."""
    if u == 0 or v == 0:
        return old
    if (u < 0) != (v < 0):
        return abs(v) + abs(u)
    return abs(v) - abs(u)


def fit(points, grouped=True):
    """The search's (slope, intercept); grouped=False sums (S + v) + h instead of S + (v + h)."""
    best_k = best_b = 0.0  # the start line
    span_k = span_b = 0.0
    best_score = START_SCORE
    ks = [0.0] * 5
    bs = [0.0] * 5
    for i in range(1, STAGES + 1):
        if i == 1:
            ks[1:] = [-10000.0, -20000.0 / 3, 20000.0 / 3, 10000.0]
        else:
            ks[1] = best_k - span_k / 3
            ks[4] = best_k + span_k / 3
            ks[2] = ks[1] + span_k / 6
            ks[3] = ks[4] - span_k / 6
        for s in range(1, 5):
            for m in range(1, STAGES + 1):
                if m == 1:
                    bs[1:] = [-20000.0, -40000.0 / 3, 40000.0 / 3, 20000.0]
                else:
                    bs[1] = best_b - span_b / 3
                    bs[4] = best_b + span_b / 3
                    bs[2] = bs[1] + span_b / 6
                    bs[3] = bs[4] - span_b / 6
                for t in range(1, 5):
                    span_k = span(ks[1], ks[4], span_k)
                    span_b = span(bs[1], bs[4], span_b)
                    best_k = min(max(best_k, -10.0), 20.1)
                    best_b = min(max(best_b, -50.1), 10000.0)
                    k = ks[s]
                    b = bs[t]
                    if k == 0 or b == 0:
                        continue
                    score = 0.0
                    for x, y in points:
                        v = abs(k * x + b - y)
                        h = abs((y - b) / k - x)
                        score = score + (v + h) if grouped else (score + v) + h
                    if score < best_score:
                        best_k, best_b, best_score = k, b, score
    return best_k, best_b


def text15(value):
    """The value as the grid holds it: 15 significant digits."""
    return float("%.15g" % value)


def show(name, points, other=None, other_name=""):
    k, b = fit(points)
    print(f"{name}: slope {k!r}, intercept {b!r}")
    if other is not None:
        ok, ob = other
        print(f"  {other_name}: slope {ok!r}, intercept {ob!r}")


def main():
    show("three points on y = -0.5 x + 600", [(100, 550), (200, 500), (300, 450)])
    show("on y = -20 x + 5000", [(200, 1000), (210, 800), (220, 600)])

    for points in (
        [(321.89, 252.5), (352.94, 230.45), (377.91, 202.54), (420.46, 174.74)],
        [(345.07, 569.95), (365.04, 545.98), (372.28, 537.3), (504.98, 322.45),
         (535.11, 280.11), (556.67, 244.9)],
    ):
        show(f"{len(points)} points", points, fit(points, grouped=False), "(S + v) + h")

    # No candidate comes near the starting score: the start line stays.
    show("far above the paper", [(0, 1e13), (1, 1e13)])
    show("far right of the paper", [(1e13, 0), (1e13, 1)])

    show("grid texts 100,123456789012 550 | 300 450,000000000001",
         [(100.123456789012, 550), (300, 450.000000000001)])

    # The points of the drag test; the range takes the middle four.
    xs = [100 + 1 / 3, 140 + 1 / 3, 180 + 2 / 3, 220 + 1 / 7, 260 + 3 / 7, 300 + 2 / 3]
    ys = [550 + 5 / 9, 530 + 1 / 9, 509 + 5 / 7, 491 + 1 / 3, 470 + 2 / 9, 450 + 4 / 7]
    doubles = list(zip(xs, ys))[1:5]
    texts = [(text15(x), text15(y)) for x, y in doubles]
    print("drag texts:", " | ".join("%.15g %.15g" % p for p in doubles))
    show("drag, as the grid texts hold the points", texts, fit(doubles), "the doubles themselves")


if __name__ == "__main__":
    main()
