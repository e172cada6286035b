#pragma once

#include "platform/xlsx/sheet.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <atomic>

namespace xlsx {

// Reads the first worksheet of an .xlsx (Office Open XML) or .xls (BIFF)
// workbook; the file is only read. Only the cells of `columns` are kept
// (every column when it is empty). Throws Exception with a clear message,
// naming the file, for a missing, damaged, password-protected or
// non-workbook file, and for one that passes the ceilings a workbook is
// read within (cell references outside the sheet, parts that unpack too
// large, a cell's text longer than a cell can hold). The file is opened by
// the program's one opener: what is no regular file is refused at once.
// Once `cancel` is set the reading stops at its next read of the file (it
// then throws), so a thread that reads may be left by its caller.
Sheet readFirstSheet(const QString &path, const QList<int> &columns = {}, const std::atomic<bool> *cancel = nullptr);

// A cell's value as the card import wants its text: numbers without
// exponent or trailing zeros, dates dd.MM.yyyy.
QString cellText(const QVariant &value);

}  // namespace xlsx
