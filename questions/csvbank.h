#pragma once

#include <QString>

// A CSV bank gives the bank text a workbook with the same cells would give: each record
// (quoted fields may hold the separator, doubled quotes and line breaks) becomes one row
// of its first seven fields, missing ones empty; inside a field a TAB becomes a space and
// a CR LF a line feed; fields are joined with TAB and every row ends with CR LF. With
// `points`, a record's eighth field (column H, the question's points) follows as an
// eighth field when it is not empty, as a workbook gives its column H.
// The separator is a comma; Excel's "sep=X" first line names another and is skipped, and
// a first line with semicolons and no comma is read with ";" (European Excel).
QString csvToBankText(const QString &csv, bool points = false);

// A tab-separated text bank as spreadsheet programs export it: a field that starts with
// a quote runs to the closing quote (a doubled quote inside stands for one), and may hold
// TABs and line breaks; the result is the bank text with those fields unquoted, a TAB
// inside one a space and a line break a line feed, each row ending with CR LF. Rows end
// where the text's own rows do (CR LF when it holds one, otherwise LF). A text with no
// field starting with a quote, or whose quote never closes, is returned as it is.
QString tabTextToBankText(const QString &text);
