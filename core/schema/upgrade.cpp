#include "core/schema/schema.h"

#include "core/daymerge.h"
#include "platform/db/columninfo.h"
#include "platform/db/query.h"
#include "platform/db/transaction.h"

#include <QDebug>
#include <QRegularExpression>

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

// The journals' sort indexes, and the single-column time indexes that the
// first of each list replaces.
const QString kSortIndexes[] = {
    QStringLiteral("IX_CardTransaction_AzsDate"),  QStringLiteral("IX_CardTransaction_AzsDateDesc"),
    QStringLiteral("IX_CardTransaction_TermDate"), QStringLiteral("IX_CardTransaction_TermDateDesc"),
    QStringLiteral("IX_CardTransaction_CardDate"), QStringLiteral("IX_CardTransaction_CardDateDesc"),
    QStringLiteral("IX_CardTransaction_OrgDate"),  QStringLiteral("IX_CardTransaction_OrgDateDesc"),
    QStringLiteral("IX_CardTransaction_FuelDate"), QStringLiteral("IX_CardTransaction_FuelDateDesc"),
    QStringLiteral("IX_CardTransaction_VolumeId"), QStringLiteral("IX_CardTransaction_VolumeIdDesc"),
    QStringLiteral("IX_FuelSale_DateId"),          QStringLiteral("IX_FuelSale_DateIdDesc"),
    QStringLiteral("IX_FuelSale_AzsDate"),         QStringLiteral("IX_FuelSale_AzsDateDesc"),
    QStringLiteral("IX_FuelSale_FuelDate"),        QStringLiteral("IX_FuelSale_FuelDateDesc"),
    QStringLiteral("IX_FuelSale_VolumeId"),        QStringLiteral("IX_FuelSale_VolumeIdDesc"),
    QStringLiteral("IX_FuelIncome_DateId"),        QStringLiteral("IX_FuelIncome_DateIdDesc"),
    QStringLiteral("IX_FuelIncome_AzsDate"),       QStringLiteral("IX_FuelIncome_AzsDateDesc"),
    QStringLiteral("IX_FuelIncome_FuelDate"),      QStringLiteral("IX_FuelIncome_FuelDateDesc"),
    QStringLiteral("IX_FuelIncome_VolumeId"),      QStringLiteral("IX_FuelIncome_VolumeIdDesc"),
    QStringLiteral("IX_FuelIncome_DocDateId"),     QStringLiteral("IX_FuelIncome_DocDateIdDesc"),
    QStringLiteral("IX_FuelSale_ClientId"),        QStringLiteral("IX_FuelSale_ClientIdDesc"),
    QStringLiteral("IX_FuelIncome_DocId"),         QStringLiteral("IX_FuelIncome_DocIdDesc"),
    QStringLiteral("IX_FuelIncome_SupplierId"),    QStringLiteral("IX_FuelIncome_SupplierIdDesc"),
};
const QString kOldJournalDateIndexes[][2] = {
    {QStringLiteral("IX_FuelSale_Date"), QStringLiteral("IX_FuelSale_DateId")},
    {QStringLiteral("IX_FuelIncome_Date"), QStringLiteral("IX_FuelIncome_DateId")},
};

const QString kBookDayTable = QStringLiteral("TankBookDay");
const QString kBookDayIndex = QStringLiteral("IX_TankBookDay");
const QString kBookMonthTable = QStringLiteral("TankBookMonth");
const QString kBookMonthIndex = QStringLiteral("IX_TankBookMonth");
const QString kBookMergeMark = QStringLiteral("GEN_TankBookMerged");
const QString kBookMerge = QStringLiteral("TankBookDay_Merge");
const QString kBookHistory = QStringLiteral("TankStateHistoryByDate");
// What writes book states and their totals, in the order they must change.
const QString kBookWriters[] = {QStringLiteral("TankBook_Add"), QStringLiteral("TankBook_Remove"),
                                QStringLiteral("Tank_AD"), QStringLiteral("db_clear")};

const QString kMeasuredRule = QStringLiteral("TankStateMeasured");
const QString kStateTrigger = QStringLiteral("TankState_BI");
// What reads measured states besides the book's reader, which changes with it.
const QString kMeasuredReaders[] = {kBookHistory, QStringLiteral("db_clear")};

enum class Kind { Index, Relation, Trigger, Procedure, Generator, Function };

bool defined(db::Transaction &tr, Kind kind, const QString &name)
{
    static const QString sql[] = {
        QStringLiteral(R"(select 1 from rdb$indices where rdb$index_name = :name)"),
        QStringLiteral(R"(select 1 from rdb$relations where rdb$relation_name = :name)"),
        QStringLiteral(R"(select 1 from rdb$triggers where rdb$trigger_name = :name)"),
        QStringLiteral(R"(select 1 from rdb$procedures where rdb$procedure_name = :name)"),
        // generators are named unquoted, so the system table holds them in capitals
        QStringLiteral(R"(select 1 from rdb$generators where rdb$generator_name = upper(:name))"),
        QStringLiteral(R"(select 1 from rdb$functions where rdb$function_name = :name)"),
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
    if (definedNow(database, kind, name)) return;
    db::Transaction tr(database);
    db::executeStatement(tr, SchemaStatement(name));
    tr.commit();
}

void dropOldDateIndex(db::Database &database)
{
    // Kept while a replacement is missing: the journal's periods need one.
    for (const QString &index : kDateIndexes)
        if (!definedNow(database, Kind::Index, index)) return;
    if (!definedNow(database, Kind::Index, kOldDateIndex)) return;
    db::Transaction tr(database);
    db::executeStatement(tr, {QStringLiteral(R"(drop index "%1")").arg(kOldDateIndex), 0});
    tr.commit();
}

// Kept while its replacement is missing: the journal's periods need one.
void dropReplacedIndex(db::Database &database, const QString &old, const QString &replacement)
{
    if (!definedNow(database, Kind::Index, replacement) || !definedNow(database, Kind::Index, old)) return;
    db::Transaction tr(database);
    db::executeStatement(tr, {QStringLiteral(R"(drop index "%1")").arg(old), 0});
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
    if (defined(tr, Kind::Procedure, kMerge)) return;
    if (!defined(tr, Kind::Trigger, kDayTrigger))
        throw Exception(QStringLiteral("В базе данных нет триггера «%1».").arg(kDayTrigger));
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

// The schema script's definition of a routine or trigger, replacing the one
// the database holds.
void createOrAlter(db::Transaction &tr, const QString &name)
{
    db::ScriptStatement statement = SchemaStatement(name);
    static const QRegularExpression create(QStringLiteral(R"(^\s*create\s+)"),
                                           QRegularExpression::CaseInsensitiveOption);
    statement.sql.replace(create, QStringLiteral("create or alter "));
    db::executeStatement(tr, statement);
}

bool columnDefined(db::Database &database, const QString &table, const QString &column)
{
    db::Transaction tr(database, db::TransactionParams::readOnlySnapshot());
    return db::columnExists(tr, table, column);
}

// Adds a column of a later build with its type as the schema script gives it.
void addMissingColumn(db::Database &database, const QString &table, const QString &column, const QString &type)
{
    if (columnDefined(database, table, column)) return;
    db::Transaction tr(database);
    db::executeStatement(tr, {QStringLiteral(R"(alter table "%1" add "%2" %3)").arg(table, column, type), 0});
    tr.commit();
}

/*
  Earlier builds kept the balance itself in every book state and moved
  every later state when a movement came in among older ones. The book now
  keeps each state's own movement and day and month totals, summed when
  read.
  First the writers change (from then on every desk writes deltas and day
  rows); then one snapshot gives each earlier state its delta (from its
  journal row, or for a state the clean-up kept, what its balance adds to
  the one before), and each tank's day and month get what its states moved
  minus what their rows already hold, so a movement stored by another desk
  after the writers changed counts once. The reading procedure and the
  merge procedure change in that same transaction: readers switch to the
  totals when they are complete, and the merge procedure marks the
  work done; of two desks upgrading at once only one can store it.
*/
void recomputeBook(db::Database &database)
{
    if (definedNow(database, Kind::Procedure, kBookMerge)) return;
    {
        db::Transaction tr(database);
        for (const QString &name : kBookWriters) createOrAlter(tr, name);
        tr.commit();
    }
    db::TransactionParams params;
    params.isolation = db::TransactionParams::Isolation::Concurrency;
    db::Transaction tr(database, params);
    if (defined(tr, Kind::Procedure, kBookMerge)) return;
    db::executeStatement(tr, {QStringLiteral(R"(
        update "TankState" s set "Delta" = coalesce(
            (select -v."Volume" from "FuelSale" v where v."Id" = s."FuelOperId"),
            (select v."Volume" from "FuelIncome" v where v."Id" = s."FuelOperId"),
            coalesce(s."Volume", 0) - coalesce(
                (select first 1 p."Volume" from "TankState" p
                  where p."TankId" = s."TankId" and p."Kind" = 'book' and p."Measured" = 1
                    and (p."Date" < s."Date" or (p."Date" = s."Date" and p."TankStateId" < s."TankStateId"))
                  order by p."Date" desc, p."TankStateId" desc), 0))
        where s."Kind" = 'book' and s."Delta" is null)"),
                              0});
    db::executeStatement(
        tr,
        {QStringLiteral(
             R"(update "TankState" set "Volume" = null, "Level" = null where "Kind" = 'book' and "Volume" is not null)"),
         0});
    db::executeStatement(tr, {QStringLiteral(R"(
        insert into "TankBookDay" ("TankId", "Day", "Volume")
        select "TankId", d, sum(v) from (
            select "TankId", cast("Date" as date) as d, sum("Delta") as v
              from "TankState" where "Kind" = 'book' and "TankId" is not null group by 1, 2
            union all
            select "TankId", "Day", -sum("Volume") from "TankBookDay" group by 1, 2) as diff
        group by 1, 2
        having sum(v) <> 0)"),
                              0});
    db::executeStatement(tr, {QStringLiteral(R"(
        insert into "TankBookMonth" ("TankId", "Month", "Volume")
        select "TankId", m, sum(v) from (
            select "TankId", cast("Date" as date) - extract(day from "Date") + 1 as m, sum("Delta") as v
              from "TankState" where "Kind" = 'book' and "TankId" is not null group by 1, 2
            union all
            select "TankId", "Month", -sum("Volume") from "TankBookMonth" group by 1, 2) as diff
        group by 1, 2
        having sum(v) <> 0)"),
                              0});
    // The states now in the totals are folded already.
    db::Query mark(
        tr,
        QStringLiteral(
            R"(select gen_id(GEN_TankBookMerged, gen_id(GEN_TankState_Id, 0) - gen_id(GEN_TankBookMerged, 0)) from rdb$database)"));
    mark.exec();
    createOrAlter(tr, kBookHistory);
    db::executeStatement(tr, SchemaStatement(kBookMerge));
    tr.commit();
}

void upgradeTankBook(db::Database &database)
{
    addMissingColumn(database, QStringLiteral("TankState"), QStringLiteral("Delta"),
                     QStringLiteral("double precision"));
    createMissing(database, Kind::Relation, kBookDayTable);
    createMissing(database, Kind::Index, kBookDayIndex);
    createMissing(database, Kind::Relation, kBookMonthTable);
    createMissing(database, Kind::Index, kBookMonthIndex);
    createMissing(database, Kind::Generator, kBookMergeMark);
    recomputeBook(database);
}

// The trigger of new tank states names the rule once it goes by it.
bool measuredRuleInForce(db::Transaction &tr)
{
    db::Query q(tr, QStringLiteral(R"(select 1 from rdb$triggers
                                      where rdb$trigger_name = :name and rdb$trigger_source containing :rule)"));
    q.setParam(QStringLiteral("name"), kStateTrigger);
    q.setParam(QStringLiteral("rule"), kMeasuredRule);
    q.exec();
    return q.hasRow();
}

// The states above the key `after` (every state for -1) flagged by the rule.
void remeasure(db::Transaction &tr, qint64 after)
{
    db::Query q(tr, QStringLiteral(R"(
        update "TankState" set "Measured" = "TankStateMeasured"("Kind", "Status", "Level", "Volume", "Density")
        where "TankStateId" > :after
          and "Measured" is distinct from "TankStateMeasured"("Kind", "Status", "Level", "Volume", "Density"))"));
    q.setParam(QStringLiteral("after"), after);
    q.exec();
}

/*
  Earlier builds counted every reading of status 0 as measured, the
  all-zero tank blocks of card transactions among them, and no reading of
  any other status. The rule is a function of its own (made before the
  book's step, whose procedures read it), which the trigger, the readers
  and this step share. The trigger and the readers take it and every
  stored state is measured again in one transaction: all change or none
  does, and the trigger naming the rule marks the work done. A desk storing
  meanwhile may have committed rows under the earlier trigger that the
  statement did not see; a second pass after the commit measures those
  again (those stored since it began: the keys grow). A desk whose
  attachment still holds the earlier trigger goes on flagging every reading
  of status 0 until it reconnects, which is why the readers ask the rule
  too; the earlier rule flags a superset of the rule's, so a stale flag
  never hides a measurement.
*/
void remeasureTankStates(db::Database &database)
{
    qint64 before = 0;
    {
        db::Transaction tr(database);
        if (measuredRuleInForce(tr)) return;
        createOrAlter(tr, kStateTrigger);
        for (const QString &name : kMeasuredReaders) createOrAlter(tr, name);
        db::Query last(tr, QStringLiteral("select gen_id(GEN_TankState_Id, 0) from rdb$database"));
        last.exec();
        before = last.value(0).toLongLong();
        remeasure(tr, -1);
        tr.commit();
    }
    db::Transaction tr(database);
    remeasure(tr, before);
    tr.commit();
}

// A reading of a gauge without a density float, which the rule counts and
// the rule of earlier builds did not.
bool densityFreeRuleInForce(db::Transaction &tr)
{
    db::Query q(tr, QStringLiteral(R"(select "TankStateMeasured"('real', 0, 1200, 15000, 0) from rdb$database)"));
    q.exec();
    return q.value(0).toInt() == 1;
}

/*
  Earlier builds' rule counted a reading only with a density above zero, so
  a station whose gauges have no density float never had a measured state.
  The rule's function takes the schema's definition and the stored flags
  that the rule now adds to the earlier one's are set, in one transaction:
  both change or neither does, and the rule answering for such a reading
  marks the work done. The flags are set by the difference of the two rules
  written out, since a routine altered in a transaction runs as before
  until it commits. A routine or trigger compiled with the earlier rule
  keeps it in an attachment until it is itself written again, so the
  trigger and the readers are written again after the commit. Then every
  stored state is measured again by the rule: a desk may have committed
  rows under the earlier rule meanwhile, some of them begun before the
  flags were set. A desk's store that meets the function while it is
  being replaced fails, and the exchange stores the reading again at its
  next run.
*/
void remeasureWithoutDensity(db::Database &database)
{
    if (!definedNow(database, Kind::Function, kMeasuredRule)) return;
    {
        db::Transaction tr(database);
        if (densityFreeRuleInForce(tr)) return;
        createOrAlter(tr, kMeasuredRule);
        db::executeStatement(tr, {QStringLiteral(R"(
            update "TankState" set "Measured" = 1
            where "Kind" = 'real' and "Measured" = 0 and "Status" = 0 and "Level" >= 0 and "Volume" >= 0
              and ("Level" > 0 or "Volume" > 0))"),
                                  0});
        tr.commit();
    }
    {
        db::Transaction tr(database);
        createOrAlter(tr, kStateTrigger);
        for (const QString &name : kMeasuredReaders) createOrAlter(tr, name);
        tr.commit();
    }
    db::Transaction tr(database);
    remeasure(tr, -1);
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

QStringList UpgradeMadeObjects()
{
    QStringList names(std::begin(kDateIndexes), std::end(kDateIndexes));
    names += QStringList(std::begin(kSortIndexes), std::end(kSortIndexes));
    names << kDayTable << kDayIndex << kDayTrigger << kMerge << kBookDayTable << kBookDayIndex << kBookMonthTable
          << kBookMonthIndex << kBookMergeMark.toUpper() << kBookMerge << QStringLiteral("TankState.Delta")
          << kMeasuredRule << QStringLiteral("Terminal.CutLists");
    return names;
}

QStringList UpgradeDatabase(db::Database &database)
{
    QStringList warnings;
    // What a step does, as the operator and the log are told when it
    // fails, with the engine's text beneath.
    const auto step = [&](const QString &what, const std::function<void()> &work) {
        try {
            work();
        } catch (const std::exception &e) {
            const auto *error = dynamic_cast<const Exception *>(&e);
            warnings << QStringLiteral("Не удалось обновить базу данных: %1.\n%2")
                            .arg(what, error ? error->message() : QString::fromUtf8(e.what()));
        }
    };
    const auto createIndex = [](const QString &index) { return QStringLiteral("создать индекс «%1»").arg(index); };
    for (const QString &index : kDateIndexes)
        step(createIndex(index), [&] { createMissing(database, Kind::Index, index); });
    step(QStringLiteral("удалить прежний индекс «%1»").arg(kOldDateIndex), [&] { dropOldDateIndex(database); });
    for (const QString &index : kSortIndexes)
        step(createIndex(index), [&] { createMissing(database, Kind::Index, index); });
    for (const auto &pair : kOldJournalDateIndexes)
        step(QStringLiteral("удалить индекс «%1», заменённый индексом «%2»").arg(pair[0], pair[1]),
             [&] { dropReplacedIndex(database, pair[0], pair[1]); });
    step(QStringLiteral("завести дневные итоги журнала операций по картам («%1»)").arg(kDayTable),
         [&] { upgradeDayTotals(database); });
    step(QStringLiteral("создать функцию «%1», по которой замер резервуара считается измеренным").arg(kMeasuredRule),
         [&] { createMissing(database, Kind::Function, kMeasuredRule); });
    step(QStringLiteral("перевести книгу резервуаров на движения с дневными и месячными итогами («%1», «%2»)")
             .arg(kBookDayTable, kBookMonthTable),
         [&] { upgradeTankBook(database); });
    step(QStringLiteral("заново определить, какие замеры резервуаров считаются измеренными («%1»)").arg(kStateTrigger),
         [&] { remeasureTankStates(database); });
    step(QStringLiteral("считать измеренными показания уровнемеров без поплавка плотности («%1»)").arg(kMeasuredRule),
         [&] { remeasureWithoutDensity(database); });
    step(QStringLiteral("добавить столбец «Terminal».«CutLists»"), [&] {
        addMissingColumn(database, QStringLiteral("Terminal"), QStringLiteral("CutLists"),
                         QStringLiteral("integer default 0"));
    });
    MergeTransactionDays(database);
    return warnings;
}

}  // namespace schema
