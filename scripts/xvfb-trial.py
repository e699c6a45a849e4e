#!/usr/bin/env python3
"""The typical road through the real program, walked as a new user walks it, at 1366 x 768 and at
1920 x 1080, with a split shown, the analysis saved, a new one begun and the saved one reopened.

Under a display of its own with openbox and a home folder of its own (scripts/xvfb_display.py),
for each screen size: writes two assay tables (two populations each) and starts `velmora`. Then,
with xdotool: the general population imported from the first table and sample 1 from the second
("Открыть Excel", the file dialog, the import dialog with first row 2); bins from the data for
both; the coefficient 0,1 and both data sets ticked on "Параметры", so that the graph draws; a
range dragged over the curve; Ctrl+S; "Разделить" and "Показать на графике" on "Популяции", each
of which must mark the analysis changed ("*") and Ctrl+S must take the mark away again; the
picture saved ("Сохранить рисунок как...", a.bmp); Ctrl+N, after which the title is the new
analysis's and the split is gone; the analysis reopened from the recent list of "Файл"; the
picture saved again (b.bmp). a.bmp and b.bmp must be equal byte for byte, and the graph window
must lie beside the main window and whole on the screen.

Usage: xvfb-trial.py PROGRAM [--out FOLDER] [WIDTHxHEIGHT ...]
(by default both sizes; screenshots and pictures go to FOLDER, by default /tmp/velmora-trial)
Needs Xvfb, openbox, xdotool, xwininfo and xprop; ImageMagick for the screenshots.
Exit code 0 when every check held."""
import argparse
import filecmp
import os
import random
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xvfb_display  # noqa: E402

parser = argparse.ArgumentParser(description='The typical road through the real program.')
parser.add_argument('program')
parser.add_argument('sizes', nargs='*', default=['1366x768', '1920x1080'],
                    help='screen sizes, WIDTHxHEIGHT (1366x768 and 1920x1080)')
parser.add_argument('--out', default='/tmp/velmora-trial',
                    help='the folder of the screenshots and pictures')
arguments = parser.parse_args()
program = os.path.abspath(arguments.program)
folder = os.path.abspath(arguments.out)
os.makedirs(folder, exist_ok=True)
started = time.time()
failed = []

# Places inside the main window, in its own pixels: the window is laid out at fixed places.
MENU_FILE = (20, 10)
TABS = {'Загрузка': (45, 39), 'Карманы': (122, 39), 'Параметры': (206, 39),
        'Популяции': (295, 39)}
PAGE = (10, 54)  # the top-left corner of a tab's page


def on_page(x, y):
    return (PAGE[0] + x, PAGE[1] + y)


OPEN_SAMPLE_1 = on_page(224 + 16 + 50, 336 + 24 + 12)      # "Открыть Excel" of sample 1
BINS_FROM_DATA = [on_page(8 + 84, 432 + 12), on_page(192 + 80, 432 + 12)]
LOG_COEFFICIENT = on_page(176 + 8 + 72, 24 + 12 + 10)
TICKS = [on_page(48, 184), on_page(48, 248)]                 # "Ген. совокупн.", "Выборка 1"
SAVE_PICTURE = on_page(432 + 116, 408 + 12)                  # "Сохранить рисунок как..."
SPLIT = on_page(8 + 376 + 52, 178 + 18 + 12)                 # "Разделить"
SHOW_ON_GRAPH = on_page(8 + 492 + 8, 178 + 20 + 10)          # "Показать на графике"


def note(text):
    print(f'[{time.time() - started:5.1f} s] {text}', flush=True)


def check(ok, text):
    note(('ok: ' if ok else 'FAILED: ') + text)
    if not ok:
        failed.append(text)
    return ok


def write_table(path, seed):
    """Interval lengths and grades: a low and a high population well apart, so that the curve
    bends and the split has two to find."""
    rng = random.Random(seed)
    with open(path, 'w') as f:
        f.write('Length;Au\n')
        for _ in range(300):
            high = rng.random() < 0.35
            g = rng.lognormvariate(1.8, 0.4) if high else rng.lognormvariate(-1.0, 0.4)
            length = f'{rng.choice([0.5, 1.0, 1.5, 2.0]):.1f}'.replace('.', ',')
            f.write(f'{length};{g:.3f}'.replace('.', ',') + '\n')


def frame_of(env, window):
    """The window's frame on the screen: (left, top, right, bottom), right and bottom exclusive."""
    info = subprocess.run(['xwininfo', '-id', window], env=env, capture_output=True,
                          text=True).stdout
    value = {key: int(re.search(key + r':\s+(-?\d+)', info).group(1))
             for key in ('Absolute upper-left X', 'Absolute upper-left Y', 'Width', 'Height')}
    extents = subprocess.run(['xprop', '-id', window, '_NET_FRAME_EXTENTS'], env=env,
                             capture_output=True, text=True).stdout
    numbers = [int(n) for n in re.findall(r'\d+', extents.split('=')[-1])[:4]] or [0, 0, 0, 0]
    left, right, top, bottom = numbers
    x, y = value['Absolute upper-left X'], value['Absolute upper-left Y']
    return (x - left, y - top, x + value['Width'] + right, y + value['Height'] + bottom)


class Walk:
    def __init__(self, display, width, height):
        self.display = display
        self.xd = display.xdotool
        self.width, self.height = width, height
        self.env = dict(display.env, QT_QPA_PLATFORM='xcb', LANG='ru_RU.UTF-8',
                        LC_CTYPE='C.UTF-8')
        self.main = None
        self.graph = None

    def where(self, text):
        return f'{self.width} x {self.height}: {text}'

    def shot(self, name, window='root'):
        time.sleep(0.5)
        self.display.screenshot(os.path.join(folder, f'{self.width}x{self.height}-{name}.png'),
                                window)

    def shown(self):
        return self.xd('search', '--onlyvisible', '--name', '.').split()

    def title(self, window):
        return self.xd('getwindowname', window)

    def wait_new(self, before, what, seconds=20):
        """The window that opens after a step: a visible one that was not there before it."""
        end = time.time() + seconds
        while time.time() < end:
            new = [w for w in self.shown() if w not in before]
            if new:
                time.sleep(0.4)
                return new[-1]
            time.sleep(0.2)
        self.give_up(what)
        return None

    def wait_title(self, pattern, what, seconds=15):
        """Waits until the main window's title matches PATTERN (a Python regular expression:
        xdotool's own matching does not compare Cyrillic)."""
        end = time.time() + seconds
        while time.time() < end:
            if re.search(pattern, self.title(self.main)):
                return check(True, self.where(what))
            time.sleep(0.2)
        return check(False, self.where(f'{what} (title "{self.title(self.main)}")'))

    def give_up(self, what):
        names = [self.title(w) for w in self.shown()]
        check(False, self.where(f'{what}; windows shown: {" | ".join(names)}'))
        self.shot('failed')

    def click(self, window, place, pause=0.5):
        self.xd('mousemove', '--window', window, str(place[0]), str(place[1]))
        time.sleep(0.15)
        self.xd('click', '1')
        time.sleep(pause)

    def tab(self, name):
        self.click(self.main, TABS[name], 0.4)

    def answer_file_dialog(self, before, path, what):
        """Types PATH into the file dialog that the last step opened and accepts it."""
        dialog = self.wait_new(before, what)
        if dialog is None:
            return False
        self.xd('windowactivate', '--sync', dialog)
        self.xd('key', 'ctrl+a')
        self.xd('type', '--delay', '10', path)
        self.xd('key', 'Return')
        time.sleep(0.8)
        return True

    def fill_import_dialog(self, dialog, name):
        """The import dialog: first row 2, "Открыть"."""
        self.xd('windowactivate', '--sync', dialog)
        self.shot(name)  # the whole screen, with the dialog's title
        self.xd('key', 'Tab')  # to the first row, its text selected
        self.xd('type', '2')
        self.xd('key', 'Return')

    def wait_gone(self, window, what):
        end = time.time() + 15
        while time.time() < end and window in self.shown():
            time.sleep(0.2)
        time.sleep(0.5)
        return check(window not in self.shown(), self.where(what))

    def import_given(self, path, what):
        """The import dialog that the command line opened on PATH."""
        dialog = self.display.wait_window(re.escape(os.path.basename(path)) + '$')
        if dialog is None:
            self.give_up(f'the import dialog for {what}')
            return False
        self.fill_import_dialog(dialog, 'import-general')
        return self.wait_gone(dialog, f'{what} imported')

    def import_chosen(self, button, path, what):
        """"Открыть Excel": the import dialog, then the file dialog on PATH."""
        self.tab('Загрузка')
        before = self.shown()
        self.click(self.main, button)
        dialog = self.wait_new(before, f'the import dialog for {what}')
        if dialog is None:
            return False
        before = self.shown()
        self.fill_import_dialog(dialog, 'import-sample')
        if not self.answer_file_dialog(before, path, f'the open dialog for {what}'):
            return False
        return self.wait_gone(dialog, f'{what} imported')

    def save_picture(self, path):
        self.tab('Параметры')
        before = self.shown()
        self.click(self.main, SAVE_PICTURE)
        if not self.answer_file_dialog(before, path, 'the dialog of the picture'):
            return False
        end = time.time() + 10
        while time.time() < end and not os.path.exists(path):
            time.sleep(0.2)
        return check(os.path.exists(path), self.where(f'the picture saved as {path}'))

    def check_places(self, when):
        if self.graph is None:
            return
        g, m = frame_of(self.env, self.graph), frame_of(self.env, self.main)
        note(self.where(f'{when}: main window frame {m}, graph window frame {g}'))
        overlap = g[0] < m[2] and m[0] < g[2] and g[1] < m[3] and m[1] < g[3]
        check(not overlap, self.where(f'{when}: the graph window lies beside the main window'))
        check(g[0] >= 0 and g[1] >= 0 and g[2] <= self.width and g[3] <= self.height,
              self.where(f'{when}: the graph window lies whole inside the screen'))

    def run(self):
        home = self.display.home
        general, sample = os.path.join(home, 'general.csv'), os.path.join(home, 'sample.csv')
        write_table(general, 3)
        write_table(sample, 5)
        analysis = os.path.join(home, 'trial.velmora')
        a_bmp, b_bmp = os.path.join(home, 'a.bmp'), os.path.join(home, 'b.bmp')
        unshown_bmp = os.path.join(home, 'unshown.bmp')
        with open(os.path.join(home, 'velmora.log'), 'w') as log:
            process = subprocess.Popen([program, general], env=self.env,
                                       stdout=subprocess.DEVNULL, stderr=log)
        try:
            self.walk(general, sample, analysis, a_bmp, b_bmp, unshown_bmp)
        finally:
            xvfb_display.stop(process)
        if os.path.exists(a_bmp) and os.path.exists(unshown_bmp):
            check(not filecmp.cmp(a_bmp, unshown_bmp, shallow=False),
                  self.where('"Показать на графике" draws the split (a.bmp differs from the '
                             'picture before the tick)'))
        if os.path.exists(a_bmp) and os.path.exists(b_bmp):
            same = filecmp.cmp(a_bmp, b_bmp, shallow=False)
            check(same, self.where('the reopened analysis draws the same picture (a.bmp = b.bmp)'))
            for name in (a_bmp, b_bmp, unshown_bmp):
                if not os.path.exists(name):
                    continue
                os.replace(name, os.path.join(folder, f'{self.width}x{self.height}-' +
                                              os.path.basename(name)))

    def walk(self, general, sample, analysis, a_bmp, b_bmp, unshown_bmp):
        self.main = self.display.wait_window('^Velmora$')
        if self.main is None:
            self.give_up('the main window')
            return
        if not self.import_given(general, 'the general population'):
            return
        if not self.import_chosen(OPEN_SAMPLE_1, sample, 'sample 1'):
            return
        self.shot('imported', self.main)

        self.tab('Карманы')
        for button in BINS_FROM_DATA:
            before = self.shown()
            self.click(self.main, button)
            bins = self.wait_new(before, 'the dialog of bins from the data')
            if bins is None:
                return
            self.xd('windowactivate', '--sync', bins)
            self.shot('bins-dialog')
            self.xd('key', 'Return')  # "Заполнить"
            time.sleep(0.6)
        self.shot('bins', self.main)
        note(self.where('bins set from the data'))

        self.tab('Параметры')
        self.click(self.main, LOG_COEFFICIENT)  # the axis from 0,1, where these grades lie
        self.xd('key', 'ctrl+a')
        self.xd('type', '0,1')
        self.xd('key', 'Return')
        before = self.shown()
        self.click(self.main, TICKS[0])
        self.graph = self.wait_new(before, 'the graph window')
        if self.graph is None:
            return
        note(self.where('the graph window shown'))
        self.click(self.main, TICKS[1], 1.0)
        time.sleep(1.5)  # the window manager's placing, and the program's after it
        self.shot('graph')
        self.check_places('the graph drawn')

        # A drag over the lower part of the curves, left to right, in the middle of the picture.
        g = frame_of(self.env, self.graph)
        w, h = g[2] - g[0], g[3] - g[1]
        y = h // 2
        self.xd('mousemove', '--window', self.graph, str(w * 22 // 100), str(y))
        self.xd('mousedown', '1')
        for x in range(w * 22 // 100, w * 45 // 100, 12):
            self.xd('mousemove', '--window', self.graph, str(x), str(y))
            time.sleep(0.02)
        self.xd('mouseup', '1')
        time.sleep(2.5)  # the fitted line shows across the picture, then as a segment
        self.shot('segment')

        self.xd('windowactivate', '--sync', self.main)
        before = self.shown()
        self.xd('key', 'ctrl+s')
        if not self.answer_file_dialog(before, analysis, 'the dialog of Ctrl+S'):
            return
        self.wait_title(r'^trial\.velmora — Velmora$', 'Ctrl+S saves and names the analysis')

        self.tab('Популяции')
        self.click(self.main, SPLIT, 1.0)
        self.wait_title(r'^trial\.velmora\* ', 'the split marks the analysis changed')
        self.xd('key', 'ctrl+s')
        self.wait_title(r'^trial\.velmora — ', 'Ctrl+S takes the mark away after the split')
        if not self.save_picture(unshown_bmp):
            return
        self.tab('Популяции')
        self.click(self.main, SHOW_ON_GRAPH, 1.0)
        self.wait_title(r'^trial\.velmora\* ', '"Показать на графике" marks the analysis changed')
        self.shot('split')
        self.shot('split-main', self.main)
        self.xd('key', 'ctrl+s')
        self.wait_title(r'^trial\.velmora — ', 'Ctrl+S takes the mark away after the tick')
        if not self.save_picture(a_bmp):
            return

        self.xd('windowactivate', '--sync', self.main)
        self.xd('key', 'ctrl+n')
        self.wait_title(r'^Velmora$', 'Ctrl+N begins a new analysis')
        self.tab('Популяции')
        self.shot('new', self.main)

        self.click(self.main, MENU_FILE)
        self.xd('key', '1')  # the first of the recent files
        self.wait_title(r'^trial\.velmora — Velmora$', 'the analysis reopened from the recent list')
        time.sleep(1.5)
        if self.graph not in self.shown():
            self.graph = self.newest_graph()
        self.shot('reopened')
        self.tab('Популяции')
        self.shot('reopened-main', self.main)
        self.check_places('reopened')
        self.save_picture(b_bmp)

    def newest_graph(self):
        """The graph window: the visible window of the program that is not the main one."""
        others = [w for w in self.shown() if w != self.main and
                  frame_of(self.env, w)[2] - frame_of(self.env, w)[0] > 200]
        return others[-1] if others else None


for width, height in (tuple(int(n) for n in size.split('x')) for size in arguments.sizes):
    with xvfb_display.Display(f'{width}x{height}', prefix='velmora-trial-') as display:
        walk = Walk(display, width, height)
        walk.run()
        if failed:
            display.keep_home = True
            note(f'the home folder and log of the program are kept in {display.home}')
note(f'screenshots and pictures in {folder}')
sys.exit(1 if failed else 0)
