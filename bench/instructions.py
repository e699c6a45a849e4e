#!/usr/bin/python3
"""Counts the instructions of one batch job under callgrind and compares them with the kept count.

  python3 bench/instructions.py [--update] [--fail-above PERCENT]

The job: velmora-batch on rows-100k.xlsx (bench/make_inputs.py) with its two columns, the 50
boundaries of BM_Calculation, a PNG picture, the table and the summary, as bench/ratios.py runs it
on the million rows. valgrind --tool=callgrind counts every instruction the process runs (Ir,
over all its threads), from its start to its end: unlike a time, the count hardly moves with
the machine's load, so a change of a few tenths of a percent is the program's own.

Prints the count, the kept one of bench/results/instructions.json and the change. --update
writes the new count there (with the command, the date, the build type and valgrind's version);
so does the first run, when nothing is kept. --fail-above P exits with 1 when the count grew by
more than P percent. Exits with 2 when the job does not run.

Needs the build in build/, valgrind (scripts/setup.sh --bench) and the inputs in
VELMORA_BENCH_INPUTS (/tmp/velmora-bench unless set), which it writes when they are missing.
The job takes about a minute under callgrind.
"""
import datetime
import json
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
BUILD = os.path.join(ROOT, 'build')
KEPT = os.path.join(HERE, 'results', 'instructions.json')
INPUTS = os.environ.get('VELMORA_BENCH_INPUTS') or '/tmp/velmora-bench'


def fail(text):
    print(f'instructions: {text}', file=sys.stderr)
    sys.exit(2)


def job(out):
    """The batch job, with the names it is kept under: the inputs' folder and the scratch one
    written as $INPUTS and $OUT."""
    args = ['--workbook', ('$INPUTS', 'rows-100k.xlsx'), '--weight', 'A', '--content', 'B',
            '--bins-file', ('$INPUTS', 'calc-bins-50.txt'), '--picture', ('$OUT', 'out.png'),
            '--table', ('$OUT', 'out.csv'), '--summary', ('$OUT', 'summary.csv')]
    real = [os.path.join({'$INPUTS': INPUTS, '$OUT': out}[a[0]], a[1]) if isinstance(a, tuple)
            else a for a in args]
    shown = ['velmora-batch'] + [f'{a[0]}/{a[1]}' if isinstance(a, tuple) else a for a in args]
    return [os.path.join(BUILD, 'batch', 'velmora-batch')] + real, ' '.join(shown)


def prepare():
    if not os.access(os.path.join(BUILD, 'batch', 'velmora-batch'), os.X_OK):
        fail('no build/batch/velmora-batch: build first (scripts/build.sh)')
    # Quick when they are all there: it writes only what is missing.
    subprocess.run(['/usr/bin/python3', os.path.join(HERE, 'make_inputs.py'), INPUTS], check=True)
    if not os.path.exists(os.path.join(INPUTS, 'calc-bins-50.txt')):
        subprocess.run([os.path.join(BUILD, 'bench', 'velmora_calc_bench'),
                        f'--write_inputs={INPUTS}'], check=True)


def count():
    """Runs the job under callgrind: (instructions, the command as kept)."""
    with tempfile.TemporaryDirectory(prefix='velmora-instructions-') as out:
        command, shown = job(out)
        calls = os.path.join(out, 'callgrind.out')
        done = subprocess.run(['valgrind', '--tool=callgrind', f'--callgrind-out-file={calls}']
                              + command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                              env=dict(os.environ, QT_QPA_PLATFORM='offscreen'))
        if done.returncode != 0:
            tail = done.stderr.decode(errors='replace').strip().splitlines()[-5:]
            fail(f'the job failed ({done.returncode}): {" / ".join(tail)}')
        if not os.path.exists(os.path.join(out, 'out.png')):
            fail('the job wrote no picture')
        with open(calls) as f:
            for line in f:
                found = re.match(r'(?:summary|totals):\s+(\d+)', line)
                if found:
                    return int(found.group(1)), shown
    fail(f'no instruction count in {calls}')


def build_type():
    with open(os.path.join(BUILD, 'CMakeCache.txt')) as f:
        for line in f:
            if line.startswith('CMAKE_BUILD_TYPE:'):
                return line.split('=', 1)[1].strip()
    return '?'


def main():
    prepare()
    instructions, shown = count()
    kept = None
    if os.path.exists(KEPT):
        with open(KEPT) as f:
            kept = json.load(f)
    print(f'instructions: {instructions:,} ({build_type()} build)')
    grew = 0.0
    if kept:
        grew = (instructions - kept['instructions']) / kept['instructions'] * 100
        print(f'kept:         {kept["instructions"]:,} ({kept["build"]} build, '
              f'{kept["date"][:10]})')
        print(f'change:       {grew:+.2f} %')
        if kept['command'] != shown or kept['build'] != build_type():
            print('instructions: the kept count is of another job or build; '
                  'compare with care', file=sys.stderr)
    if '--update' in sys.argv or kept is None:
        version = subprocess.run(['valgrind', '--version'], stdout=subprocess.PIPE,
                                 text=True).stdout.strip()
        with open(KEPT, 'w') as f:
            json.dump({'command': shown, 'instructions': instructions,
                       'date': datetime.datetime.now().isoformat(timespec='seconds'),
                       'build': build_type(), 'valgrind': version}, f, indent=1)
            f.write('\n')
        print(f'instructions: kept in {os.path.relpath(KEPT, ROOT)}')
    if '--fail-above' in sys.argv and kept:
        if grew > float(sys.argv[sys.argv.index('--fail-above') + 1]):
            sys.exit(1)


if __name__ == '__main__':
    main()
