#!/usr/bin/python3
"""numpy's time for the cumulative calculation of BM_Calculation/1000000, for comparison.

  numpy_calc.py FOLDER [--calls N]

Reads the rows and the 50 boundaries that `velmora_calc_bench --write_inputs=FOLDER` wrote
(calc-weights-1m.f64, calc-contents-1m.f64, calc-bins-50.txt: the same numbers as the
benchmark's), and times with time.perf_counter only the weighted histogram and its cumulative
sum, on numbers already in memory, in two ways:

  histogram     np.histogram(contents, bins=edges, weights=weights) and np.cumsum: numpy's own
                bins, half-open [a, b) but the last one closed, nothing below the first edge or
                above the last
  searchsorted  np.searchsorted(edges, contents, side='left'), np.bincount(weights=) and
                np.cumsum: the program's classes, each holding its upper boundary, with one below
                the first boundary and one above the last

Each is called once to warm up, then N times (5 unless told); prints one JSON object with the
mean time of a call in milliseconds of each way and the last cumulative weight of each, so that
the work cannot be skipped. Needs /usr/bin/python3 with Debian's python3-numpy.
"""
import json
import os
import sys
import time

import numpy as np


def load(folder):
    weights = np.fromfile(os.path.join(folder, 'calc-weights-1m.f64'), dtype=np.float64)
    contents = np.fromfile(os.path.join(folder, 'calc-contents-1m.f64'), dtype=np.float64)
    with open(os.path.join(folder, 'calc-bins-50.txt')) as f:
        edges = np.array([float(line) for line in f if line.strip()], dtype=np.float64)
    if len(weights) != len(contents) or len(edges) != 50:
        sys.exit(f'numpy_calc: unexpected inputs in {folder}')
    return weights, contents, edges


def by_histogram(weights, contents, edges):
    counts, _ = np.histogram(contents, bins=edges, weights=weights)
    return np.cumsum(counts)


def by_searchsorted(weights, contents, edges):
    classes = np.searchsorted(edges, contents, side='left')
    return np.cumsum(np.bincount(classes, weights=weights, minlength=len(edges) + 1))


def mean_ms(way, calls, *args):
    last = way(*args)[-1]
    start = time.perf_counter()
    for _ in range(calls):
        last = way(*args)[-1]
    return (time.perf_counter() - start) / calls * 1e3, float(last)


def main():
    if len(sys.argv) < 2:
        sys.exit('usage: numpy_calc.py FOLDER [--calls N]')
    calls = int(sys.argv[sys.argv.index('--calls') + 1]) if '--calls' in sys.argv else 5
    args = load(sys.argv[1])
    out = {'rows': len(args[0]), 'numpy': np.__version__}
    for name, way in (('histogram', by_histogram), ('searchsorted', by_searchsorted)):
        out[name + '_ms'], out[name + '_last'] = mean_ms(way, calls, *args)
    print(json.dumps(out))


if __name__ == '__main__':
    main()
