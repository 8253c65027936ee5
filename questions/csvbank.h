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
