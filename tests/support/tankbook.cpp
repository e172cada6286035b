/*
 * Test helpers for the tanks' book balance. Differences() recomputes each tank's running balance
 * from the receipt and issue journals. It compares that balance with what the database's history
 * procedure reports at each journal instant and at a far-later moment. BookStates() counts book
 * rows. MakeEarlierBuild() replaces the book procedures and drops the newer objects. Both readers
 * open a read-only snapshot transaction, so the journal and the book are read at one consistent
 * point.
 */
#include "tests/support/tankbook.h"

#include "platform/db/query.h"
#include "platform/db/script.h"
#include "platform/db/transaction.h"

#include <QDateTime>
#include <QMap>

#include <cmath>

namespace tankbook {

QStringList Differences(db::Database &database)
{
    db::Transaction tr(database, db::TransactionParams::readOnlySnapshot());
    // Per tank, the journal's movements in time order.
    QMap<int, QMap<QDateTime, double>> moves;
    // Receipts count as positive and sales as negative. Grouping by tank and instant merges rows
    // at the same time, so a receipt of 1000 and a sale of 200 at one instant give a single
    // movement of 800.
    for (const db::Record &r : db::selectAll(tr, QStringLiteral(R"(
             select "TankId", "Date", sum(v) as v from (
               select "TankId", "Date", "Volume" as v from "FuelIncome"
               union all
               select "TankId", "Date", -"Volume" from "FuelSale") m
             group by 1, 2)")))
        moves[r.asInteger("TankId")][r.value("Date").toDateTime()] += r.asDouble("v");

    QStringList differences;
    db::Query book(tr, QStringLiteral(R"(select "Volume" from "TankStateHistoryByDate"(:moment, :tank, 'book'))"));
    // The query is closed before its parameters are rebound and it is reopened. A tank for which
    // the procedure returns no row is reported with "none".
    const auto check = [&](int tankId, const QDateTime &moment, double expected) {
        book.close();
        book.setParam(QStringLiteral("moment"), moment);
        book.setParam(QStringLiteral("tank"), tankId);
        book.open();
        const bool found = book.next();
        const double actual = found ? book.record().asDouble("Volume") : 0;
        // Differences up to 1e-6 count as equal, which absorbs rounding in the floating-point
        // sums.
        if (!found || std::abs(actual - expected) > 1e-6)
            differences << QStringLiteral("tank %1 at %2: book %3, journal %4")
                               .arg(tankId)
                               .arg(moment.toString(Qt::ISODateWithMs),
                                    found ? QString::number(actual, 'f', 3) : QStringLiteral("none"))
                               .arg(expected, 0, 'f', 3);
    };
    for (auto tank = moves.cbegin(); tank != moves.cend(); ++tank) {
        double balance = 0;
        // Example: 1000 received at t1 and 200 sold at t2 give checks of 1000 at t1, 800 at t2 and
        // 800 at the final moment.
        for (auto m = tank->cbegin(); m != tank->cend(); ++m) {
            balance += m.value();
            check(tank.key(), m.key(), balance);
        }
        // A moment far after any journal row checks the final balance.
        check(tank.key(), QDateTime(QDate(2100, 1, 1), QTime(0, 0)), balance);
    }
    book.close();
    return differences;
}

int BookStates(db::Database &database)
{
    db::Transaction tr(database, db::TransactionParams::readOnlySnapshot());
    db::Query q(tr, QStringLiteral(R"(select count(*) from "TankState" where "Kind" = 'book')"));
    q.exec();
    // Counts rows of kind 'book' for all tanks together.
    return q.value(0).toInt();
}

// db_clear first detaches each tank's last book state before the cut from its journal row. It then
// deletes old journal rows with TANKBOOK_KEEP set to '1', clearing it again on success and on any
// error, so later book states keep their balances. The tables, the generator and the "Delta"
// column are dropped last, after every procedure and the trigger have been redefined without them.
void MakeEarlierBuild(db::Database &database)
{
    // "TankStateHistoryByDate" returns, per tank, the latest measured state of the requested kind
    // at or before the moment. "TankBook_Add" inserts a state holding the previous balance plus
    // the delta and adds the delta to every later book state of the tank. "TankBook_Remove"
    // deletes the operation's state and subtracts its delta from every later one, unless the
    // transaction's TANKBOOK_KEEP context is '1'. "Tank_AD" removes all states of a deleted tank.
    db::runScript(database, QStringLiteral(R"(
        drop procedure "TankBookDay_Merge";
        set term ^ ;
        create or alter procedure "TankStateHistoryByDate"("Moment" timestamp, "Tank" integer, "Kind" varchar(10))
        returns ("TankId" integer, "TankStateId" integer)
        as
        declare kind varchar(10);
        begin
          kind = lower(trim(:"Kind"));
          if (kind is null or kind not in ('book', 'real') or :"Moment" is null) then exit;
          for select t."TankId" from "Tank" t
              where coalesce(:"Tank", -1) = -1 or t."TankId" = :"Tank"
              into :"TankId" do
          begin
            "TankStateId" = null;
            select first 1 s."TankStateId" from "TankState" s
              where s."TankId" = :"TankId" and s."Kind" = :kind and s."Measured" = 1
                and s."Date" <= :"Moment"
              order by s."Date" desc, s."TankStateId" desc
              into :"TankStateId";
            if ("TankStateId" is not null) then suspend;
          end
        end^

        create or alter procedure "TankBook_Add"("FuelOperId" integer, "TankId" integer,
          "Date" timestamp, "Delta" double precision)
        as
        declare balance double precision;
        begin
          select first 1 "Volume" from "TankState"
            where "TankId" = :"TankId" and "Kind" = 'book' and "Measured" = 1 and "Date" <= :"Date"
            order by "Date" desc, "TankStateId" desc
            into balance;
          balance = coalesce(balance, 0) + coalesce(:"Delta", 0);
          insert into "TankState" ("TankId", "Date", "Kind", "Status", "Level", "Volume", "FuelOperId")
            values (:"TankId", :"Date", 'book', 0, "TankLevelByVolume"(:"TankId", :balance), :balance, :"FuelOperId");
          if (coalesce(:"Delta", 0) <> 0) then
            update "TankState" set
                "Volume" = "Volume" + :"Delta",
                "Level" = "TankLevelByVolume"("TankId", "Volume" + :"Delta")
              where "TankId" = :"TankId" and "Kind" = 'book' and "Measured" = 1 and "Date" > :"Date";
        end^

        create or alter procedure "TankBook_Remove"("FuelOperId" integer, "Delta" double precision)
        as
        declare state_id integer;
        declare tank_id integer;
        declare state_date timestamp;
        begin
          select first 1 "TankStateId", "TankId", "Date" from "TankState"
            where "FuelOperId" = :"FuelOperId" and "Kind" = 'book'
            into state_id, tank_id, state_date;
          if (state_id is null) then exit;
          delete from "TankState" where "TankStateId" = :state_id;
          if (coalesce(:"Delta", 0) <> 0
              and rdb$get_context('USER_TRANSACTION', 'TANKBOOK_KEEP') is distinct from '1') then
            update "TankState" set
                "Volume" = "Volume" - :"Delta",
                "Level" = "TankLevelByVolume"("TankId", "Volume" - :"Delta")
              where "TankId" = :tank_id and "Kind" = 'book' and "Measured" = 1
                and ("Date" > :state_date or ("Date" = :state_date and "TankStateId" > :state_id));
        end^

        create or alter trigger "Tank_AD" for "Tank" active after delete position 0
        as
        begin
          delete from "TankState" where "TankId" = old."TankId";
        end^

        create or alter procedure "db_clear"("toDate" date)
as
declare cut timestamp;
declare tank_id integer;
declare keep_book integer;
declare keep_real integer;
declare ignored integer;
begin
  if (:"toDate" is null) then exit;
  cut = cast(:"toDate" as timestamp);

  /* the book state in force at the date stops following its journal row */
  for select "TankId" from "Tank" into tank_id do
  begin
    keep_book = null;
    select first 1 "TankStateId" from "TankState"
      where "TankId" = :tank_id and "Kind" = 'book' and "Measured" = 1 and "Date" < :cut
      order by "Date" desc, "TankStateId" desc
      into keep_book;
    if (keep_book is not null) then
      update "TankState" set "FuelOperId" = null where "TankStateId" = :keep_book;
  end

  begin
    ignored = rdb$set_context('USER_TRANSACTION', 'TANKBOOK_KEEP', '1');
    delete from "FuelSale" where "Date" < :cut;
    delete from "FuelIncome" where "Date" < :cut;
    ignored = rdb$set_context('USER_TRANSACTION', 'TANKBOOK_KEEP', null);
    when any do
    begin
      ignored = rdb$set_context('USER_TRANSACTION', 'TANKBOOK_KEEP', null);
      exception;
    end
  end

  delete from "CardTransaction" t
    where t."Date" < :cut
      and not exists(select 1 from "FuelSale" s where s."CardTransId" = t."TransId")
      and not exists(select 1 from "FuelIncome" i where i."CardTransId" = t."TransId");

  for select "TankId" from "Tank" into tank_id do
  begin
    keep_book = null;
    keep_real = null;
    select first 1 "TankStateId" from "TankState"
      where "TankId" = :tank_id and "Kind" = 'book' and "Measured" = 1 and "Date" < :cut
      order by "Date" desc, "TankStateId" desc
      into keep_book;
    select first 1 "TankStateId" from "TankState"
      where "TankId" = :tank_id and "Kind" = 'real' and "Measured" = 1 and "Date" < :cut
      order by "Date" desc, "TankStateId" desc
      into keep_real;
    delete from "TankState" s
      where s."TankId" = :tank_id and s."Date" < :cut and s."FuelOperId" is null
        and s."TankStateId" is distinct from :keep_book
        and s."TankStateId" is distinct from :keep_real
        and not exists(select 1 from "CardTransaction" t where t."TankStateIdBegin" = s."TankStateId")
        and not exists(select 1 from "CardTransaction" t where t."TankStateIdEnd" = s."TankStateId");
  end
  /* readings of no known tank */
  delete from "TankState" s
    where s."TankId" is null and s."Date" < :cut
      and not exists(select 1 from "CardTransaction" t where t."TankStateIdBegin" = s."TankStateId")
      and not exists(select 1 from "CardTransaction" t where t."TankStateIdEnd" = s."TankStateId");

  delete from "FuelStorageInv" where "Date" < :cut;
  delete from "FuelStorageMove" where "Date" < :cut;
end^
        set term ; ^
        drop table "TankBookDay";
        drop table "TankBookMonth";
        drop generator GEN_TankBookMerged;
        alter table "TankState" drop "Delta";)"));
}

}  // namespace tankbook
