#pragma once

// Pieces of the Office Open XML workbook format shared by the reader, the
// template filler and the report's workbook export.

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class QXmlStreamReader;

namespace xlsx::ooxml {

// The sheet's bounds in this format: rows 1..1048576, columns A..XFD.
constexpr int kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;
// The longest text a cell may hold.
constexpr int kMaxCellText = 32767;

// Every entry of a workbook template, by name; throws Exception when the
// file is missing, no regular file or larger than a template
// (kTemplateFile), not a readable zip archive, or a part passes the
// ceilings of Package.
QMap<QString, QByteArray> readZip(const QString &path);
void writeZip(const QString &path, const QMap<QString, QByteArray> &entries);

// Path inside the package of the workbook's first worksheet ("xl/worksheets/sheet1.xml").
QString firstSheetPath(const QMap<QString, QByteArray> &entries, QString *sheetName = nullptr);
QString firstSheetPath(const QByteArray &workbookXml, const QByteArray &workbookRels, QString *sheetName = nullptr);
bool uses1904Dates(const QByteArray &workbookXml);

QStringList sharedStrings(const QByteArray &xml);
// Reads the shared strings table, handing each text whose index `wanted`
// accepts (every one when `wanted` is empty) to `take`. Returns the index of
// a text longer than kMaxCellText, where the reading stopped, or -1.
qint64 readSharedStrings(QXmlStreamReader &xml, const std::function<bool(qint64)> &wanted,
                         const std::function<void(qint64, QString &&)> &take);
// For every cell style (index of cellXfs): whether its number format shows a date.
QVector<bool> dateStyles(const QByteArray &stylesXml);
bool isDateFormatCode(const QString &code);
// Whether a built-in number format (numFmtId, BIFF's format index) shows a date or time.
bool isBuiltInDateFormat(int id);

// "BC12" -> column 55, row 12 (both 1-based); false for a malformed
// reference or one outside the sheet's bounds.
bool parseCellRef(const QString &ref, int *column, int *row);
// The two corners of a range reference ("B2:D4").
bool parseRangeRef(const QString &ref, int *column1, int *row1, int *column2, int *row2);
QString cellRef(int column, int row);
QString columnName(int column);
// The cause said for a cell whose text passes kMaxCellText.
QString cellTextTooLong(int column, int row);

// Whether a cell takes the value as a number: Qt's integer and floating
// types, not a bool, a date or a text.
bool isNumber(const QVariant &value);

// Spreadsheet serial days (1900 system unless `base1904`) and dates; a
// serial outside the years a date can have stays a number.
double toSerial(const QDateTime &moment, bool base1904 = false);
QVariant fromSerial(double serial, bool base1904 = false);

}  // namespace xlsx::ooxml
