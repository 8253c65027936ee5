#!/usr/bin/python3
"""Reads workbooks written by tabulix with xlrd (an independent reader).

  xlrd_check.py DIR

DIR holds what test_tabulix_xlrd_writer wrote:
  - roundtrip-NAME.xls beside a line "NAME.xls" in roundtrip.txt naming the
    fixture it was loaded from: both files must read the same in xlrd (texts,
    values, fonts, borders, fills, alignment, merges, sizes, sheet names);
  - setters.xls with setters.json: the values set through the C interface,
    checked cell by cell.
Exit status 0 when everything matches; differences are printed.
"""
import json
import os
import sys

import xlrd

problems = []


def fail(where, what):
    problems.append("%s: %s" % (where, what))


def xf_props(book, xf_index):
    xf = book.xf_list[xf_index]
    font = book.font_list[xf.font_index]
    b = xf.border
    bg = xf.background
    al = xf.alignment
    return {
        "font": (font.name, font.height, font.weight, font.italic, font.underline_type,
                 font.struck_out, font.colour_index, font.character_set),
        "format": book.format_map[xf.format_key].format_str if xf.format_key in book.format_map else None,
        "align": (al.hor_align, al.vert_align, al.text_wrapped),
        "border": (b.left_line_style, b.top_line_style, b.right_line_style, b.bottom_line_style,
                   b.left_colour_index, b.top_colour_index, b.right_colour_index, b.bottom_colour_index),
        "fill": (bg.fill_pattern, bg.pattern_colour_index, bg.background_colour_index),
    }


def same_value(a, b):
    if isinstance(a, float) and isinstance(b, float):
        return a == b or (a != a and b != b)
    return a == b


def compare_books(name, orig_path, new_path):
    a = xlrd.open_workbook(orig_path, formatting_info=True, ragged_rows=True)
    b = xlrd.open_workbook(new_path, formatting_info=True, ragged_rows=True)
    if a.datemode != b.datemode:
        fail(name, "datemode %r != %r" % (a.datemode, b.datemode))
    if a.sheet_names() != b.sheet_names():
        fail(name, "sheet names %r != %r" % (a.sheet_names(), b.sheet_names()))
        return
    for sa, sb in zip(a.sheets(), b.sheets()):
        where = "%s/%s" % (name, sa.name)
        if (sa.nrows, sa.ncols) != (sb.nrows, sb.ncols):
            fail(where, "size %dx%d != %dx%d" % (sa.nrows, sa.ncols, sb.nrows, sb.ncols))
            continue
        if sorted(sa.merged_cells) != sorted(sb.merged_cells):
            fail(where, "merged %r != %r" % (sorted(sa.merged_cells), sorted(sb.merged_cells)))
        wa = {c: i.width for c, i in sa.colinfo_map.items()}
        wb = {c: i.width for c, i in sb.colinfo_map.items()}
        if wa != wb:
            fail(where, "column widths %r != %r" % (wa, wb))
        ha = {r: i.height for r, i in sa.rowinfo_map.items()}
        hb = {r: i.height for r, i in sb.rowinfo_map.items()}
        if ha != hb:
            fail(where, "row heights %r != %r" % (ha, hb))
        # A sheet without DEFCOLWIDTH / DEFAULTROWHEIGHT gets them written
        # with the values a reader assumes anyway.
        for attr, default in (("defcolwidth", 8), ("standardwidth", None), ("default_row_height", 255)):
            va, vb = getattr(sa, attr, None), getattr(sb, attr, None)
            if va is None and vb == default:
                continue
            if va != vb:
                fail(where, "%s %r != %r" % (attr, getattr(sa, attr, None), getattr(sb, attr, None)))
        for r in range(sa.nrows):
            if sa.row_len(r) != sb.row_len(r):
                fail("%s!R%d" % (where, r), "row length %d != %d" % (sa.row_len(r), sb.row_len(r)))
                continue
            for c in range(sa.row_len(r)):
                ca, cb = sa.cell(r, c), sb.cell(r, c)
                cw = "%s!R%dC%d" % (where, r, c)
                if ca.ctype != cb.ctype or not same_value(ca.value, cb.value):
                    fail(cw, "cell %r:%r != %r:%r" % (ca.ctype, ca.value, cb.ctype, cb.value))
                pa, pb = xf_props(a, ca.xf_index), xf_props(b, cb.xf_index)
                if pa != pb:
                    fail(cw, "style %r != %r" % (pa, pb))


def check_setters(path, expect_path):
    book = xlrd.open_workbook(path, formatting_info=True)
    with open(expect_path, encoding="utf-8") as f:
        expect = json.load(f)
    if book.sheet_names() != expect["sheets"]:
        fail("setters", "sheet names %r != %r" % (book.sheet_names(), expect["sheets"]))
    sh = book.sheet_by_index(0)
    for cell in expect["cells"]:
        c, r = cell["c"], cell["r"]
        where = "setters!%s" % xlrd.formula.cellname(r, c)
        if r >= sh.nrows or c >= sh.ncols:
            fail(where, "outside the sheet")
            continue
        x = sh.cell(r, c)
        if "text" in cell and (x.ctype != xlrd.XL_CELL_TEXT or x.value != cell["text"]):
            fail(where, "text %r != %r" % (x.value, cell["text"]))
        if "number" in cell and (x.ctype not in (xlrd.XL_CELL_NUMBER, xlrd.XL_CELL_DATE)
                                 or x.value != cell["number"]):
            fail(where, "number %r != %r" % (x.value, cell["number"]))
        xf = book.xf_list[x.xf_index]
        font = book.font_list[xf.font_index]
        checks = {
            "font_name": font.name, "font_height": font.height, "bold": int(font.weight >= 700),
            "italic": font.italic, "underline": int(font.underline_type != 0), "strike": font.struck_out,
            "font_color": font.colour_index, "charset": font.character_set,
            "h_align": xf.alignment.hor_align, "v_align": xf.alignment.vert_align,
            "wrap": xf.alignment.text_wrapped,
            "borders": [xf.border.left_line_style, xf.border.top_line_style,
                        xf.border.right_line_style, xf.border.bottom_line_style],
            "border_colors": [xf.border.left_colour_index, xf.border.top_colour_index,
                              xf.border.right_colour_index, xf.border.bottom_colour_index],
            "pattern": xf.background.fill_pattern, "fg": xf.background.pattern_colour_index,
            "bg": xf.background.background_colour_index,
            "format": book.format_map[xf.format_key].format_str if xf.format_key in book.format_map else None,
        }
        for key, got in checks.items():
            if key in cell and cell[key] != got:
                fail(where, "%s %r != %r" % (key, got, cell[key]))
    if sorted(sh.merged_cells) != sorted(tuple(m) for m in expect["merged"]):
        fail("setters", "merged %r != %r" % (sorted(sh.merged_cells), expect["merged"]))
    for c, w in expect["col_widths"].items():
        got = sh.colinfo_map.get(int(c))
        if got is None or got.width != w:
            fail("setters", "column %s width %r != %r" % (c, got and got.width, w))
    for r, h in expect["row_heights"].items():
        got = sh.rowinfo_map.get(int(r))
        if got is None or got.height != h:
            fail("setters", "row %s height %r != %r" % (r, got and got.height, h))


def main():
    out = sys.argv[1]
    fixtures = os.environ.get("TABULIX_FIXTURES", "")
    checked = 0
    with open(os.path.join(out, "roundtrip.txt"), encoding="utf-8") as f:
        for line in f:
            name = line.strip()
            if not name:
                continue
            compare_books(name, os.path.join(fixtures, "xls", name), os.path.join(out, "roundtrip-" + name))
            checked += 1
    check_setters(os.path.join(out, "setters.xls"), os.path.join(out, "setters.json"))
    for p in problems:
        print(p)
    print("%d round-trip files and the setter file read with xlrd %s: %d problem(s)"
          % (checked, xlrd.__VERSION__, len(problems)))
    return 1 if problems or checked == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
