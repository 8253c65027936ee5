#!/usr/bin/python3
"""Reads the .xlsx fixtures that tabulix saved as .xls with xlrd (an
independent reader) and compares them with the fixtures' JSON: sheet names,
counts, merged blocks, and the stored values of text, number, typed-date and
formula cells. A workbook with cells past IV65536 must not have been saved.

  xlsx_xlrd_check.py SAVED_DIR FIXTURE_DIR
"""
import glob
import json
import os
import sys

import xlrd


def check(path, doc):
    bad = []
    book = xlrd.open_workbook(path, formatting_info=True)
    if len(book.sheets()) != len(doc['sheets']):
        bad.append(('sheet count', len(book.sheets()), len(doc['sheets'])))
    for sheet, js in zip(book.sheets(), doc['sheets']):
        where = js['name']
        if sheet.name != js['name']:
            bad.append(('name', sheet.name, js['name']))
        # With formatting_info xlrd widens its counts to cover merged blocks.
        rows = max([js['row_count']] + [m[3] + 1 for m in js['merged']])
        cols = max([js['col_count']] + [m[2] + 1 for m in js['merged']])
        if (sheet.nrows, sheet.ncols) != (rows, cols):
            bad.append((where, 'counts', (sheet.nrows, sheet.ncols), (rows, cols)))
        merged = sorted([c1, r1, c2 - 1, r2 - 1] for r1, r2, c1, c2 in sheet.merged_cells)
        if merged != sorted(js['merged']):
            bad.append((where, 'merged', merged, js['merged']))
        for c in js['cells']:
            got = sheet.cell(c['r'], c['c']).value
            want = c.get('value')
            kind = c['type'] if c['type'] != 'formula' else c['result_type']
            if c['t'] == 'd':
                want = c['serial']  # saved as its serial number
            if kind in ('text', 'number') and got != want:
                bad.append((where, c['c'], c['r'], got, want))
    return bad


def main():
    saved_dir, fixture_dir = sys.argv[1], sys.argv[2]
    failures = 0
    checked = 0
    for js in sorted(glob.glob(os.path.join(fixture_dir, '*.json'))):
        doc = json.load(open(js, encoding='utf-8'))
        name = os.path.splitext(os.path.basename(js))[0]
        path = os.path.join(saved_dir, name + '.xls')
        if doc['package']['beyond_biff8']:
            if os.path.exists(path):
                print(f'{name}: saved although it has cells past IV65536')
                failures += 1
            continue
        if not os.path.exists(path):
            print(f'{name}: not saved')
            failures += 1
            continue
        bad = check(path, doc)
        checked += 1
        if bad:
            failures += 1
            print(f'{name}: {bad[:5]}')
    print(f'{checked} saved workbooks read back with xlrd, {failures} failing')
    return 1 if failures or not checked else 0


if __name__ == '__main__':
    sys.exit(main())
