#include "tests/unit/sulmar/sulmarexchange.h"
#include "tests/unit/terminal/exchangerun.h"

#include "core/globals.h"
#include "platform/base/datetime.h"
#include "platform/db/query.h"
#include "platform/db/transaction.h"



namespace sulmartest {

EventLog::EventLog() {
    Events.OnError = [this](TTerminal *, const QString &m) { Lines << QStringLiteral("error:") + m; };
    Events.OnWarning = [this](TTerminal *, const QString &m) { Lines << QStringLiteral("warning:") + m; };
    Events.OnInfo = [this](TTerminal *, const QString &m) { Lines << QStringLiteral("info:") + m; };
    Events.OnBeginAction = [this](TTerminal *, const QString &n) { Lines << QStringLiteral("begin:") + n; };
}

QStringList EventLog::With(const QString &prefix) const {
    QStringList out;
    for (const QString &l : Lines)
        if (l.startsWith(prefix))
            out << l.mid(prefix.size());
    return out;
}

void SulmarExchangeTest::SetUp() {
    ASSERT_TRUE(dir.isValid());
    SetAppDataDir(dir.path());
    TComPortChannel::SetLogFolder(dir.path() + QLatin1Char('/'));
    ModemResetTick = 0;

    database = std::make_unique<db::Database>();
    CreateSchemaDatabase(*database, dir.filePath(QStringLiteral("sulmar.fdb")));
    terminalDb = std::make_unique<TTerminalDatabase>(*database);

    // One station, two fuels; tank 1 has this terminal's gauge, tank 2 is
    // reached only through nozzle 1.2. Terminal 6 shares the line at address 6.
    Exec(R"(insert into "Azs" ("AzsId", "Name") values (1, 'АЗС Северная'))");
    Exec(R"(insert into "Terminal" ("TerminalId", "AzsId", "SerialNo", "Name", "Pid", "NetAdr", "Flags")
            values (5, 1, '1234', 'Колонка 1', '10002', 5, 15))");
    Exec(R"(insert into "Terminal" ("TerminalId", "AzsId", "SerialNo", "Name", "Pid", "NetAdr", "Flags")
            values (6, 1, '00000', 'Колонка 2', '10001', 6, 1))");
    Exec(R"(insert into "Fuel" ("FuelId", "FuelNo", "FuelName", "Price") values (10, 1, 'А-92', 50))");
    Exec(R"(insert into "Fuel" ("FuelId", "FuelNo", "FuelName", "Price") values (11, 2, 'ДТ', 55))");
    Exec(R"(insert into "Tank" ("TankId", "TankNo", "AzsId", "TerminalId", "FuelId", "TotalHeight",
                                "TotalVolume", "MinLevel") values (20, 1, 1, 5, 10, 3000, 50000, 100))");
    Exec(R"(insert into "Tank" ("TankId", "TankNo", "AzsId", "TerminalId", "FuelId", "TotalHeight",
                                "TotalVolume", "MinLevel") values (21, 2, 1, null, 11, 3000, 50000, 100))");
    Exec(R"(insert into "Pump" ("PumpId", "TerminalId", "PumpNo", "NozzleNo", "TankId") values (30, 5, 1, 1, 20))");
    Exec(R"(insert into "Pump" ("PumpId", "TerminalId", "PumpNo", "NozzleNo", "TankId") values (31, 5, 1, 2, 21))");
    Exec(R"(insert into "Pump" ("PumpId", "TerminalId", "PumpNo", "NozzleNo", "TankId") values (32, 6, 1, 1, 20))");
    Exec(R"(insert into "Organization" ("OrgId", "Name") values (7, 'Клиент'))");
    Exec(R"(insert into "Card" ("CardId", "CardNo", "Owner", "OrgId", "Enabled", "Expire", "Type", "Pin")
            values (100, '00000A0B0C0D', 'Техника', 7, 1, dateadd(year, 1, current_date), 1, '4321'))");
    Exec(R"(insert into "CardTerminals" ("CardId", "TerminalId") values (100, 5))");
    Exec(R"(insert into "CardTerminals" ("CardId", "TerminalId") values (100, 6))");

    device = &bus.terminal(kAddress);
    device->serialNo = 1234;
    device->protocol = 2;
    device->gauges[1] = {3, 15005, 21000, -55, 7450, 25};
    NewLine();
    channel = std::make_unique<TComPortChannel>(kPortNo);
}

void SulmarExchangeTest::TearDown() {
    channel.reset();
    line.reset();
    terminalDb.reset();
    database.reset();
    DebugMode = false;
    ModemTimings() = TModemTimings{};
}

void SulmarExchangeTest::NewLine() {
    line.reset();
    line = std::make_unique<sim::PtyLine>(bus);
    sim::mapComPort(kPortNo, line->slavePath());
}

void SulmarExchangeTest::Exec(const QString &sql, const QVariantHash &params) {
    ExecSql(*database, sql, params);
}

QVariant SulmarExchangeTest::Scalar(const QString &sql, const QVariantHash &params) {
    return ScalarSql(*database, sql, params);
}

QList<qint64> SulmarExchangeTest::StoredNumbers(int terminalId) {
    db::Transaction tr(*database);
    QList<qint64> numbers;
    for (const db::Record &r : db::selectAll(tr,
             QStringLiteral(R"(select "TerminalTransNo" from "CardTransaction" where "TerminalId" = :id
                               order by "TerminalTransNo")"),
             {{QStringLiteral("id"), terminalId}}))
        numbers << r.value(0).toLongLong();
    tr.commit();
    return numbers;
}

std::unique_ptr<TSulmarTerminal> SulmarExchangeTest::MakeTerminal(int terminalId, TComPortChannel *link,
                                                                  const QString &elementXml) {
    xml.push_back(std::make_unique<XmlDocument>());
    xml.back()->loadFromBytes(elementXml.toUtf8());
    auto terminal = std::make_unique<TSulmarTerminal>(terminalId, xml.back()->root(), link ? link : channel.get(),
                                                      terminalDb.get());
    // The read time-outs stay: a loaded machine must never turn a slow
    // answer into a retry that the tests would count.
    terminal->Timings.RetryPause = 20;
    terminal->AddEvents(&log.Events);
    return terminal;
}

QString SulmarExchangeTest::RunSync(TTerminal &terminal, bool writeLists, const std::function<void()> &tick) {
    return RunSyncInWorker(terminal, writeLists, tick);
}

sim::SulmarTrans &SulmarExchangeTest::AddDeviceTrans(sim::SulmarTerminalModel &t, int32_t hundredths) {
    sim::SulmarTrans &r = t.addTransaction();
    r.kind = 0;
    const QDateTime begin = QDateTime(QDate(2026, 3, 10), QTime(8, 0)).addSecs(60 * (r.number % 100000));
    r.timeBegin = uint32_t(datetime::toLocalUnixSeconds(begin));
    r.timeEnd = r.timeBegin + 45;
    const uint8_t card[6] = {0x00, 0x00, 0x0A, 0x0B, 0x0C, 0x0D};
    std::copy(card, card + 6, r.card);
    r.fuel = 1;
    r.volume = hundredths;
    r.pump = 1;
    r.nozzle = 1;
    r.tank = 1;
    r.meterBegin = 100000 + int32_t(r.number) * 10;
    r.meterEnd = r.meterBegin + hundredths;
    r.tankBegin = {0, 15000, 20000, 125, 7450, 10};
    r.tankEnd = {0, 14990, 19990, 125, 7450, 10};
    return r;
}

}  // namespace sulmartest
