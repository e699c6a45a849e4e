#!/usr/bin/env python3
"""Walks the typical road under Xvfb with xdotool, as a user would: import, bins typed with
Enter, a data set ticked, a coefficient typed key by key, another data set ticked. Prints the
active window after each step and leaves screenshots in /tmp/road-<size>-*.png.
Start the program first with scripts/xvfb-start.sh <size>; then: python3 scripts/xvfb-road.py <size>
Needs xvfb, openbox, xdotool, x11-utils and imagemagick."""
import subprocess, sys, time, re, os
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
os.environ['DISPLAY'] = ':99'
size = sys.argv[1] if len(sys.argv) > 1 else '1366x768'
tag = size
def sh(*a):
    return subprocess.run(a, capture_output=True, text=True).stdout.strip()
def xd(*a):
    return sh('xdotool', *a)
def origin(wid):
    info = sh('xwininfo', '-id', wid)
    x = int(re.search(r'Absolute upper-left X:\s+(-?\d+)', info).group(1))
    y = int(re.search(r'Absolute upper-left Y:\s+(-?\d+)', info).group(1))
    w = int(re.search(r'Width:\s+(\d+)', info).group(1))
    h = int(re.search(r'Height:\s+(\d+)', info).group(1))
    return x, y, w, h
def main_window():
    for w in xd('search', '--name', '^Velmora$').split():
        if origin(w)[2] > 100: return w
def click(x, y):
    xd('mousemove', str(x), str(y)); time.sleep(0.1); xd('click', '1'); time.sleep(0.4)
def keys(text):
    for ch in text:
        xd('type', '--delay', '80', ch)
        time.sleep(0.15)
def shot(name):
    sh('import', '-window', 'root', f'/tmp/road-{tag}-{name}.png')
def active_name():
    return xd('getactivewindow', 'getwindowname')
log = []
# The "Файл" menu bar above the tabs, in pixels.
MENU = 19
def note(s):
    log.append(s); print(s, flush=True)

M = main_window()
mx, my, _, _ = origin(M)
page = (mx + 10, my + 35 + MENU)  # top-left of a tab page: client + menu + tab bar
note(f'main at {mx},{my}; active: {active_name()}')
# "Открыть Excel" of the general population.
click(page[0] + 16 + 52, page[1] + 336 + 24 + 12)
time.sleep(1)
note(f'dialog open; active: {active_name()}')
keys('2')                                   # sheet: the selected "1" is replaced
shot('1-dialog')
xd('key', 'Return')                         # Enter presses "Открыть"
time.sleep(1.5)
note(f'file dialog; active: {active_name()}')
xd('type', '--delay', '30', os.path.join(ROOT, 'tests/fixtures/import/import.xlsx'))
xd('key', 'Return')
time.sleep(2)
shot('2-imported')
note(f'after import; active: {active_name()}')
# "Карманы": five boundaries typed with Enter.
def tab(i):
    mx2, my2, _, _ = origin(M)
    click(mx2 + [46, 123, 207, 296][i], my2 + 20 + MENU)
tab(1)
mx, my, _, _ = origin(M)
click(mx + 10 + 8 + 8 + 96, my + 35 + MENU + 16 + 16 + 36)
for b in ['0,5', '1', '1,5', '2', '2,5']:
    keys(b); xd('key', 'Return'); time.sleep(0.3)
shot('3-bins')
note(f'bins typed; active: {active_name()}')
tab(2)
mx, my, _, _ = origin(M)
click(mx + 10 + 40 + 8, my + 35 + MENU + 176 + 8)   # "Ген. совокупн."
time.sleep(1.5)
shot('4-ticked')
note(f'after tick; active: {active_name()}')
G = [w for w in xd('search', '--onlyvisible', '--name', '.').split()
     if origin(w)[2] > 100 and w != M and 'График' in xd('getwindowname', w)]
mx, my, _, _ = origin(M)
if G:
    gx, gy, gw, gh = origin(G[0])
    mx, my, mw, mh = origin(M)
    note(f'graph window client at {gx},{gy} size {gw}x{gh}; main client at {mx},{my} size {mw}x{mh}')
# The coefficient typed key by key.
click(mx + 10 + 184 + 60, my + 35 + MENU + 36 + 10)
xd('key', 'ctrl+a')
for ch in '0,05':
    keys(ch)
    note(f'typed {ch!r}; active: {active_name()}')
time.sleep(1)
# The second sample box ticked, then the first one again: the graph stays beside.
note(f'coefficient box reads: (see shot)')
click(mx + 10 + 40 + 8, my + 35 + MENU + 176 + 64 + 8)   # "Выборка 1"
time.sleep(1)
note(f'after second tick; active: {active_name()}')
shot('5-typed')
print('\n'.join(log))
