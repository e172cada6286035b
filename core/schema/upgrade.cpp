#include "core/schema/schema.h"

#include "platform/db/query.h"
#include "platform/db/transaction.h"

#include <QDebug>

#include <functional>

namespace schema {

namespace {

const QString kDayTable = QStringLiteral("CardTransactionDay");
const QString kDayIndex = QStringLiteral("IX_CardTransactionDay_Day");
const QString kDayTrigger = QStringLiteral("CardTransaction_Day");
const QString kMerge = QStringLiteral("CardTransactionDay_Merge");
const QString kOldDateIndex = QStringLiteral("IX_CardTransaction_Date");
const QString kDateIndexes[] = {QStringLiteral("IX_CardTransaction_DateId"),
                                QStringLiteral("IX_CardTransaction_DateIdDesc")};

enum class Kind { Index, Relation, Trigger, Procedure };

bool defined(db::Transaction &tr, Kind kind, const QString &name)
{
    static const QString sql[] = {
        QStringLiteral(R"(select 1 from rdb$indices where rdb$index_name = :name)"),
        QStringLiteral(R"(select 1 from rdb$relations where rdb$relation_name = :name)"),
        QStringLiteral(R"(select 1 from rdb$triggers where rdb$trigger_name = :name)"),
        QStringLiteral(R"(select 1 from rdb$procedures where rdb$procedure_name = :name)"),
    };
    db::Query q(tr, sql[int(kind)]);
    q.setParam(QStringLiteral("name"), name);
    q.exec();
    return q.hasRow();
}

bool definedNow(db::Database &database, Kind kind, const QString &name)
{
    db::Transaction tr(database, db::TransactionParams::readOnlySnapshot());
    return defined(tr, kind, name);
}

// Creates the object as the schema script defines it, when it is missing.
void createMissing(db::Database &database, Kind kind, const QString &name)
{
    if (definedNow(database, kind, name))
        return;
    db::Transaction tr(database);
    db::executeStatement(tr, SchemaStatement(name));
    tr.commit();
}

void dropOldDateIndex(db::Database &database)
{
    // Kept while a replacement is missing: the journal's periods need one.
    for (const QString &index : kDateIndexes)
        if (!definedNow(database, Kind::Index, index))
            return;
    if (!definedNow(database, Kind::Index, kOldDateIndex))
        return;
    db::Transaction tr(database);
    db::executeStatement(tr, {QStringLiteral(R"(drop index "%1")").arg(kOldDateIndex), 0});
    tr.commit();
}

/*
  The totals start from the journal as it stands, taken in one snapshot
  after the trigger is in force. A transaction stored by another workstation
  between the trigger's commit and the snapshot is already in the day rows
  (its trigger wrote them) and in the journal, so each day gets the journal's
  figures minus what its rows already hold, and counts it once.
  The merge procedure is created in the same transaction and marks the
  totals complete: a run that found it missing corrects again (the
  correction of exact totals is nothing), and of two workstations correcting
  at once only one can store the procedure, so the other's correction is
  rolled back with it.
*/
void correctDayTotals(db::Database &database)
{
    db::TransactionParams params;
    params.isolation = db::TransactionParams::Isolation::Concurrency;
    db::Transaction tr(database, params);
    if (defined(tr, Kind::Procedure, kMerge))
        return;
    if (!defined(tr, Kind::Trigger, kDayTrigger))
        throw Exception(QStringLiteral("The trigger %1 is missing").arg(kDayTrigger));
    db::Query correct(tr, QStringLiteral(R"(
        insert into "CardTransactionDay" ("Day", "Cnt", "Volume", "Money")
        select d, sum(c), sum(v), sum(m) from (
            select cast("Date" as date) as d, count(*) as c, sum(coalesce("Volume", 0)) as v,
                   sum(coalesce("Money", 0)) as m
              from "CardTransaction" group by 1
            union all
            select "Day", -sum("Cnt"), -sum("Volume"), -sum("Money")
              from "CardTransactionDay" group by 1) as diff
        group by d
        having sum(c) <> 0 or sum(v) <> 0 or sum(m) <> 0)"));
    correct.exec();
    db::executeStatement(tr, SchemaStatement(kMerge));
    tr.commit();
}

void upgradeDayTotals(db::Database &database)
{
    createMissing(database, Kind::Relation, kDayTable);
    createMissing(database, Kind::Index, kDayIndex);
    createMissing(database, Kind::Trigger, kDayTrigger);
    correctDayTotals(database);
}

}  // namespace

QStringList UpgradeDatabase(db::Database &database)
{
    QStringList warnings;
    const auto step = [&](const QString &what, const std::function<void()> &work) {
        try {
            work();
        } catch (const std::exception &e) {
            warnings << QStringLiteral("Upgrading the database (%1): %2").arg(what, QString::fromUtf8(e.what()));
        }
    };
    for (const QString &index : kDateIndexes)
        step(index, [&] { createMissing(database, Kind::Index, index); });
    step(kOldDateIndex, [&] { dropOldDateIndex(database); });
    step(kDayTable, [&] { upgradeDayTotals(database); });
    MergeTransactionDays(database);
    return warnings;
}

void MergeTransactionDays(db::Database &database)
{
    try {
        db::TransactionParams params;
        params.lockTimeout = 0;  // another merge at work: leave the rows to the next one
        db::Transaction tr(database, params);
        db::Query merge(tr, QStringLiteral(R"(execute procedure "CardTransactionDay_Merge")"));
        merge.exec();
        tr.commit();
    } catch (const std::exception &e) {
        qWarning().noquote() << QStringLiteral("Day totals were not merged: %1").arg(QString::fromUtf8(e.what()));
    }
}

}  // namespace schema
