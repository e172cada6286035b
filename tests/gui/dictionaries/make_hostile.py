"""Writes hostile card import workbooks by hand, part by part, as a damaged
file or a script library may leave them.

usage: make_hostile.py OUT_DIR
Every workbook holds the cards A1 (row 7) and A2 (row 8) unless its name
says otherwise; each case changes one thing.
"""
import os
import struct
import sys
import zlib

out = sys.argv[1]

CT = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
      '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
      '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
      '<Default Extension="xml" ContentType="application/xml"/>'
      '<Override PartName="/xl/workbook.xml" '
      'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
      '<Override PartName="/xl/worksheets/sheet1.xml" '
      'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
      '</Types>')
RELS = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
        '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/'
        'officeDocument" Target="xl/workbook.xml"/></Relationships>')
WB = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
      '<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
      'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
      '<sheets><sheet name="Карты" sheetId="1" r:id="rId1"/></sheets></workbook>')
WB_RELS = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
           '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
           '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/'
           'worksheet" Target="worksheets/sheet1.xml"/>'
           '<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/'
           'sharedStrings" Target="sharedStrings.xml"/></Relationships>')


def text_cell(ref, text):
    return '<c r="%s" t="inlineStr"><is><t>%s</t></is></c>' % (ref, text)


def sheet(rows):
    """rows: list of (row attribute or None, cells xml)."""
    body = "".join(('<row r="%s">' % r if r is not None else "<row>") + cells + "</row>" for r, cells in rows)
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
            '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
            "<sheetData>" + body + "</sheetData></worksheet>")


CARDS = [(7, text_cell("B7", "A1") + text_cell("C7", "Первый")),
         (8, text_cell("B8", "A2") + text_cell("C8", "Второй"))]


def deflated(pieces):
    """Raw deflate of the byte strings `pieces` yields, with their CRC and
    size. A piece repeated many times (a zip bomb's blanks) is compressed
    once: after a full flush the compressor starts afresh, so the same piece
    gives the same bytes again."""
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    out, crc, size, cache = [], 0, 0, {}
    for piece in pieces:
        if piece not in cache:
            cache[piece] = c.compress(piece) + c.flush(zlib.Z_FULL_FLUSH)
        out.append(cache[piece])
        crc = zlib.crc32(piece, crc)
        size += len(piece)
    out.append(c.flush())
    return b"".join(out), crc, size


def write_zip(path, parts):
    """parts: (name, iterable of byte strings)."""
    local, central = bytearray(), bytearray()
    for name, pieces in parts:
        data, crc, size = deflated(pieces)
        raw = name.encode()
        head = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 8, 0, 0x21, crc, len(data), size, len(raw), 0)
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, 8, 0, 0x21, crc, len(data), size,
                               len(raw), 0, 0, 0, 0, 0, len(local)) + raw
        local += head + raw + data
    count = len(parts)
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, count, count, len(central), len(local), 0)
    with open(path, "wb") as f:
        f.write(bytes(local + central + end))


def write(name, sheet_xml, bomb=None):
    """bomb: (part name, prefix, size, suffix): a part of `size` blanks between
    prefix and suffix, never held whole here either."""
    parts = [("[Content_Types].xml", [CT.encode()]), ("_rels/.rels", [RELS.encode()]),
             ("xl/workbook.xml", [WB.encode()]), ("xl/_rels/workbook.xml.rels", [WB_RELS.encode()]),
             ("xl/worksheets/sheet1.xml", [sheet_xml.encode()])]
    if bomb:
        part, prefix, size, suffix = bomb
        blanks = b" " * (1 << 20)
        parts.append((part, [prefix.encode()] + [blanks] * (size >> 20) + [suffix.encode()]))
    write_zip(os.path.join(out, name), parts)


write("ok.xlsx", sheet(CARDS))
write("row0.xlsx", sheet(CARDS + [(9, text_cell("B0", "A3"))]))
write("row2p31.xlsx", sheet(CARDS + [(9, text_cell("B2147483648", "A3"))]))
write("row2p32.xlsx", sheet(CARDS + [(9, text_cell("B4294967295", "A3"))]))
write("rowhuge.xlsx", sheet(CARDS + [(9, text_cell("B99999999999", "A3"))]))
write("rowattr.xlsx", sheet(CARDS + [(2000000000, '<c t="inlineStr"><is><t>A3</t></is></c>')]))
write("row1e8.xlsx", sheet(CARDS + [(100000000, text_cell("B100000000", "A3"))]))
write("column.xlsx", sheet(CARDS + [(9, text_cell("XFE9", "A3"))]))
# The sheet's last row holds a cell: a sheet kept as a table of rows would
# take a million of them.
write("lastrow.xlsx", sheet(CARDS + [(1048576, text_cell("B1048576", "A9"))]))
# A formula whose result the writer never computed, in the middle of the cards.
write("formula.xlsx", sheet(CARDS[:1] + [(8, '<c r="B8"><f>CONCATENATE("A","2")</f></c>' + text_cell("C8", "x")),
                                        (9, text_cell("B9", "A3"))]))
write("dash.xlsx", sheet(CARDS + [(9, text_cell("B9", "-") + text_cell("C9", "x"))]))
# Owners with characters code page 1251 lacks, and one cut at the field's
# length right where a character of two halves would be split.
write("emoji.xlsx", sheet(CARDS + [(9, text_cell("B9", "A3") + text_cell("C9", "Иванов \U0001F600"))]))
write("long.xlsx", sheet([(7, text_cell("B7", "A1") + text_cell("C7", "Я" * 40))]))
# A 1.5 GB shared strings part of 1.5 MB that a card number uses, and the
# same part unused by any cell.
SST_HEAD = '<?xml version="1.0" encoding="UTF-8"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>A1</t></si><si><t>'
SST_TAIL = "</t></si></sst>"
bomb = ("xl/sharedStrings.xml", SST_HEAD, 1536 << 20, SST_TAIL)
write("bomb.xlsx", sheet([(7, '<c r="B7" t="s"><v>0</v></c>' + text_cell("C7", "Первый")),
                          (8, '<c r="B8" t="s"><v>1</v></c>')]), bomb=bomb)
write("bombunused.xlsx", sheet(CARDS), bomb=bomb)
# A cell's text past what a cell can hold.
write("longcell.xlsx", sheet(CARDS + [(9, text_cell("B9", "A3") + text_cell("C9", "x" * 40000))]))
