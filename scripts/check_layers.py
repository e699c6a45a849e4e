#!/usr/bin/env python3
"""Checks that the rooms of the program use only what scripts/layers.txt lets them.

Every source file's `#include "room/..."` must name its own room or one its room's line of the
table lists; every CMake target of a room may link only the libraries of those rooms and the Qt
libraries listed (Core, Gui and SVG always). Each breach is printed with its file and line, and
the exit status is 1.

  check_layers.py [--root DIR] [--table FILE]    check the tree (default: this script's tree)
  check_layers.py --layout                       print the table as the docs show the layout
  check_layers.py --write-docs                   write it into docs/developing.md

The check fails too when the layout in docs/developing.md (between its include-rules markers)
is not the one the table gives.
"""

import argparse
import os
import re
import sys
import textwrap

SOURCE_SUFFIXES = (".cpp", ".cc", ".c", ".h", ".hpp")
QT_ALWAYS = {"Core", "Gui", "Svg"}
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]')
LINK_CALL = re.compile(r"\btarget_link_libraries\s*\(")
TARGET_CALL = re.compile(r"\badd_library\s*\(\s*([A-Za-z0-9_.+-]+)")
CMAKE_KEYWORDS = {"PUBLIC", "PRIVATE", "INTERFACE", "LINK_PUBLIC", "LINK_PRIVATE"}
DOCS = os.path.join("docs", "developing.md")
DOCS_BEGIN = "<!-- include-rules begin"
DOCS_END = "<!-- include-rules end -->"


class Table:
    """room -> (rooms it may include, Qt libraries beyond QT_ALWAYS it may link), in file order."""

    def __init__(self, path, shown=None):
        self.path = shown or path  # as messages name it
        self.rooms = {}
        self.notes = {}  # room -> the comment lines above it
        errors = []
        note = []
        with open(path, encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                text = line.strip()
                if text.startswith("#") and text != "#":
                    note.append(text.lstrip("# "))
                    continue
                if not text or text == "#":
                    note = []
                    continue
                room, colon, rest = text.partition(":")
                room = room.strip()
                if not colon or not room or room in self.rooms:
                    errors.append(f"{path}:{number}: expected 'room: rooms ...' once per room")
                    continue
                rooms, qt = set(), set()
                for word in rest.split():
                    if word.startswith("Qt6::"):
                        qt.add(word[len("Qt6::"):])
                    else:
                        rooms.add(word)
                self.rooms[room] = (rooms, qt)
                self.notes[room] = " ".join(note)
                note = []
        for room, (uses, _) in self.rooms.items():
            for used in sorted(uses - set(self.rooms)):
                errors.append(f"{path}: room '{room}' uses '{used}', which has no line of its own")
        if errors:
            raise SystemExit("\n".join(errors))

    def may_use(self, room, used):
        return room == used or used in self.rooms[room][0]

    def may_link_qt(self, room, module):
        return module in QT_ALWAYS or module in self.rooms[room][1]


def top_level_dirs(root):
    for name in sorted(os.listdir(root)):
        if name.startswith(".") or name.startswith("build"):
            continue
        if os.path.isdir(os.path.join(root, name)):
            yield name


def files_under(root, room):
    for folder, dirs, files in os.walk(os.path.join(root, room)):
        dirs[:] = sorted(d for d in dirs if not d.startswith("."))
        for name in sorted(files):
            yield os.path.join(folder, name)


def check_includes(root, table, errors):
    checked = 0
    rooms = set(table.rooms)
    for room in top_level_dirs(root):
        for path in files_under(root, room):
            if not path.endswith(SOURCE_SUFFIXES):
                continue
            shown = os.path.relpath(path, root)
            if room not in rooms:
                errors.append(f"{shown}: the room '{room}' has no line in {table.path}")
                break
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    match = INCLUDE.match(line)
                    if not match or "/" not in match.group(1):
                        continue
                    used = match.group(1).split("/", 1)[0]
                    if used not in rooms and not os.path.isdir(os.path.join(root, used)):
                        continue  # a library's own folder: <benchmark/benchmark.h>
                    checked += 1
                    if used not in rooms:
                        errors.append(f"{shown}:{number}: {line.strip()}: the room '{used}' has "
                                      f"no line in {table.path}")
                    elif not table.may_use(room, used):
                        errors.append(f"{shown}:{number}: {line.strip()}: '{room}' may not "
                                      f"include '{used}' ({table.path})")
    return checked


def cmake_calls(path, call):
    """(line number, argument words) of each call, its arguments over one or more lines."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    text = re.sub(r"#[^\n]*", "", text)
    for match in call.finditer(text):
        end = text.find(")", match.end())
        words = text[match.end():end].split()
        yield text.count("\n", 0, match.start()) + 1, words


def cmake_files(root, table):
    for room in top_level_dirs(root):
        if room not in table.rooms:
            continue
        for path in files_under(root, room):
            if os.path.basename(path) == "CMakeLists.txt" or path.endswith(".cmake"):
                yield room, path


def check_links(root, table, errors):
    libraries = {}  # target -> room
    for room, path in cmake_files(root, table):
        with open(path, encoding="utf-8") as f:
            for match in TARGET_CALL.finditer(re.sub(r"#[^\n]*", "", f.read())):
                libraries[match.group(1)] = room
    checked = 0
    for room, path in cmake_files(root, table):
        shown = os.path.relpath(path, root)
        for number, words in cmake_calls(path, LINK_CALL):
            target, linked = words[0], words[1:]
            for word in linked:
                if word in CMAKE_KEYWORDS:
                    continue
                if word.startswith("Qt6::"):
                    checked += 1
                    if not table.may_link_qt(room, word[len("Qt6::"):]):
                        errors.append(f"{shown}:{number}: {target} links {word}: '{room}' may not "
                                      f"link it ({table.path})")
                elif word in libraries:
                    checked += 1
                    used = libraries[word]
                    if not table.may_use(room, used):
                        errors.append(f"{shown}:{number}: {target} links {word} of '{used}': "
                                      f"'{room}' may not use it ({table.path})")
    return checked


def check(root, table_path):
    """The breaches found, and how many includes and links were checked."""
    table = Table(table_path, os.path.relpath(table_path, root))
    errors = []
    includes = check_includes(root, table, errors)
    links = check_links(root, table, errors)
    check_docs(root, table, errors)
    return errors, includes, links


def layout(table):
    width = max(len(room) for room in table.rooms) + 2
    lines = []
    for room, (uses, qt) in table.rooms.items():
        order = [r for r in table.rooms if r in uses]
        used = ", ".join(order) if order else "nothing of the program"
        extra = f"; links {', '.join('Qt ' + m for m in sorted(qt))}" if qt else ""
        note = f"{table.notes[room]} " if table.notes[room] else ""
        lines.append(textwrap.fill(f"{note}Uses {used}{extra}.", 100,
                                   initial_indent=(room + "/").ljust(width),
                                   subsequent_indent=" " * width))
    return "\n".join(lines) + "\n"


def docs_section(table):
    """What stands between the markers of the docs: the layout as a block, and how it is made."""
    return (f"{DOCS_BEGIN}: written from {table.path} by `python3 scripts/check_layers.py "
            f"--write-docs`;\nthe include check fails when the two differ. -->\n"
            "A room uses its own headers and those of the rooms named; its CMake targets link "
            "the libraries\nof those rooms only, and no Qt library beyond Core, Gui and SVG "
            "unless named.\n\n```\n" + layout(table) + "```\n" + DOCS_END)


def docs_span(text):
    begin = text.find(DOCS_BEGIN)
    end = text.find(DOCS_END, begin)
    if begin < 0 or end < 0:
        return None
    return begin, end + len(DOCS_END)


def check_docs(root, table, errors):
    path = os.path.join(root, DOCS)
    if not os.path.exists(path):
        return
    with open(path, encoding="utf-8") as f:
        text = f.read()
    span = docs_span(text)
    if span is None:
        errors.append(f"{DOCS}: no include-rules markers for the layout")
    elif text[span[0]:span[1]] != docs_section(table):
        line = text.count("\n", 0, span[0]) + 1
        errors.append(f"{DOCS}:{line}: the layout is not the one {table.path} gives; run "
                      "python3 scripts/check_layers.py --write-docs")


def write_docs(root, table):
    path = os.path.join(root, DOCS)
    with open(path, encoding="utf-8") as f:
        text = f.read()
    span = docs_span(text)
    if span is None:
        raise SystemExit(f"{DOCS}: no include-rules markers for the layout")
    with open(path, "w", encoding="utf-8") as f:
        f.write(text[:span[0]] + docs_section(table) + text[span[1]:])


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.dirname(here))
    parser.add_argument("--table", default=None)
    parser.add_argument("--layout", action="store_true")
    parser.add_argument("--write-docs", action="store_true")
    args = parser.parse_args()
    table_path = args.table or os.path.join(args.root, "scripts", "layers.txt")
    table = Table(table_path, os.path.relpath(table_path, args.root))
    if args.layout:
        print(layout(table), end="")
        return 0
    if args.write_docs:
        write_docs(args.root, table)
        return 0
    errors, includes, links = check(args.root, table_path)
    for error in errors:
        print(error)
    shown = os.path.relpath(table_path, args.root)
    if errors:
        print(f"{len(errors)} breach(es) of {shown}")
        return 1
    print(f"{includes} includes and {links} links follow {shown}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
