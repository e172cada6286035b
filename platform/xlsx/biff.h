#pragma once

// The cells of an .xls workbook: the records of its workbook stream (BIFF5
// of Excel 95, BIFF8 of Excel 97–2003), read by our own code within the
// stream's bounds. Nothing the file claims sizes anything: a sheet keeps
// the cells it holds, a text is read only as far as its record and the
// CONTINUE records after it go, and a shared string is decoded only when a
// kept cell names it.

#include "platform/xlsx/workbook.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace xlsx::biff {

// Why a workbook stream cannot be read: encrypted, or damaged with a cause
// in the operator's words and the record it was found in.
struct Fault {
    bool encrypted = false;
    QString cause;
    QString technical;
};

// The first worksheet of the workbook `stream` (see workbookStream), with
// the cells of `columns` only (every column when empty). Numbers shown as
// dates by their cell's format come as QDate or QDateTime, Booleans as
// bool, error values as their text ("#DIV/0!"). Throws Fault.
Sheet firstSheet(const QByteArray &stream, const QList<int> &columns = {});

}  // namespace xlsx::biff
