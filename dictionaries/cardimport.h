#pragma once

#include <QDate>
#include <QString>
#include <QVector>

#include <exception>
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
// holds anything but 0-9, A-F and "-", holds no digit, is longer than a
// card number may be or is only blanks throws Exception naming its row; so
// does a formula without a stored result in column B or C and an owner
// with a character the database cannot keep. A long owner is cut to the
// field's length, never inside a character.
QVector<TCardRow> ReadCardRows(const xlsx::Sheet &Sheet);

// The cards of the first worksheet of the workbook at Path (only its
// columns B and C are read). Every failure throws Exception naming the file
// and the cause in the operator's words.
QVector<TCardRow> ReadCardFile(const QString &Path);
// The message of a failure that is no Exception of ours (the allocator's,
// a library's): the file, the cause in Russian, the technical text beneath.
QString FileError(const QString &Path, const std::exception &Error);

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
