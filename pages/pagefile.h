#pragma once

#include "platform/grid/column.h"

#include <QStringList>
#include <QVector>

class IniFile;

// Applies a page file's column sections to a page's columns: each column
// whose field names a section takes, in this order, its position ("index",
// from 0), "visible", "title", "footer.displayformat" and "footer.value";
// an absent key (or a number that cannot be read) keeps the column's value.
// Every column is visited once, in the layout's order taken before any
// move, so a column moved later still gets its own settings. An index
// outside the columns moves nothing; the column's other keys still apply.
// Returns a warning per key that could not be applied.
QStringList ApplyPageFile(const IniFile &pageFile, QVector<grid::Column> &columns);
