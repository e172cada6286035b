#include "tests/unit/terminal/exchangefixture.h"
#include "tests/unit/terminal/exchangerun.h"

#include "core/globals.h"
#include "platform/db/query.h"
#include "platform/db/transaction.h"
#include "platform/xml/xmltree.h"
#include "terminal/channel.h"



namespace testterm {

EventLog::EventLog()
{
    Events.OnEndAction = [this](TTerminal *) { Lines << QStringLiteral("end"); };
    Events.OnChange = [this](TTerminal *) { Lines << QStringLiteral("change"); };
    Events.OnError = [this](TTerminal *, const QString &m) { Lines << QStringLiteral("error:") + m; };
    Events.OnBeginAction = [this](TTerminal *, const QString &n) { Lines << QStringLiteral("begin:") + n; };
    Events.OnProgressAction = [this](TTerminal *, int) { Lines << QStringLiteral("progress"); };
    Events.OnWarning = [this](TTerminal *, const QString &m) { Lines << QStringLiteral("warning:") + m; };
    Events.OnInfo = [this](TTerminal *, const QString &m) { Lines << QStringLiteral("info:") + m; };
}

QStringList EventLog::Begun() const
{
    QStringList names;
    for (const QString &l : Lines)
        if (l.startsWith(QLatin1String("begin:")))
            names << l.mid(6);
    return names;
}

QStringList EventLog::Errors() const
{
    QStringList errors;
    for (const QString &l : Lines)
        if (l.startsWith(QLatin1String("error:")))
            errors << l.mid(6);
    return errors;
}

void ExchangeTest::SetUp()
{
    ASSERT_TRUE(dir.isValid());
    SetAppDataDir(dir.path());
    ModemResetTick = 0;
    TTestTerminal::AnswerTimeout = 3000;

    database = std::make_unique<db::Database>();
    CreateSchemaDatabase(*database, dir.filePath(QStringLiteral("exchange.fdb")));
    terminalDb = std::make_unique<TTerminalDatabase>(*database);

    // One station with two fuels; tank 1 has this terminal's gauge, tank 2
    // is only reached through nozzle 1.2. One client card allowed here.
    Exec(R"(insert into "Azs" ("AzsId", "Name") values (1, 'АЗС Южная'))");
    Exec(R"(insert into "Terminal" ("TerminalId", "AzsId", "SerialNo", "Name", "Pid", "NetAdr", "Flags")
            values (5, 1, '12345', 'ТРК 1', '20212', 3, 15))");
    Exec(R"(insert into "Fuel" ("FuelId", "FuelNo", "FuelName", "Price") values (10, 1, 'А-92', 50))");
    Exec(R"(insert into "Fuel" ("FuelId", "FuelNo", "FuelName", "Price") values (11, 2, 'ДТ', 55))");
    Exec(R"(insert into "Tank" ("TankId", "TankNo", "AzsId", "TerminalId", "FuelId", "TotalHeight",
                                "TotalVolume", "MinLevel") values (20, 1, 1, 5, 10, 3000, 50000, 100))");
    Exec(R"(insert into "Tank" ("TankId", "TankNo", "AzsId", "TerminalId", "FuelId", "TotalHeight",
                                "TotalVolume", "MinLevel") values (21, 2, 1, null, 11, 3000, 50000, 100))");
    Exec(R"(insert into "Pump" ("PumpId", "TerminalId", "PumpNo", "NozzleNo", "TankId") values (30, 5, 1, 1, 20))");
    Exec(R"(insert into "Pump" ("PumpId", "TerminalId", "PumpNo", "NozzleNo", "TankId") values (31, 5, 1, 2, 21))");
    Exec(R"(insert into "Organization" ("OrgId", "Name") values (7, 'Клиент'))");
    Exec(R"(insert into "Card" ("CardId", "CardNo", "Owner", "OrgId", "Enabled", "Expire", "Type")
            values (100, '0A0B0C0D', 'Иванов', 7, 1, dateadd(year, 1, current_date), 0))");
    Exec(R"(insert into "CardTerminals" ("CardId", "TerminalId") values (100, 5))");
    Exec(R"(insert into "Auto" ("AutoId", "Pin", "Number") values (40, '123456', 'AA1234BB'))");

    // The gauged tank reads plainly unless a test says otherwise.
    device.Gauges[1] = {1, 0, 1500, 20000, 12, 0.75, 0};

    line = std::make_unique<sim::PtyLine>(LineDevice());
    sim::mapComPort(kPortNo, line->slavePath());
    channel = MakeChannel();
}

void ExchangeTest::TearDown()
{
    channel.reset();
    line.reset();
    terminalDb.reset();
    database.reset();
}

sim::Device &ExchangeTest::LineDevice() { return device; }

std::unique_ptr<TComPortChannel> ExchangeTest::MakeChannel()
{
    return std::make_unique<TComPortChannel>(kPortNo);
}

void ExchangeTest::Exec(const QString &sql, const QVariantHash &params)
{
    ExecSql(*database, sql, params);
}

QVariant ExchangeTest::Scalar(const QString &sql, const QVariantHash &params)
{
    return ScalarSql(*database, sql, params);
}

QList<int> ExchangeTest::StoredNumbers()
{
    db::Transaction tr(*database);
    QList<int> numbers;
    for (const db::Record &r : db::selectAll(tr,
             QStringLiteral(R"(select "TerminalTransNo" from "CardTransaction" where "TerminalId" = 5
                               order by "TerminalTransNo")")))
        numbers << r.value(0).toInt();
    tr.commit();
    return numbers;
}

std::unique_ptr<TTestTerminal> ExchangeTest::MakeTerminal(const QString &elementXml)
{
    xml = std::make_unique<XmlDocument>();
    xml->loadFromBytes(elementXml.toUtf8());
    auto terminal = std::make_unique<TTestTerminal>(kTerminalId, xml->root(), channel.get(), terminalDb.get());
    terminal->AddEvents(&log.Events);
    return terminal;
}

QString ExchangeTest::RunSync(TTerminal &terminal, bool writeLists)
{
    return RunSyncInWorker(terminal, writeLists);
}

TTrans ExchangeTest::Trans(uint32_t no, double volume)
{
    TTrans T;
    T.TransNo = no;
    T.CardNo = QStringLiteral("0A0B0C0D");
    T.Volume = volume;
    T.Operation = 0;
    T.PumpNo = 1;
    T.NozzleNo = 1;
    T.TankNo = 1;
    T.FuelNo = 1;
    T.DateBegin = QDateTime(QDate(2026, 3, 10), QTime(8, 0)).addSecs(60 * no);
    T.DateEnd = T.DateBegin.addSecs(45);
    T.CounterBegin = 1000 + no * volume;
    T.CounterEnd = T.CounterBegin + volume;
    T.TankBegin = {1, 0, 1500, 20000, 12.5, 0.745, 10};
    T.TankEnd = {1, 0, 1490, 19990, 12.5, 0.745, 10};
    return T;
}

}  // namespace testterm
