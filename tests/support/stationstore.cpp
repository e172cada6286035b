/*
 * Sets up a benchmark station and replays the per-transaction statements of a save against it.
 * buildStation() draws every key from the GEN_Id generator and commits once at the end. Store
 * prepares its card lookup and its procedure call once in its constructor, and run() rebinds and
 * executes them for each transaction number, committing in batches on the transaction it was
 * given. counter persists between run() calls, so pump counters keep rising across runs.
 */
#include "tests/support/stationstore.h"

#include <QElapsedTimer>

namespace testsupport {

Station buildStation(db::Transaction &tr)
{
    auto next = [&] { return int(db::genId(tr, QStringLiteral("GEN_Id"))); };
    Station s;
    const int azs = next();
    db::executeProcedure(tr, QStringLiteral("Azs_IU"), {azs, QStringLiteral("АЗС"), QString()});
    s.terminal = next();
    db::Query term(
        tr,
        QStringLiteral(R"(insert into "Terminal" ("TerminalId", "AzsId", "SerialNo", "Name", "Pid", "NetAdr", "Flags")
                                         values (:id, :azs, '00000', 'Терминал', '10001', 1, 3))"));
    term.setParam(QStringLiteral("id"), s.terminal);
    term.setParam(QStringLiteral("azs"), azs);
    term.exec();
    QVector<int> orgs;
    db::Query org(tr, QStringLiteral(R"(insert into "Organization" ("OrgId", "Name") values (:id, :name))"));
    for (int i = 0; i < 5; ++i) {
        orgs << next();
        org.setParam(QStringLiteral("id"), orgs.last());
        org.setParam(QStringLiteral("name"), QStringLiteral("Организация %1").arg(i));
        org.exec();
    }
    // For each fuel f (0 or 1) this writes: fuel number 92 + f at price 30 + f, a price of 28.5
    // for organization f only, one tank numbered f + 1 gauged by the terminal, and two pumps. The
    // pump keys are appended in order, so s.pumps ends with four keys.
    for (int f = 0; f < 2; ++f) {
        const int fuel = next();
        db::executeProcedure(tr, QStringLiteral("Fuel_IU"),
                             {fuel, 92 + f, QStringLiteral("А-%1").arg(92 + f), 30.0 + f});
        db::executeProcedure(tr, QStringLiteral("FuelPriceByOrg_U"), {orgs[f], fuel, 28.5});
        const int tank = next();
        db::executeProcedure(tr, QStringLiteral("Tank_IU"),
                             {tank, f + 1, azs, s.terminal, fuel, 3000.0, 50000.0, 100.0});
        for (int n = 1; n <= 2; ++n) {
            s.pumps << next();
            db::executeProcedure(tr, QStringLiteral("Pump_IU"), {s.pumps.last(), s.terminal, f + 1, n, tank});
        }
    }
    db::Query card(
        tr, QStringLiteral(R"(insert into "Card" ("CardId", "CardNo", "Owner", "OrgId", "Enabled", "OperId", "Expire")
                                         values (gen_id(GEN_Card_Id, 1), :no, :owner, :org, 1, 0, '2100-01-01'))"));
    for (int i = 0; i < kStationCards; ++i) {
        // Index 10 gives "00-00-00-00-0A": two hexadecimal digits, zero-padded and uppercased. i %
        // orgs.size() spreads the cards over the five organizations in turn.
        card.setParam(QStringLiteral("no"), QStringLiteral("00-00-00-00-%1").arg(i, 2, 16, QLatin1Char('0')).toUpper());
        card.setParam(QStringLiteral("owner"), QStringLiteral("Водитель %1").arg(i));
        card.setParam(QStringLiteral("org"), orgs[i % orgs.size()]);
        card.exec();
    }
    tr.commit();
    return s;
}

Store::Store(db::Transaction &tr)
    : tr(tr),
      findCard(
          tr,
          QStringLiteral(
              R"(select "CardId" as id, "CardNo", "Owner", "Type", "Enabled", "Pin", "Expire" from "Card" where "CardNo" = :no)")),
      store(tr,
            QStringLiteral(
                R"(execute procedure "Terminal_Add_Transaction"(:"TerminalId", :"TerminalTransNo", :"CardNo", :"PumpId",
             :"TankId", :"FuelId", :"Operation", :"Volume", :"AutoType", :"Auto", :"CurLimit", :"CurRest",
             :"DateBegin", :"DateEnd", :"CounterBegin", :"CounterEnd",
             :"TankStatusBegin", :"LevelBegin", :"VolumeBegin", :"TemperatureBegin", :"DensityBegin", :"WaterLevelBegin",
             :"TankStatusEnd", :"LevelEnd", :"VolumeEnd", :"TemperatureEnd", :"DensityEnd", :"WaterLevelEnd"))"))
{}

double Store::run(const Station &station, const QVector<int> &pumps, int first, int last, const QDateTime &start)
{
    QElapsedTimer timer;
    timer.start();
    // first..last is inclusive. pumps must hold at least one key, since each number picks pumps[no
    // % size].
    for (int no = first; no <= last; ++no) {
        // Every 25th card number is one the database does not know.
        const QString cardNo =
            no % 25 == 0 ? QStringLiteral("FF-FF-FF-FF-FF-FF")
                         : QStringLiteral("00-00-00-00-%1").arg(no % kStationCards, 2, 16, QLatin1Char('0')).toUpper();
        findCard.setParam(QStringLiteral("no"), cardNo);
        findCard.open();
        const bool known = findCard.next();
        findCard.close();

        // no = 40 gives 5 + 3 × 1.25 = 8.75 litres. The tank's end volume subtracts it from the
        // same fixed begin volume every time.
        const double volume = 5.0 + (no % 37) * 1.25;
        // Number n starts n × 300 s after start and ends 90 s later.
        const QDateTime begin = start.addSecs(qint64(no) * 300);
        store.setParam(QStringLiteral("TerminalId"), station.terminal);
        store.setParam(QStringLiteral("TerminalTransNo"), no);
        store.setParam(QStringLiteral("CardNo"), cardNo);
        store.setParam(QStringLiteral("PumpId"), pumps[no % pumps.size()]);
        store.setParam(QStringLiteral("TankId"), QVariant());
        store.setParam(QStringLiteral("FuelId"), QVariant());
        store.setParam(QStringLiteral("Operation"), 0);
        store.setParam(QStringLiteral("Volume"), volume);
        store.setParam(QStringLiteral("AutoType"), 0);
        store.setParam(QStringLiteral("Auto"), QString());
        store.setParam(QStringLiteral("CurLimit"), known ? 999999.99 : 0.0);
        store.setParam(QStringLiteral("CurRest"), known ? 999999.99 - volume : 0.0);
        store.setParam(QStringLiteral("DateBegin"), begin);
        store.setParam(QStringLiteral("DateEnd"), begin.addSecs(90));
        // The CounterEnd of one transaction becomes the CounterBegin of the next.
        store.setParam(QStringLiteral("CounterBegin"), counter);
        counter += volume;
        store.setParam(QStringLiteral("CounterEnd"), counter);
        store.setParam(QStringLiteral("TankStatusBegin"), 0);
        store.setParam(QStringLiteral("LevelBegin"), 2000.0);
        store.setParam(QStringLiteral("VolumeBegin"), 30000.0);
        store.setParam(QStringLiteral("TemperatureBegin"), 12.5);
        store.setParam(QStringLiteral("DensityBegin"), 0.7455);
        store.setParam(QStringLiteral("WaterLevelBegin"), 0.0);
        store.setParam(QStringLiteral("TankStatusEnd"), 0);
        store.setParam(QStringLiteral("LevelEnd"), 1999.0);
        store.setParam(QStringLiteral("VolumeEnd"), 30000.0 - volume);
        store.setParam(QStringLiteral("TemperatureEnd"), 12.5);
        store.setParam(QStringLiteral("DensityEnd"), 0.7455);
        store.setParam(QStringLiteral("WaterLevelEnd"), 0.0);
        store.exec();
        // Commits after numbers 50, 100 and so on; the final commit below stores the rest.
        if (no % kStoreBatch == 0) tr.commit();
    }
    tr.commit();
    return timer.nsecsElapsed() / 1e9;
}

int Store::stored()
{
    db::Query check(tr, QStringLiteral(R"(select count(*) from "CardTransaction")"));
    check.exec();
    // The count covers every card transaction, whatever terminal stored it.
    const int n = check.record().value(0).toInt();
    tr.commit();
    return n;
}

}  // namespace testsupport
