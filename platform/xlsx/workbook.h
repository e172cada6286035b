#pragma once

#include <QString>
#include <QVariant>

#include <vector>

namespace xlsx {

// The cells of one worksheet as values: text QString, numbers double,
// dates QDate (whole days) or QDateTime, Booleans bool, empty cells an
// invalid QVariant.
struct Sheet {
    QString name;
    std::vector<std::vector<QVariant>> rows;  // rows[0] is row 1

    // 1-based, as a spreadsheet counts; outside the used range: empty.
    QVariant cell(int row, int column) const;
    int rowCount() const { return int(rows.size()); }
    void set(int row, int column, const QVariant &value);  // 1-based, grows
};

// Reads the first worksheet of an .xlsx (Office Open XML) or .xls (BIFF)
// workbook; the file is only read. Throws Exception with a clear message
// for a missing, damaged, password-protected or non-workbook file.
Sheet readFirstSheet(const QString &path);

// A cell's value as the card import wants its text: numbers without
// exponent or trailing zeros, dates dd.MM.yyyy.
QString cellText(const QVariant &value);

}  // namespace xlsx
