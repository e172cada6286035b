"""Prints every cell of a workbook as JSON lines: sheet, cell, type, value,
number format, whether it wraps and its row's height (points, None for
the default); merged ranges as {"merged": ...}, hidden columns as
{"hidden": letter}. Used by the report and
workbook tests to read back what the program wrote."""
import datetime
import json
import sys

import openpyxl

book = openpyxl.load_workbook(sys.argv[1])
for ws in book.worksheets:
    for row in ws.iter_rows():
        for c in row:
            if c.value is None:
                continue
            v = c.value
            if isinstance(v, (datetime.datetime, datetime.date)):
                v = v.isoformat()
            print(json.dumps({"sheet": ws.title, "cell": c.coordinate, "type": type(c.value).__name__,
                              "value": v, "format": c.number_format, "wrap": bool(c.alignment.wrap_text),
                              "height": ws.row_dimensions[c.row].height}, ensure_ascii=False))
    for m in ws.merged_cells.ranges:
        print(json.dumps({"sheet": ws.title, "merged": str(m)}))
    for dim in ws.column_dimensions.values():
        if dim.hidden:
            for n in range(dim.min, dim.max + 1):
                print(json.dumps({"sheet": ws.title, "hidden": openpyxl.utils.get_column_letter(n)}))
