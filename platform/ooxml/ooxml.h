#pragma once

// Pieces of the Office Open XML workbook format shared by the reader, the
// template filler and the report's workbook export.

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace xlsx::ooxml {

// Every entry of a zip file, by name; throws Exception when the file is
// not a readable zip archive.
QMap<QString, QByteArray> readZip(const QString &path);
void writeZip(const QString &path, const QMap<QString, QByteArray> &entries);

// Path inside the package of the workbook's first worksheet ("xl/worksheets/sheet1.xml").
QString firstSheetPath(const QMap<QString, QByteArray> &entries, QString *sheetName = nullptr);
bool uses1904Dates(const QByteArray &workbookXml);

QStringList sharedStrings(const QByteArray &xml);
// For every cell style (index of cellXfs): whether its number format shows a date.
QVector<bool> dateStyles(const QByteArray &stylesXml);
bool isDateFormatCode(const QString &code);

// "BC12" -> column 55, row 12 (both 1-based); false for a malformed reference.
bool parseCellRef(const QString &ref, int *column, int *row);
QString cellRef(int column, int row);
QString columnName(int column);

// Whether a cell takes the value as a number: Qt's integer and floating
// types, not a bool, a date or a text.
bool isNumber(const QVariant &value);

// Spreadsheet serial days (1900 system unless `base1904`) and dates.
double toSerial(const QDateTime &moment, bool base1904 = false);
QVariant fromSerial(double serial, bool base1904 = false);

}  // namespace xlsx::ooxml
