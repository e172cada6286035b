#pragma once

#include <QString>
#include <QtGlobal>

namespace db {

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

}  // namespace db
