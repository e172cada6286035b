#pragma once

#include <QHash>
#include <QString>

#include <memory>

namespace Firebird {
class ITransaction;
}

namespace db {

class Database;
class Query;

// How a transaction sees other transactions' work and waits for their locks.
struct TransactionParams {
    enum class Isolation {
        ReadCommitted,  // sees what others committed (record version: does not wait for uncommitted readers)
        Concurrency,    // a stable snapshot from its start; for readers that need one consistent view
    };
    Isolation isolation = Isolation::ReadCommitted;
    bool readOnly = false;
    // Seconds to wait for a row locked by another transaction before the
    // statement fails with a lock conflict; 0 fails at once. Never an
    // endless wait, which would freeze the window.
    int lockTimeout = 5;

    static TransactionParams readOnlySnapshot()
    {
        TransactionParams p;
        p.isolation = Isolation::Concurrency;
        p.readOnly = true;
        return p;
    }
};

// A transaction on one attachment; an attachment may hold several, each
// with its own parameters. It starts by itself when a statement needs it
// (or by start()), and is rolled back when destroyed while still active.
class Transaction {
public:
    explicit Transaction(Database &db, TransactionParams params = {});
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    Database &database() const;  // an error once the database object is gone
    bool hasDatabase() const { return db_ != nullptr; }
    const TransactionParams &params() const { return params_; }

    void start();  // an active transaction is an error
    bool isActive() const { return handle_ != nullptr; }
    // Ends the transaction; doing nothing when it is not active.
    void commit();
    void rollback();
    // Make the work permanent (or undo it) and go on in the same transaction
    // context; open cursors stay usable. Start the transaction when needed.
    void commitRetaining();
    void rollbackRetaining();
    // The transaction holds work that could not be undone though it had to
    // be (a savepoint's rollback failed): until it ends, commit and
    // retaining commit throw Error(reason) and only a rollback ends it.
    void refuseCommit(const QString &reason);
    bool commitRefused() const { return !refusal_.isEmpty(); }

    // The active transaction of the client library, started when needed.
    Firebird::ITransaction *handle();
    // Counts starts: a cursor opened under an earlier start has ended with
    // it. A retaining commit or rollback keeps the count.
    quint64 generation() const { return generation_; }

    // A statement kept prepared for as long as this object lives, for work
    // that runs the same few statements again and again (storing what a
    // terminal read builds a card and its limits per record). It comes back
    // closed with no parameter set; the caller must not hold it across
    // another use of the same text.
    Query &cached(const QString &sql);

private:
    friend class Database;
    void forgetDatabase();  // the attachment went away
    void forgetHandle();    // the connection was closed under it
    void checkCommit() const;

    Database *db_;
    TransactionParams params_;
    Firebird::ITransaction *handle_ = nullptr;
    quint64 generation_ = 0;
    QString refusal_;
    QHash<QString, std::shared_ptr<Query>> cached_;
};

}  // namespace db
