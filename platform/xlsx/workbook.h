#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <vector>

namespace xlsx {

// The cells of one worksheet as values: text QString, numbers double,
// dates QDate (whole days) or QDateTime, Booleans bool, empty cells an
// invalid QVariant. Only the cells the file holds are kept, so a sheet
// whose one cell sits in row 1,000,000 costs one cell, not a million rows.
class Sheet {
public:
    QString name;

    // 1-based, as a spreadsheet counts; outside the used range: empty.
    QVariant cell(int row, int column) const;
    // A formula whose result the file does not hold (as script libraries
    // write them): the cell reads as empty, and this says why.
    bool formulaWithoutValue(int row, int column) const;
    // The last row that holds a cell.
    int rowCount() const;
    // 1-based; a cell set twice keeps the later value.
    void set(int row, int column, const QVariant &value);
    void setFormulaWithoutValue(int row, int column);
    qsizetype cellCount() const { return qsizetype(cells_.size()); }

private:
    struct Cell {
        int row, column;
        QVariant value;
        bool formulaWithoutValue;
    };
    const Cell *find(int row, int column) const;
    void add(Cell cell);
    void sort() const;

    mutable std::vector<Cell> cells_;  // in row, column order once sorted
    mutable bool sorted_ = true;
};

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
