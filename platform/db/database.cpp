#include "platform/db/database.h"

#include "platform/db/fbapi.h"
#include "platform/db/transaction.h"

#include <algorithm>

namespace db {

namespace {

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
    for (Transaction *tr : transactions_) tr->forgetDatabase();
}

Firebird::IAttachment *Database::handle() const
{
    if (!attachment_) throw Error(QStringLiteral("Database is not connected"));
    return attachment_;
}

void Database::attach(const ConnectParams &params) { open(params, nullptr); }

void Database::create(const ConnectParams &params, const CreateOptions &options) { open(params, &options); }

void Database::open(const ConnectParams &params, const CreateOptions *create)
{
    if (attachment_) throw Error(QStringLiteral("Database is already connected"));
    fb::guarded([&] {
        fb::Status st;
        Firebird::IXpbBuilder *dpb = fb::util()->getXpbBuilder(&st, Firebird::IXpbBuilder::DPB, nullptr, 0);
        Firebird::IProvider *provider = nullptr;
        try {
            // Every string of the block, the file name included, in UTF-8.
            dpb->insertTag(&st, isc_dpb_utf8_filename);
            dpb->insertString(&st, isc_dpb_user_name, params.user.toUtf8().constData());
            if (!params.password.isEmpty())
                dpb->insertString(&st, isc_dpb_password, params.password.toUtf8().constData());
            if (!params.role.isEmpty()) dpb->insertString(&st, isc_dpb_sql_role_name, params.role.toUtf8().constData());
            dpb->insertString(&st, isc_dpb_lc_ctype, kCharset);
            dpb->insertInt(&st, isc_dpb_sql_dialect, 3);
            if (create) {
                dpb->insertInt(&st, isc_dpb_page_size, create->pageSize);
                dpb->insertString(&st, isc_dpb_set_db_charset, kCharset);
                dpb->insertInt(&st, isc_dpb_force_write, create->forcedWrites ? 1 : 0);
            }
            provider = fb::master()->getDispatcher();
            const QByteArray name = params.dbname.toUtf8();
            const unsigned len = dpb->getBufferLength(&st);
            const unsigned char *buf = dpb->getBuffer(&st);
            attachment_ = create ? provider->createDatabase(&st, name.constData(), len, buf)
                                 : provider->attachDatabase(&st, name.constData(), len, buf);
        } catch (...) {
            dpb->dispose();
            fb::release(provider);
            throw;
        }
        dpb->dispose();
        fb::release(provider);
    });
    params_ = params;
    ++generation_;
}

void Database::detach()
{
    if (!attachment_) return;
    for (Transaction *tr : transactions_) {
        try {
            tr->rollback();
        } catch (const Error &) {
            // The detach below ends it anyway.
        }
    }
    Firebird::IAttachment *att = attachment_;
    attachment_ = nullptr;
    try {
        fb::guarded([&] {
            fb::Status st;
            att->detach(&st);  // releases the interface on success
        });
    } catch (const Error &) {
        att->release();
        throw;
    }
}

void Database::registerTransaction(Transaction *tr) { transactions_.push_back(tr); }

void Database::unregisterTransaction(Transaction *tr)
{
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
            dispatcher->release();
            throw;
        }
        dispatcher->release();
    });
}

}  // namespace db
