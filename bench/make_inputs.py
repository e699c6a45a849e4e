#!/usr/bin/python3
"""Writes the large workbooks that the benchmarks read, into the folder given.

  rows-1m.xlsx    1,000,000 rows: interval length in A, content in B, numbers only, laid out as
                  a spreadsheet program saves them (row and cell references, one row a line)
  rows-1m-below.xlsx  the same rows with the content of every tenth row (rows 10, 20, ...) a
                  text below the detection limit, "<0.005", kept once in the shared strings as a
                  spreadsheet program saves texts
  rows-100k.xlsx  the first 100,000 of those rows
  rows-100k-below.xlsx  the first 100,000 rows of rows-1m-below.xlsx
  rows-100k.ods   the same 100,000 rows as an OpenDocument spreadsheet
  rows-100k.csv   the same 100,000 rows as text: semicolons and decimal commas
  rows-60k.xls    60,000 rows as an Excel 97-2003 workbook: lengths as RK records, contents as
                  NUMBER records, in a compound file of its own making
  geoeas-1m.dat   the 1,000,000 rows as a GeoEAS file: a title, "2", the names "Length" and
                  "Au", then each row's two numbers separated by blanks
  geoeas-1m.csv   the same rows as text under the header "Length;Au": semicolons and decimal
                  commas, as the program's other .csv inputs, with the line ends of the GeoEAS file
  books-200x2k/book-001.xlsx ... book-200.xlsx  200 workbooks of 2,000 rows each, laid out
                  as rows-1m.xlsx: the first 400,000 of its rows, book after book, for the
                  per-book cost of a batch run over many books
  holes-1m.csv    a drill-hole export of 1,000,000 intervals: HoleID, From, To, Cu with a header
                  line, 50,000 holes of 20 intervals each, 0.2 to 3 m long with a gap now and
                  then, every 25th grade empty (an unsampled interval)

Only the standard library is used. The values come from a fixed seed, so every run writes the
same files; a file already there is kept.
"""
import os
import random
import struct
import sys
import zipfile


def rows(count):
    """(length, content) pairs: lengths of 0.2 to 3 m in centimetres, log-normal grades."""
    rng = random.Random(20240315)
    for _ in range(count):
        length = rng.randint(20, 300) / 100
        content = round(rng.lognormvariate(-0.5, 1.0), 4)
        yield length, content


def number_text(v):
    """The shortest text that reads back as v, as spreadsheet programs write numbers."""
    text = repr(v)
    return text[:-2] if text.endswith(".0") else text


CONTENT_TYPES = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/></Types>"""

ROOT_RELS = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>"""

WORKBOOK = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="Пробы" sheetId="1" r:id="rId1"/></sheets></workbook>"""

WORKBOOK_RELS = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/></Relationships>"""

# The same parts for a workbook with shared strings.
CONTENT_TYPES_SST = CONTENT_TYPES.replace(
    "</Types>",
    '<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-'
    'officedocument.spreadsheetml.sharedStrings+xml"/></Types>')

WORKBOOK_RELS_SST = WORKBOOK_RELS.replace(
    "</Relationships>",
    '<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
    'relationships/sharedStrings" Target="sharedStrings.xml"/></Relationships>')

BELOW_LIMIT = "&lt;0.005"

SHEET_HEAD = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" mc:Ignorable="x14ac" xmlns:x14ac="http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac"><dimension ref="A1:B%d"/><sheetViews><sheetView workbookViewId="0"/></sheetViews><sheetFormatPr defaultRowHeight="15" x14ac:dyDescent="0.25"/><sheetData>"""

SHEET_TAIL = """</sheetData><pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/></worksheet>"""


def write_xlsx(path, count, below_every=0, values=None):
    """below_every: when not 0, the content of every row numbered a multiple of it is the
    shared string BELOW_LIMIT. values: the (length, content) pairs, rows(count) when None."""
    with zipfile.ZipFile(path + ".part", "w", zipfile.ZIP_DEFLATED, compresslevel=6) as z:
        z.writestr("[Content_Types].xml", CONTENT_TYPES_SST if below_every else CONTENT_TYPES)
        z.writestr("_rels/.rels", ROOT_RELS)
        z.writestr("xl/workbook.xml", WORKBOOK)
        z.writestr("xl/_rels/workbook.xml.rels", WORKBOOK_RELS_SST if below_every else WORKBOOK_RELS)
        if below_every:
            uses = count // below_every
            z.writestr("xl/sharedStrings.xml",
                       '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                       '<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
                       'count="%d" uniqueCount="1"><si><t>%s</t></si></sst>' % (uses, BELOW_LIMIT))
        with z.open("xl/worksheets/sheet1.xml", "w", force_zip64=True) as sheet:
            sheet.write((SHEET_HEAD % count).encode())
            piece = []
            for r, (length, content) in enumerate(values or rows(count), start=1):
                if below_every and r % below_every == 0:
                    piece.append(
                        '<row r="%d" spans="1:2"><c r="A%d"><v>%s</v></c>'
                        '<c r="B%d" t="s"><v>0</v></c></row>'
                        % (r, r, number_text(length), r))
                    continue
                piece.append(
                    '<row r="%d" spans="1:2"><c r="A%d"><v>%s</v></c>'
                    '<c r="B%d"><v>%s</v></c></row>'
                    % (r, r, number_text(length), r, number_text(content)))
                if len(piece) == 10000:
                    sheet.write("".join(piece).encode())
                    piece = []
            sheet.write("".join(piece).encode())
            sheet.write(SHEET_TAIL.encode())
    os.replace(path + ".part", path)


ODS_MANIFEST = """<?xml version="1.0" encoding="UTF-8"?>
<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.2"><manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.spreadsheet"/><manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/></manifest:manifest>"""

ODS_HEAD = """<?xml version="1.0" encoding="UTF-8"?>
<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:calcext="urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0" office:version="1.2"><office:body><office:spreadsheet><table:table table:name="Пробы"><table:table-column table:number-columns-repeated="2"/>"""

ODS_TAIL = """</table:table></office:spreadsheet></office:body></office:document-content>"""


def ods_cell(v):
    text = number_text(v).replace(".", ",")
    return ('<table:table-cell office:value-type="float" office:value="%s" '
            'calcext:value-type="float"><text:p>%s</text:p></table:table-cell>'
            % (number_text(v), text))


def write_ods(path, count):
    with zipfile.ZipFile(path + ".part", "w", zipfile.ZIP_DEFLATED, compresslevel=6) as z:
        z.writestr(zipfile.ZipInfo("mimetype"), "application/vnd.oasis.opendocument.spreadsheet",
                   compress_type=zipfile.ZIP_STORED)
        z.writestr("META-INF/manifest.xml", ODS_MANIFEST)
        with z.open("content.xml", "w", force_zip64=True) as content:
            content.write(ODS_HEAD.encode())
            piece = []
            for length, grade in rows(count):
                piece.append('<table:table-row>%s%s</table:table-row>'
                             % (ods_cell(length), ods_cell(grade)))
                if len(piece) == 10000:
                    content.write("".join(piece).encode())
                    piece = []
            content.write("".join(piece).encode())
            content.write(ODS_TAIL.encode())
    os.replace(path + ".part", path)


def write_holes_csv(path, holes, intervals):
    rng = random.Random(20260114)
    with open(path + ".part", "w", encoding="utf-8", newline="") as f:
        f.write("HoleID,From,To,Cu\r\n")
        row = 0
        for h in range(holes):
            depth = rng.randint(0, 5000)  # the collar's first sample, in centimetres
            for _ in range(intervals):
                row += 1
                if rng.random() < 0.05:
                    depth += rng.randint(10, 200)  # a gap: core lost or not sampled
                length = rng.randint(20, 300)
                grade = "" if row % 25 == 0 else number_text(round(rng.lognormvariate(-0.5, 1.0), 4))
                f.write("DH%05d,%s,%s,%s\r\n" % (h + 1, number_text(depth / 100),
                                                  number_text((depth + length) / 100), grade))
                depth += length
    os.replace(path + ".part", path)


def write_csv(path, count):
    with open(path + ".part", "w", encoding="utf-8", newline="") as f:
        for length, content in rows(count):
            f.write("%s;%s\r\n" % (number_text(length).replace(".", ","),
                                   number_text(content).replace(".", ",")))
    os.replace(path + ".part", path)


def write_geoeas(path, count):
    with open(path + ".part", "w", encoding="utf-8", newline="") as f:
        f.write("Samples for the benchmarks\n2\nLength\nAu\n")
        for length, content in rows(count):
            f.write("%s %s\n" % (number_text(length), number_text(content)))
    os.replace(path + ".part", path)


def write_csv_with_header(path, count):
    with open(path + ".part", "w", encoding="utf-8", newline="") as f:
        f.write("Length;Au\n")
        for length, content in rows(count):
            f.write("%s;%s\n" % (number_text(length).replace(".", ","),
                                   number_text(content).replace(".", ",")))
    os.replace(path + ".part", path)


# BIFF8 records of an .xls workbook stream.
def record(rid, body):
    return struct.pack("<HH", rid, len(body)) + body


def bof(kind):
    # BIFF8, kind 0x0005 workbook globals or 0x0010 worksheet, build and year as Excel 97 writes.
    return record(0x0809, struct.pack("<HHHHII", 0x0600, kind, 0x0DBB, 0x07CC, 0x41, 0x06))


def rk_of(v):
    """The RK encoding of v when it has one that reads back exactly (whole hundredths here)."""
    hundredths = round(v * 100)
    if abs(hundredths) < (1 << 29) and hundredths / 100 == v:
        return ((hundredths << 2) | 3) & 0xFFFFFFFF  # integer, divided by 100
    return None


def xls_stream(count):
    name = "Rows".encode("latin-1")
    sheet = bytearray()
    sheet += bof(0x0010)
    sheet += record(0x0200, struct.pack("<IIHHH", 0, count, 0, 2, 0))  # DIMENSIONS
    for r, (length, content) in enumerate(rows(count)):
        rk = rk_of(length)
        if rk is not None:
            sheet += record(0x027E, struct.pack("<HHHI", r, 0, 15, rk))  # RK
        else:
            sheet += record(0x0203, struct.pack("<HHHd", r, 0, 15, length))  # NUMBER
        sheet += record(0x0203, struct.pack("<HHHd", r, 1, 15, content))
    sheet += record(0x000A, b"")  # EOF

    def globals_with(offset):
        g = bytearray()
        g += bof(0x0005)
        g += record(0x0042, struct.pack("<H", 1200))  # CODEPAGE: UTF-16
        # BOUNDSHEET: where the sheet's BOF lies, visible worksheet, 8-bit name.
        g += record(0x0085, struct.pack("<IBBBB", offset, 0, 0, len(name), 0) + name)
        g += record(0x000A, b"")
        return bytes(g)

    head = globals_with(0)
    return globals_with(len(head)) + bytes(sheet)


def compound_file(stream_name, data):
    """A compound file (version 3, 512-byte sectors) holding one stream at its root."""
    sector = 512
    free, end, fat_mark = 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFD
    if len(data) < 4096:
        data = data + b"\0" * (4096 - len(data))  # small streams would go to the mini stream
    data_sectors = -(-len(data) // sector)
    fat_sectors = 1
    while fat_sectors * 128 < data_sectors + 1 + fat_sectors:
        fat_sectors += 1
    if fat_sectors > 109:
        raise ValueError("stream too large for a header-only sector table")
    dir_sector = data_sectors
    first_fat = data_sectors + 1

    fat = [free] * (fat_sectors * 128)
    for i in range(data_sectors - 1):
        fat[i] = i + 1
    fat[data_sectors - 1] = end
    fat[dir_sector] = end
    for i in range(fat_sectors):
        fat[first_fat + i] = fat_mark

    def entry(name, kind, child, start, size):
        encoded = (name + "\0").encode("utf-16-le") if name else b""
        return (encoded.ljust(64, b"\0") + struct.pack("<HBB", len(encoded), kind, 1) +
                struct.pack("<III", free, free, child) + b"\0" * 16 + struct.pack("<I", 0) +
                b"\0" * 16 + struct.pack("<IQ", start, size))

    directory = (entry("Root Entry", 5, 1, end, 0) + entry(stream_name, 2, free, 0, len(data)))
    empty = b"\0" * 64 + struct.pack("<HBB", 0, 0, 0) + struct.pack("<III", free, free, free)
    empty += b"\0" * (128 - len(empty))
    directory += empty * 2

    difat = [first_fat + i for i in range(fat_sectors)] + [free] * (109 - fat_sectors)
    header = (bytes.fromhex("D0CF11E0A1B11AE1") + b"\0" * 16 +
              struct.pack("<HHHHH", 0x3E, 3, 0xFFFE, 9, 6) + b"\0" * 6 +
              struct.pack("<IIIIIIIII", 0, fat_sectors, dir_sector, 0, 4096, end, 0, end, 0) +
              struct.pack("<109I", *difat))
    body = data + b"\0" * (data_sectors * sector - len(data))
    return header + body + directory + struct.pack("<%dI" % len(fat), *fat)


def write_xls(path, count):
    with open(path + ".part", "wb") as f:
        f.write(compound_file("Workbook", xls_stream(count)))
    os.replace(path + ".part", path)


BOOKS, BOOK_ROWS = 200, 2000


def write_books(folder):
    """BOOKS workbooks of BOOK_ROWS rows each in folder: the first BOOKS * BOOK_ROWS rows of
    rows(), book after book, each as rows-1m.xlsx lays them out."""
    os.makedirs(folder, exist_ok=True)
    source = rows(BOOKS * BOOK_ROWS)
    for b in range(1, BOOKS + 1):
        values = [next(source) for _ in range(BOOK_ROWS)]
        path = os.path.join(folder, "book-%03d.xlsx" % b)
        if not os.path.exists(path):
            write_xlsx(path, BOOK_ROWS, values=values)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_inputs.py FOLDER")
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    jobs = [
        ("rows-1m.xlsx", write_xlsx, 1000000),
        ("rows-1m-below.xlsx", lambda path, count: write_xlsx(path, count, 10), 1000000),
        ("rows-100k.xlsx", write_xlsx, 100000),
        ("rows-100k-below.xlsx", lambda path, count: write_xlsx(path, count, 10), 100000),
        ("rows-100k.ods", write_ods, 100000),
        ("rows-100k.csv", write_csv, 100000),
        ("rows-60k.xls", write_xls, 60000),
        ("geoeas-1m.dat", write_geoeas, 1000000),
        ("geoeas-1m.csv", write_csv_with_header, 1000000),
        ("holes-1m.csv", lambda path, count: write_holes_csv(path, count, 20), 50000),
    ]
    for name, write, count in jobs:
        path = os.path.join(folder, name)
        if os.path.exists(path):
            continue
        print("make_inputs: writing %s" % path, flush=True)
        write(path, count)
    books = os.path.join(folder, "books-200x2k")
    if not os.path.exists(os.path.join(books, "book-%03d.xlsx" % BOOKS)):
        print("make_inputs: writing %s" % books, flush=True)
        write_books(books)


if __name__ == "__main__":
    main()
