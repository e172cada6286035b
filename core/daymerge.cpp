#include "core/daymerge.h"

#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/db/transaction.h"

#include <QDebug>

namespace {

// Runs one merge procedure without waiting for a lock: another merge at
// work leaves the rows to the next one.
void runMerge(db::Database &database, const QString &procedure, const QString &failure)
{
    try {
        db::TransactionParams params;
        params.lockTimeout = 0;
        db::Transaction tr(database, params);
        db::Query merge(tr, QStringLiteral(R"(execute procedure "%1")").arg(procedure));
        merge.exec();
        tr.commit();
    } catch (const std::exception &e) {
        qWarning().noquote() << failure.arg(QString::fromUtf8(e.what()));
    }
}

}  // namespace

void MergeTransactionDays(db::Database &database)
{
    runMerge(database, QStringLiteral("CardTransactionDay_Merge"),
             QStringLiteral("Дневные итоги журнала операций по картам не сведены:\n%1"));
    runMerge(database, QStringLiteral("TankBookDay_Merge"), QStringLiteral("Дни книги резервуаров не сведены:\n%1"));
}
