#pragma once

// Workbooks made by hand for the reader's tests, fuzz targets and
// benchmark: little-endian fields and BIFF records for .xls workbook
// streams, and the least package an .xlsx reader needs around one sheet.
// Free of GoogleTest, so that the benchmarks and fuzz targets link it too.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace testsupport {

QByteArray le16(quint16 value);
QByteArray le32(quint32 value);
QByteArray le64(double value);
// A BIFF record: type, length, data.
QByteArray biffRecord(quint16 type, const QByteArray &data);

// A compound file (version 3, 512-byte sectors) holding `streams` by name
// under its root, as an .xls holds its "Workbook" stream, and `unlinked`
// in its directory but in no tree, as a deleted entry stays. Each stream is
// padded with zeros to the 4096 bytes below which a stream would go to the
// mini stream, so every chain is one of whole sectors. Past 109 FAT sectors
// (about 7 MB) the rest are listed in DIFAT sectors.
QByteArray compoundFile(const QList<QPair<QString, QByteArray>> &streams,
                        const QList<QPair<QString, QByteArray>> &unlinked = {});

// Writes an .xlsx whose one worksheet is `sheetXml`, with
// xl/sharedStrings.xml holding `sharedStringsXml` unless that is null.
void writeOneSheetXlsx(const QString &path, const QByteArray &sheetXml,
                       const QByteArray &sharedStringsXml = QByteArray());

// A worksheet of texts as inline strings: rows[i] goes to row firstRow + i,
// its texts to the columns from firstColumn on (1 is A). An empty text
// leaves its cell out, as a spreadsheet keeps an empty cell; a text of
// blanks is kept.
QByteArray textSheetXml(const QList<QStringList> &rows, int firstRow = 1, int firstColumn = 1);

}  // namespace testsupport
