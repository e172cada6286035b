#pragma once

#include "platform/db/error.h"

#include <QString>

#include <vector>

namespace Firebird {
class IAttachment;
}

namespace db {

class Transaction;

// Where and as whom to connect. `dbname` is a file path for the embedded
// engine, or "host:path" / "host/port:path" for a Firebird server. The
// connection always speaks SQL dialect 3 and character set WIN1251; texts
// are converted to and from QString by this layer. The engine opens a file
// by its name in the process's locale (set up by QCoreApplication), so a
// name beyond ASCII needs a UTF-8 locale.
struct ConnectParams {
    QString dbname;
    QString user = QStringLiteral("SYSDBA");
    QString password;
    QString role;
};

// Options for a new database file.
struct CreateOptions {
    int pageSize = 8192;
    // Off only for throw-away files (tests): every commit then skips the
    // disk flush.
    bool forcedWrites = true;
};

// One attachment to a database. Only the main thread uses a connection and
// everything made on it (transactions, queries, data sets): nothing here is
// locked.
class Database {
public:
    Database();
    ~Database();  // detaches (active transactions are rolled back)
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Throws db::Error with the server's message when the attachment fails.
    void attach(const ConnectParams &params);
    // Creates a new database file (an existing file is an error) and stays
    // attached to it. Default character set WIN1251, dialect 3.
    void create(const ConnectParams &params, const CreateOptions &options = {});
    // Rolls back every active transaction of this attachment, then detaches.
    void detach();
    bool isAttached() const { return attachment_ != nullptr; }
    const ConnectParams &params() const { return params_; }
    // The attachment is a server's database ("host:path"), not a local file:
    // its calls are watched (serverwait.h). Decided once, at the attach.
    bool onServer() const { return onServer_; }

    // The attachment of the client library, for this layer's own use.
    Firebird::IAttachment *handle() const;
    // Counts attachments made by this object: statements prepared under an
    // earlier one are stale and only released.
    quint64 generation() const { return generation_; }
    // The attachment was closed on our side after a call to its server was
    // cancelled and did not come back: every handle made on it is only
    // released, and a later use fails with the reason.
    void dropConnection(const QString &reason);

private:
    friend class Transaction;
    void registerTransaction(Transaction *tr);
    void unregisterTransaction(Transaction *tr);
    void open(const ConnectParams &params, const CreateOptions *create);

    Firebird::IAttachment *attachment_ = nullptr;
    QString dropped_;  // why the connection was dropped, until the next attach
    quint64 generation_ = 0;
    ConnectParams params_;
    bool onServer_ = false;
    std::vector<Transaction *> transactions_;
};

// Ends the client library's work before the process exits: whatever is
// still attached is closed, and the embedded engine stops and joins its
// threads, rather than leaving them to the library's own exit handlers,
// which run while the process is already coming down.
void shutdownClient();

}  // namespace db
