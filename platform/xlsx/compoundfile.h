#pragma once

// The compound file (OLE2 structured storage) an .xls workbook lives in.

#include <QByteArray>
#include <QString>

namespace xlsx::biff {

// The workbook stream ("Workbook", or "Book" of older versions) of a
// compound file held in `file`. Every sector chain is followed within the
// file's bounds; a damaged file, or one without a workbook stream, gives
// empty records and the cause in `error`.
struct WorkbookStream {
    QByteArray records;
    QString error;
    // The file holds an encrypted Open XML book ("EncryptedPackage").
    bool encryptedPackage = false;
};
WorkbookStream workbookStream(const QByteArray &file);

}  // namespace xlsx::biff
