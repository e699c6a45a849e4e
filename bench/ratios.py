#!/usr/bin/python3
"""Measures the program against its floors side by side, in one run, interleaved.

  python3 bench/ratios.py [--rounds N] [--out FOLDER] [--no-table]

Four comparisons, each measured once a round, A then B, for N rounds (7 unless told, at least
5), so that whatever else the machine does falls on both sides alike:

  read     BM_ReadWorkbook/xlsx_1m against BM_PlainScan/xlsx_1m (velmora_import_bench), one
           repetition of each a round, chosen with --benchmark_filter          target <= 1.5
  calc     BM_Calculation/1000000 (velmora_calc_bench) against numpy on the same rows and 50
           boundaries (bench/numpy_calc.py): np.histogram(weights=) + np.cumsum; the time of
           np.searchsorted + np.bincount + np.cumsum is kept beside it         target <= 1.0
  each     velmora-batch --each over the 200 books of books-200x2k/ on one CPU, with a picture
           (PNG), the table (CSV) of each book and the summary: ms a book       target <= 15
  batch    the whole command velmora-batch on rows-1m.xlsx with the 50 boundaries, a picture,
           the table and the summary, against the whole command velmora_plain_scan rows-1m.xlsx
                                                                               target <= 2.5

Everything runs on the CPUs of VELMORA_BENCH_CPUS (taskset -c, as bench/run.sh), "each" on the
first of them alone (or on the last CPU this script may use, when it is unset). Times are
wall-clock: of one repetition as Google Benchmark reports it (real_time), of a numpy call
(time.perf_counter, the mean of 5 calls after one to warm up), of a whole command (from its
start to its end, as the user waits for it).

Writes FOLDER/ratios.json (bench/results unless told): for each side every round's time, the
median, minimum, maximum and quartiles; the ratio of the medians with the least, median and
greatest ratio of one round's two times; the target and whether it is met. Then, unless
--no-table, bench/results_table.py writes FOLDER/results.md again with them (when FOLDER holds
the benchmarks' results too), and the quote in docs/developing.md when FOLDER is bench/results.
Prints a table. Exits non-zero only when something fails to run, not on a missed target.

Needs the build in build/ and the inputs of bench/make_inputs.py in VELMORA_BENCH_INPUTS
(/tmp/velmora-bench unless set), which it writes when they are missing; numpy under
/usr/bin/python3 (Debian's python3-numpy).
"""
import datetime
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
BUILD = os.path.join(ROOT, 'build')
INPUTS = os.environ.get('VELMORA_BENCH_INPUTS') or '/tmp/velmora-bench'
NUMPY_PYTHON = '/usr/bin/python3'
BOOKS = 200


class Failure(Exception):
    pass


def cpu_list(text):
    """The CPUs of a taskset list such as "2,3" or "4-7"."""
    cpus = []
    for part in text.split(','):
        if '-' in part:
            first, last = part.split('-')
            cpus += range(int(first), int(last) + 1)
        elif part.strip():
            cpus.append(int(part))
    return cpus


def pinning():
    cpus = os.environ.get('VELMORA_BENCH_CPUS', '')
    pin = ['taskset', '-c', cpus] if cpus else []
    one = str(cpu_list(cpus)[0]) if cpus else str(max(os.sched_getaffinity(0)))
    return cpus or 'all', pin, one


def run(command, what):
    """Runs a command to its end; its standard output, or Failure with its error's end."""
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          env=dict(os.environ, QT_QPA_PLATFORM='offscreen'))
    if done.returncode != 0:
        tail = done.stderr.decode(errors='replace').strip().splitlines()[-5:]
        raise Failure(f'{what}: exit code {done.returncode}: {" / ".join(tail)}\n'
                      f'  {" ".join(command)}')
    return done.stdout.decode(errors='replace')


def unit_ms(value, unit):
    return value * {'ns': 1e-6, 'us': 1e-3, 'ms': 1.0, 's': 1e3}[unit]


def benchmark(pin, program, name):
    """One repetition of one benchmark: its wall-clock time in ms."""
    command = pin + [os.path.join(BUILD, 'bench', program), f'--benchmark_filter=^{name}$',
                     '--benchmark_repetitions=1', '--benchmark_format=json']
    data = json.loads(run(command, name))
    for b in data.get('benchmarks', []):
        if b.get('run_name', b.get('name')) == name:
            if b.get('error_occurred'):
                raise Failure(f'{name}: {b.get("error_message")}')
            return unit_ms(b['real_time'], b.get('time_unit', 'ns'))
    raise Failure(f'{name}: not run by {program}')


def whole_command(command, what, outputs=None):
    """The wall-clock time in ms of a command from its start to its end."""
    start = time.perf_counter()
    run(command, what)
    ms = (time.perf_counter() - start) * 1e3
    if outputs is not None:
        missing = [p for p in outputs if not os.path.exists(p)]
        if missing:
            raise Failure(f'{what}: wrote no {missing[0]}')
    return ms


def batch_job(workbook, out):
    """The job a geologist runs on a workbook: its two columns, the 50 boundaries of
    BM_Calculation, the picture as PNG, the table and the summary."""
    return ['--weight', 'A', '--content', 'B',
            '--bins-file', os.path.join(INPUTS, 'calc-bins-50.txt'),
            '--picture', os.path.join(out, '{}.png' if workbook is None else 'out.png'),
            '--table', os.path.join(out, '{}.csv' if workbook is None else 'out.csv'),
            '--summary', os.path.join(out, 'summary.csv')]


def prepare():
    """The inputs: make_inputs.py's files and the rows and boundaries of BM_Calculation."""
    needed = [os.path.join(BUILD, 'bench', p) for p in
              ('velmora_import_bench', 'velmora_calc_bench', 'velmora_plain_scan')]
    needed.append(os.path.join(BUILD, 'batch', 'velmora-batch'))
    for path in needed:
        if not os.access(path, os.X_OK):
            raise Failure(f'no {path}: build first (scripts/build.sh)')
    run([NUMPY_PYTHON, '-c', 'import numpy'], f'numpy under {NUMPY_PYTHON} (python3-numpy)')
    # Quick when they are all there: it writes only what is missing.
    run([NUMPY_PYTHON, os.path.join(HERE, 'make_inputs.py'), INPUTS], 'make_inputs.py')
    if not os.path.exists(os.path.join(INPUTS, 'calc-bins-50.txt')):
        run([os.path.join(BUILD, 'bench', 'velmora_calc_bench'), f'--write_inputs={INPUTS}'],
            'velmora_calc_bench --write_inputs')


class Side:
    def __init__(self, label, measure):
        self.label, self.measure, self.ms = label, measure, []


def comparisons(pin, one_cpu, scratch):
    sheet = os.path.join(INPUTS, 'rows-1m.xlsx')
    batch = os.path.join(BUILD, 'batch', 'velmora-batch')
    numpy_best = {}

    def numpy_calc():
        out = json.loads(run(pin + [NUMPY_PYTHON, os.path.join(HERE, 'numpy_calc.py'), INPUTS],
                             'numpy_calc.py'))
        way = 'histogram'
        for w in ('histogram', 'searchsorted'):
            numpy_best.setdefault(w, []).append(out[w + '_ms'])
        return out[way + '_ms']

    def fresh(name):
        out = os.path.join(scratch, name)
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(out)
        return out

    def each():
        out = fresh('each')
        books = os.path.join(INPUTS, 'books-200x2k', '*.xlsx')
        command = (['taskset', '-c', one_cpu, batch, '--each', books] + batch_job(None, out))
        ms = whole_command(command, 'velmora-batch --each',
                           [os.path.join(out, 'book-%03d.png' % BOOKS),
                            os.path.join(out, 'summary.csv')])
        return ms / BOOKS

    def whole_batch():
        out = fresh('batch')
        command = pin + [batch, '--workbook', sheet] + batch_job(sheet, out)
        return whole_command(command, 'velmora-batch --workbook rows-1m.xlsx',
                             [os.path.join(out, 'out.png'), os.path.join(out, 'out.csv')])

    scan = os.path.join(BUILD, 'bench', 'velmora_plain_scan')
    return [
        {'name': 'read', 'target': 1.5, 'unit': 'ms',
         'what': 'The read of the 1,000,000-row .xlsx against the plain scanner of its sheet',
         'a': Side('BM_ReadWorkbook/xlsx_1m',
                   lambda: benchmark(pin, 'velmora_import_bench', 'BM_ReadWorkbook/xlsx_1m')),
         'b': Side('BM_PlainScan/xlsx_1m',
                   lambda: benchmark(pin, 'velmora_import_bench', 'BM_PlainScan/xlsx_1m'))},
        {'name': 'calc', 'target': 1.0, 'unit': 'ms',
         'what': 'The calculation of 1,000,000 rows, 50 bins, against numpy on the same numbers',
         'a': Side('BM_Calculation/1000000',
                   lambda: benchmark(pin, 'velmora_calc_bench', 'BM_Calculation/1000000')),
         'b': Side('numpy', numpy_calc), 'numpy': numpy_best},
        {'name': 'each', 'target': 15.0, 'unit': 'ms a book',
         'what': ('`velmora-batch --each` over 200 books of 2,000 rows on one CPU: '
                  'picture (PNG), table and summary'),
         'a': Side('velmora-batch --each books-200x2k/*.xlsx', each), 'b': None},
        {'name': 'batch', 'target': 2.5, 'unit': 'ms',
         'what': ('The batch job on the 1,000,000-row .xlsx against the plain scanner, '
                  'both whole commands'),
         'a': Side('velmora-batch --workbook rows-1m.xlsx', whole_batch),
         'b': Side('velmora_plain_scan rows-1m.xlsx',
                   lambda: whole_command(pin + [scan, sheet], 'velmora_plain_scan'))},
    ]


def spread(ms):
    q1, _, q3 = statistics.quantiles(ms, n=4, method='inclusive')
    return {'ms': ms, 'median': statistics.median(ms), 'min': min(ms), 'max': max(ms),
            'q1': q1, 'q3': q3}


def summary(c, one_cpu):
    out = {'name': c['name'], 'what': c['what'], 'unit': c['unit'], 'target': c['target']}
    out['a'] = dict(label=c['a'].label, **spread(c['a'].ms))
    if c['b'] is None:
        out['value'] = out['a']['median']
        out['cpu'] = one_cpu
    else:
        out['b'] = dict(label=c['b'].label, **spread(c['b'].ms))
        out['value'] = out['a']['median'] / out['b']['median']
        rounds = [a / b for a, b in zip(c['a'].ms, c['b'].ms)]
        out['round_ratio_min'], out['round_ratio_max'] = min(rounds), max(rounds)
        out['round_ratio_median'] = statistics.median(rounds)
    if 'numpy' in c:
        ways = {w: statistics.median(ms) for w, ms in c['numpy'].items()}
        out['numpy_ways'] = ways
        out['b']['label'] = 'np.histogram(weights=) + np.cumsum'
    out['met'] = out['value'] <= out['target']
    return out


def show(results):
    print(f'{"":6} {"A median (min-max)":>26} {"B median (min-max)":>26} {"ratio":>7} '
          f'{"target":>7}')
    for r in results:
        a = r['a']
        left = f'{a["median"]:.1f} ({a["min"]:.1f}-{a["max"]:.1f})'
        right, ratio = '', f'{r["value"]:.2f}'
        if 'b' in r:
            b = r['b']
            right = f'{b["median"]:.1f} ({b["min"]:.1f}-{b["max"]:.1f})'
        else:
            ratio = f'{r["value"]:.1f} ms'
        mark = '' if r['met'] else '  missed'
        print(f'{r["name"]:6} {left:>26} {right:>26} {ratio:>7} {r["target"]:>7}{mark}')


def main():
    rounds = int(sys.argv[sys.argv.index('--rounds') + 1]) if '--rounds' in sys.argv else 7
    folder = (sys.argv[sys.argv.index('--out') + 1] if '--out' in sys.argv
              else os.path.join(HERE, 'results'))
    if rounds < 5:
        sys.exit('ratios: at least 5 rounds')
    cpus, pin, one_cpu = pinning()
    load = open('/proc/loadavg').read().split()[:3]
    scratch = tempfile.mkdtemp(prefix='velmora-ratios-')
    try:
        prepare()
        compared = comparisons(pin, one_cpu, scratch)
        for r in range(rounds):
            for c in compared:
                for side in (c['a'], c['b']):
                    if side is not None:
                        side.ms.append(side.measure())
            print(f'ratios: round {r + 1} of {rounds} done', flush=True)
    except Failure as e:
        sys.exit(f'ratios: {e}')
    finally:
        shutil.rmtree(scratch, ignore_errors=True)

    build_type = '?'
    cache = os.path.join(BUILD, 'CMakeCache.txt')
    if os.path.exists(cache):
        for line in open(cache):
            if line.startswith('CMAKE_BUILD_TYPE:'):
                build_type = line.split('=', 1)[1].strip()
    results = [summary(c, one_cpu) for c in compared]
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, 'ratios.json'), 'w') as f:
        json.dump({'date': datetime.datetime.now().isoformat(timespec='seconds'),
                   'host': os.uname().nodename, 'rounds': rounds, 'cpus': cpus,
                   'one_cpu': one_cpu, 'build': build_type, 'load': ' '.join(load),
                   'order': ('in each, A then B of every comparison: one repetition of a benchmark '
                             '(--benchmark_filter) or one whole command'),
                   'ratios': results}, f, indent=1)
        f.write('\n')
    show(results)
    programs = [n for n in os.listdir(folder)
                if n.endswith('.json') and n not in ('ratios.json', 'instructions.json')]
    if '--no-table' not in sys.argv and not programs:
        print(f'ratios: no benchmark results in {folder} for results.md; only ratios.json')
    elif '--no-table' not in sys.argv:
        table = [sys.executable, os.path.join(HERE, 'results_table.py'), folder]
        if os.path.abspath(folder) == os.path.join(HERE, 'results'):
            table += ['--quote', os.path.join(ROOT, 'docs', 'developing.md')]
        if subprocess.run(table).returncode != 0:
            sys.exit('ratios: results_table.py failed')


if __name__ == '__main__':
    main()
