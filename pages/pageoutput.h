#pragma once

#include "platform/grid/column.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantHash>
#include <QVector>

#include <functional>

namespace db {
class DataSet;
}

// What a page hands to printing and to the workbook export: its current
// statement with the values bound to it, its open rows and its visible
// columns in their order. The main window links printing and export to the
// report engine (TWindowLinks, core/windowlinks.h); print opens the designer
// instead when DesignReport is on. A page without the link refuses with an
// error.
struct TPageOutput {
    QString DataSetName;             // the name templates see the rows under ("tbl", "tbl_card")
    QString Sql;                     // the statement the page's rows came from
    QVariantHash Params;             // the values bound to it
    db::DataSet *DataSet = nullptr;  // the rows (the page's own unless it set another)
    QVector<grid::Column> Columns;   // visible columns, present order and widths
    QStringList HiddenFields;        // the fields of the columns the page does not show
    QString TemplateFile;            // the print or workbook template's path
    QString DocumentName;            // the page's title and filter period: an export's file name
    // Print: the value of a template variable.
    std::function<QVariant(const QString &Name)> Variable;
    // Print: the template's first per-fuel column (its objects naming
    // these stems followed by 1) repeated for RepeatCount fuels; nothing
    // is repeated while RepeatStems is empty.
    QStringList RepeatStems;
    int RepeatCount = 0;
    // Export: the workbook's parameters in order, "now" and "filter" first.
    QList<QPair<QString, QVariant>> Parameters;
};
