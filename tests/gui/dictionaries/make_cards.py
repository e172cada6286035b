"""Writes a card import workbook with openpyxl, as an operator's tool would.

usage: make_cards.py OUT.xlsx ROWS.json
ROWS.json: a list of [number, owner] from row 7 down; a number is written as
a number when it is a JSON number, a string otherwise; null leaves the cell
blank. This openpyxl writes texts as inline strings; those listed under
"shared" are turned into shared strings after saving. A second sheet holds other
numbers that the import must not read.
"""
import html
import json
import re
import sys
import zipfile

from openpyxl import Workbook

out, rows_file = sys.argv[1], sys.argv[2]
spec = json.load(open(rows_file, encoding="utf-8"))

wb = Workbook()
ws = wb.active
ws.title = "Карты"
ws["A1"] = "Список карт"
ws["B5"] = "Номер"
ws["C5"] = "Владелец"
for i, (number, owner) in enumerate(spec["rows"]):
    r = 7 + i
    ws.cell(row=r, column=1, value=i + 1)
    if number is not None:
        ws.cell(row=r, column=2, value=number)
    if owner is not None:
        ws.cell(row=r, column=3, value=owner)
other = wb.create_sheet("Прочее")
for r in range(7, 12):
    other.cell(row=r, column=2, value="FFFF%d" % r)
    other.cell(row=r, column=3, value="не отсюда")
wb.save(out)

shared = spec.get("shared", [])
if shared:
    # This openpyxl writes every text inline; the texts listed become
    # shared strings, the way spreadsheet programs store them.
    with zipfile.ZipFile(out) as z:
        parts = {n: z.read(n) for n in z.namelist()}
    sheet = parts["xl/worksheets/sheet1.xml"].decode("utf-8")
    table = []

    def to_shared(m):
        text = html.unescape(m.group(3))
        if text not in shared:
            return m.group(0)
        if text not in table:
            table.append(text)
        return '<c r="%s"%s t="s"><v>%d</v></c>' % (m.group(1), m.group(2), table.index(text))

    sheet = re.sub(r'<c r="([A-Z]+\d+)"([^>]*?) t="inlineStr"><is><t>(.*?)</t></is></c>', to_shared, sheet)
    parts["xl/worksheets/sheet1.xml"] = sheet.encode("utf-8")
    sst = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    sst += '<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="%d" uniqueCount="%d">' % (
        len(table), len(table))
    sst += "".join("<si><t>%s</t></si>" % html.escape(t) for t in table) + "</sst>"
    parts["xl/sharedStrings.xml"] = sst.encode("utf-8")
    ct = parts["[Content_Types].xml"].decode("utf-8")
    ct = ct.replace("</Types>", '<Override PartName="/xl/sharedStrings.xml" ContentType="application/'
                    'vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/></Types>')
    parts["[Content_Types].xml"] = ct.encode("utf-8")
    rels = parts["xl/_rels/workbook.xml.rels"].decode("utf-8")
    rels = rels.replace("</Relationships>", '<Relationship Id="rIdShared" Type="http://schemas.openxmlformats.org/'
                        'officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/></Relationships>')
    parts["xl/_rels/workbook.xml.rels"] = rels.encode("utf-8")
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for n, data in parts.items():
            z.writestr(n, data)
