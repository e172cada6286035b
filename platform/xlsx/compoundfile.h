#pragma once

// The .xls side of the workbook reader: the compound file a BIFF workbook
// lives in, and a survey of the workbook's records made before the records
// are handed to the BIFF library. The library sizes each sheet's table of
// cells by what the sheet's DIMENSION record claims, so a few kilobytes
// claiming eight full sheets would take gigabytes: the survey counts the
// claims first.

#include <QByteArray>
#include <QString>

namespace xlsx::biff {

// The workbook stream ("Workbook", or "Book" of older versions) of a
// compound file held in `file`. Every sector chain is followed within the
// file's bounds; a damaged file gives an empty array and the cause in
// `error`.
QByteArray workbookStream(const QByteArray &file, QString *error);

// The BIFF library trusts the lengths inside records: what does not hold
// together (the first record no BOF, a record past the stream or longer
// than BIFF allows, a text longer than its record, an unknown code page)
// is said in `malformed` and never handed to it.
struct Survey {
    QString malformed;
    bool filePass = false;      // encrypted: FILEPASS right after the first BOF
    qint64 claimedCells = 0;    // rows × columns of every sheet's DIMENSION
    bool outsideSheet = false;  // a DIMENSION past the format's 65536 rows or 256 columns
};
Survey survey(const QByteArray &stream);

}  // namespace xlsx::biff
