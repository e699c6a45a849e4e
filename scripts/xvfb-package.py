#!/usr/bin/env python3
"""The installed package as a new user meets it: the program started from its menu entry, and an
analysis file opened the way a file manager opens it on a double click.

Under its own Xvfb display with openbox and a home folder of its own: launches the menu entry
/usr/share/applications/velmora.desktop as the desktop does (gio launch), checks that the window
"Velmora" shows, carries the icon and stays up for 3 s, and closes it; then asks the desktop for
the type of an analysis file named "Скв. 17.velmora" and of the same file under a name without
the suffix, and opens the first with xdg-open, which must start the program on it (the window's
title names the file). Exit code 0 when all of this held; screenshots in
/tmp/package-*.png.

Usage: xvfb-package.py ANALYSIS.velmora   (after apt-get install ./build-package/velmora_*.deb)
Needs Xvfb, openbox, xdotool, xprop, xdg-utils and gio (libglib2.0-bin); ImageMagick for the
screenshots."""
import os
import shutil
import signal
import subprocess
import sys
import time

import xvfb_display

ENTRY = '/usr/share/applications/velmora.desktop'
analysis = os.path.abspath(sys.argv[1])
# A desktop session of no particular kind: xdg-open then goes by the MIME database and the
# desktop entries, as every desktop does.
session = xvfb_display.Display('1366x768', prefix='velmora-package-', clean=True)
home, display, env = session.home, session.name, session.env
failed = []


def check(ok, text):
    print(('ok: ' if ok else 'FAILED: ') + text, flush=True)
    if not ok:
        failed.append(text)
    return ok


def run(*args):
    return subprocess.run(args, env=env, capture_output=True, text=True,
                          stdin=subprocess.DEVNULL, timeout=60).stdout.strip()


def shot(name):
    if shutil.which('import'):
        run('import', '-window', 'root', f'/tmp/package-{name}.png')


def wait_window(name, seconds=20):
    end = time.time() + seconds
    while time.time() < end:
        found = run('xdotool', 'search', '--onlyvisible', '--name', name).split()
        if found:
            return found[-1]
        time.sleep(0.3)
    return None


def program_pids():
    """The installed program's processes on this display only: other work on the machine may run
    the program too."""
    pids = set()
    for pid in filter(str.isdigit, os.listdir('/proc')):
        try:
            if os.readlink(f'/proc/{pid}/exe') != '/usr/bin/velmora':
                continue
            with open(f'/proc/{pid}/environ', 'rb') as f:
                if f'DISPLAY={display}'.encode() in f.read().split(b'\0'):
                    pids.add(int(pid))
        except OSError:
            pass  # gone, or not ours to read
    return pids


def close_program():
    for pid in program_pids():
        os.kill(pid, signal.SIGTERM)
    end = time.time() + 10
    while program_pids() and time.time() < end:
        time.sleep(0.2)


try:
    # From the menu: the entry's Exec, through the desktop's own launcher.
    subprocess.Popen(['gio', 'launch', ENTRY], env=env, stdout=subprocess.DEVNULL,
                     stderr=subprocess.DEVNULL)
    window = wait_window('^Velmora$')
    if check(window is not None, 'the menu entry starts the program and its window "Velmora" shows'):
        time.sleep(3)
        shot('menu')
        check(len(program_pids()) == 1 and wait_window('^Velmora$', 1) is not None,
              'the program is still up 3 s later')
        check('_NET_WM_ICON(CARDINAL)' in run('xprop', '-id', window, '_NET_WM_ICON'),
              'the window carries the installed icon')
    close_program()

    # The file type, by name and by content, and the program the desktop opens it with.
    name = os.path.join(home, 'Скв. 17.velmora')
    shutil.copy(analysis, name)
    shutil.copy(analysis, os.path.join(home, 'skv17'))
    for path in (name, os.path.join(home, 'skv17')):
        kind = run('xdg-mime', 'query', 'filetype', path)
        check(kind == 'application/x-velmora-analysis', f'{os.path.basename(path)} is {kind}')
    default = run('xdg-mime', 'query', 'default', 'application/x-velmora-analysis')
    check(default == 'velmora.desktop', f'analyses open with {default}')

    # A double click in a file manager: xdg-open on the file.
    subprocess.Popen(['xdg-open', name], env=env, stdout=subprocess.DEVNULL,
                     stderr=subprocess.DEVNULL)
    window = wait_window(r'^Скв\. 17\.velmora\*? — Velmora$')
    check(window is not None, 'xdg-open starts the program on the analysis ("Скв. 17.velmora — '
          'Velmora")')
    time.sleep(2)
    shot('xdg-open')
    close_program()
finally:
    close_program()
    session.close()

print('all held' if not failed else f'failed: {"; ".join(failed)}')
sys.exit(1 if failed else 0)
