#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

namespace report {
class RowSource;
}

namespace xlsx {

// Named values a template shows: "now", "filter", "fuel0".."fuel10".
using Parameters = QList<QPair<QString, QVariant>>;

// Fills an .xlsx template from the rows of data set "tbl" and writes the
// result to `outPath` (never the template itself).
//
// In the first worksheet, the first row with a cell "[tbl.Field]" is the
// marker row: it is repeated once per data row with the fields' values
// (numbers, dates, Booleans or text; a value is never written as a
// formula). Rows below move down with their merged cells, and formulas
// that point below or at the marker row follow (a sum over the marker row
// grows to cover every data row). "[name]" anywhere in a text cell shows
// the parameter of that name; a cell that is only "[now]" gets the date
// itself. Without rows the marker row stays, emptied.
void fillTemplate(const QString &templatePath, report::RowSource &tbl, const Parameters &params, const QString &outPath);

// Fills the template into a new file in the program's export folder,
// named after the template, and hands it to the desktop to open. Returns
// the file's path. A missing template is an error.
QString exportWorkbook(const QString &templatePath, report::RowSource &tbl, const Parameters &params);

}  // namespace xlsx
