#!/usr/bin/python3
"""Writes the benchmark tables in markdown from Google Benchmark's JSON output.

  results_table.py RESULTS_DIR [--quote FILE.md]

Reads every RESULTS_DIR/*.json that a benchmark program wrote with --benchmark_out (run with
--benchmark_repetitions and --benchmark_report_aggregates_only, so that each run has a median),
the notes import_peak.txt and unzip.txt beside them, and bench/table.tsv, which names the
benchmarks of the main table with what they measure and their targets. Writes
RESULTS_DIR/results.md: the main table, then every benchmark's median, mean and spread. With
--quote, the main table also replaces what stands between the lines
"<!-- bench-results begin -->" and "<!-- bench-results end -->" in FILE.md, so that the
documentation quotes the last run and nothing typed by hand.

Times are wall-clock (Google Benchmark's real_time): a large .xlsx is read on two threads, and
what the user waits for is the wall clock. Only the standard library is used.
"""
import glob
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
BEGIN, END = '<!-- bench-results begin -->', '<!-- bench-results end -->'


def load(folder):
    runs, contexts = {}, {}
    for path in sorted(glob.glob(os.path.join(folder, '*.json'))):
        with open(path) as f:
            text = f.read()
        if not text.strip():
            continue  # a filtered run that matched nothing in this program
        data = json.loads(text)
        if 'benchmarks' not in data:
            continue  # ratios.json, instructions.json: not a benchmark program's output
        program = os.path.splitext(os.path.basename(path))[0]
        contexts[program] = data.get('context', {})
        for b in data.get('benchmarks', []):
            if b.get('run_type') != 'aggregate':
                continue
            run = runs.setdefault(b['run_name'], {'program': program})
            run[b['aggregate_name']] = to_ms(b['real_time'], b.get('time_unit', 'ns'))
            run['repetitions'] = b.get('repetitions', 0)
    return runs, contexts


def to_ms(value, unit):
    return value * {'ns': 1e-6, 'us': 1e-3, 'ms': 1.0, 's': 1e3}[unit]


def duration(ms):
    if ms >= 1000:
        return f'{ms / 1000:.3g} s'
    if ms >= 1:
        return f'{ms:.3g} ms'
    return f'{ms * 1000:.3g} µs'


def matching(runs, pattern):
    """The run names a pattern of table.tsv names: exact, or a prefix ending in "*"."""
    if pattern.endswith('*'):
        return sorted(name for name in runs if name.startswith(pattern[:-1]))
    return [pattern] if pattern in runs else []


def median(runs, pattern):
    names = matching(runs, pattern)
    return runs[names[0]]['median'] if names else None


def main_table(runs):
    lines = ['| What | Benchmark | Median | Target | Ratio |', '| --- | --- | --- | --- | --- |']
    named = set()
    with open(os.path.join(HERE, 'table.tsv')) as f:
        for line in f:
            if line.startswith('#') or not line.strip():
                continue
            fields = line.rstrip('\n').split('\t') + ['', '']
            patterns, what, target, relative = fields[0].split(','), fields[1], fields[2], fields[3]
            names = [n for p in patterns for n in matching(runs, p)]
            named.update(names)
            medians = [duration(runs[n]['median']) for n in names]
            shown = ', '.join(f'`{n}`' for n in names) or ', '.join(f'`{p}`' for p in patterns)
            ratio = ''
            if relative:
                top, bottom = relative.split(':') if ':' in relative else (patterns[0], relative)
                a, b = median(runs, top), median(runs, bottom)
                if a is not None and b:
                    ratio = (f'`{matching(runs, top)[0]}`: {a / b:.2f} times '
                             f'`{matching(runs, bottom)[0]}`')
            lines.append(f'| {what} | {shown} | {" / ".join(medians) or "not run"} | {target} '
                         f'| {ratio} |')
    return lines, named


def note(folder, name):
    path = os.path.join(folder, name)
    if not os.path.exists(path):
        return None
    with open(path) as f:
        return f.read().strip()


def ratios_section(folder):
    """The comparisons of bench/ratios.py from ratios.json, as lines of markdown."""
    path = os.path.join(folder, 'ratios.json')
    if not os.path.exists(path):
        return []
    with open(path) as f:
        data = json.load(f)
    lines = ['### Against the floors, side by side', '',
             f'Written by `bench/ratios.py` on {data["date"][:10]}: {data["rounds"]} rounds '
             f'({data["order"]}), on the CPUs '
             f'`{data["cpus"]}` (the books on CPU {data["one_cpu"]} alone), {data["build"]} '
             f'build, load average {data["load"]} at the start. Medians with the least and '
             f'greatest time (interquartile range in brackets); the ratio is that of the '
             f'medians, with the least, greatest and median ratio of one round\'s A and B.', '',
             '| What | A | B | Ratio (rounds) | Target |', '| --- | --- | --- | --- | --- |']

    def side(s):
        return (f'`{s["label"]}`: {duration(s["median"])}, {duration(s["min"])} to '
                f'{duration(s["max"])} ({duration(s["q1"])} to {duration(s["q3"])})')

    for r in data['ratios']:
        met = 'met' if r['met'] else 'missed'
        if 'b' in r:
            ratio = (f'{r["value"]:.2f} ({r["round_ratio_min"]:.2f} to '
                     f'{r["round_ratio_max"]:.2f}, median {r["round_ratio_median"]:.2f})')
            target = f'at most {r["target"]:g}: {met}'
            b = side(r['b'])
        else:
            ratio, b = f'{duration(r["value"])} a book', ''
            target = f'at most {r["target"]:g} ms a book: {met}'
        lines.append(f'| {r["what"]} | {side(r["a"])} | {b} | {ratio} | {target} |')
    ways = next((r.get('numpy_ways') for r in data['ratios'] if r.get('numpy_ways')), None)
    if ways:
        lines += ['', f'numpy, median of a call: `np.histogram` + `np.cumsum` '
                  f'{duration(ways["histogram"])} (half-open bins), `np.searchsorted` + '
                  f'`np.bincount` + `np.cumsum` {duration(ways["searchsorted"])} (each class '
                  f'holding its upper boundary, as the program\'s); B is the first.']
    return lines


def instructions_line(folder):
    path = os.path.join(folder, 'instructions.json')
    if not os.path.exists(path):
        return None
    with open(path) as f:
        data = json.load(f)
    return (f'Instructions of the 100,000-row batch job under callgrind (`bench/instructions.py`, '
            f'{data["build"]} build, {data["date"][:10]}): {data["instructions"]:,} '
            f'(`{data["command"]}`).')


def main():
    folder = sys.argv[1]
    runs, contexts = load(folder)
    if not runs:
        sys.exit(f'results_table: no benchmark results in {folder}')
    table, named = main_table(runs)
    context = next(iter(contexts.values()))
    repetitions = max(r['repetitions'] for r in runs.values())
    about = (f'Medians of {repetitions} runs, wall-clock, written by `bench/run.sh` on '
             f'{context.get("date", "?")[:10]}: {context.get("host_name", "?")}, '
             f'{context.get("num_cpus", "?")} CPUs at {context.get("mhz_per_cpu", "?")} MHz, '
             f'the benchmarks on the CPUs `{note(folder, "cpus.txt") or "all"}`, '
             f'{note(folder, "build.txt") or "RelWithDebInfo"} build, load average '
             f'{note(folder, "load.txt") or "?"} at the start.')
    peak = note(folder, 'import_peak.txt')
    if peak:
        peak = '; '.join(peak.splitlines())
    unzip = note(folder, 'unzip.txt')
    extra = []
    if peak:
        extra.append(f'Peak resident memory of the program through a million-row import '
                     f'(`velmora_import_peak`, target under 300 MB): {peak}.')
    if unzip:
        extra.append(f'`unzip -p` of the million-row sheet, for comparison with '
                     f'`BM_InflateSheet`: {unzip}.')
    instructions = instructions_line(folder)
    if instructions:
        extra.append(instructions)
    quoted = [about, ''] + table
    for line in extra:
        quoted += ['', line]
    ratios = ratios_section(folder)
    if ratios:
        quoted += [''] + ratios

    out = ['# Benchmark results', '',
           'Written by `bench/results_table.py` from the JSON beside this file; do not edit.', '']
    out += quoted
    out += ['', '## Every benchmark', '',
            '| Program | Benchmark | Median | Mean | Coefficient of variation |',
            '| --- | --- | --- | --- | --- |']
    for name in sorted(runs, key=lambda n: (runs[n]['program'], n)):
        r = runs[name]
        cv = f'{r["cv"] * 100:.1f} %' if 'cv' in r else ''
        if 'cv' not in r and r.get('stddev') is not None and r.get('mean'):
            cv = f'{r["stddev"] / r["mean"] * 100:.1f} %'
        mark = '' if name in named else ' (not in the table above)'
        out.append(f'| `velmora_{r["program"]}_bench` | `{name}`{mark} | {duration(r["median"])} '
                   f'| {duration(r.get("mean", r["median"]))} | {cv} |')
    with open(os.path.join(folder, 'results.md'), 'w') as f:
        f.write('\n'.join(out) + '\n')

    if '--quote' in sys.argv:
        target = sys.argv[sys.argv.index('--quote') + 1]
        with open(target) as f:
            text = f.read()
        start, end = text.index(BEGIN) + len(BEGIN), text.index(END)
        text = (text[:start] + '\n<!-- written by bench/results_table.py from bench/results/ -->\n'
                + '\n'.join(quoted) + '\n' + text[end:])
        with open(target, 'w') as f:
            f.write(text)


if __name__ == '__main__':
    main()
