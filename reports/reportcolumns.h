#pragma once

#include <QString>
#include <QStringList>

namespace report {
struct ReportTemplate;
}

// Reports with one column per fuel: the template draws the column of the
// first fuel once (every object whose text names stem + "1", e.g. "[fuel1]",
// "[SUM(fuel1)]", "[fuel_name1]"; side by side they make one column, as a
// fuel's remaining and taken volume under the fuel's name), and the program
// repeats it side by side for `count` columns, the n-th naming stem + n.
// What stands right of the column moves right, what spans it widens. When
// the whole no longer fits the page the columns narrow, but never below the
// width the largest figure (a total of many 9 999 999,99) needs at the
// smallest font allowed; below that a portrait page turns landscape, then,
// where that saves a row of columns, the columns of names that may end in
// "…" (elide) give up to half their width; when even that is too narrow
// the columns go on in a second (third…) row of columns under the first
// within each row of the table, widened to the page's width.
// With no column the prototype goes away. Only the data blocks' bands, the
// summary and, on turning the page, what spans the page change. Take out
// the columns that are not wanted (dropColumn) first: the room they leave
// is the columns'.
void repeatColumn(report::ReportTemplate &t, const QStringList &stems, int count);

// Takes out the column of the objects whose text names `name` (e.g. a
// grouping the operator did not choose): what stands right of it moves left,
// what spans it narrows. Only the data blocks' bands and the summary change.
void dropColumn(report::ReportTemplate &t, const QString &name);

// The narrowest the repeated column (all of its figures side by side) may
// get for the figures in `t`'s prototype column (mm).
double minimumColumnWidth(const report::ReportTemplate &t, const QStringList &stems);

// Widens a table that stops short of the right margin to it. The room
// goes to the columns of names (texts that may end in "…"), each by its
// share of their width; a table without one widens every column by its
// share. A table as wide as the page, and the title and page bands, stay
// as they are.
void spanPageWidth(report::ReportTemplate &t);
