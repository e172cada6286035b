/*
 * Carries one Firebird transaction for a Database. The handle starts lazily through handle() or
 * start(), every server call goes through fb::call, and commit or rollback clear the handle so
 * isActive() turns false. The Database registers each transaction and, through forgetDatabase or
 * forgetHandle, drops its handle when the attachment or the connection goes. A refusal set by
 * refuseCommit blocks commits until a rollback, a retaining rollback or a new start clears it.
 */
#include "platform/db/transaction.h"

#include "platform/db/database.h"
#include "platform/db/fbapi.h"
#include "platform/db/query.h"

namespace db {

Transaction::Transaction(Database &db, TransactionParams params) : db_(&db), params_(params)
{
    db_->registerTransaction(this);
}

Transaction::~Transaction()
{
    cached_.clear();  // the statements go before the transaction they ran in
    // A destructor must not throw: when the rollback fails with Error, the handle is given up
    // through fb::release instead.
    try {
        rollback();
    } catch (const Error &) {
        fb::release(handle_);
    }
    if (db_) db_->unregisterTransaction(this);
}

Query &Transaction::cached(const QString &sql)
{
    // operator[] inserts an empty pointer for new text. A statement is prepared once per exact
    // text, so texts that differ only in spacing get separate entries.
    std::shared_ptr<Query> &q = cached_[sql];
    if (!q) q = std::make_shared<Query>(*this, sql);
    q->close();
    q->clearParams();
    return *q;
}

Database &Transaction::database() const
{
    if (!db_) throw Error(QStringLiteral("Transaction has no database"));
    return *db_;
}

void Transaction::forgetDatabase()
{
    fb::release(handle_);
    refusal_.clear();
    db_ = nullptr;
}

void Transaction::forgetHandle()
{
    fb::release(handle_);
    refusal_.clear();
}

void Transaction::start()
{
    if (handle_) throw Error(QStringLiteral("Transaction is already active"));
    refusal_.clear();
    Database &db = database();
    Firebird::IAttachment *att = db.handle();
    fb::call(db, [&] {
        fb::Status st;
        Firebird::IXpbBuilder *tpb = fb::util()->getXpbBuilder(&st, Firebird::IXpbBuilder::TPB, nullptr, 0);
        // The builder is disposed on both the failing path and the normal path.
        try {
            tpb->insertTag(&st, params_.readOnly ? isc_tpb_read : isc_tpb_write);
            if (params_.isolation == TransactionParams::Isolation::ReadCommitted) {
                tpb->insertTag(&st, isc_tpb_read_committed);
                tpb->insertTag(&st, isc_tpb_rec_version);
            } else {
                tpb->insertTag(&st, isc_tpb_concurrency);
            }
            // With the default lockTimeout of 5, the block asks to wait up to 5 seconds for a
            // locked row; 0 or less asks not to wait.
            if (params_.lockTimeout > 0) {
                tpb->insertTag(&st, isc_tpb_wait);
                tpb->insertInt(&st, isc_tpb_lock_timeout, params_.lockTimeout);
            } else {
                tpb->insertTag(&st, isc_tpb_nowait);
            }
            handle_ = att->startTransaction(&st, tpb->getBufferLength(&st), tpb->getBuffer(&st));
        } catch (...) {
            tpb->dispose();
            throw;
        }
        tpb->dispose();
    });
    // Reached only when fb::call returns, so a start that throws does not add a generation.
    ++generation_;
}

Firebird::ITransaction *Transaction::handle()
{
    if (!handle_) start();
    return handle_;
}

void Transaction::refuseCommit(const QString &reason)
{
    // A refusal is recorded only while the transaction is active; on an inactive one it is
    // dropped, and start clears any earlier one.
    if (handle_) refusal_ = reason;
}

void Transaction::checkCommit() const
{
    if (!refusal_.isEmpty()) throw Error(refusal_);
}

void Transaction::commit()
{
    if (!handle_) return;
    checkCommit();
    fb::call(database(), [&] {
        fb::Status st;
        // handle_ is cleared only after commit returns. If commit throws, the transaction stays
        // active and can still be rolled back.
        handle_->commit(&st);  // releases the interface on success
        handle_ = nullptr;
    });
    refusal_.clear();
}

void Transaction::rollback()
{
    if (!handle_) return;
    // Nothing to ask of a server whose connection has gone.
    if (!db_ || !db_->isAttached()) {
        fb::release(handle_);
        refusal_.clear();
        return;
    }
    fb::call(*db_, [&] {
        fb::Status st;
        handle_->rollback(&st);
        handle_ = nullptr;
    });
    refusal_.clear();
}

void Transaction::commitRetaining()
{
    checkCommit();
    // When inactive, handle() starts a fresh transaction here, and that start is what moves
    // generation_; the retaining commit itself does not.
    Firebird::ITransaction *tr = handle();
    fb::call(database(), [&] {
        fb::Status st;
        tr->commitRetaining(&st);
    });
}

void Transaction::rollbackRetaining()
{
    Firebird::ITransaction *tr = handle();
    fb::call(database(), [&] {
        fb::Status st;
        tr->rollbackRetaining(&st);
    });
    refusal_.clear();
}

}  // namespace db
