#pragma once

// Internal to platform/db: the rows of a cursor whose calls are watched
// (serverwait.h), fetched on the helper thread a block at a time and served
// to the caller one by one, so that handing a call over and back is paid
// once a block, not once a row. A cursor whose calls run in place is read a
// row at a time, as it is asked for.
//
// What a block means for the caller:
// - a row read ahead is not the caller's until it asks for it: closing the
//   cursor, or the end of its transaction, drops it unseen;
// - the failure of a row fetched ahead waits for that row: the rows before
//   it come first, as they would one at a time; the first block comes with
//   the call that opens the cursor, and its first row's failure waits for
//   the first row;
// - a cancel of the block's fetch by the program's end fails it at once,
//   like any call, even when the row it waited for comes in the end, and
//   what was read ahead goes with it;
// - the operator's cancel of the wait for a block leaves its fetch to
//   finish on its own (serverwait.h): the caller is told at once, and the
//   block, once its fetch is back, is the next thing the cursor gives, so
//   that no row is lost or read twice; until then every call on the
//   connection waits for it first;
// - the blocks grow from a few dozen rows, so that a short select or a
//   first screen reads little ahead, and none takes more than a few
//   milliseconds once it has a row.
// A server's client library reads rows ahead of the program anyway, in its
// own batches, except for a cursor declared `for update`, which it fetches a
// row at a time: such a cursor is read a row at a time here too, so that
// `for update with lock` locks no row before the caller reads it.

#include <QVariant>
#include <QVector>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace db {

class Database;

class RowBlock {
public:
    // Fetches the cursor's next row into `row`; false at the cursor's end.
    // Runs where the database's calls run; throws what the client library
    // throws.
    using FetchRow = std::function<bool(QVector<QVariant> &row)>;

    static constexpr int kFirstRows = 64;
    static constexpr int kMostRows = 512;
    // A block ends at the first row after it has taken this long.
    static constexpr int kMostMs = 5;

    explicit RowBlock(int mostRows = kMostRows);

    // The cursor's next row into `row`: from the block, else from a block
    // read first (or, in place, from the cursor). False at the cursor's end.
    bool next(Database &db, const FetchRow &fetch, QVector<QVariant> &row);
    // Reads the first block within the call that opens the cursor, so that
    // one hand-over serves both; a failure of any of its rows waits for its
    // row.
    void readWithin(const FetchRow &fetch);
    // A block's fetch left to finish on its own: the cursor's handle and
    // buffers must stay until it is back (fb::settle), and the cursor be
    // closed only then.
    bool inFlight() const { return inFlight_ != nullptr; }
    // The cursor was closed or opened anew: what was read ahead goes.
    void clear();

private:
    struct Block {
        std::vector<QVector<QVariant>> rows;
        std::exception_ptr failure;  // of the row after rows
        bool ended = false;          // no row after rows
    };

    // Reads a block where the database's calls run. rowAsked: the caller
    // waits for its first row, whose failure is then the call's (it is the
    // block's too, for a block whose caller has gone).
    static void read(Block &block, const FetchRow &fetch, size_t wanted, bool rowAsked);
    // The next block's size, and the one after grows.
    size_t nextSize();
    // What the cursor gives next: the block's rows, then its failure or end.
    void take(Block &&block);

    int most_;
    int size_;  // of the next block
    std::vector<QVector<QVariant>> rows_;
    size_t next_ = 0;
    std::exception_ptr failure_;  // of the row after rows_
    bool ended_ = false;          // no row after rows_
    std::shared_ptr<Block> inFlight_;
};

}  // namespace db
