#pragma once

// The compound file (OLE2 structured storage) an .xls workbook lives in.

#include <QByteArray>
#include <QString>

class QIODevice;

namespace xlsx::biff {

// The workbook stream ("Workbook", or "Book" of older versions) of a
// compound file. Only the entries its directory links under the root
// storage count: a deleted entry left in the directory names nothing.
// Every sector chain is followed within the file's bounds; a damaged file,
// or one without a workbook stream, gives empty records and the cause in
// `error`. The file is read sector by sector where the stream's chain
// leads, so that only the stream itself is held, never the whole file.
struct WorkbookStream {
    QByteArray records;
    QString error;
    // The file holds an encrypted Open XML book ("EncryptedPackage").
    bool encryptedPackage = false;
};
// `file` is open for reading and seekable.
WorkbookStream workbookStream(QIODevice *file);
WorkbookStream workbookStream(const QByteArray &file);

}  // namespace xlsx::biff
