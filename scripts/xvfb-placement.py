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
The display number is chosen free by Xvfb (scripts/xvfb_display.py).
Needs Xvfb, openbox, xdotool, xwininfo, xprop and python3; ImageMagick for the screenshots."""
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xvfb_display  # noqa: E402

program, batch, book = (os.path.abspath(a) for a in sys.argv[1:4])
failed = []


def note(text):
    print(text, flush=True)


def check(ok, text):
    note(('ok: ' if ok else 'FAILED: ') + text)
    if not ok:
        failed.append(text)
    return ok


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
    with xvfb_display.Display(f'{width}x{height}', prefix='velmora-placement-') as display:
        env = dict(display.env, QT_QPA_PLATFORM='xcb')
        home = display.home
        analysis = os.path.join(home, 'holes.velmora')
        subprocess.run([batch, '--workbook', book, '--sheet', '2', '--weight', 'A', '--content',
                        'B', '--auto-bins', '5', '--analysis', analysis],
                       env=dict(env, QT_QPA_PLATFORM='offscreen'), check=True,
                       capture_output=True)  # the batch program needs no display
        run = None
        try:
            for attempt in ('first start', 'second start'):
                where = f'{width} x {height}, {attempt}'
                with open(home + '/velmora.log', 'a') as log:
                    run = subprocess.Popen([program, analysis], env=env,
                                           stdout=subprocess.DEVNULL, stderr=log)
                graph = display.wait_window('^График$', seconds=90)
                main = display.wait_window('holes.velmora — Velmora', seconds=90)
                if not check(graph is not None and main is not None,
                             f'{where}: both windows open'):
                    with open(home + '/velmora.log') as log:
                        note('the program said: ' + log.read()[-2000:])
                    return
                time.sleep(2.5)  # the window manager's placing, and ours after it
                display.screenshot(f'/tmp/placement-{width}x{height}-{attempt.split()[0]}.png')
                g, m = frame_of(env, graph), frame_of(env, main)
                note(f'{where}: main window frame {m}, graph window frame {g}')
                # The frames may meet on one pixel: on a loaded machine the graph window's frame
                # was once seen to start on the main window's last column (1017 against 1018).
                # More than that is the graph window over the main window.
                slack = 1
                overlap = (g[0] + slack < m[2] and m[0] + slack < g[2] and g[1] < m[3]
                           and m[1] < g[3])
                check(not overlap, f'{where}: the graph window lies beside the main window')
                check(g[0] >= 0 and g[1] >= 0 and g[2] <= width and g[3] <= height,
                      f'{where}: the graph window lies whole inside the screen')
                check(m[0] >= 0 and m[2] <= width, f'{where}: the main window keeps on the screen')
                # Closed as the user closes it, so that the places are remembered.
                display.xdotool('windowactivate', '--sync', main)
                time.sleep(0.3)
                display.xdotool('key', 'ctrl+q')
                try:
                    run.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    check(False, f'{where}: Ctrl+Q ends the program')
                    return
                run = None
        finally:
            xvfb_display.stop(run)


for size in ((1920, 1080), (1366, 768)):
    one_screen(*size)
sys.exit(1 if failed else 0)
