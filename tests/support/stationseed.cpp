/*
 * Builds the fixed station of the exchange fixtures. Terminal(), Card() and Vehicle() only collect
 * choices, and Write() then inserts the rows in dependency order: station, terminals, fuels,
 * tanks, pumps, organization, card, card links and the optional vehicle. Each statement runs in
 * its own committed transaction through ExecSql. The two free functions add bulk cards or vehicles
 * to a database that already holds organization 7 and fuel 10.
 */
#include "tests/support/stationseed.h"

#include "platform/db/script.h"
#include "tests/support/testdatabase.h"

namespace testsupport {

StationSeed &StationSeed::Terminal(const SeedTerminal &terminal)
{
    // Terminals keep their order; the first one gauges tank 1 and gets both nozzles.
    terminals_ << terminal;
    return *this;
}

StationSeed &StationSeed::Card(const SeedCard &card)
{
    card_ = card;
    return *this;
}

StationSeed &StationSeed::Vehicle()
{
    vehicle_ = true;
    return *this;
}

void StationSeed::Write(db::Database &database) const
{
    const auto exec = [&database](const char *sql, const QVariantHash &params = {}) {
        ExecSql(database, QString::fromUtf8(sql), params);
    };
    exec(R"(insert into "Azs" ("AzsId", "Name") values (1, :name))", {{"name", stationName_}});
    for (const SeedTerminal &t : terminals_)
        exec(R"(insert into "Terminal" ("TerminalId", "AzsId", "SerialNo", "Name", "Pid", "NetAdr", "Flags")
                values (:id, 1, :serial, :name, :pid, :adr, :flags))",
             {{"id", t.Id},
              {"serial", t.SerialNo},
              {"name", t.Name},
              {"pid", t.Pid},
              {"adr", t.NetAdr},
              {"flags", t.Flags}});
    exec(R"(insert into "Fuel" ("FuelId", "FuelNo", "FuelName", "Price") values (10, 1, 'А-92', 50))");
    exec(R"(insert into "Fuel" ("FuelId", "FuelNo", "FuelName", "Price") values (11, 2, 'ДТ', 55))");
    // With no terminal, tank 1 is written with a null gauging terminal.
    const QVariant gauge = terminals_.isEmpty() ? QVariant() : QVariant(terminals_.first().Id);
    exec(R"(insert into "Tank" ("TankId", "TankNo", "AzsId", "TerminalId", "FuelId", "TotalHeight",
                                "TotalVolume", "MinLevel") values (20, 1, 1, :terminal, 10, 3000, 50000, 100))",
         {{"terminal", gauge}});
    exec(R"(insert into "Tank" ("TankId", "TankNo", "AzsId", "TerminalId", "FuelId", "TotalHeight",
                                "TotalVolume", "MinLevel") values (21, 2, 1, null, 11, 3000, 50000, 100))");
    const auto pump = [&](int id, int terminal, int nozzle, int tank) {
        exec(R"(insert into "Pump" ("PumpId", "TerminalId", "PumpNo", "NozzleNo", "TankId")
                values (:id, :terminal, 1, :nozzle, :tank))",
             {{"id", id}, {"terminal", terminal}, {"nozzle", nozzle}, {"tank", tank}});
    };
    // Each pump row has PumpNo 1; the nozzle and tank tell the first terminal's two nozzles apart.
    for (qsizetype i = 0; i < terminals_.size(); ++i) {
        if (i == 0) {
            pump(30, terminals_[i].Id, 1, 20);
            pump(31, terminals_[i].Id, 2, 21);
        } else {
            // Keys continue after 31: the second terminal (i = 1) gets 32, the third 33.
            pump(31 + int(i), terminals_[i].Id, 1, 20);
        }
    }
    exec(R"(insert into "Organization" ("OrgId", "Name") values (7, 'Клиент'))");
    // The card key is always 100, so only one card can be chosen, and it expires one year after
    // the server's current date.
    exec(R"(insert into "Card" ("CardId", "CardNo", "Owner", "OrgId", "Enabled", "Expire", "Type", "Pin")
            values (100, :no, :owner, 7, 1, dateadd(year, 1, current_date), :type, :pin))",
         {{"no", card_.CardNo}, {"owner", card_.Owner}, {"type", card_.Type}, {"pin", card_.Pin}});
    for (const SeedTerminal &t : terminals_)
        exec(R"(insert into "CardTerminals" ("CardId", "TerminalId") values (100, :id))", {{"id", t.Id}});
    if (vehicle_) exec(R"(insert into "Auto" ("AutoId", "Pin", "Number") values (40, '123456', 'AA1234BB'))");
}

// count and terminalId are pasted into the script's text. With i = 42 the card gets key 1042,
// number '5' followed by 00000000042, and a limit of 142.
void SeedAllowedCards(db::Database &database, int terminalId, int count)
{
    // One block, so that a list of tens of thousands is made in seconds.
    // Card numbers: "5" and the index in eleven digits.
    db::runScript(database, QStringLiteral(R"(
set term ^ ;
execute block as
  declare i integer = 0;
begin
  while (i < %1) do
  begin
    insert into "Card" ("CardId", "CardNo", "Owner", "OrgId", "Enabled", "Expire", "Type")
      values (1000 + :i, '5' || lpad(:i, 11, '0'), 'Держатель ' || :i, 7, 1, dateadd(year, 1, current_date), 0);
    insert into "CardTerminals" ("CardId", "TerminalId") values (1000 + :i, %2);
    insert into "CardLimits" ("LimitId", "CardId", "LimitTypeId", "FromDate", "ToDate", "FuelId", "OrderVolume")
      values (1000 + :i, 1000 + :i, 1, '2026-01-01', '2027-12-31', 10, 100 + :i);
    i = i + 1;
  end
end^
set term ; ^
)")
                                .arg(count)
                                .arg(terminalId));
}

void SeedVehicles(db::Database &database, int count)
{
    // PINs are uppercase hexadecimal of 256 + i: i = 0 gives "100" and i = 255 gives "1FF". A
    // count of 0 writes nothing.
    for (int i = 0; i < count; ++i)
        ExecSql(database, QStringLiteral(R"(insert into "Auto" ("AutoId", "Pin", "Number") values (:id, :pin, :no))"),
                {{"id", 2000 + i},
                 {"pin", QString::number(0x100 + i, 16).toUpper()},
                 {"no", QStringLiteral("А%1ВС").arg(100 + i)}});
}

}  // namespace testsupport
