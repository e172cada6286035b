"""Makes the workbook fixtures of the workbook tests in the folder argv[1]:
  source.xlsx   openpyxl: numbers, shared strings, dates, a Boolean, empty
                cells, a second sheet
  inline.xlsx   a package written by hand whose strings are inline
  template.xlsx a fill template: parameters above, a marker row, a merged
                cell and a sum formula below
  fuels.xlsx    a fill template with a column per fuel parameter between
                others, sums across and down, merged cells over them"""
import datetime
import os
import sys
import zipfile

import openpyxl

out = sys.argv[1]

wb = openpyxl.Workbook()
ws = wb.active
ws.title = "Карты"
ws["A1"] = "Импорт карт"
ws["B7"] = "0012-AB"
ws["C7"] = "ООО \"Ромашка\""
ws["B8"] = 123456789
ws["C8"] = 12.75
ws["B9"] = datetime.datetime(2026, 3, 14, 9, 26, 53)
ws["C9"] = datetime.date(2026, 1, 2)
ws["B10"] = True
# C10 and row 11 stay empty; row 12 after a gap
ws["D12"] = "после пропуска"
second = wb.create_sheet("Второй")
second["A1"] = "не читается"
wb.save(os.path.join(out, "source.xlsx"))

content_types = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">
<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>
<Default Extension="xml" ContentType="application/xml"/>
<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>
<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>
</Types>"""
rels = """<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>
</Relationships>"""
workbook = """<?xml version="1.0" encoding="UTF-8"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
<sheets><sheet name="Лист" sheetId="1" r:id="rId1"/></sheets></workbook>"""
workbook_rels = """<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>
</Relationships>"""
sheet = """<?xml version="1.0" encoding="UTF-8"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>
<row r="1"><c r="A1" t="inlineStr"><is><t>строка в ячейке</t></is></c><c r="B1" t="inlineStr"><is><r><t>из </t></r><r><t>частей</t></r></is></c></row>
<row r="2"><c r="A2"><v>-3.5</v></c><c r="C2" t="str"><v>формула</v></c></row>
</sheetData></worksheet>"""
with zipfile.ZipFile(os.path.join(out, "inline.xlsx"), "w") as z:
    z.writestr("[Content_Types].xml", content_types)
    z.writestr("_rels/.rels", rels)
    z.writestr("xl/workbook.xml", workbook)
    z.writestr("xl/_rels/workbook.xml.rels", workbook_rels)
    z.writestr("xl/worksheets/sheet1.xml", sheet)

t = openpyxl.Workbook()
ws = t.active
ws.title = "Выгрузка"
ws["A1"] = "Карты на [now]"
ws["A2"] = "[filter]"
ws["D2"] = "[now]"
ws["A3"] = "Номер"
ws["B3"] = "Владелец"
ws["C3"] = "[fuel1]"
ws["D3"] = "Выдано"
ws["A4"] = "[tbl.CardNo]"
ws["B4"] = "[tbl.Owner]"
ws["C4"] = "[tbl.Rest]"
ws["D4"] = "[tbl.Issued]"
ws["A6"] = "Итого"
ws["C6"] = "=SUM(C4:C4)"
ws.merge_cells("A7:D7")
ws["A7"] = "Подпись ответственного"
ws["E4"] = "=C4*2"
t.save(os.path.join(out, "template.xlsx"))

f = openpyxl.Workbook()
ws = f.active
ws.title = "Топливо"
ws.merge_cells("A1:E1")
ws["A1"] = "Остатки на [now]"
for col, title in zip("ABCDE", ["Номер", "[fuel1]", "[fuel2]", "[fuel3]", "Всего"]):
    ws[col + "3"] = title
for col, field in zip("ABCD", ["CardNo", "f1", "f2", "f3"]):
    ws[col + "4"] = "[tbl." + field + "]"
ws["E4"] = "=SUM(B4:D4)"
ws["A6"] = "Итого"
for col in "BCDE":
    ws[col + "6"] = "=SUM(%s4:%s4)" % (col, col)
ws["F6"] = "=C6+D6"
ws.merge_cells("C7:E7")
ws["C7"] = "Подпись"
for col, width in zip("ABCDEF", [10, 11, 12, 13, 14, 15]):
    ws.column_dimensions[col].width = width
f.save(os.path.join(out, "fuels.xlsx"))
