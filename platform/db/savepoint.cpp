#include "platform/db/savepoint.h"

#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/db/fbapi.h"
#include "platform/db/transaction.h"

#include <atomic>
#include <vector>

namespace db {

namespace {

// Marks of one transaction may nest (a dialog opened from a dialog): each
// gets a name of its own.
QString nextName()
{
    static std::atomic<quint64> counter{0};
    return QStringLiteral("SP_%1").arg(++counter);
}

}  // namespace

Savepoint::Savepoint(Transaction &tr) : tr_(tr), name_(nextName())
{
    run(QStringLiteral("SAVEPOINT ") + name_);
    generation_ = tr_.generation();
    open_ = true;
}

Savepoint::~Savepoint() { abandon(); }

void Savepoint::abandon()
{
    if (!isOpen()) return;
    try {
        rollback();
    } catch (const std::exception &e) {
        // The part stays in the transaction: committed, it would store half
        // of what its dialog wrote.
        open_ = false;
        const auto *error = dynamic_cast<const Error *>(&e);
        tr_.refuseCommit(QStringLiteral("Изменения не сохранены: после сбоя не удалось отменить часть записанного, "
                                        "а без этого сохранить остальное нельзя. Закройте окно без сохранения.\n\n") +
                         (error ? error->shownText() : QString::fromUtf8(e.what())));
    }
}

bool Savepoint::isOpen() const
{
    // A transaction that has ended (or started again) since has no mark.
    return open_ && tr_.isActive() && tr_.generation() == generation_;
}

void Savepoint::release()
{
    if (!isOpen()) return;
    run(QStringLiteral("RELEASE SAVEPOINT ") + name_);
    open_ = false;
}

void Savepoint::rollback()
{
    if (!isOpen()) return;
    run(QStringLiteral("ROLLBACK TO SAVEPOINT ") + name_);
    open_ = false;
}

void Savepoint::run(const QString &statement)
{
    Database &db = tr_.database();
    Firebird::IAttachment *att = db.handle();
    Firebird::ITransaction *tra = tr_.handle();
    const QByteArray text = statement.toLatin1();
    fb::call(db, [&] {
        fb::Status st;
        att->execute(&st, tra, unsigned(text.size()), text.constData(), 3, nullptr, nullptr, nullptr, nullptr);
    });
}

void runAsPart(Transaction &tr, const std::function<void()> &work, std::initializer_list<DataSet *> sets)
{
    std::vector<std::pair<DataSet *, DataSet::Kept>> kept;
    for (DataSet *ds : sets) kept.emplace_back(ds, ds->keep());
    Savepoint part(tr);
    try {
        work();
        part.release();
    } catch (...) {
        // The database first: the rows put back are then the rows stored.
        part.abandon();
        for (auto &[ds, before] : kept) ds->restore(before);
        throw;
    }
}

void writeAsPart(DataSet &ds, const std::function<void()> &write)
{
    if (ds.leavesWritesToCommit())
        runAsPart(ds.updateTransaction(), write, {&ds});
    else
        write();
}

}  // namespace db
