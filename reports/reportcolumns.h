#pragma once

#include <QString>
#include <QStringList>

namespace report {
struct ReportTemplate;
}

// Reports with one column per fuel: the template draws the column of the
// first fuel once (every object whose text names stem + "1", e.g. "[fuel1]",
// "[SUM(fuel1)]", "[fuel_name1]"), and the program repeats it side by side
// for `count` columns, the n-th naming stem + n. What stands right of the
// column moves right, what spans it widens; when the whole no longer fits
// the page, the repeated columns narrow to fit. With no column the
// prototype goes away. Only the data blocks' bands and the summary change.
void repeatColumn(report::ReportTemplate &t, const QStringList &stems, int count);

// Takes out the column of the objects whose text names `name` (e.g. a
// grouping the operator did not choose): what stands right of it moves left,
// what spans it narrows. Only the data blocks' bands and the summary change.
void dropColumn(report::ReportTemplate &t, const QString &name);
