#!/usr/bin/env python3
"""Where the graph window opens when an analysis is opened from the command line, in a real
window system, at 1920 x 1080 and at 1366 x 768.

Under a display of its own with openbox and a home folder of its own, for each screen size:
makes an analysis with a graph (velmora-batch on the fixture), starts `velmora ANALYSIS` (as
`xdg-open` does) and reads the frames of both windows from the window manager. The graph window
must lie beside the main window, never over it, and whole inside the screen, frame included.
The program is then closed and started again on the same file: the remembered places must hold
the same. Exit code 0 when all of this held; screenshots in /tmp/placement-*.png.

Usage: xvfb-placement.py PROGRAM BATCH-PROGRAM FIXTURE.xlsx
The display number is chosen free by Xvfb, or taken from VELMORA_TEST_DISPLAY (":7").
Needs Xvfb, openbox, xdotool, xwininfo, xprop and python3; ImageMagick for the screenshots."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

program, batch, book = (os.path.abspath(a) for a in sys.argv[1:4])
failed = []


def note(text):
    print(text, flush=True)


def check(ok, text):
    note(('ok: ' if ok else 'FAILED: ') + text)
    if not ok:
        failed.append(text)
    return ok


def start_server(width, height):
    size = f'{width}x{height}x24'
    pinned = os.environ.get('VELMORA_TEST_DISPLAY')
    if pinned:
        server = subprocess.Popen(['Xvfb', pinned, '-screen', '0', size, '-nolisten', 'tcp'],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1)
        return server, pinned
    read_end, write_end = os.pipe()
    server = subprocess.Popen(['Xvfb', '-displayfd', str(write_end), '-screen', '0', size,
                               '-nolisten', 'tcp'], pass_fds=(write_end,),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    return server, ':' + os.read(read_end, 16).decode().strip()


def frame_of(env, window):
    """The window's frame on the screen: (left, top, right, bottom), right and bottom exclusive."""
    info = subprocess.run(['xwininfo', '-id', window], env=env, capture_output=True,
                          text=True).stdout
    value = {key: int(re.search(key + r':\s+(-?\d+)', info).group(1))
             for key in ('Absolute upper-left X', 'Absolute upper-left Y', 'Width', 'Height')}
    extents = subprocess.run(['xprop', '-id', window, '_NET_FRAME_EXTENTS'], env=env,
                             capture_output=True, text=True).stdout
    left, right, top, bottom = (int(n) for n in re.findall(r'\d+', extents.split('=')[-1])[:4])
    x, y = value['Absolute upper-left X'], value['Absolute upper-left Y']
    return (x - left, y - top, x + value['Width'] + right, y + value['Height'] + bottom)


def one_screen(width, height):
    home = tempfile.mkdtemp(prefix='velmora-placement-')
    os.chmod(home, 0o700)
    server, display = start_server(width, height)
    env = dict(os.environ, DISPLAY=display, HOME=home, LANG='C.UTF-8', QT_QPA_PLATFORM='xcb',
               XDG_CONFIG_HOME=home + '/.config', XDG_DATA_HOME=home + '/.local/share',
               XDG_RUNTIME_DIR=home)
    env.pop('VELMORA_TEST_DISPLAY', None)
    analysis = os.path.join(home, 'holes.velmora')
    subprocess.run([batch, '--workbook', book, '--sheet', '2', '--weight', 'A', '--content', 'B',
                    '--auto-bins', '5', '--analysis', analysis], env=env, check=True,
                   capture_output=True)
    wm = subprocess.Popen(['openbox'], env=env, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL)
    time.sleep(1)
    run = None

    def xd(*args):
        return subprocess.run(['xdotool', *args], env=env, capture_output=True,
                              text=True).stdout.strip()

    def wait_window(pattern, seconds=20):
        end = time.time() + seconds
        while time.time() < end:
            found = xd('search', '--onlyvisible', '--name', pattern).split()
            if found:
                return found[-1]
            time.sleep(0.3)
        return None

    def shot(name):
        try:
            subprocess.run(['import', '-window', 'root', f'/tmp/placement-{name}.png'], env=env,
                           capture_output=True)
        except FileNotFoundError:
            pass  # no ImageMagick: no screenshots

    try:
        for attempt in ('first start', 'second start'):
            where = f'{width} x {height}, {attempt}'
            run = subprocess.Popen([program, analysis], env=env, stdout=subprocess.DEVNULL,
                                   stderr=open(home + '/velmora.log', 'a'))
            graph = wait_window('^График$')
            main = wait_window('holes.velmora — Velmora')
            if not check(graph is not None and main is not None, f'{where}: both windows open'):
                return
            time.sleep(2.5)  # the window manager's placing, and ours after it
            shot(f'{width}x{height}-{attempt.split()[0]}')
            g, m = frame_of(env, graph), frame_of(env, main)
            note(f'{where}: main window frame {m}, graph window frame {g}')
            overlap = g[0] < m[2] and m[0] < g[2] and g[1] < m[3] and m[1] < g[3]
            check(not overlap, f'{where}: the graph window lies beside the main window')
            check(g[0] >= 0 and g[1] >= 0 and g[2] <= width and g[3] <= height,
                  f'{where}: the graph window lies whole inside the screen')
            check(m[0] >= 0 and m[2] <= width, f'{where}: the main window keeps on the screen')
            # Closed as the user closes it, so that the places are remembered.
            xd('windowactivate', '--sync', main)
            time.sleep(0.3)
            xd('key', 'ctrl+q')
            try:
                run.wait(timeout=10)
            except subprocess.TimeoutExpired:
                check(False, f'{where}: Ctrl+Q ends the program')
                return
            run = None
    finally:
        if run is not None and run.poll() is None:
            run.kill()
        wm.terminate()
        server.terminate()
        server.wait()
        shutil.rmtree(home, ignore_errors=True)


for size in ((1920, 1080), (1366, 768)):
    one_screen(*size)
sys.exit(1 if failed else 0)
