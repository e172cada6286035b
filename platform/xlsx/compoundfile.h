#pragma once

// The compound file (OLE2 structured storage) an .xls workbook lives in.

#include <QByteArray>
#include <QString>

namespace xlsx::biff {

// The workbook stream ("Workbook", or "Book" of older versions) of a
// compound file held in `file`. Every sector chain is followed within the
// file's bounds; a damaged file gives an empty array and the cause in
// `error`.
QByteArray workbookStream(const QByteArray &file, QString *error);

}  // namespace xlsx::biff
