#pragma once

#include <QDate>
#include <QDeadlineTimer>
#include <QString>
#include <QVector>

#include <atomic>
#include <exception>
#include <memory>

namespace db {
class Database;
class Query;
class Transaction;
}  // namespace db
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
// field's length, never inside a character. Cancel, when given, is asked
// between rows (from any thread); once it says so the rows read so far
// come back.
QVector<TCardRow> ReadCardRows(const xlsx::Sheet &Sheet, const std::atomic<bool> *Cancel = nullptr);

// The cards of the first worksheet of the workbook at Path (only its
// columns B and C are read). Every failure throws Exception naming the file
// and the cause in the operator's words. Touches neither the database nor
// a widget, so it may run in a thread of its own; Cancel as above, and the
// reading of the file itself stops at its next read once Cancel is set.
QVector<TCardRow> ReadCardFile(const QString &Path, const std::atomic<bool> *Cancel = nullptr);
// The message of a failure that is no Exception of ours (the allocator's,
// a library's): the file, the cause in Russian, the technical text beneath.
QString FileError(const QString &Path, const std::exception &Error);

struct TCardImportResult {
    int Added = 0;
    int Updated = 0;
};

// Writes the cards in one transaction of its own: a card of that number
// gets the owner (an empty owner cell empties the stored one), any other is
// made as the card window makes one (enabled, default operation, the same
// expiry). The writing goes in steps, so that the caller's event loop runs
// between them; the transaction is committed by the step that writes the
// last card. An error, Rollback() or the object's end before the commit
// rolls back the whole import.
class TCardImport {
public:
    TCardImport(db::Database &Database, QVector<TCardRow> Rows);
    ~TCardImport();
    TCardImport(const TCardImport &) = delete;
    TCardImport &operator=(const TCardImport &) = delete;

    // The expiry a new card gets (the card window's: a year from today).
    QDate Expire = QDate::currentDate().addDays(365);

    // Writes cards until all are written and committed (true) or Deadline
    // has passed (false; at least one card is written per step). A card
    // that cannot be written throws Exception "Обновление карты ..." after
    // the import has been rolled back.
    bool Step(const QDeadlineTimer &Deadline);
    // Undoes every card written so far; nothing of the import is stored.
    void Rollback();

    int Done() const { return FNext; }
    int Total() const { return int(FRows.size()); }
    bool Committed() const { return FCommitted; }
    TCardImportResult Result() const { return FResult; }

private:
    void Write(const TCardRow &Card);

    const QVector<TCardRow> FRows;
    int FNext = 0;
    bool FCommitted = false;
    TCardImportResult FResult;
    std::unique_ptr<db::Transaction> FTr;
    std::unique_ptr<db::Query> FFind, FUpdate, FInsert;
};
