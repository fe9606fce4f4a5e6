#!/usr/bin/python3
"""An independent reader and writer of .xlsx workbooks for the tests (Debian's python3-openpyxl).

    workbook_probe.py read WORKBOOK REF...      prints what openpyxl sees, as JSON
    workbook_probe.py fill TEMPLATE OUT JSON    copies TEMPLATE to OUT with the cells of the JSON
                                                object set ({"A1": "text", "C8": 2, "B9": null})
"""
import json
import sys

from openpyxl import load_workbook


def read(path, refs):
    book = load_workbook(path)
    sheet = book.worksheets[0]
    cells = {}
    for ref in refs:
        cell = sheet[ref]
        cells[ref] = {
            "value": cell.value,
            "type": cell.data_type,
            "format": cell.number_format,
            "font": cell.font.name,
            "size": cell.font.sz,
            "bold": bool(cell.font.b),
            "border": cell.border.left.style,
        }
    columns = sheet.column_dimensions
    return {
        "cells": cells,
        "merged": sorted(str(r) for r in sheet.merged_cells.ranges),
        "widths": {k: columns[k].width for k in columns if columns[k].customWidth},
        "hidden": sorted(k for k in columns if columns[k].hidden),
        "fullCalcOnLoad": bool(book.calculation.fullCalcOnLoad),
        "maxRow": sheet.max_row,
    }


def fill(template, out, cells):
    book = load_workbook(template)
    sheet = book.worksheets[0]
    for ref, value in cells.items():
        sheet[ref] = value
    book.save(out)


def main():
    if sys.argv[1] == "read":
        print(json.dumps(read(sys.argv[2], sys.argv[3:]), default=str))
    elif sys.argv[1] == "fill":
        fill(sys.argv[2], sys.argv[3], json.loads(sys.argv[4]))
    else:
        sys.exit("unknown command " + sys.argv[1])


if __name__ == "__main__":
    main()
