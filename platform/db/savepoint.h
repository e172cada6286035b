#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <initializer_list>

namespace db {

class DataSet;
class Transaction;

// A mark inside a transaction that the work done since can be undone to,
// leaving the work before it (another window's rows) as it was. Made for a
// dialog that writes into a transaction someone else commits: its part is
// kept whole or not at all.
//
//   db::Savepoint part(tr);   // SAVEPOINT, starting the transaction if needed
//   ...statements...
//   part.release();           // keeps them; without it they are undone
//
// An object that goes without release() or rollback() (a statement threw)
// undoes the work since its mark; a failure of that undo is not thrown on
// (the failure that brought it there is the one to tell), but the
// transaction then holds a part it could not take back and refuses to
// commit (Transaction::refuseCommit). Every statement goes through the
// layer's calls, so a test's fault switch (callfaults.h) can fail each of
// them.
class Savepoint {
public:
    explicit Savepoint(Transaction &tr);
    ~Savepoint();
    Savepoint(const Savepoint &) = delete;
    Savepoint &operator=(const Savepoint &) = delete;

    // Keeps the work done since the mark; the mark is gone.
    void release();
    // Undoes the work done since the mark; the mark is gone. When the undo
    // fails the mark stays, to be tried again.
    void rollback();
    // Undoes the work done since the mark as going without release() does:
    // a failed undo is not thrown but makes the transaction refuse to
    // commit.
    void abandon();
    // Neither released nor rolled back, and its transaction still runs.
    bool isOpen() const;
    const QString &name() const { return name_; }

private:
    void run(const QString &statement);

    Transaction &tr_;
    QString name_;
    quint64 generation_ = 0;
    bool open_ = false;
};

// Runs work as one part of tr, between a mark and its release. When work
// or the release fails, the part is undone and each data set named is put
// back as it was before work began (DataSet::keep); the failure goes on to
// the caller. A data set that commits its own writes has no part to keep
// and is not for here.
void runAsPart(Transaction &tr, const std::function<void()> &work, std::initializer_list<DataSet *> sets = {});
// A write of ds (its post, its delete): a part of its update transaction
// when the set leaves its writes to another's commit
// (DataSet::leavesWritesToCommit), else simply run.
void writeAsPart(DataSet &ds, const std::function<void()> &write);

}  // namespace db
