/*
 * Opens, creates, drops and closes one client attachment and tracks the transactions made on it.
 * open builds the parameter block on the calling thread and hands the attach itself to
 * fb::runAttach with state shared under a mutex. If the wait gives up, whichever side takes the
 * lock second decides whether the attachment is kept or detached by the helper. detach and the
 * destructor roll back registered transactions first. dropConnection only makes them forget their
 * handles and records a reason that handle() later reports. Each successful open bumps the
 * generation that marks earlier statements stale.
 */
#include "platform/db/database.h"

#include "platform/db/fbapi.h"
#include "platform/db/serverwait.h"
#include "platform/db/transaction.h"

#include <algorithm>
#include <memory>
#include <mutex>

namespace db {

namespace {

// Used both as the connection's character set and as the default character set of a newly created
// database.
constexpr const char *kCharset = "WIN1251";

}  // namespace

Database::Database() = default;

Database::~Database()
{
    try {
        detach();
    } catch (const Error &) {
        // Nothing can be done about a failing detach at this point.
    }
    // Runs even when detach failed, so that no transaction keeps a pointer to this object once it
    // is gone.
    for (Transaction *tr : transactions_) tr->forgetDatabase();
}

Firebird::IAttachment *Database::handle() const
{
    if (!attachment_) {
        // After a dropped connection the recorded reason is reported with a network error code
        // rather than the plain "not connected" message.
        if (!dropped_.isEmpty()) throw Error(dropped_, {isc_network_error});
        throw Error(QStringLiteral("Нет подключения к базе данных."));
    }
    return attachment_;
}

void Database::attach(const ConnectParams &params) { open(params, nullptr); }

const QString &fb::databaseName(const Database &db) { return db.params().dbname; }

void Database::create(const ConnectParams &params, const CreateOptions &options) { open(params, &options); }

namespace {

// What an attach run on the helper thread shares with the thread that
// waits for it: left behind when its server never answers, it detaches
// what it gets by itself.
struct AttachState {
    std::mutex mutex;
    Firebird::IAttachment *attachment = nullptr;
    bool abandoned = false;
};

}  // namespace

void Database::open(const ConnectParams &params, const CreateOptions *create)
{
    if (attachment_) throw Error(QStringLiteral("Database is already connected"));
    // The block is built once here and copied into the work lambda, so the helper never touches
    // params.
    const QByteArray dpb = fb::guarded([&] {
        fb::Status st;
        Firebird::IXpbBuilder *builder = fb::util()->getXpbBuilder(&st, Firebird::IXpbBuilder::DPB, nullptr, 0);
        try {
            // Every string of the block, the file name included, in UTF-8.
            builder->insertTag(&st, isc_dpb_utf8_filename);
            builder->insertString(&st, isc_dpb_user_name, params.user.toUtf8().constData());
            if (!params.password.isEmpty())
                builder->insertString(&st, isc_dpb_password, params.password.toUtf8().constData());
            if (!params.role.isEmpty())
                builder->insertString(&st, isc_dpb_sql_role_name, params.role.toUtf8().constData());
            builder->insertString(&st, isc_dpb_lc_ctype, kCharset);
            builder->insertInt(&st, isc_dpb_sql_dialect, 3);
            if (create) {
                builder->insertInt(&st, isc_dpb_page_size, create->pageSize);
                builder->insertString(&st, isc_dpb_set_db_charset, kCharset);
                builder->insertInt(&st, isc_dpb_force_write, create->forcedWrites ? 1 : 0);
            }
            const QByteArray bytes(reinterpret_cast<const char *>(builder->getBuffer(&st)),
                                   qsizetype(builder->getBufferLength(&st)));
            builder->dispose();
            return bytes;
        } catch (...) {
            // The builder is disposed on both the normal and the failing path before the error
            // propagates.
            builder->dispose();
            throw;
        }
    });
    const QByteArray name = params.dbname.toUtf8();
    const bool creating = create != nullptr;
    auto state = std::make_shared<AttachState>();
    // Everything is captured by value and the state is held by shared pointer, so the work can
    // still run safely after open has thrown and returned.
    const auto work = [state, name, dpb, creating] {
        Firebird::IAttachment *att = fb::guarded([&] {
            fb::Status st;
            Firebird::IProvider *provider = fb::master()->getDispatcher();
            const auto *buf = reinterpret_cast<const unsigned char *>(dpb.constData());
            try {
                Firebird::IAttachment *made =
                    creating ? provider->createDatabase(&st, name.constData(), unsigned(dpb.size()), buf)
                             : provider->attachDatabase(&st, name.constData(), unsigned(dpb.size()), buf);
                // The provider is released whether the attach succeeded or threw.
                fb::release(provider);
                return made;
            } catch (...) {
                fb::release(provider);
                throw;
            }
        });
        // Decides the race with the waiting thread: an attachment is stored only while someone
        // still waits for it.
        const std::lock_guard lock(state->mutex);
        if (!state->abandoned) {
            state->attachment = att;
            return;
        }
        // Nobody waits for this attachment any more.
        try {
            fb::Status st;
            att->detach(&st);
        } catch (const Firebird::FbException &) {
            // A failed detach leaves the interface alive, so it is released instead.
            att->release();
        }
    };
    try {
        // If runAttach throws, the lock settles the outcome. When no attachment has been stored
        // yet, abandoned is set so the helper detaches whatever it later gets. When one has
        // arrived, the error is swallowed and the attachment is kept.
        fb::runAttach(params.dbname, work);
    } catch (...) {
        // A failed attach may have loaded the engine too.
        fb::keepEngineLoaded();
        const std::lock_guard lock(state->mutex);
        if (!state->attachment) {
            state->abandoned = true;
            throw;
        }
        // Back just as the wait gave up: the attachment is there.
    }
    fb::keepEngineLoaded();
    attachment_ = state->attachment;
    dropped_.clear();
    params_ = params;
    onServer_ = isServerDatabase(params.dbname);
    // Statements prepared under a lower generation are treated as stale.
    ++generation_;
}

void Database::dropConnection(const QString &reason)
{
    if (!attachment_) return;
    // Transactions drop their handles before the attachment goes, because none of them can be used
    // on it any more.
    for (Transaction *tr : transactions_) tr->forgetHandle();
    fb::release(attachment_);
    // Kept until the next successful open clears it; handle() throws with it meanwhile.
    dropped_ = reason;
}

void Database::detach()
{
    if (!attachment_) return;
    for (Transaction *tr : transactions_) {
        try {
            // A rollback error is ignored so that every transaction gets its turn before the
            // detach.
            tr->rollback();
        } catch (const Error &) {
            // The detach below ends it anyway.
        }
    }
    // A rollback whose server did not answer has dropped the connection.
    if (!attachment_) return;
    // A local copy is needed because a watched call that times out can clear attachment_ through
    // dropConnection.
    Firebird::IAttachment *att = attachment_;
    try {
        fb::call(*this, [&] {
            fb::Status st;
            att->detach(&st);  // releases the interface on success
        });
        attachment_ = nullptr;
    } catch (const Error &) {
        // Gone already when the detach dropped the connection.
        if (attachment_) {
            attachment_ = nullptr;
            att->release();
        }
        throw;
    }
}

void Database::registerTransaction(Transaction *tr) { transactions_.push_back(tr); }

void Database::unregisterTransaction(Transaction *tr)
{
    // Removes every occurrence of the pointer; an unregistered pointer leaves the list unchanged.
    transactions_.erase(std::remove(transactions_.begin(), transactions_.end(), tr), transactions_.end());
}

void shutdownClient()
{
    fb::guarded([] {
        fb::Status st;
        Firebird::IProvider *dispatcher = fb::master()->getDispatcher();
        try {
            dispatcher->shutdown(&st, 0, fb_shutrsn_app_stopped);
        } catch (...) {
            // The dispatcher is released on the failing path as well before rethrowing.
            dispatcher->release();
            throw;
        }
        dispatcher->release();
    });
}

}  // namespace db
