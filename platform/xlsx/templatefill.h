#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

class QWidget;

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
// itself. Without rows the marker row stays, emptied. A column whose
// title, in the row above the marker row, names a blank parameter is left
// out, the columns to its right moving left (the columns of the fuels a
// site does not have), and so is a column whose marker names one of
// `hiddenFields` (a column the page does not show). A text wider than its
// column wraps in it, its row as tall as its lines.
void fillTemplate(const QString &templatePath, report::RowSource &tbl, const Parameters &params, const QString &outPath,
                  const QStringList &hiddenFields = {});

// Asks for the file through the save dialog (the user's documents folder,
// named `documentName`, or after the template and the time without one),
// fills the template into it as a new file only the user may read, and
// names it in a message. Returns the file's path; empty when the user
// cancelled. A missing template is an error.
QString exportWorkbook(const QString &templatePath, report::RowSource &tbl, const Parameters &params,
                       QWidget *parent = nullptr, const QString &documentName = {},
                       const QStringList &hiddenFields = {});

}  // namespace xlsx
