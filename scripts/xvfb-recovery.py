#!/usr/bin/env python3
"""The real program killed after a change, and started again: the recovery copy is offered and
brings the change back.

Under its own Xvfb display with openbox and a home folder of its own: starts
`velmora import.xlsx` (the import dialog opens on the book), types sheet 2 and Enter (10 rows are
imported), waits 15 s, kills the program with SIGKILL, starts it again, answers "Да" to the
recovery question with the keyboard, saves with Ctrl+S under a new name and reads the saved file:
it must hold the 10 imported rows from sheet 2. Then closes the window: saved work closes without a
question. Exit code 0 when all of this held; screenshots in /tmp/recovery-*.png.

Usage: xvfb-recovery.py PROGRAM FIXTURE.xlsx
Needs Xvfb, openbox, xdotool and python3 (sqlite3 is in its library); ImageMagick for the
screenshots."""
import os
import signal
import sqlite3
import subprocess
import sys
import time

import xvfb_display

program, book = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
display = xvfb_display.Display('1366x768', prefix='velmora-recovery-')
home = display.home
env = dict(display.env, QT_QPA_PLATFORM='xcb')
steps = []
failed = []


def note(text):
    steps.append(text)
    print(text, flush=True)


def check(ok, text):
    note(('ok: ' if ok else 'FAILED: ') + text)
    if not ok:
        failed.append(text)
    return ok


def xd(*args):
    return subprocess.run(['xdotool', *args], env=env, capture_output=True, text=True).stdout.strip()


def shot(name):
    try:
        subprocess.run(['import', '-window', 'root', f'/tmp/recovery-{name}.png'], env=env,
                       capture_output=True)
    except FileNotFoundError:
        pass  # no ImageMagick: no screenshots


def wait_window(pattern, seconds=20):
    end = time.time() + seconds
    while time.time() < end:
        found = xd('search', '--onlyvisible', '--name', pattern).split()
        if found:
            return found[-1]
        time.sleep(0.3)
    note('windows shown: ' + ' | '.join(title(w) for w in xd('search', '--onlyvisible', '--name',
                                                              '.').split()))
    return None


def title(window):
    return xd('getwindowname', window)


def start(*args):
    return subprocess.Popen([program, *args], env=env, stdout=subprocess.DEVNULL,
                            stderr=open(home + '/velmora.log', 'a'))


run = None
try:
    # A change: the import dialog opened by the command line, sheet 2 typed, Enter.
    run = start(book)
    dialog = wait_window('Генеральная совокупность — ')
    if check(dialog is not None, 'the command line opens the import dialog on the book'):
        xd('windowactivate', '--sync', dialog)
        time.sleep(0.5)
        xd('type', '--delay', '100', '2')
        xd('key', 'Return')
        main = wait_window(r'Без имени\* — Velmora')
        check(main is not None, 'the import is an unsaved change: "Без имени* — Velmora"')
        shot('1-changed')
        time.sleep(15)
        run.send_signal(signal.SIGKILL)
        run.wait()
        note('killed with SIGKILL 15 s after the change')

        # The next start offers the copy; "Да" is one Shift+Tab from the preselected "Нет".
        run = start()
        question = wait_window('Восстановление')
        if check(question is not None, 'the next start asks about the recovery copy'):
            time.sleep(0.5)
            shot('2-offered')
            xd('windowactivate', '--sync', question)
            xd('key', 'shift+Tab')
            xd('key', 'space')
            main = wait_window(r'Без имени\* — Velmora')
            if check(main is not None, 'accepted, the work is back and unsaved'):
                shot('3-restored')
                saved = os.path.join(home, 'recovered.velmora')  # xdotool types ASCII reliably
                xd('windowactivate', '--sync', main)
                time.sleep(0.3)
                xd('key', 'ctrl+s')
                save = wait_window('Сохранить как')
                if check(save is not None, 'Ctrl+S asks for a name'):
                    time.sleep(0.7)
                    xd('type', '--delay', '20', saved)
                    xd('key', 'Return')
                    check(wait_window(r'recovered\.velmora — Velmora') is not None,
                          'saved: the title names the file')
                    rows = None
                    if os.path.exists(saved):
                        with sqlite3.connect(saved) as db:
                            rows = db.execute(
                                'SELECT data_rows, sheet FROM datasets WHERE id = 1').fetchone()
                    check(rows == (10, '2'), f'the saved analysis holds the 10 rows of sheet 2: {rows}')
                    # Saved work closes without a question.
                    xd('windowactivate', '--sync', main)
                    time.sleep(0.3)
                    xd('key', 'ctrl+q')
                    try:
                        run.wait(timeout=10)
                        check(True, 'Ctrl+Q on saved work ends the program')
                    except subprocess.TimeoutExpired:
                        shot('4-not-closed')
                        check(False, 'Ctrl+Q on saved work ends the program')
finally:
    if run is not None and run.poll() is None:
        run.kill()
    display.keep_home = bool(failed)
    display.close()
    if failed:
        print(f'the home folder and log of the program are kept in {home}')
sys.exit(1 if failed else 0)
