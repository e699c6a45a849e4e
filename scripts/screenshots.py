#!/usr/bin/env python3
"""Makes the manual's screenshots: the typical road through the real program, as a user walks it.

Under its own Xvfb display of 1920 x 1080 (a free display number Xvfb finds itself) with openbox and a home
folder of its own, writes an assay table of 400 intervals (two populations, a few values below
the detection limit) and starts `velmora assay.csv`. Then, with xdotool: the import dialog the
command line opens (first row 2), the preview the "<0,05" values open, "Загрузить"; bins from the
data; the coefficient 0,1 and the general population ticked, with the graph window beside; a range dragged over the
curve; the "Популяции", "Статистика", "Смесь" and "Ураганные пробы" tabs. Each step is saved as a PNG in docs/images/ (or the
folder given), and the script ends everything it started through its own handles.

Usage: screenshots.py [PROGRAM [FOLDER]]   (default build/app/velmora and docs/images; the screen
size from VELMORA_SCREEN, 1920x1080 unset)
Needs Xvfb, openbox, xdotool and ImageMagick (scripts/setup.sh installs them but ImageMagick).
Exit code 0 when every picture was made."""
import os
import random
import subprocess
import sys
import time

import xvfb_display

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
program = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else f'{ROOT}/build/app/velmora')
folder = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else f'{ROOT}/docs/images')
os.makedirs(folder, exist_ok=True)

# Places inside the main window, in its own pixels: the window is laid out at fixed places.
TABS = {'Загрузка': (45, 39), 'Карманы': (122, 39), 'Параметры': (206, 39),
        'Популяции': (295, 39), 'Статистика': (385, 39), 'Смесь': (455, 39),
        'Ураганные пробы': (545, 39)}
PAGE = (10, 54)  # the top-left corner of a tab's page
BINS_FROM_DATA = (PAGE[0] + 8 + 84, PAGE[1] + 432 + 12)  # "Карманы по данным..." of the first set
TICK_GENERAL = (PAGE[0] + 40 + 8, PAGE[1] + 176 + 8)     # "Ген. совокупн." on "Параметры"
LOG_COEFFICIENT = (PAGE[0] + 176 + 8 + 72, PAGE[1] + 24 + 12 + 10)  # its box on "Параметры"
MIXTURE_CALCULATE = (PAGE[0] + 8 + 50, PAGE[1] + 34 + 12)  # "Рассчитать" on "Смесь"
MIXTURE_SHOW = (PAGE[0] + 504 + 8, PAGE[1] + 36 + 10)      # its "Показать на графике"
TOPCUT_CALCULATE = (PAGE[0] + 8 + 50, PAGE[1] + 34 + 12)   # "Рассчитать" on "Ураганные пробы"
TOPCUT_P99 = (PAGE[0] + 8 + 30, PAGE[1] + 108 + 4 + 17 + 4 + 24 + 3 * 20)  # its row P99
TOPCUT_APPLY = (PAGE[0] + 420 + 50, PAGE[1] + 34 + 12)     # "Применить"

made = []
failed = []


def write_table(path):
    """Interval lengths and gold grades: a low and a high population, so that the curve bends,
    and every 37th grade below the detection limit, so that the import opens the preview."""
    rng = random.Random(3)
    with open(path, 'w') as f:
        f.write('Length;Au\n')
        for i in range(400):
            if i % 37 == 5:
                grade = '<0,05'
            else:
                g = rng.lognormvariate(1.5, 0.5) if i % 3 == 0 else rng.lognormvariate(-0.5, 0.6)
                grade = f'{g:.3f}'.replace('.', ',')
            f.write(f'{rng.choice([0.5, 1.0, 1.5, 2.0]):.1f}'.replace('.', ',') + f';{grade}\n')


def main():
    size = os.environ.get('VELMORA_SCREEN', '1920x1080')
    with xvfb_display.Display(size, prefix='velmora-screenshots-') as display:
        # Russian numbers, as the program's users see them; glibc needs no Russian locale for it.
        env = dict(display.env, QT_QPA_PLATFORM='xcb', LANG='ru_RU.UTF-8', LC_CTYPE='C.UTF-8')
        table = os.path.join(display.home, 'assay.csv')
        write_table(table)
        run = subprocess.Popen([program, table], env=env, stdout=subprocess.DEVNULL,
                               stderr=open(os.path.join(display.home, 'velmora.log'), 'w'))
        try:
            walk(display)
        finally:
            xvfb_display.stop(run)
            display.keep_home = bool(failed)
            if failed:
                print(f'the home folder and log of the program are kept in {display.home}')


def walk(display):
    xd = display.xdotool

    def shot(name, window='root'):
        time.sleep(0.8)
        path = os.path.join(folder, name + '.png')
        if display.screenshot(path, window):
            made.append(path)
            print('made', path, flush=True)
        else:
            failed.append(name)
            print('FAILED:', name, flush=True)

    def click(window, place):
        xd('mousemove', '--window', window, str(place[0]), str(place[1]))
        time.sleep(0.2)
        xd('click', '1')
        time.sleep(0.6)

    def shown():
        return xd('search', '--onlyvisible', '--name', '.').split()

    def give_up(what):
        failed.append(what)
        names = [xd('getwindowname', w) for w in shown()]
        print(f'FAILED: {what}; windows shown: {" | ".join(names)}', flush=True)
        display.screenshot(os.path.join(display.home, 'failed.png'))

    def wait(pattern, what):
        # xdotool matches the names of windows as X keeps them, where Cyrillic does not
        # compare: the patterns are ASCII.
        window = display.wait_window(pattern)
        if window is None:
            give_up(what)
        return window

    def wait_new(before, what, seconds=20):
        """The window that opens after a step: a visible one that was not there before it."""
        end = time.time() + seconds
        while time.time() < end:
            new = [w for w in shown() if w not in before]
            if new:
                return new[-1]
            time.sleep(0.3)
        give_up(what)
        return None

    dialog = wait('assay\\.csv$', 'the import dialog on the book')
    main = wait('^Velmora$', 'the main window')
    if dialog is None or main is None:
        return
    shot('main', main)
    xd('windowactivate', '--sync', dialog)
    xd('key', 'Tab')  # to "Номер строки", its text selected
    xd('type', '--delay', '80', '2')
    shot('import-dialog', dialog)
    before = shown()
    xd('key', 'Return')
    preview = wait_new(before, 'the preview')
    if preview is None:
        return
    time.sleep(2)  # the count of the whole sheet
    shot('preview', preview)
    xd('windowactivate', '--sync', preview)
    xd('key', 'Return')  # "Загрузить"
    main = wait('\\*.*Velmora$', 'the imported data, unsaved')
    if main is None:
        return
    shot('imported', main)

    click(main, TABS['Карманы'])
    before = shown()
    click(main, BINS_FROM_DATA)
    bins = wait_new(before, 'the dialog of bins from the data')
    if bins is None:
        return
    xd('windowactivate', '--sync', bins)
    xd('key', 'Return')  # "Заполнить"
    time.sleep(1)
    shot('bins', main)

    click(main, TABS['Параметры'])
    click(main, LOG_COEFFICIENT)  # the axis from 0,1 to 100, where these grades lie
    xd('key', 'ctrl+a')
    xd('type', '--delay', '80', '0,1')
    xd('key', 'Return')
    before = shown()
    click(main, TICK_GENERAL)
    graph = wait_new(before, 'the graph window')
    if graph is None:
        return
    shot('graph')

    # A drag over the lower population, left to right, on the graph window's picture: grades
    # from about 0,2 to 0,9 on the axis from 0,1.
    xd('mousemove', '--window', graph, '140', '400')
    xd('mousedown', '1')
    for x in range(140, 320, 10):
        xd('mousemove', '--window', graph, str(x), '400')
        time.sleep(0.03)
    xd('mouseup', '1')
    time.sleep(2.5)  # the fitted line shows across the picture for two seconds, then as a segment
    shot('segment', graph)

    click(main, TABS['Популяции'])
    shot('populations', main)
    click(main, TABS['Статистика'])
    shot('statistics', main)

    # The populations by likelihood: the fit with its bootstrap, then drawn on the paper.
    click(main, TABS['Смесь'])
    click(main, MIXTURE_CALCULATE)
    time.sleep(6)
    shot('mixture', main)
    click(main, MIXTURE_SHOW)
    time.sleep(1.5)
    shot('mixture-graph', graph)

    # The top-cut workbench: the candidate caps with the bootstrap of the mean, then P99 applied
    # as a what-if, drawn on the paper.
    click(main, TABS['Ураганные пробы'])
    click(main, TOPCUT_CALCULATE)
    time.sleep(4)
    shot('topcut', main)
    click(main, TOPCUT_P99)
    click(main, TOPCUT_APPLY)
    time.sleep(1.5)
    shot('topcut-applied', main)
    shot('topcut-graph', graph)


main()
print(f'{len(made)} pictures in {folder}' + (f'; failed: {", ".join(failed)}' if failed else ''))
sys.exit(1 if failed else 0)
