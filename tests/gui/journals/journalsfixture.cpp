/*
 * Fills the database behind the pages fixture with one day of journals. After the base setup and
 * the seeded dictionaries, SetUp adds a vehicle, card transactions, fuel issues and receipts, and
 * tank readings; most are dated today and a few fall just outside today. AddTransaction, AddSale
 * and AddIncome each draw a key from a database generator before inserting and return that key, so
 * later rows can point back at a card transaction through it. AddReading stores one measured tank
 * state. TodaySql puts today's and tomorrow's dates into a select and reads its single value.
 */
#include "tests/gui/journals/journalsfixture.h"

#include "platform/db/query.h"
#include "tests/support/journal.h"

void JournalsTest::SetUp()
{
    // Runs first, because the dictionaries and rows below are added on top of what the base
    // fixture sets up.
    PagesTest::SetUp();
    {
        // The dictionaries go in under their own transaction, committed before the Exec inserts
        // that follow, so the ids those inserts use already exist.
        db::Transaction tr(database_);
        testsupport::seedJournalDictionaries(tr);
        tr.commit();
    }
    // Vehicle 61 is the AutoId that AddSale writes into every issue.
    Exec(QStringLiteral(R"(insert into "Auto" ("AutoId", "Number") values (61, 'АА1234ВВ'))"));
    // Every operation kind, and a code nobody named.
    for (int kind : {0, 2, 3, 4, 9}) AddTransaction(Today(8, kind), kind, 51, 41, 31, 21, 10 + kind + 0.25, 25.5);
    // Rows whose organization, nozzle, tank or fuel is missing still count.
    AddTransaction(Today(9, 0), 0, 0, 42, 32, 22, 7.5, 26);
    // Each of these rows zeroes one id, which AddTransaction binds as NULL. Their volumes 7.5,
    // 8.5, 9.5 and 11.5 are distinct from one another and from the per-kind rows above.
    AddTransaction(Today(9, 1), 0, 52, 0, 32, 22, 8.5, 26);
    AddTransaction(Today(9, 2), 0, 52, 42, 0, 22, 9.5, 26);
    AddTransaction(Today(9, 3), 0, 52, 42, 32, 0, 11.5, 26);
    // Outside today: not in the default period.
    AddTransaction(Today(0, 0).addSecs(-1), 0, 51, 41, 31, 21, 100, 25.5);
    // Midnight at the start of tomorrow lies past the period's end, just as the second before
    // today lies before its start. Their volumes of 100 and 200 would stand out in any total that
    // wrongly took them in.
    AddTransaction(Today(0, 0).addDays(1), 0, 51, 41, 31, 21, 200, 25.5);
    // Both keys are kept for the tank 32 movements below, which link back to them through
    // CardTransId. The kind-2 row has price 0, so its Money is 0.
    cardSaleTrans = AddTransaction(Today(11, 0), 0, 51, 42, 32, 22, 151.5, 26);
    cardIncomeTrans = AddTransaction(Today(10, 0), 2, 51, 42, 32, 22, 1500, 0);

    // Tank 31: 100 before the period; today a receipt at the first instant
    // and an issue in the last minute; one more the next day.
    AddIncome(Today(0, 0).addSecs(-1), 31, 100);
    // Today(0, 0) is the first instant of the period, so this receipt falls inside it while the
    // one a second earlier does not.
    AddIncome(Today(0, 0), 31, 1900.25);
    // The seconds argument of Today keeps this issue inside the last minute of the day.
    AddSale(Today(23, 59, 30), 31, 751.25);
    AddSale(Today(0, 0).addDays(1), 31, 10);
    // Tank 32: both movements made from card transactions.
    AddIncome(Today(10, 0), 32, 1500, cardIncomeTrans, QStringLiteral("Карта"));
    AddSale(Today(11, 0), 32, 151.5, cardSaleTrans, QStringLiteral("Петров"));
    // Tank 33, at the other station.
    AddIncome(Today(9, 0), 33, 603);
    // The explicit 0 keeps CardTransId NULL while still allowing a client of its own.
    AddSale(Today(12, 0), 33, 100, 0, QStringLiteral("Сидоров"));

    // Measured: tank 31 at the start; at the end tank 31 a litre over its
    // book (1249), tank 32 one and a half (1348.5), tank 33 three short
    // (503) and below its minimum level.
    AddReading(Today(0, 0).addSecs(-3600), 31, 150, 90);
    // Tank 31's book at the end is 100 + 1900.25 − 751.25 = 1249, against 1250 here. Tank 32's
    // book is 1500 − 151.5 = 1348.5, against 1350. Tank 33's book is 603 − 100 = 503, against 500.
    AddReading(Today(13, 0), 31, 1000, 1250, 15.5, 0.7412, 3);
    AddReading(Today(13, 0), 32, 1000, 1350);
    // Unlike the reading for tank 32, this one passes every optional argument, including a
    // temperature below zero.
    AddReading(Today(13, 0), 33, 50, 500, -2.5, 0.8301, 0);
}

// Draws the next key from the card transaction generator before the insert so that it can return
// it. CurRest is 500 minus the volume and Money is volume times price; for example, kind 0 gives
// 10.25 × 25.5 = 261.375.
int JournalsTest::AddTransaction(const QDateTime &at, int operId, int orgId, int pumpId, int tankId, int fuelId,
                                 double volume, double price)
{
    const int id = Value(QStringLiteral("select gen_id(GEN_CardTrans_Id, 1) from rdb$database")).toInt();
    // An empty QVariant binds as NULL; any nonzero id is bound as given.
    const auto orNull = [](int v) { return v ? QVariant(v) : QVariant(); };
    // The station is 2 only for nozzle 43 or tank 33 and is 1 otherwise. The terminal is 10 plus
    // the station, so tank 33 gives station 2 and terminal 12.
    const int azs = pumpId == 43 || tankId == 33 ? 2 : 1;
    Exec(QStringLiteral(R"(insert into "CardTransaction" ("TransId", "Date", "OperId", "TerminalId", "AzsId", "CardId",
        "OrgId", "FuelId", "PumpId", "TankId", "CurLimit", "Volume", "CurRest", "Price", "Money")
        values (:id, :at, :oper, :term, :azs, 1001, :org, :fuel, :pump, :tank, 500, :v, 500 - :v, :price, :money))"),
         {{"id", id},
          {"at", at},
          {"oper", operId},
          {"term", 10 + azs},
          {"azs", azs},
          {"org", orNull(orgId)},
          {"fuel", orNull(fuelId)},
          {"pump", orNull(pumpId)},
          {"tank", orNull(tankId)},
          {"v", volume},
          {"price", price},
          {"money", volume * price}});
    return id;
}

int JournalsTest::AddSale(const QDateTime &at, int tankId, double volume, int cardTransId, const QString &client)
{
    const int id = Value(QStringLiteral("select gen_id(GEN_FuelOper_Id, 1) from rdb$database")).toInt();
    Exec(QStringLiteral(R"(insert into "FuelSale" ("Id", "CardTransId", "AzsId", "TankId", "OrgId", "Date", "Client",
        "FuelId", "Price", "Volume", "AutoId")
        select :id, :ct, t."AzsId", t."TankId", 51, :at, :client, t."FuelId", 25.5, :v, 61 from "Tank" t
        where t."TankId" = :tank)"),
         {{"id", id},
          {"ct", cardTransId ? QVariant(cardTransId) : QVariant()},
          {"at", at},
          {"client", client},
          {"v", volume},
          {"tank", tankId}});
    return id;
}

// Receipts have no station column. The organization is fixed at 52, the document text is a fixed
// prefix followed by the drawn key, and the document date is the day of at.
int JournalsTest::AddIncome(const QDateTime &at, int tankId, double volume, int cardTransId, const QString &supplier)
{
    const int id = Value(QStringLiteral("select gen_id(GEN_FuelOper_Id, 1) from rdb$database")).toInt();
    Exec(QStringLiteral(R"(insert into "FuelIncome" ("Id", "CardTransId", "TankId", "OrgId", "Date", "Doc", "DocDate",
        "Supplier", "Volume") values (:id, :ct, :tank, 52, :at, :doc, :day, :supplier, :v))"),
         {{"id", id},
          {"ct", cardTransId ? QVariant(cardTransId) : QVariant()},
          {"tank", tankId},
          {"at", at},
          {"doc", QStringLiteral("ТТН-%1").arg(id)},
          {"day", at.date()},
          {"supplier", supplier},
          {"v", volume}});
    return id;
}

// Stores a measured 'real' state with status 0. Its key comes from the generator inside the
// insert, so nothing is returned. The single water argument fills both WaterLevel and WaterVolume.
void JournalsTest::AddReading(const QDateTime &at, int tankId, double level, double volume, double temperature,
                              double density, double water)
{
    Exec(QStringLiteral(R"(insert into "TankState" ("TankStateId", "TankId", "Date", "Kind", "Measured", "Status",
        "Level", "Volume", "Temperature", "Density", "WaterLevel", "WaterVolume")
        values (gen_id(GEN_TankState_Id, 1), :tank, :at, 'real', 1, 0, :level, :v, :t, :d, :w, :w))"),
         {{"tank", tankId},
          {"at", at},
          {"level", level},
          {"v", volume},
          {"t", temperature},
          {"d", density},
          {"w", water}});
}

// Replaces $today and $tomorrow with quoted ISO dates, so "Date" >= $today becomes a comparison
// with the current date's literal. It then returns the value read as a double.
double JournalsTest::TodaySql(const QString &sql)
{
    return Value(QString(sql)
                     .replace(QStringLiteral("$today"), QStringLiteral("'") + DayStart() + u'\'')
                     .replace(QStringLiteral("$tomorrow"), QStringLiteral("'") + NextDayStart() + u'\''))
        .toDouble();
}
