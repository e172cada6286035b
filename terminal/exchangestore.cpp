/*
 * Reads a terminal's configuration and writes an exchange's results through the one transaction
 * held in TTerminalDatabase. Most steps call Restart first, so whatever an earlier handler left
 * open is rolled back, and end with a commit. Steps that write roll back on failure and rethrow
 * with text naming the record or tank. Card and auto lists are read in slices through a cursor
 * kept in load_, so a long list can be loaded across several calls, each bounded by a deadline.
 * Transaction records are mapped to database ids by resolveTransIds against the lists loadTerminal
 * filled, so loadTerminal must run before saveTransactions.
 */
#include "terminal/exchangestore.h"

#include "core/card.h"
#include "core/daymerge.h"
#include "platform/base/exception.h"
#include "platform/db/columninfo.h"
#include "platform/db/error.h"
#include "platform/db/query.h"
#include "terminal/terminal.h"
#include "terminal/terminalmsg.h"

#include <QDateTime>

#include <memory>

namespace {

// Ids of 0 or below, which is how resolveTransIds leaves unresolved ones, go to the procedure as
// NULL.
QVariant PositiveOrNull(int id) { return id > 0 ? QVariant(id) : QVariant(); }

// Releasing a failed step's locks at once spares other writers a wait
// until the next exchange.
void RollbackQuietly(db::Transaction &tr)
{
    // Any error from the rollback itself is swallowed, so the caller's original failure is what
    // gets thrown.
    try {
        tr.rollback();
    } catch (...) {}
}

}  // namespace

// ---------------------------------------------------------------- shared database objects

TTerminalDatabase::TTerminalDatabase(db::Database &Database) : Database(Database), Transaction(Database) {}

void TTerminalDatabase::Restart()
{
    if (Transaction.isActive()) Transaction.rollback();
    Transaction.start();
}

bool TTerminalDatabase::KeepsListMarks()
{
    // The answer is cached only after a successful check. A failed check leaves FListMarksKnown
    // false, so the next call asks again.
    if (FListMarksKnown) return FKeepsListMarks;
    try {
        // A read-only snapshot transaction of its own, so the check leaves the shared Transaction
        // untouched.
        db::Transaction tr(Database, db::TransactionParams::readOnlySnapshot());
        FKeepsListMarks = db::columnExists(tr, QStringLiteral("Terminal"), QStringLiteral("CutLists"));
        tr.commit();
        FListMarksKnown = true;
    } catch (const std::exception &) {
        // Unknown for now: the mark's own read or store then tells.
        return true;
    }
    return FKeepsListMarks;
}

// ---------------------------------------------------------------- identifiers

TransIds resolveTransIds(const TTrans &trans, const QList<TFuelRec> &fuels, const QList<TTankRec> &tanks,
                         const QList<TPumpRec> &pumps)
{
    // Every lookup takes the first matching entry, and ids with no match stay 0. Example: a record
    // with TankNo 0 and FuelNo 0 on pump 2, nozzle 1 matches no tank or fuel directly, so it takes
    // pump 2/1's TankId and then that tank's FuelId.
    TransIds ids;
    for (const TFuelRec &f : fuels)
        if (f.FuelNo == trans.FuelNo) {
            ids.fuelId = f.FuelId;
            break;
        }
    for (const TTankRec &t : tanks)
        if (t.TankNo == trans.TankNo) {
            ids.tankId = t.TankId;
            break;
        }
    for (const TPumpRec &p : pumps)
        if (p.PumpNo == trans.PumpNo && p.NozzleNo == trans.NozzleNo) {
            ids.pumpId = p.PumpId;
            // The nozzle's tank fills in only when the record's tank number matched nothing; a
            // resolved tank is never overridden.
            if (ids.tankId == 0) {
                ids.tankId = p.TankId;
                // The fuel falls back to the tank's only when both the record's tank and its fuel
                // were unresolved. A known fuel with an unknown tank keeps its own fuel.
                if (ids.fuelId == 0)
                    for (const TTankRec &t : tanks)
                        if (t.TankId == ids.tankId) {
                            ids.fuelId = t.FuelId;
                            break;
                        }
            }
            break;
        }
    return ids;
}

// ---------------------------------------------------------------- the store

ExchangeStore::ExchangeStore(TTerminalDatabase &database, int terminalId) : database_(database), terminalId_(terminalId)
{}

ExchangeStore::~ExchangeStore() = default;

void ExchangeStore::loadTerminal(TTerminal &terminal)
{
    db::Transaction &tr = database_.Transaction;
    database_.Restart();

    // A left join, so a terminal with no station still yields its row.
    const QVector<db::Record> row = db::selectAll(
        tr, QStringLiteral(R"(select t."SerialNo", t."Name", t."Flags", t."NetAdr", t."Pid", a."Name" as "Azs"
                          from "Terminal" t left join "Azs" a on a."AzsId" = t."AzsId"
                          where t."TerminalId" = :id)"),
        {{QStringLiteral("id"), terminalId_}});
    // When the terminal's row is missing, the fixed fields keep their prior values; the fuel, tank
    // and nozzle lists are still read.
    if (!row.isEmpty()) {
        const db::Record &r = row.first();
        terminal.SerialNo = r.asString(QStringLiteral("SerialNo"));
        terminal.Name = r.asString(QStringLiteral("Name"));
        terminal.Flags = r.asInteger(QStringLiteral("Flags"));
        terminal.NetAdr = r.asInteger(QStringLiteral("NetAdr"));
        terminal.AzsName = r.asString(QStringLiteral("Azs"));
        // Only the last four digits of the trimmed Pid count: "123456" gives 3456, and text that
        // does not parse gives 0.
        terminal.Version = r.asString(QStringLiteral("Pid")).trimmed().toInt() % 10000;
    }

    for (const db::Record &r :
         db::selectAll(tr, QStringLiteral(R"(select "FuelId", "FuelNo", "FuelName" from "Fuel")"))) {
        // Rows are appended to whatever the terminal's lists already hold.
        TFuelRec f;
        f.FuelId = r.asInteger(QStringLiteral("FuelId"));
        f.FuelNo = r.asInteger(QStringLiteral("FuelNo"));
        // Names are cut to the 30 characters the fuel record allows.
        f.FuelName = r.asString(QStringLiteral("FuelName")).left(30);
        terminal.Fuels.append(f);
    }

    // The terminal's own gauged tanks and the tanks its nozzles draw from.
    for (const db::Record &r :
         db::selectAll(tr, QStringLiteral(R"(select t."TankId", t."TankNo", t."TerminalId", t."FuelId" from "Tank" t
                               where t."TerminalId" = :terminalId
                                  or t."TankId" in (select p."TankId" from "Pump" p
                                                    where p."TerminalId" = :terminalId))"),
                       {{QStringLiteral("terminalId"), terminalId_}})) {
        TTankRec t;
        t.TankId = r.asInteger(QStringLiteral("TankId"));
        t.TankNo = r.asInteger(QStringLiteral("TankNo"));
        t.FuelId = r.asInteger(QStringLiteral("FuelId"));
        // A tank counts as gauged when its row's TerminalId is positive, which a tank reached only
        // through a nozzle need not have.
        t.Gauged = r.asInteger(QStringLiteral("TerminalId")) > 0;
        terminal.Tanks.append(t);
    }

    for (const db::Record &r :
         db::selectAll(tr, QStringLiteral(R"(select "PumpId", "PumpNo", "NozzleNo", "TankId" from "Pump"
                               where "TerminalId" = :terminalId)"),
                       {{QStringLiteral("terminalId"), terminalId_}})) {
        TPumpRec p;
        p.PumpId = r.asInteger(QStringLiteral("PumpId"));
        p.PumpNo = r.asInteger(QStringLiteral("PumpNo"));
        p.NozzleNo = r.asInteger(QStringLiteral("NozzleNo"));
        p.TankId = r.asInteger(QStringLiteral("TankId"));
        terminal.Pumps.append(p);
    }
    // The commit only closes the read transaction; nothing was written.
    tr.commit();
}

std::optional<int> ExchangeStore::cutLists()
{
    // Without the column there is nothing to read, so this is reported as no answer rather than as
    // 0.
    if (!database_.KeepsListMarks()) return std::nullopt;
    try {
        db::TransactionParams params;
        params.readOnly = true;
        db::Transaction tr(database_.Database, params);
        const QVector<db::Record> rows =
            db::selectAll(tr, QStringLiteral(R"(select "CutLists" from "Terminal" where "TerminalId" = :id)"),
                          {{QStringLiteral("id"), terminalId_}});
        tr.commit();
        // A missing terminal row reads as 0, meaning no list is cut.
        return rows.isEmpty() ? 0 : rows.first().asInteger(QStringLiteral("CutLists"));
    } catch (const std::exception &) {
        // A failed read gives no answer instead of throwing, so callers treat the mark as unknown.
        return std::nullopt;
    }
}

void ExchangeStore::markList(int list, bool cut)
{
    if (!database_.KeepsListMarks()) return;
    database_.Restart();
    // Cutting ORs the list's bits in and marking whole ANDs them out, with a NULL column taken as
    // 0. With CutLists 3, marking list 1 whole leaves 2, and cutting list 1 again makes 3.
    db::Query q(
        database_.Transaction,
        cut ? QStringLiteral(R"(update "Terminal" set "CutLists" = bin_or(coalesce("CutLists", 0), :list)
                                        where "TerminalId" = :id)")
            : QStringLiteral(R"(update "Terminal" set "CutLists" = bin_and(coalesce("CutLists", 0), bin_not(:list))
                                        where "TerminalId" = :id)"));
    q.setParam(QStringLiteral("list"), list);
    q.setParam(QStringLiteral("id"), terminalId_);
    try {
        q.exec();
        database_.Transaction.commit();
    } catch (...) {
        // The row's lock must not outlive the step.
        if (database_.Transaction.isActive()) database_.Transaction.rollback();
        throw;
    }
}

uint32_t ExchangeStore::lastTransNo()
{
    database_.Restart();
    const QVector<db::Record> rows = db::selectAll(
        database_.Transaction, QStringLiteral(R"(select "LastTransNo" from "Terminal" where "TerminalId" = :id)"),
        {{QStringLiteral("id"), terminalId_}});
    // The column is read as 64-bit and narrowed to 32 bits to match TTrans::TransNo; a missing row
    // gives 0.
    const uint32_t last = rows.isEmpty() ? 0 : uint32_t(rows.first().asInt64(QStringLiteral("LastTransNo")));
    database_.Transaction.commit();
    return last;
}

void ExchangeStore::beginLoad(const QString &sql)
{
    // The previous cursor is released before Restart rolls back the transaction it was opened in,
    // so no cursor outlives its transaction.
    load_.reset();
    database_.Restart();
    load_ = std::make_unique<db::Query>(database_.Transaction, sql);
    load_->open();
    // The load's start time is kept so that every card of this load carries its limits as of the
    // same moment.
    loadStart_ = QDateTime::currentDateTime();
}

bool ExchangeStore::nextLoaded()
{
    // Precondition: a load is open, which means beginLoad ran and no later call has yet reached
    // the end.
    if (load_->next()) return true;
    load_.reset();
    return false;
}

bool ExchangeStore::loadCards(bool begin, TCardList &cards, const QDeadlineTimer &until)
{
    // Card ids of 0 and below are left out. Cards are ordered by organisation name, then by owner,
    // both case-insensitively.
    if (begin)
        beginLoad(QStringLiteral(R"(select c."CardId" as "Id", c."CardNo", o."OrgId", o."Name" as "OrgName", c."Type",
                                     c."Enabled", c."Owner", c."Pin", c."Description", c."Expire"
                              from "Card" c left join "Organization" o on o."OrgId" = c."OrgId"
                              where c."CardId" > 0
                              order by upper(o."Name"), upper(c."Owner"))"));
    // The do-while appends at least one row per call even when the deadline has already passed, so
    // each slice makes progress. A false return means rows remain, and a following call with begin
    // false carries on from the same cursor.
    do {
        if (!nextLoaded()) return true;
        cards.push_back(std::make_unique<TCard>(load_->record(), database_.Transaction, loadStart_));
    } while (!until.hasExpired());
    return false;
}

bool ExchangeStore::loadAutos(bool begin, QList<TAutoRec> &autos, const QDeadlineTimer &until)
{
    if (begin) beginLoad(QStringLiteral(R"(select "AutoId", "Pin", "Number" from "Auto")"));
    do {
        if (!nextLoaded()) return true;
        const db::Record &r = load_->record();
        TAutoRec a;
        // Columns are read by position, so the select must keep AutoId, Pin and Number in that
        // order. Pin and Number are cut to the lengths TAutoRec allows.
        a.AutoId = r.value(0).toInt();
        a.Pin = r.value(1).toString().left(20);
        a.Number = r.value(2).toString().left(50);
        autos.append(a);
    } while (!until.hasExpired());
    return false;
}

void ExchangeStore::saveTransactions(const QList<TTrans> &batch, const TTerminal &terminal)
{
    // Points at the record being stored, so a failure inside the loop names its TransNo. It is
    // cleared after each record, so a failure at commit reports the bare error.
    const TTrans *current = nullptr;
    try {
        database_.Restart();
        db::Transaction &tr = database_.Transaction;
        // Both queries are prepared once and reused for every record of the batch.
        db::Query findCardQuery(
            tr, QStringLiteral(R"(select "CardId" as "Id", "CardNo", "Owner", "Type", "Enabled", "Pin", "Expire"
                              from "Card" where "CardNo" = :no)"));
        db::Query store(
            tr, QStringLiteral(R"(execute procedure "Terminal_Add_Transaction"(:TerminalId, :TerminalTransNo, :CardNo,
                :PumpId, :TankId, :FuelId, :Operation, :Volume, :AutoType, :Auto, :CurLimit, :CurRest,
                :DateBegin, :DateEnd, :CounterBegin, :CounterEnd,
                :TankStatusBegin, :LevelBegin, :VolumeBegin, :TemperatureBegin, :DensityBegin, :WaterLevelBegin,
                :TankStatusEnd, :LevelEnd, :VolumeEnd, :TemperatureEnd, :DensityEnd, :WaterLevelEnd))"));

        for (const TTrans &T : batch) {
            current = &T;
            const TransIds ids = resolveTransIds(T, terminal.Fuels, terminal.Tanks, terminal.Pumps);
            const std::unique_ptr<TCard> card = findCard(findCardQuery, T);
            // Charging depends on the store's result and on the card being known. An unknown card
            // number still stores the record, with zero limit and rest.
            if (storeTransaction(store, T, ids, card.get()) && card) chargeCard(*card, ids.fuelId, T.Volume);
            current = nullptr;
        }
        tr.commit();
    } catch (...) {
        // The text is taken before the rollback, while the original failure is still the one being
        // handled.
        const QString text = CurrentExceptionText();
        // The whole batch goes.
        RollbackQuietly(database_.Transaction);
        throw Exception(current ? QStringLiteral("Сохранение транзакции %1: %2").arg(current->TransNo).arg(text)
                                : text);
    }
}

std::unique_ptr<TCard> ExchangeStore::findCard(db::Query &query, const TTrans &trans)
{
    std::unique_ptr<TCard> card;
    // The reused query is closed before its parameter changes and again afterwards, so the next
    // record always starts from a closed query.
    query.close();
    query.setParam(QStringLiteral("no"), trans.CardNo);
    query.exec();
    if (query.hasRow()) card = std::make_unique<TCard>(query.record(), database_.Transaction, trans.DateBegin);
    query.close();
    return card;
}

bool ExchangeStore::storeTransaction(db::Query &store, const TTrans &T, const TransIds &ids, const TCard *card)
{
    // The limit as it stood before the fuel went, and what was left after.
    double curLimit = 0, curRest = 0;
    // With a positive rest, the record's volume is taken off: a rest of 50 and a volume of 20
    // store CurLimit 50 and CurRest 30. A rest of 0 or below is stored unchanged in both. Without
    // a card, both stay 0.
    if (card) {
        const double rest = card->GetRest(ids.fuelId);
        curLimit = rest;
        curRest = rest > 0 ? rest - T.Volume : rest;
    }

    // Parameter names are Latin-1 literals matching the procedure's placeholders. TransNo goes as
    // qint64, so values above the signed 32-bit range keep their value.
    const auto set = [&store](const char *name, const QVariant &value) {
        store.setParam(QString::fromLatin1(name), value);
    };
    set("TerminalId", terminalId_);
    set("TerminalTransNo", qint64(T.TransNo));
    set("CardNo", T.CardNo);
    set("PumpId", PositiveOrNull(ids.pumpId));
    set("TankId", PositiveOrNull(ids.tankId));
    set("FuelId", PositiveOrNull(ids.fuelId));
    set("Operation", int(T.Operation));
    set("Volume", T.Volume);
    set("AutoType", int(T.AutoType));
    set("Auto", T.Auto);
    set("CurLimit", curLimit);
    set("CurRest", curRest);
    set("DateBegin", T.DateBegin);
    set("DateEnd", T.DateEnd);
    set("CounterBegin", T.CounterBegin);
    set("CounterEnd", T.CounterEnd);
    set("TankStatusBegin", int(T.TankBegin.Status));
    set("LevelBegin", T.TankBegin.Level);
    set("VolumeBegin", T.TankBegin.Volume);
    set("TemperatureBegin", T.TankBegin.Temperature);
    set("DensityBegin", T.TankBegin.Density);
    set("WaterLevelBegin", T.TankBegin.WaterLevel);
    set("TankStatusEnd", int(T.TankEnd.Status));
    set("LevelEnd", T.TankEnd.Level);
    set("VolumeEnd", T.TankEnd.Volume);
    set("TemperatureEnd", T.TankEnd.Temperature);
    set("DensityEnd", T.TankEnd.Density);
    set("WaterLevelEnd", T.TankEnd.WaterLevel);
    store.exec();
    // Anything but a Stored value of 1, including no row at all, counts as not newly stored, and
    // the card is then not charged.
    return store.hasRow() && store.record().asInteger(QStringLiteral("Stored")) == 1;
}

void ExchangeStore::chargeCard(TCard &card, int fuelId, double volume)
{
    // The charge writes within the shared transaction, so it commits or rolls back together with
    // the batch.
    card.AddVolume(database_.Transaction, fuelId, volume);
}

// Runs on the database connection rather than the shared transaction, so it does not depend on the
// batch's commit.
void ExchangeStore::mergeTransactionDays() { MergeTransactionDays(database_.Database); }

void ExchangeStore::saveTankState(const TTankState &S)
{
    try {
        database_.Restart();
        // The reading is time-stamped with the store's current time, not with a time from the
        // device.
        db::executeProcedure(database_.Transaction, QStringLiteral("Terminal_Add_TankState"),
                             {terminalId_, int(S.TankNo), QDateTime::currentDateTime(), int(S.Status), S.Level,
                              S.Volume, S.Temperature, S.Density, S.WaterLevel, 0});
        database_.Transaction.commit();
    } catch (...) {
        const QString text =
            QStringLiteral("Сохранение состояния резервуара %1: %2").arg(S.TankNo).arg(CurrentExceptionText());
        RollbackQuietly(database_.Transaction);
        throw Exception(text);
    }
}

void ExchangeStore::complete(bool failed, const QString &errorText)
{
    database_.Restart();
    db::executeProcedure(database_.Transaction, QStringLiteral("Terminal_SyncComplete"),
                         {terminalId_, failed ? 0 : 1, failed ? errorText.left(255) : QStringLiteral("OK")});
    database_.Transaction.commit();
}
