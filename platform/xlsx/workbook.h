#pragma once

#include "platform/xlsx/sheet.h"

#include <QList>
#include <QString>
#include <QVariant>

namespace xlsx {

// Reads the first worksheet of an .xlsx (Office Open XML) or .xls (BIFF)
// workbook; the file is only read. Only the cells of `columns` are kept
// (every column when it is empty). Throws Exception with a clear message,
// naming the file, for a missing, damaged, password-protected or
// non-workbook file, and for one that passes the ceilings a workbook is
// read within (cell references outside the sheet, parts that unpack too
// large, a cell's text longer than a cell can hold).
Sheet readFirstSheet(const QString &path, const QList<int> &columns = {});

// A cell's value as the card import wants its text: numbers without
// exponent or trailing zeros, dates dd.MM.yyyy.
QString cellText(const QVariant &value);

}  // namespace xlsx
