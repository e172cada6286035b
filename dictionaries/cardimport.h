#pragma once

#include <QDate>
#include <QString>
#include <QVector>

#include <functional>

namespace db {
class Database;
}
namespace xlsx {
struct Sheet;
}

// One card of a workbook: its number from column B and its owner from
// column C of the same row.
struct TCardRow {
    int Row = 0;  // as the spreadsheet counts
    QString CardNo;
    QString Owner;
};

// The cards of a worksheet: from row 7 down to the first empty cell of
// column B. Every number is checked before anything is written: one that
// holds anything but 0-9, A-F and "-", is longer than a card number may be
// or is only blanks throws Exception naming its row.
QVector<TCardRow> ReadCardRows(const xlsx::Sheet &Sheet);

struct TCardImportResult {
    int Added = 0;
    int Updated = 0;
    bool Cancelled = false;
};

// Writes the cards in one transaction of its own: a card of that number
// gets the owner (an empty owner leaves the stored one), any other is made
// as the card window makes one (enabled, default operation, the same
// expiry). An error or a cancel rolls back the whole import.
class TCardImport {
public:
    explicit TCardImport(db::Database &Database);

    // Told after every block of cards (done, total); asked whether to stop.
    std::function<void(int, int)> Progress;
    std::function<bool()> Cancelled;
    // The expiry a new card gets (the card window's: a year from today).
    QDate Expire = QDate::currentDate().addDays(365);

    TCardImportResult Run(const QVector<TCardRow> &Rows);

private:
    db::Database &FDatabase;
};
