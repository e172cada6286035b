// The exchange run end to end: the small test family over a pseudo-terminal
// against a database made from the schema.

#include "tests/unit/terminal/exchangefixture.h"

#include "platform/base/exception.h"
#include "platform/base/handover.h"
#include "platform/db/query.h"
#include "platform/db/transaction.h"
#include "platform/text/cp1251.h"
#include "tests/support/daytotals.h"
#include "tests/support/tankbook.h"
#include "terminal/channel.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <QMetaObject>
#include <QThread>

#include <limits>
#include <thread>

using namespace testterm;

namespace {

// Inclusive list from..to, empty when from > to; e.g. Range(1, 0) is empty, which the batch case
// with nothing stored relies on.
QList<int> Range(int from, int to)
{
    QList<int> r;
    for (int i = from; i <= to; ++i) r << i;
    return r;
}

}  // namespace

TEST_F(ExchangeTest, CreationReadsRowStationFuelsTanksNozzlesAndLineSettings)
{
    auto t = MakeTerminal(QStringLiteral(
        R"(<terminal><com baudrate="19200" bits="7" parity="2" stopbits="2" dtr="1" rts="2"/></terminal>)"));
    EXPECT_EQ(t->Name, QStringLiteral("ТРК 1"));
    EXPECT_EQ(t->AzsName, QStringLiteral("АЗС Южная"));
    EXPECT_EQ(t->SerialNo, QStringLiteral("12345"));
    // The seeded Pid "20212" is expected to come out as version 212.
    EXPECT_EQ(t->Version, 212);
    EXPECT_EQ(t->NetAdr, 3);
    EXPECT_EQ(t->Flags, 15);
    EXPECT_EQ(t->Fuels.size(), 2);
    EXPECT_EQ(t->FuelNoById(11), 2);
    // A fuel id the terminal's list does not hold yields number 0.
    EXPECT_EQ(t->FuelNoById(99), 0);
    // Its gauged tank and the tank its second nozzle draws from.
    ASSERT_EQ(t->Tanks.size(), 2);
    for (const TTankRec &tank : t->Tanks) EXPECT_EQ(tank.Gauged, tank.TankId == 20) << tank.TankId;
    ASSERT_EQ(t->Pumps.size(), 2);
    EXPECT_EQ(t->PortSettings.BaudRate, 19200u);
    EXPECT_EQ(t->PortSettings.ByteSize, 7);
    EXPECT_EQ(t->PortSettings.Parity, 2);
    EXPECT_EQ(t->PortSettings.StopBits, 2);
    // For dtr="1" and rts="2" the expected flags are 1 | 16 | 8192 = 8209; the bare element below
    // leaves only the 1.
    EXPECT_EQ(t->PortSettings.Flags, 1u | 1u << 4 | 2u << 12);

    // Without a com element the line keeps 9600 baud.
    auto bare = MakeTerminal();
    EXPECT_EQ(bare->PortSettings.BaudRate, 9600u);
    EXPECT_EQ(bare->PortSettings.Flags, 1u);
}

// ---------------------------------------------------------------- numbering

struct NumberingCase {
    const char *name;
    QList<uint32_t> journal;  // in the device's order
    QList<int> stored;
    QString error;  // empty: the run succeeds
};

// gtest prints a failing parameter by its case name only.
void PrintTo(const NumberingCase &c, std::ostream *os) { *os << c.name; }

class Numbering : public ExchangeTest, public ::testing::WithParamInterface<NumberingCase> {};

TEST_P(Numbering, AcceptsOnlyTheNextNumber)
{
    const NumberingCase &c = GetParam();
    // LastTransNo 10 makes 11 the next number the exchange accepts.
    Exec(R"(update "Terminal" set "LastTransNo" = 10 where "TerminalId" = 5)");
    for (uint32_t no : c.journal) device.Journal << Trans(no);
    auto t = MakeTerminal();
    // Even in the error cases nothing escapes Sync: the exchange error reaches the log and the
    // terminal row instead.
    EXPECT_EQ(RunSync(*t), QString());

    // GapRaises traced: 9 and 10 are already counted and skipped, 11 is accepted, 13 is not the
    // expected 12 and stops the step, so only 11 is stored.
    EXPECT_EQ(StoredNumbers(), c.stored);
    // LastTransNo follows the last stored number, or stays 10 when nothing was stored.
    EXPECT_EQ(Scalar(R"(select "LastTransNo" from "Terminal" where "TerminalId" = 5)").toInt(),
              c.stored.isEmpty() ? 10 : c.stored.last());
    const QString status = Scalar(R"(select "SyncStatus" from "Terminal" where "TerminalId" = 5)").toString();
    if (c.error.isEmpty()) {
        EXPECT_TRUE(log.Errors().isEmpty()) << log.Errors().join('|').toStdString();
        EXPECT_EQ(status, QStringLiteral("OK"));
        EXPECT_FALSE(t->HasError());
    } else {
        EXPECT_EQ(log.Errors(), QStringList{c.error});
        // An exchange error is recorded as the result.
        EXPECT_EQ(status, c.error);
        EXPECT_TRUE(t->HasError());
        EXPECT_EQ(t->ErrorText(), c.error);
    }
    // The terminal returns to idle whether the run succeeded or failed.
    EXPECT_EQ(t->GetState(), TTerminal::StateIdle);
}

// The lambda turns each case's name into the test's name.
INSTANTIATE_TEST_SUITE_P(
    Exchange, Numbering,
    ::testing::Values(
        NumberingCase{"StoredOnesIgnoredNextAccepted", {9, 10, 11, 12}, {11, 12}, {}},
        NumberingCase{
            "GapRaises", {9, 10, 11, 13}, {11}, QStringLiteral("Неверный номер транзакции 13 (ожидается 12)")},
        NumberingCase{"OutOfOrderRaises", {12, 11}, {}, QStringLiteral("Неверный номер транзакции 12 (ожидается 11)")},
        NumberingCase{"NothingNew", {8, 9, 10}, {}, {}}),
    [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- batches

struct BatchCase {
    const char *name;
    int poisoned;  // number of the record the database refuses; 0 none
    int stored;    // how many of the 120 end up stored
};

void PrintTo(const BatchCase &c, std::ostream *os) { *os << c.name; }

class Batches : public ExchangeTest, public ::testing::WithParamInterface<BatchCase> {};

// 120 new records are saved after the 51st and the 102nd and once more, for
// the last 18, at the end of the step. A record the database refuses costs
// its own batch and nothing before it.
TEST_P(Batches, SavedEveryFiftyOnePendingAndAtTheEnd)
{
    const BatchCase &c = GetParam();
    // A database exception and a before-insert trigger make any record with volume 666 fail to
    // insert.
    Exec(R"(create exception "TestRefused" 'refused by the test')");
    Exec(R"(create trigger "TestRefuse" for "CardTransaction" before insert as
            begin if (new."Volume" = 666) then exception "TestRefused"; end)");
    // Only the poisoned record carries volume 666; every other one has 10.
    for (int no = 1; no <= 120; ++no) device.Journal << Trans(no, no == c.poisoned ? 666 : 10);
    auto t = MakeTerminal();
    RunSync(*t);

    // The refused batch ends the step: nothing after it is stored either, e.g. poisoned 60 lies in
    // records 52..102, so only 1..51 remain; poisoned 51 leaves Range(1, 0), empty.
    EXPECT_EQ(StoredNumbers(), Range(1, c.stored));
    const QString status = Scalar(R"(select "SyncStatus" from "Terminal" where "TerminalId" = 5)").toString();
    if (c.poisoned == 0) {
        EXPECT_EQ(status, QStringLiteral("OK"));
    } else {
        // The error names the refused record's own number, followed by the database's message.
        const QString prefix = QStringLiteral("Сохранение транзакции %1: ").arg(c.poisoned);
        ASSERT_EQ(log.Errors().size(), 1);
        EXPECT_TRUE(log.Errors().first().startsWith(prefix)) << log.Errors().first().toStdString();
        EXPECT_TRUE(log.Errors().first().contains(QLatin1String("refused by the test")));
        EXPECT_TRUE(status.startsWith(prefix));
    }
}

INSTANTIATE_TEST_SUITE_P(Exchange, Batches,
                         ::testing::Values(BatchCase{"AllStored", 0, 120}, BatchCase{"FirstBatchLost", 51, 0},
                                           BatchCase{"SecondBatchLost", 60, 51}, BatchCase{"ThirdBatchLost", 110, 102},
                                           BatchCase{"RemainderLost", 119, 102}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- day totals

namespace {

// The program's warnings while it lives, passed on as before.
class WarningLog {
public:
    // The handler replaced is remembered so every message can still reach it.
    WarningLog() { previous_ = qInstallMessageHandler(&WarningLog::handle); }
    // Restores the handler that was there before this object took over.
    ~WarningLog() { qInstallMessageHandler(previous_); }
    static QStringList texts() { return texts_; }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        // Only warnings are collected; every message, warnings included, is passed on.
        if (type == QtWarningMsg) texts_ << text;
        previous_(type, context, text);
    }
    // Static, because Qt's handler is a plain function pointer with no object to reach.
    static inline QtMessageHandler previous_ = nullptr;
    static inline QStringList texts_;
};

}  // namespace

// The 120 records come in three batches, all on one day: the day totals are
// folded after every stored batch, so the day ends up as one row.
TEST_F(ExchangeTest, DayTotalsAreMergedAfterEveryStoredBatch)
{
    // Volumes cycle through 10, 11 and 12, so the day's total is not a plain multiple of one
    // volume.
    for (int no = 1; no <= 120; ++no) device.Journal << Trans(no, 10 + no % 3);
    auto t = MakeTerminal();
    EXPECT_EQ(RunSync(*t), QString());

    EXPECT_EQ(StoredNumbers(), Range(1, 120));
    // Three batches on one day fold into a single day row.
    EXPECT_EQ(Scalar(R"(select count(*) from "CardTransactionDay")").toInt(), 1);
    // An empty list means the day totals agree with the stored transactions.
    EXPECT_EQ(daytotals::Differences(*database), QStringList());
}

// Another workstation's merge holds the day's rows: each batch's merge gives
// way (a line in the log) and the exchange stores everything as usual.
TEST_F(ExchangeTest, AMergeThatMeetsAnotherDoesNotFailTheExchange)
{
    // Two records on one day give the other workstation's merge rows to lock.
    for (const char *at : {"2026-03-10 07:00", "2026-03-10 07:30"})
        Exec(
            R"(insert into "CardTransaction" ("Date", "OperId", "CardId", "Volume", "Money") values (:at, 0, 0, 5, 150))",
            {{"at", QString::fromLatin1(at)}});
    // A second attachment runs the merge inside a transaction left open, holding the day's rows
    // until the commit below.
    db::Database other;
    other.attach(database->params());
    db::Transaction holder(other);
    db::Query merge(holder, QStringLiteral(R"(execute procedure "CardTransactionDay_Merge")"));
    merge.exec();

    for (int no = 1; no <= 120; ++no) device.Journal << Trans(no);
    auto t = MakeTerminal();
    WarningLog warnings;
    EXPECT_EQ(RunSync(*t), QString());
    EXPECT_EQ(StoredNumbers(), Range(1, 120));
    EXPECT_TRUE(log.Errors().isEmpty()) << log.Errors().join('|').toStdString();
    EXPECT_EQ(Scalar(R"(select "SyncStatus" from "Terminal" where "TerminalId" = 5)").toString(), QStringLiteral("OK"));
    // One warning for each batch whose merge gave way: 51, 51 and the last 18 make three.
    EXPECT_EQ(warnings.texts().filter(QStringLiteral("Дневные итоги журнала операций по картам не сведены")).size(), 3)
        << qPrintable(warnings.texts().join(u'\n'));

    // Once the held merge commits, the day totals are checked to agree after all.
    holder.commit();
    EXPECT_EQ(daytotals::Differences(*database), QStringList());
}

// ---------------------------------------------------------------- the tank book

// Two exchanges at once, each terminal saving through its own workstation's
// attachment, into the one tank both draw from, every other record dated
// days before the rest; a third desk holds a receipt into that tank
// uncommitted all along. Nobody waits for anybody, and the book counts every
// movement once committed.
TEST_F(ExchangeTest, TwoExchangesAtOnceKeepTheTankBookExact)
{
    // The second terminal is id 6 on port 8, drawing from the same tank 20 as the first.
    constexpr int kTank = 20, kOther = 6, kOtherPort = 8, kRecords = 120;
    // The second terminal's row, a nozzle on tank 20 and the seeded card allowed on it: enough for
    // its records to be stored.
    Exec(R"(insert into "Terminal" ("TerminalId", "AzsId", "SerialNo", "Name", "Pid", "NetAdr", "Flags")
            values (:id, 1, '54321', 'ТРК 2', '20212', 4, 15))",
         {{"id", kOther}});
    Exec(R"(insert into "Pump" ("PumpId", "TerminalId", "PumpNo", "NozzleNo", "TankId") values (32, :id, 1, 1, 20))",
         {{"id", kOther}});
    Exec(R"(insert into "CardTerminals" ("CardId", "TerminalId") values (100, :id))", {{"id", kOther}});
    TestDevice otherDevice(QStringLiteral("54321"));
    // Both devices report the same gauge reading for the shared tank.
    otherDevice.Gauges[1] = device.Gauges[1];
    for (int no = 1; no <= kRecords; ++no) {
        for (TestDevice *d : {&device, &otherDevice}) {
            TTrans t = Trans(no, d == &device ? 10 + no % 5 : 20 + no % 3);
            // Exactly one of the two devices dates each record number three days back: record 1 on
            // the first device is not shifted, on the other it is; record 2 the other way round.
            if ((no + (d == &device)) % 2) {
                t.DateBegin = t.DateBegin.addDays(-3);
                t.DateEnd = t.DateEnd.addDays(-3);
            }
            d->Journal << t;
        }
    }
    // The second exchange gets its own line, port, database attachment and document, so nothing is
    // shared with the fixture's terminal but the database file.
    sim::PtyLine otherLine(otherDevice);
    sim::mapComPort(kOtherPort, otherLine.slavePath());
    TComPortChannel otherChannel(kOtherPort);
    db::Database otherDesk;
    otherDesk.attach(database->params());
    TTerminalDatabase otherDb(otherDesk);
    XmlDocument otherXml;
    otherXml.loadFromBytes("<terminal/>");
    TTestTerminal other(kOther, otherXml.root(), &otherChannel, &otherDb);

    db::Database receiving;
    receiving.attach(database->params());
    // This transaction stays uncommitted while both exchanges run, holding a receipt into tank 20.
    db::Transaction held(receiving);
    db::executeProcedure(held, QStringLiteral("FuelIncome_IU"),
                         {900001, 0, kTank, QDateTime(QDate(2026, 3, 6), QTime(6, 0)), QStringLiteral("ТТН"),
                          QDate(2026, 3, 6), QStringLiteral("Нефтебаза"), 30000.0});

    // The other exchange runs in a worker of its own; its messages reach
    // the main thread's loop, which the first exchange's run keeps turning.
    std::atomic<bool> otherDone{false};
    QString otherEscaped;
    // This worker runs no event loop: its messages queue to the main thread, which RunSync below
    // keeps turning.
    std::thread otherWorker([&] {
        try {
            other.Sync(false);
        } catch (const Exception &e) {
            otherEscaped = e.message();
        }
        otherDone = true;
    });
    auto t = MakeTerminal();
    const QString escaped = RunSync(*t);
    // After the first run ends, the main thread keeps handling messages until the other worker is
    // done or 120 s pass.
    QDeadlineTimer bound(120000);
    while (!otherDone && !bound.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    otherWorker.join();
    // Delivers the reports the other worker posted last.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(escaped, QString());
    EXPECT_EQ(otherEscaped, QString());
    EXPECT_EQ(StoredNumbers(), Range(1, kRecords));
    EXPECT_EQ(Scalar(R"(select count(*) from "CardTransaction" where "TerminalId" = 6)").toInt(), kRecords);
    // The book must already agree with the committed movements while the receipt is still held.
    EXPECT_EQ(tankbook::Differences(*database), QStringList()) << "before the held receipt";
    held.commit();

    // Each terminal's 120 records give one sale each from tank 20: 240 rows.
    EXPECT_EQ(Scalar(R"(select count(*) from "FuelSale" where "TankId" = 20)").toInt(), 2 * kRecords);
    EXPECT_EQ(tankbook::Differences(*database), QStringList());
}

// ---------------------------------------------------------------- what a stored transaction carries

TEST_F(ExchangeTest, TransactionBooksTheCardAndResolvesIdentifiersFromTheTerminalsLists)
{
    // An order of 30 l of fuel 1 and a fill of 40 l: 30 before, -10 after.
    Exec(R"(insert into "CardLimits" ("LimitId", "CardId", "LimitTypeId", "FromDate", "ToDate", "FuelId", "OrderVolume")
            values (1, 100, 1, dateadd(day, -1, current_date), dateadd(day, 1, current_date), 10, 30))");
    // The fill is dated a minute ago so it falls inside the limit's yesterday-to-tomorrow window;
    // 40 l against an order of 30 leaves -10.
    TTrans booked = Trans(1, 40);
    booked.DateBegin = QDateTime::currentDateTime().addSecs(-60);
    booked.DateEnd = booked.DateBegin.addSecs(30);
    // A nozzle unknown to the terminal, on a tank it knows.
    TTrans unknownNozzle = Trans(2);
    unknownNozzle.CardNo = QStringLiteral("FFFFFFFF");
    unknownNozzle.PumpNo = 9;
    unknownNozzle.TankNo = 2;
    unknownNozzle.FuelNo = 2;
    // A known nozzle, a tank and a fuel the lists do not hold.
    TTrans unknownTank = Trans(3);
    unknownTank.CardNo = QStringLiteral("FFFFFFFF");
    unknownTank.NozzleNo = 2;
    unknownTank.TankNo = 7;
    unknownTank.FuelNo = 9;
    device.Journal << booked << unknownNozzle << unknownTank;
    auto t = MakeTerminal();
    RunSync(*t);
    ASSERT_EQ(StoredNumbers(), Range(1, 3));

    db::Transaction tr(*database);
    const QVector<db::Record> rows = db::selectAll(
        tr, QStringLiteral(R"(select "TerminalTransNo", "CurLimit", "CurRest", "PumpId", "TankId", "FuelId"
                          from "CardTransaction" order by "TerminalTransNo")"));
    tr.commit();
    ASSERT_EQ(rows.size(), 3);
    // CurLimit is the order before the fill and CurRest is what remains after it: 30 - 40 = -10.
    EXPECT_DOUBLE_EQ(rows[0].asDouble("CurLimit"), 30);
    EXPECT_DOUBLE_EQ(rows[0].asDouble("CurRest"), -10);
    EXPECT_EQ(rows[0].asInteger("PumpId"), 30);
    // The order itself is charged down to the same -10.
    EXPECT_DOUBLE_EQ(Scalar(R"(select "OrderVolume" from "CardLimits" where "LimitId" = 1)").toDouble(), -10);

    // The unseeded card books no limit and no rest.
    EXPECT_DOUBLE_EQ(rows[1].asDouble("CurLimit"), 0);
    EXPECT_DOUBLE_EQ(rows[1].asDouble("CurRest"), 0);
    // Nozzle 9 matches no pump, so PumpId stays null, while tank number 2 and fuel number 2
    // resolve to ids 21 and 11.
    EXPECT_TRUE(rows[1].isNull("PumpId"));
    EXPECT_EQ(rows[1].asInteger("TankId"), 21);
    EXPECT_EQ(rows[1].asInteger("FuelId"), 11);

    // Known nozzle 2 resolves to pump 31, and the tank and fuel are still 21 and 11 although the
    // record's own numbers 7 and 9 are in no list.
    EXPECT_EQ(rows[2].asInteger("PumpId"), 31);
    EXPECT_EQ(rows[2].asInteger("TankId"), 21);
    EXPECT_EQ(rows[2].asInteger("FuelId"), 11);
}

// The operator lowers the terminal's number and the same records come again:
// each stays stored once and its volume stays charged to the card's order
// once, a record without a valid time included.
TEST_F(ExchangeTest, ARecordReadAgainChargesTheOrderOnce)
{
    Exec(R"(insert into "CardLimits" ("LimitId", "CardId", "LimitTypeId", "FromDate", "ToDate", "FuelId", "OrderVolume")
            values (1, 100, 1, dateadd(day, -1, current_date), dateadd(day, 1, current_date), 10, 100))");
    const auto orderVolume = [this] {
        return Scalar(R"(select "OrderVolume" from "CardLimits" where "LimitId" = 1)").toDouble();
    };
    const QDateTime dayZero(QDate(1899, 12, 30), QTime(0, 0));  // a framed terminal's "date 0"
    const QDateTime unixZero(QDate(1970, 1, 1), QTime(0, 0));   // a Modbus terminal's time 0
    struct Case {
        const char *what;
        QDateTime begin, end;
    };
    const QList<Case> cases{
        {"with its time", QDateTime::currentDateTime().addSecs(-60), QDateTime::currentDateTime().addSecs(-30)},
        {"date 0", dayZero, dayZero},
        {"time 0", unixZero, unixZero},
    };
    // The running volume charged to the order, 20 l per case: after the second case 100 - 40 = 60
    // should remain.
    double charged = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case appends the next number after the journal: 1, 2, 3.
        TTrans T = Trans(uint32_t(device.Journal.size() + 1), 20);
        T.DateBegin = c.begin;
        T.DateEnd = c.end;
        device.Journal << T;
        charged += T.Volume;
        auto first = MakeTerminal();
        RunSync(*first);
        ASSERT_EQ(StoredNumbers(), Range(1, int(T.TransNo)));
        EXPECT_DOUBLE_EQ(orderVolume(), 100 - charged);

        // Lowering the number by one makes the next run read the latest record again.
        Exec(R"(update "Terminal" set "LastTransNo" = :n where "TerminalId" = 5)", {{"n", int(T.TransNo) - 1}});
        auto again = MakeTerminal();
        RunSync(*again);
        EXPECT_EQ(log.Errors(), QStringList());
        EXPECT_EQ(StoredNumbers(), Range(1, int(T.TransNo)));
        EXPECT_DOUBLE_EQ(orderVolume(), 100 - charged);
        // The re-read record brings the terminal's number back to where it was.
        EXPECT_EQ(Scalar(R"(select "LastTransNo" from "Terminal" where "TerminalId" = 5)").toInt(), int(T.TransNo));
    }
}

// ---------------------------------------------------------------- tank readings

TEST(TankStateCheck, OutOfRangeAndNotANumberBecomeZero)
{
    struct Case {
        TTankState in, out;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Fields are tank, status, level, volume, temperature, density, water. The cases check level
    // 0..10000, volume 0..100000, temperature -50..50, density 0..1 and water 0..level, bounds
    // included; tank and status pass unchanged. In the third case level 12000 becomes 0, so water
    // 5 exceeds it and becomes 0 too.
    const Case cases[] = {
        // The bounds belong to the ranges.
        {{1, 0, 10000, 100000, -50, 1, 10000}, {1, 0, 10000, 100000, -50, 1, 10000}},
        {{1, 0, 0, 0, 50, 0, 0}, {1, 0, 0, 0, 50, 0, 0}},
        // Water is checked against the level after the level's own check.
        {{1, 0, 12000, 500, -50, 1, 5}, {1, 0, 0, 500, -50, 1, 0}},
        {{2, 3, 1500, 100001, -50.1, 1.01, 1501}, {2, 3, 1500, 0, 0, 0, 0}},
        {{3, 0, -0.1, -1, 50.1, -0.01, -1}, {3, 0, 0, 0, 0, 0, 0}},
        {{4, 0, nan, nan, nan, nan, nan}, {4, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        TTankState s = c.in;
        TTerminal::ValidateTankState(s);
        EXPECT_EQ(s.TankNo, c.out.TankNo);
        EXPECT_EQ(s.Status, c.out.Status);
        // The input's tank number tells which case failed.
        EXPECT_EQ(s.Level, c.out.Level) << int(c.in.TankNo);
        EXPECT_EQ(s.Volume, c.out.Volume) << int(c.in.TankNo);
        EXPECT_EQ(s.Temperature, c.out.Temperature) << int(c.in.TankNo);
        EXPECT_EQ(s.Density, c.out.Density) << int(c.in.TankNo);
        EXPECT_EQ(s.WaterLevel, c.out.WaterLevel) << int(c.in.TankNo);
    }
}

TEST_F(ExchangeTest, GaugeReadingIsCheckedAndStored)
{
    // The same reading as the third check case: level 12000 and water 5 are both expected to be
    // stored as 0.
    device.Gauges[1] = {1, 0, 12000, 500, -50, 1, 5};
    auto t = MakeTerminal();
    RunSync(*t);
    EXPECT_TRUE(log.Errors().isEmpty()) << log.Errors().join('|').toStdString();

    db::Transaction tr(*database);
    const QVector<db::Record> rows =
        db::selectAll(tr, QStringLiteral(R"(select "TankId", "Level", "Volume", "Temperature", "Density", "WaterLevel"
                          from "TankState" where "Kind" = 'real')"));
    tr.commit();
    ASSERT_EQ(rows.size(), 1);
    // The device's gauge 1 is stored against the seeded gauged tank, id 20.
    EXPECT_EQ(rows[0].asInteger("TankId"), 20);
    EXPECT_EQ(rows[0].asDouble("Level"), 0);
    EXPECT_EQ(rows[0].asDouble("Volume"), 500);
    EXPECT_EQ(rows[0].asDouble("Temperature"), -50);
    EXPECT_EQ(rows[0].asDouble("Density"), 1);
    EXPECT_EQ(rows[0].asDouble("WaterLevel"), 0);
}

// ---------------------------------------------------------------- which steps run

struct StepsCase {
    const char *name;
    int flags;
    bool writeLists;
    bool gaugeOnTank;
    QStringList steps;
    QStringList cards, autos;
};

void PrintTo(const StepsCase &c, std::ostream *os) { *os << c.name; }

class Steps : public ExchangeTest, public ::testing::WithParamInterface<StepsCase> {};

TEST_P(Steps, FollowFlagsListsOptionAndGauges)
{
    const StepsCase &c = GetParam();
    Exec(R"(update "Terminal" set "Flags" = :f where "TerminalId" = 5)", {{QStringLiteral("f"), c.flags}});
    // Clearing TerminalId on every tank leaves the terminal no gauged tank.
    if (!c.gaugeOnTank) Exec(R"(update "Tank" set "TerminalId" = null)");
    auto t = MakeTerminal();
    RunSync(*t, c.writeLists);
    EXPECT_TRUE(log.Errors().isEmpty()) << log.Errors().join('|').toStdString();
    // Begun lists the step names in the order the terminal began them.
    EXPECT_EQ(log.Begun(), c.steps);
    EXPECT_EQ(device.Cards(), c.cards);
    EXPECT_EQ(device.Autos(), c.autos);
}

// Step names as the terminal announces them to its listeners.
const QString kInit = QStringLiteral("Инициализация");
const QString kTrans = QStringLiteral("Чтение транзакций");
const QString kGauges = QStringLiteral("Чтение показаний уровнемеров");
const QString kCards = QStringLiteral("Запись карт");
const QString kAutos = QStringLiteral("Запись справочника автомобилей");
const QString kFinish = QStringLiteral("Завершение");

// With flags 15 every step runs when lists are asked for; flags 9 (1 | 8) leaves out both the
// gauge and the card step although lists and a gauge are there.
INSTANTIATE_TEST_SUITE_P(
    Exchange, Steps,
    ::testing::Values(StepsCase{"Everything",
                                15,
                                true,
                                true,
                                {kInit, kTrans, kGauges, kCards, kAutos, kFinish},
                                {QStringLiteral("0A0B0C0D;0")},
                                {QStringLiteral("40;123456;AA1234BB")}},
                      StepsCase{"NoListsWithoutTheOption", 15, false, true, {kInit, kTrans, kGauges, kFinish}, {}, {}},
                      StepsCase{"NoGaugeStepWithoutAGauge", 15, false, false, {kInit, kTrans, kFinish}, {}, {}},
                      StepsCase{"OnlyWhatTheFlagsAsk",
                                1 | 8,
                                true,
                                true,
                                {kInit, kTrans, kAutos, kFinish},
                                {},
                                {QStringLiteral("40;123456;AA1234BB")}}),
    [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- failures

TEST_F(ExchangeTest, ExchangeErrorIsRecordedAndTheDeviceStillFinished)
{
    // The device reports a serial number other than the row's "12345".
    device.Serial = QStringLiteral("99999");
    device.Journal << Trans(1);
    auto t = MakeTerminal();
    RunSync(*t);
    const QString error = QStringLiteral("Неверный серийный номер 99999");
    EXPECT_EQ(log.Errors(), QStringList{error});
    EXPECT_EQ(Scalar(R"(select "SyncStatus" from "Terminal" where "TerminalId" = 5)").toString(), error);
    // A failed run still stamps SyncDate, but not SyncOkDate.
    EXPECT_FALSE(Scalar(R"(select "SyncDate" from "Terminal" where "TerminalId" = 5)").isNull());
    EXPECT_TRUE(Scalar(R"(select "SyncOkDate" from "Terminal" where "TerminalId" = 5)").isNull());
    EXPECT_TRUE(StoredNumbers().isEmpty());
    // The finishing request still goes to the device after the error.
    EXPECT_TRUE(device.Requests().contains(QStringLiteral("FIN")));
    EXPECT_FALSE(channel->IsOpen());
}

TEST_F(ExchangeTest, LinkFailureRecordsNoResultButKeepsWhatWasRead)
{
    // A status set beforehand shows that a link failure leaves it untouched.
    Exec(R"(update "Terminal" set "SyncStatus" = 'previous' where "TerminalId" = 5)");
    for (int no = 1; no <= 5; ++no) device.Journal << Trans(no);
    // The line goes dead while the device is asked for its third record.
    // The line itself, not the fixture's pointer to it, which the
    // fixture's tear-down clears while the line's thread may still run.
    device.BeforeRecord = [line = line.get()](int index) {
        if (index == 2) line->cutAfter(0);
    };
    auto t = MakeTerminal();
    RunSync(*t);
    EXPECT_EQ(log.Errors().size(), 1);
    EXPECT_EQ(StoredNumbers(), Range(1, 2));
    EXPECT_EQ(Scalar(R"(select "SyncStatus" from "Terminal" where "TerminalId" = 5)").toString(),
              QStringLiteral("previous"));
    // Without a finished exchange no sync date is stamped.
    EXPECT_TRUE(Scalar(R"(select "SyncDate" from "Terminal" where "TerminalId" = 5)").isNull());
    EXPECT_FALSE(log.Begun().contains(kFinish));
    EXPECT_FALSE(channel->IsOpen());
    // The channel reports the failed link after closing.
    EXPECT_FALSE(channel->GetStatus().Ok);
}

TEST_F(ExchangeTest, ErrorWhileFinishingClosesThePortAllTheSame)
{
    device.RefuseFinish = true;
    device.Journal << Trans(1);
    auto t = MakeTerminal();
    RunSync(*t);
    EXPECT_EQ(log.Errors(), QStringList{QStringLiteral("Терминал отказал в завершении")});
    EXPECT_FALSE(channel->IsOpen());
    // Every step ended, the refused finishing step not done.
    EXPECT_EQ(log.With(QStringLiteral("end")).size(), log.Begun().size());
    EXPECT_EQ(log.Lines.count(QStringLiteral("end:cut")), 1);
    EXPECT_EQ(t->GetState(), TTerminal::StateIdle);
    EXPECT_EQ(StoredNumbers(), Range(1, 1));

    // The next run on the line opens it afresh.
    device.RefuseFinish = false;
    device.Journal << Trans(2);
    log.Lines.clear();
    RunSync(*t);
    EXPECT_TRUE(log.Errors().isEmpty()) << log.Errors().join('|').toStdString();
    EXPECT_EQ(StoredNumbers(), Range(1, 2));
}

TEST_F(ExchangeTest, CancelStopsReadingAndTheRunIsRecordedAsSuccessful)
{
    for (int no = 1; no <= 10; ++no) device.Journal << Trans(no);
    std::unique_ptr<TTestTerminal> t = MakeTerminal();
    TTestTerminal *term = t.get();
    // The user cancels while the fourth record is asked for; the device
    // answers once the cancel has landed, too late: the read was woken by
    // the cancel, and the record comes at the next run.
    device.BeforeRecord = [term](int index) {
        if (index != 3) return;
        postCall(QCoreApplication::instance(), [term] { term->Cancel(); });
        QDeadlineTimer deadline(30000);
        while (term->GetState() != TTerminal::StateStopping && !deadline.hasExpired()) QThread::msleep(5);
    };
    RunSync(*t);
    // Records 1..3 stored; the fourth, asked for when the cancel came, is left for the next run.
    EXPECT_EQ(StoredNumbers(), Range(1, 3));
    EXPECT_TRUE(log.Errors().isEmpty()) << log.Errors().join('|').toStdString();
    EXPECT_TRUE(log.Lines.contains(QStringLiteral("warning:Прервано пользователем")));
    EXPECT_FALSE(t->HasError());
    // A cancelled run counts as successful in the terminal row.
    EXPECT_EQ(Scalar(R"(select "SyncStatus" from "Terminal" where "TerminalId" = 5)").toString(), QStringLiteral("OK"));
    EXPECT_TRUE(log.Begun().contains(kFinish));
    // Reading stops after transactions: the gauge step is skipped, but finishing still runs.
    EXPECT_FALSE(log.Begun().contains(kGauges));
}

TEST_F(ExchangeTest, SecondSyncWhileRunningRaisesBusy)
{
    device.Journal << Trans(1);
    auto t = MakeTerminal();
    TTestTerminal *term = t.get();
    QString busy;
    // The callback calls Sync on the same terminal while its first Sync is still reading.
    device.BeforeRecord = [term, &busy](int) {
        try {
            term->Sync(false);
        } catch (const Exception &e) {
            busy = e.message();
        }
    };
    // The refused nested call does not disturb the running exchange.
    EXPECT_EQ(RunSync(*t), QString());
    EXPECT_EQ(busy, QStringLiteral("Терминал занят"));
    EXPECT_EQ(StoredNumbers(), Range(1, 1));
}

TEST_F(ExchangeTest, ListenersHearTheRunInOrderAndOnDestroyLastToFirst)
{
    device.Journal << Trans(1);
    auto t = MakeTerminal();
    RunSync(*t);
    ASSERT_FALSE(log.Lines.isEmpty());
    // A run is bracketed by a change notice at each end.
    EXPECT_EQ(log.Lines.first(), QStringLiteral("change"));
    EXPECT_EQ(log.Lines.last(), QStringLiteral("change"));
    // Every step of a good run done.
    EXPECT_EQ(log.Lines.count(QStringLiteral("end")), log.Begun().size());

    QStringList destroyed;
    TTerminalEvents first, second;
    first.OnDestroy = [&](TTerminal *) { destroyed << QStringLiteral("first"); };
    second.OnDestroy = [&](TTerminal *) { destroyed << QStringLiteral("second"); };
    t->RemoveEvents(&log.Events);
    t->AddEvents(&first);
    t->AddEvents(&second);
    // The duplicate add is ignored, so first stays in the position of its first add.
    t->AddEvents(&first);  // a second add does nothing
    t.reset();
    // Listeners hear the destruction in reverse order of adding.
    EXPECT_EQ(destroyed, (QStringList{QStringLiteral("second"), QStringLiteral("first")}));
}

TEST_F(ExchangeTest, TraceShowsStepsTransactionsReadingsAndErrors)
{
    // The trace file is opened only if DebugMode is on when the channel is made, so the channel is
    // made again here and the mode restored right after.
    DebugMode = true;
    TComPortChannel::SetLogFolder(dir.path() + QLatin1Char('/'));
    channel = MakeChannel();  // the trace file is opened when the link is made
    DebugMode = false;
    TTrans T = Trans(1);
    T.Auto = QStringLiteral("AA1234BB");
    device.Journal << T << Trans(3);
    auto t = MakeTerminal();
    RunSync(*t);
    // The channel that writes the trace goes before the file is read.
    channel.reset();
    TComPortChannel::SetLogFolder(QString());

    QFile file(dir.filePath(QStringLiteral("port%1.log").arg(kPortNo)));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList lines;
    // Each line: "[dd.mm.yy hh:nn:ss.zzz] " + blank + level sign + blank + text.
    for (const QString &l : cp1251::toUnicode(file.readAll()).split(QStringLiteral("\r\n"))) lines << l.mid(24);
    // Trans(3) after record 1 is the gap that produces the final error line, marked with the "e"
    // sign.
    const QStringList expected = {
        QStringLiteral("   **********  Инициализация  **********"),
        QStringLiteral("    "),
        QStringLiteral("    номер:     1"),
        QStringLiteral("    дата:      10.03.2026 08:01 - 10.03.2026 08:01"),
        QStringLiteral("    карта:     0A0B0C0D"),
        QStringLiteral("    объем:     10.00"),
        QStringLiteral("    трк:       1.1, cnt: 1010.00 - 1020.00"),
        QStringLiteral("    резервуар: #1: st=0, L=1500.00, V=20000.000000, T=12.5, P=0.7450, W=10.0"),
        QStringLiteral("               #1: st=0, L=1490.00, V=19990.000000, T=12.5, P=0.7450, W=10.0"),
        QStringLiteral("         авто: ******"),
        QStringLiteral(" e Неверный номер транзакции 3 (ожидается 2)"),
    };
    for (const QString &e : expected) EXPECT_TRUE(lines.contains(e)) << e.toStdString();
    // The transaction's lines must come after the first step's header.
    EXPECT_TRUE(lines.indexOf(expected[2]) > lines.indexOf(expected[0]));
    // The vehicle's code is its PIN: the transaction's lines do not show it
    // (the test family's own wire carries it as text, which the families'
    // tests mask).
    for (const QString &l : lines) {
        // Lines starting with " > " are exempt, as they carry the wire's own traffic.
        if (!l.startsWith(QStringLiteral(" > "))) {
            EXPECT_FALSE(l.contains(QStringLiteral("AA1234BB"))) << l.toStdString();
        }
    }
}

TEST_F(ExchangeTest, CardListThatFailedToLoadIsNotWritten)
{
    auto t = MakeTerminal();
    // The database goes away as the card step begins: the list cannot be
    // loaded, and an empty list must not replace the terminal's cards.
    TTerminalEvents dropper;
    // The database is detached the moment the card step is announced, so the card list cannot be
    // loaded.
    dropper.OnBeginAction = [this](TTerminal *, const QString &name) {
        if (name == kCards) database->detach();
    };
    t->AddEvents(&dropper);
    RunSync(*t, true);
    t->RemoveEvents(&dropper);
    // No card-list request reaches the device at all.
    EXPECT_TRUE(device.Requests().filter(QRegularExpression(QStringLiteral("^CL"))).isEmpty())
        << device.Requests().join('|').toStdString();
    // The failed card step skips the vehicle list, but finishing still runs.
    EXPECT_FALSE(log.Begun().contains(kAutos));
    EXPECT_TRUE(log.Begun().contains(kFinish));
    ASSERT_FALSE(log.Errors().isEmpty());
    EXPECT_TRUE(t->HasError());
    EXPECT_FALSE(channel->IsOpen());
}
