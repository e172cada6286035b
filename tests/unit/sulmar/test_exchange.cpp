// Whole exchanges of the Modbus family against the simulated terminal over a
// pseudo-terminal, with a real database behind the terminal.
#include "core/globals.h"
#include "platform/text/cp1251.h"
#include "terminal/sulmar/modbus.h"
#include "terminal/sulmar/sulmarrecords.h"
#include "tests/sim/modem/modem.h"
#include "tests/unit/sulmar/sulmarexchange.h"
#include "tests/support/filemode.h"

#include <QFile>
#include <QMutexLocker>

namespace sulmartest {
namespace {

using Exchange = SulmarExchangeTest;

// The transaction requests the device saw: first record number and count.
QList<QPair<uint32_t, int>> TransRequests(const sim::SulmarTerminalModel &t)
{
    // Keeps frames with function byte 0x41 and sub-function 0x15 or 0x16. It reads the first
    // record number big-endian from bytes 4 to 7 and the count from bytes 8 and 9, so a request
    // for records 4 to 6 yields {4, 3}.
    QList<QPair<uint32_t, int>> out;
    for (const QByteArray &f : t.requests)
        if (uint8_t(f[1]) == 0x41 && (uint8_t(f[2]) == 0x15 || uint8_t(f[2]) == 0x16))
            out.append({uint32_t(uint8_t(f[4])) << 24 | uint8_t(f[5]) << 16 | uint8_t(f[6]) << 8 | uint8_t(f[7]),
                        uint8_t(f[8]) << 8 | uint8_t(f[9])});
    return out;
}

// Counts every request the device received with the given function byte, retries included.
int CountFunction(const sim::SulmarTerminalModel &t, uint8_t function)
{
    return int(std::count_if(t.requests.begin(), t.requests.end(),
                             [&](const QByteArray &f) { return uint8_t(f[1]) == function; }));
}

TEST_F(Exchange, VersionTwoTransactionsGaugesAndResult)
{
    // Volumes run from 1000 to 1006 hundredths, one per record, so record n holds 999 + n.
    for (int i = 0; i < 7; ++i) AddDeviceTrans(*device, 1000 + i);
    auto terminal = MakeTerminal();
    EXPECT_EQ(RunSync(*terminal), QString());
    EXPECT_EQ(log.With(QStringLiteral("error:")), QStringList());
    EXPECT_EQ(terminal->ProtocolVersion, 2);
    EXPECT_EQ(terminal->TransCount, 7u);
    // Batches of three records for every version but 1.
    EXPECT_EQ(TransRequests(*device), (QList<QPair<uint32_t, int>>{{1, 3}, {4, 3}, {7, 1}}));
    EXPECT_EQ(StoredNumbers(), (QList<qint64>{1, 2, 3, 4, 5, 6, 7}));
    // Record 3 has i = 2, so its 1002 hundredths read back as 10.02; card id 100 is the seeded
    // card.
    EXPECT_DOUBLE_EQ(Scalar(R"(select "Volume" from "CardTransaction" where "TerminalTransNo" = 3)").toDouble(), 10.02);
    EXPECT_EQ(Scalar(R"(select "CardId" from "CardTransaction" where "TerminalTransNo" = 3)").toInt(), 100);
    // Record 2's meter begins at 100000 + 20 and adds 1001, so the end reads 1000.20 + 10.01.
    EXPECT_DOUBLE_EQ(Scalar(R"(select "CounterEnd" from "CardTransaction" where "TerminalTransNo" = 2)").toDouble(),
                     1000.20 + 10.01);
    // The gauge of tank 1 (the only one with a gauge here).
    EXPECT_DOUBLE_EQ(Scalar(R"(select "Level" from "TankState" where "TankId" = 20 and "Kind" <> 'TRAN'
                               order by "TankStateId" desc rows 1)")
                         .toDouble(),
                     1500.5);
    EXPECT_DOUBLE_EQ(Scalar(R"(select "Temperature" from "TankState" where "TankId" = 20 and "Kind" <> 'TRAN'
                               order by "TankStateId" desc rows 1)")
                         .toDouble(),
                     -5.5);
    // A working gauge's reading stands as the measured state in force.
    EXPECT_DOUBLE_EQ(Scalar(R"(select s."Level" from "TankStateHistoryByDate"(current_timestamp, 20, 'real') h
                               join "TankState" s on s."TankStateId" = h."TankStateId")")
                         .toDouble(),
                     1500.5);
    // A clean run marks the terminal row OK and sets SyncOkDate.
    EXPECT_EQ(Scalar(R"(select "SyncStatus" from "Terminal" where "TerminalId" = 5)").toString(), QStringLiteral("OK"));
    EXPECT_FALSE(Scalar(R"(select "SyncOkDate" from "Terminal" where "TerminalId" = 5)").isNull());
}

TEST_F(Exchange, VersionOneNumbersAboveSixteenBits)
{
    // Version 1 reads up to seven records per request, and numbers from 70000 need more than 16
    // bits. LastTransNo 69999 makes reading start at 70000.
    device->protocol = 1;
    device->firstNumber = 70000;
    for (int i = 0; i < 10; ++i) AddDeviceTrans(*device);
    Exec(R"(update "Terminal" set "LastTransNo" = 69999 where "TerminalId" = 5)");
    auto terminal = MakeTerminal();
    EXPECT_EQ(RunSync(*terminal), QString());
    EXPECT_EQ(log.With(QStringLiteral("error:")), QStringList());
    EXPECT_EQ(TransRequests(*device), (QList<QPair<uint32_t, int>>{{70000, 7}, {70007, 3}}));
    QList<qint64> expected;
    for (qint64 n = 70000; n < 70010; ++n) expected << n;
    EXPECT_EQ(StoredNumbers(), expected);
    // A version-1 record has one time; its counters come from the end meter.
    const qint64 no = 70004;
    // Record 70004's meter begins at 100000 + 700040, so CounterBegin is 8000.40.
    EXPECT_DOUBLE_EQ(Scalar(R"(select "CounterBegin" from "CardTransaction" where "TerminalTransNo" = :n)",
                            {{QStringLiteral("n"), no}})
                         .toDouble(),
                     (100000 + no * 10) / 100.0);
}

TEST_F(Exchange, PacedLineWithClockWrite)
{
    // At 9,600 baud the replies trickle in; the clock write's reply is read
    // until the line falls silent.
    bus.setPacing(9600);
    // An offset of -600 seconds is far beyond the ten-second threshold, so exactly one clock write
    // is expected.
    device->clockOffset = -600;
    for (int i = 0; i < 4; ++i) AddDeviceTrans(*device);
    auto terminal = MakeTerminal();
    EXPECT_EQ(RunSync(*terminal), QString());
    EXPECT_EQ(log.With(QStringLiteral("error:")), QStringList());
    EXPECT_EQ(StoredNumbers(), (QList<qint64>{1, 2, 3, 4}));
    // The bus's thread updates the device model, so its fields are read under the bus mutex.
    QMutexLocker guard(&bus.mutex());
    EXPECT_EQ(device->clockWrites, 1);
    EXPECT_EQ(TransRequests(*device), (QList<QPair<uint32_t, int>>{{1, 3}, {4, 1}}));
}

TEST_F(Exchange, NothingNewReadsNothing)
{
    AddDeviceTrans(*device);
    // LastTransNo already equals the only record's number, so no transaction request is sent and
    // nothing is stored.
    Exec(R"(update "Terminal" set "LastTransNo" = 1 where "TerminalId" = 5)");
    auto terminal = MakeTerminal();
    EXPECT_EQ(RunSync(*terminal), QString());
    EXPECT_TRUE(TransRequests(*device).isEmpty());
    EXPECT_TRUE(StoredNumbers().isEmpty());
}

TEST_F(Exchange, CardAndVehicleListsReadBackFromTheDevice)
{
    // Cards go in the holders' order: Петров (nine limits, a block of his
    // own), then Техника with two; a disabled card and one not allowed here
    // are left out; seven vehicles fill one block of six and one of one.
    Exec(R"(insert into "CardLimits" ("LimitId", "CardId", "LimitTypeId", "FromDate", "ToDate", "FuelId", "OrderVolume")
            values (1, 100, 0, '2026-01-01', '2026-12-31', 10, 0))");
    // The seeded card 100 gets a second limit, of type 7 on fuel 11 with 40.125. The first limit
    // has type 0, fuel 10 and volume 0.
    Exec(R"(insert into "CardLimits" ("LimitId", "CardId", "LimitTypeId", "FromDate", "ToDate", "FuelId", "OrderVolume")
            values (2, 100, 7, '2026-01-01', '2026-12-31', 11, 40.125))");
    // Card 101 is allowed on terminal 5 and gets nine type-1 limits with volumes 100 to 108.
    Exec(R"(insert into "Card" ("CardId", "CardNo", "Owner", "OrgId", "Enabled", "Expire", "Type", "Pin")
            values (101, '0000000000FF', 'Петров', 7, 1, dateadd(year, 1, current_date), 0, '99'))");
    Exec(R"(insert into "CardTerminals" ("CardId", "TerminalId") values (101, 5))");
    for (int i = 0; i < 9; ++i)
        Exec(
            R"(insert into "CardLimits" ("LimitId", "CardId", "LimitTypeId", "FromDate", "ToDate", "FuelId", "OrderVolume")
                values (:id, 101, 1, '2026-01-01', '2026-12-31', 10, :v))",
            {{QStringLiteral("id"), 10 + i}, {QStringLiteral("v"), 100 + i}});
    // Card 102 is disabled, and card 103 has no CardTerminals row, so neither may be written.
    Exec(R"(insert into "Card" ("CardId", "CardNo", "Owner", "OrgId", "Enabled", "Expire", "Type")
            values (102, '000000000102', 'Выключена', 7, 0, dateadd(year, 1, current_date), 0))");
    Exec(R"(insert into "CardTerminals" ("CardId", "TerminalId") values (102, 5))");
    Exec(R"(insert into "Card" ("CardId", "CardNo", "Owner", "OrgId", "Enabled", "Expire", "Type")
            values (103, '000000000103', 'Чужая', 7, 1, dateadd(year, 1, current_date), 0))");
    // Vehicles 40 to 46 get pins 1A20 to 1A26.
    for (int i = 0; i < 7; ++i)
        Exec(R"(insert into "Auto" ("AutoId", "Pin", "Number") values (:id, :pin, :num))",
             {{QStringLiteral("id"), 40 + i},
              {QStringLiteral("pin"), QStringLiteral("1A2%1").arg(i)},
              {QStringLiteral("num"), QStringLiteral("х%1ух").arg(i)}});
    device->cards.append(sim::SulmarCard{});  // an old list the clear must drop

    auto terminal = MakeTerminal();
    // Passing writeLists true makes the run also write the card and vehicle lists.
    EXPECT_EQ(RunSync(*terminal, true), QString());
    EXPECT_EQ(log.With(QStringLiteral("error:")), QStringList());

    QMutexLocker guard(&bus.mutex());
    EXPECT_EQ(device->clears, 1);
    // Each block is 3 bytes plus 37 per record plus 23 per limit. The first card is 3 + 37 + 207 =
    // 247 and Техника is 86. The vehicles make one block of six (225) and one of one (40).
    EXPECT_EQ(device->appendBlockSizes, (QList<int>{3 + 37 + 9 * 23, 3 + 37 + 2 * 23, 3 + 6 * 37, 3 + 37}));
    ASSERT_EQ(device->cards.size(), 2 + 7);
    const sim::SulmarCard &c = device->cards[1];
    EXPECT_EQ(c.code, 0x00000A0B0C0Dull);
    EXPECT_EQ(c.type, 1);
    EXPECT_EQ(c.pinText(), QByteArray("4321"));
    EXPECT_EQ(c.holderText(), cp1251::fromUnicode(QStringLiteral("Теxника")));
    ASSERT_EQ(c.limits.size(), 2);
    // A type-0 limit with volume 0 goes out as type 2 with 9999999; fuel ids 10 and 11 are sent as
    // 1 and 2.
    EXPECT_EQ(c.limits[0].type, 2);
    EXPECT_EQ(c.limits[0].volume, 9999999);
    EXPECT_EQ(c.limits[0].fuel, 1);
    EXPECT_EQ(c.limits[1].type, 2);
    EXPECT_EQ(c.limits[1].volume, 4012);  // 4012.5 to even
    EXPECT_EQ(c.limits[1].fuel, 2);
    EXPECT_EQ(device->cards[0].code, 0xFFull);
    EXPECT_EQ(device->cards[0].pinText(), QByteArray("99"));
    ASSERT_EQ(device->cards[0].limits.size(), 9);
    // The last limit, 108, is sent in hundredths as 10800.
    EXPECT_EQ(device->cards[0].limits[8].volume, 10800);
    for (int i = 0; i < 7; ++i) {
        const sim::SulmarCard &v = device->cards[2 + i];
        // A vehicle's code is the pin after FFFFFFFF, so pin 1A23 gives 0xFFFFFFFF1A23, with type
        // 2 and no limits.
        EXPECT_EQ(v.code, 0xFFFFFFFF1A20ull + i) << i;
        EXPECT_EQ(v.type, 2);
        EXPECT_EQ(v.holderText(), cp1251::fromUnicode(QStringLiteral("x%1уx").arg(i)));
        EXPECT_TRUE(v.limits.isEmpty());
    }
}

TEST_F(Exchange, ACardThatCannotBeSentIsSkippedWithAWarning)
{
    struct Case {
        int limits;
        int type;
        QString warning;
    };
    const Case cases[] = {
        {10, 1,
         QStringLiteral(
             "Карта \"00000A0B0C0D\" [\"Техника\"] не записана в терминал: лимитов 10, терминал принимает не более 9")},
        {1, 3,
         QStringLiteral(
             "Карта \"00000A0B0C0D\" [\"Техника\"] не записана в терминал: тип лимита <3> не поддерживается")},
    };
    // Two good cards around the bad one, in the holders' order: Андреев,
    // then Техника, then Щукин.
    const std::pair<int, const char *> good[] = {{101, "Андреев"}, {104, "Щукин"}};
    // Cards 101 and 104 have numbers ending in their ids, so they read back as codes 0x101 and
    // 0x104. Each has one limit the device accepts.
    for (const auto &[id, owner] : good) {
        Exec(R"(insert into "Card" ("CardId", "CardNo", "Owner", "OrgId", "Enabled", "Expire", "Type", "Pin")
                values (:id, :no, :owner, 7, 1, dateadd(year, 1, current_date), 0, '55'))",
             {{QStringLiteral("id"), id},
              {QStringLiteral("no"), QStringLiteral("000000000%1").arg(id)},
              {QStringLiteral("owner"), QString::fromUtf8(owner)}});
        Exec(R"(insert into "CardTerminals" ("CardId", "TerminalId") values (:id, 5))", {{QStringLiteral("id"), id}});
        Exec(
            R"(insert into "CardLimits" ("LimitId", "CardId", "LimitTypeId", "FromDate", "ToDate", "FuelId", "OrderVolume")
                values (:id, :id, 1, '2026-01-01', '2026-12-31', 10, 7))",
            {{QStringLiteral("id"), id}});
    }
    for (const Case &c : cases) {
        // Card 100's limits are rebuilt for each case: either ten limits, one more than the nine
        // accepted, or one limit of the unsupported type 3.
        Exec(R"(delete from "CardLimits" where "CardId" = 100)");
        for (int i = 0; i < c.limits; ++i)
            Exec(
                R"(insert into "CardLimits" ("LimitId", "CardId", "LimitTypeId", "FromDate", "ToDate", "FuelId", "OrderVolume")
                    values (:id, 100, :type, '2026-01-01', '2026-12-31', 10, 5))",
                {{QStringLiteral("id"), 200 + i}, {QStringLiteral("type"), c.type}});
        {
            QMutexLocker guard(&bus.mutex());
            // Each case starts the device with one stale card and a zero clear count, so the
            // single clear can be checked.
            device->cards = {sim::SulmarCard{}};
            device->clears = 0;
        }
        log.Lines.clear();
        auto terminal = MakeTerminal();
        EXPECT_EQ(RunSync(*terminal, true), QString());
        // A card that cannot be sent is only a warning: no error is logged, the status stays OK
        // and the other cards are written.
        EXPECT_EQ(log.Errors(), QStringList());
        EXPECT_EQ(log.With(QStringLiteral("warning:")), QStringList{c.warning});
        EXPECT_EQ(Scalar(R"(select "SyncStatus" from "Terminal" where "TerminalId" = 5)").toString(),
                  QStringLiteral("OK"));
        QMutexLocker guard(&bus.mutex());
        // The old list gave way to the good cards, the bad one left out.
        EXPECT_EQ(device->clears, 1);
        QList<quint64> codes;
        for (const sim::SulmarCard &card : device->cards) codes << card.code;
        EXPECT_EQ(codes, (QList<quint64>{0x101, 0x104}));
    }
}

// The card list's clear empties the vehicles too: a vehicle the device
// cannot take stops both lists before it, and the device keeps its table.
TEST_F(Exchange, VehicleListWithABadPinChangesNothingOnTheDevice)
{
    // Pin '12XY' is not hexadecimal, which is what makes the vehicle list fail.
    Exec(R"(insert into "Auto" ("AutoId", "Pin", "Number") values (40, '12AB', 'A1'))");
    Exec(R"(insert into "Auto" ("AutoId", "Pin", "Number") values (41, '12XY', 'A2'))");
    {
        QMutexLocker guard(&bus.mutex());
        sim::SulmarCard kept;
        kept.code = 0x777;
        device->cards << kept;
    }
    auto terminal = MakeTerminal();
    RunSync(*terminal, true);
    EXPECT_EQ(log.With(QStringLiteral("error:")),
              QStringList{QStringLiteral("'$FFFFFFFF12XY' is not a valid integer value")});
    // CutLists reads 0, and the device gets neither the clear nor any block.
    EXPECT_EQ(Scalar(R"(select "CutLists" from "Terminal" where "TerminalId" = 5)").toInt(), 0);
    QMutexLocker guard(&bus.mutex());
    EXPECT_EQ(device->clears, 0);
    EXPECT_EQ(device->appendBlockSizes, QList<int>{});
    ASSERT_EQ(device->cards.size(), 1);
    EXPECT_EQ(device->cards[0].code, 0x777u);
}

TEST_F(Exchange, PinsStayOutOfTheTrace)
{
    DebugMode = true;
    channel = std::make_unique<TComPortChannel>(kPortNo);  // opens its trace file
    auto terminal = MakeTerminal();
    EXPECT_EQ(RunSync(*terminal, true), QString());
    // Flushing ensures the trace file holds everything written during the run.
    channel->FlushLog();
    // The trace file is named after the port number.
    QFile trace(dir.filePath(QStringLiteral("port7.log")));
    ASSERT_TRUE(trace.open(QIODevice::ReadOnly));
    const QByteArray text = trace.readAll();
    // The card record went out (its number is in the trace) ...
    EXPECT_TRUE(text.contains("00 00 0A 0B 0C 0D")) << text.constData();
    // ... but its PIN, sent last character first, did not reach the file.
    EXPECT_FALSE(text.contains("31 32 33 34"));
    // The PIN's four bytes appear only as asterisks.
    EXPECT_TRUE(text.contains("** ** ** **"));
    QMutexLocker guard(&bus.mutex());
    ASSERT_EQ(device->cards.size(), 1);
    EXPECT_EQ(device->cards[0].pinText(), QByteArray("4321"));

    // The card block's line exactly: the frame the device received, its PIN
    // masked and its check value too, since that would narrow the PIN down.
    QByteArray block;
    for (const QByteArray &f : device->requests)
        if (uint8_t(f[1]) == modbus::kUser && uint8_t(f[2]) == modbus::kAppendCards) block = f;
    ASSERT_FALSE(block.isEmpty());
    // The expected line is the frame's dump with "31 32 33 34 " (12 characters) replaced by
    // asterisks. The final 6 characters, two bytes at three characters each, are replaced the same
    // way.
    QString expected = DumpBytes(block.constData(), int(block.size()));
    const qsizetype pin = expected.indexOf(QStringLiteral("31 32 33 34 "));
    ASSERT_GE(pin, 0);
    expected.replace(pin, 12, QStringLiteral("** ** ** ** "));
    expected.replace(expected.size() - 6, 6, QStringLiteral("** ** "));
    QStringList lines;
    // Trace lines are CRLF-separated, and the text after "]  " is the frame dump; this frame's
    // dump carries the "< " prefix.
    for (const QString &line : cp1251::toUnicode(text).split(QStringLiteral("\r\n")))
        lines << line.mid(line.indexOf(QStringLiteral("]  ")) + 3);
    EXPECT_TRUE(lines.contains(QStringLiteral("< ") + expected)) << text.constData();
    // A frame without a secret keeps its check value: the request that
    // clears the device's list.
    QByteArray clear;
    for (const QByteArray &f : device->requests)
        if (uint8_t(f[1]) == modbus::kUser && uint8_t(f[2]) == modbus::kClearCards) clear = f;
    ASSERT_FALSE(clear.isEmpty());
    EXPECT_TRUE(lines.contains(QStringLiteral("< ") + DumpBytes(clear.constData(), int(clear.size()))))
        << text.constData();
}

// Every block that carries a secret, of cards and of vehicles: its trace line
// is the frame the device received with the PIN bytes and the check value
// masked; the PIN bytes appear nowhere.
TEST_F(Exchange, SecretBlocksAreMaskedInTheTrace)
{
    DebugMode = true;
    channel = std::make_unique<TComPortChannel>(kPortNo);  // opens its trace file
    Exec(R"(insert into "Auto" ("AutoId", "Pin", "Number") values (40, '4455', 'A1'))");
    auto terminal = MakeTerminal();
    EXPECT_EQ(RunSync(*terminal, true), QString());
    channel->FlushLog();
    QFile file(dir.filePath(QStringLiteral("port7.log")));
    // The trace file must be readable and writable by its owner only.
    EXPECT_EQ(FileMode(file.fileName()), 0600);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString trace = cp1251::toUnicode(file.readAll());
    QStringList lines;
    for (const QString &line : trace.split(QStringLiteral("\r\n")))
        lines << line.mid(line.indexOf(QStringLiteral("]  ")) + 3);

    QList<QByteArray> blocks;
    {
        QMutexLocker guard(&bus.mutex());
        ASSERT_EQ(device->cards.size(), 2);
        for (const QByteArray &f : device->requests)
            if (uint8_t(f[1]) == modbus::kUser && uint8_t(f[2]) == modbus::kAppendCards) blocks << f;
    }
    // The card list's block, then the vehicle list's.
    ASSERT_EQ(blocks.size(), 2);
    const int record = 4;  // address, function, sub-function, length
    struct Case {
        const char *kind;
        int block;
        int offset;  // of the secret in the frame
        int size;
        QString clear;  // the secret's bytes as the line would show them
    };
    const Case cases[] = {
        {"card PIN", 0, record + sulmar::kCardPinOffset, sulmar::kCardPinSize, QStringLiteral("31 32 33 34 ")},
        {"vehicle PIN", 1, record + sulmar::kAutoPinOffset, sulmar::kAutoPinSize, QStringLiteral("FF FF FF FF 44 55 ")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        const QByteArray &block = blocks[c.block];
        QString expected = DumpBytes(block.constData(), int(block.size()));
        // Each byte dumps as three characters, so byte offset n starts at character 3n. The
        // vehicle PIN "4455" is preceded by four FF bytes.
        ASSERT_EQ(expected.mid(3 * c.offset, 3 * c.size), c.clear);
        EXPECT_FALSE(trace.contains(c.clear));
        expected.replace(3 * c.offset, 3 * c.size, QStringLiteral("** ").repeated(c.size));
        // The check value too: it would narrow the PIN down.
        expected.replace(expected.size() - 6, 6, QStringLiteral("** ** "));
        EXPECT_TRUE(lines.contains(QStringLiteral("< ") + expected)) << trace.toStdString();
    }
}

// A record with time 0, read again after the operator lowered the stored
// number, stays stored once.
TEST_F(Exchange, RecordWithTimeZeroReadAgainIsStoredOnce)
{
    // Record 1 has time zero at both ends; record 2 is ordinary.
    sim::SulmarTrans &zero = AddDeviceTrans(*device);
    zero.timeBegin = 0;
    zero.timeEnd = 0;
    AddDeviceTrans(*device);
    auto first = MakeTerminal();
    EXPECT_EQ(RunSync(*first), QString());
    EXPECT_EQ(StoredNumbers(), (QList<qint64>{1, 2}));
    // Lowering LastTransNo to 0 makes the next run read both records again, and neither may be
    // stored twice.
    Exec(R"(update "Terminal" set "LastTransNo" = 0 where "TerminalId" = 5)");
    auto again = MakeTerminal();
    EXPECT_EQ(RunSync(*again), QString());
    EXPECT_EQ(log.With(QStringLiteral("error:")), QStringList());
    EXPECT_EQ(StoredNumbers(), (QList<qint64>{1, 2}));
}

TEST_F(Exchange, SilentDeviceFiveAttemptsThenTimeout)
{
    DebugMode = true;
    channel = std::make_unique<TComPortChannel>(kPortNo);
    // With silent at -1, the device answers none of the attempts, and exactly five requests reach
    // it.
    device->faults.silent = -1;
    auto terminal = MakeTerminal();
    RunSync(*terminal);
    EXPECT_EQ(log.With(QStringLiteral("error:")), QStringList{QStringLiteral("Таймаут")});
    {
        QMutexLocker guard(&bus.mutex());
        EXPECT_EQ(device->requests.size(), 5);
    }
    channel->FlushLog();
    QFile trace(dir.filePath(QStringLiteral("port7.log")));
    ASSERT_TRUE(trace.open(QIODevice::ReadOnly));
    const QString text = cp1251::toUnicode(trace.readAll());
    // Attempts 2 to 5 are marked in the trace as repeats, and there is no sixth.
    for (int attempt = 2; attempt <= 5; ++attempt)
        EXPECT_TRUE(text.contains(QStringLiteral(" i Дубль %1").arg(attempt))) << attempt;
    EXPECT_FALSE(text.contains(QStringLiteral("Дубль 6")));
    // The error text itself is stored as the terminal's sync status.
    EXPECT_EQ(Scalar(R"(select "SyncStatus" from "Terminal" where "TerminalId" = 5)").toString(),
              QStringLiteral("Таймаут"));
}

TEST_F(Exchange, RepliesThatAreRetriedAndRepliesThatAreNot)
{
    struct Case {
        const char *name;
        std::function<void(sim::SulmarFaults &)> fault;
        int infoRequests;
        QString error;
    };
    // An exception reply is not retried, so one request is sent. A wrong address or a short frame
    // once costs one retry, and two bad check values cost two. A reply that is always corrupt
    // stops after five attempts with a format error.
    const Case cases[] = {
        {"exception",
         [](sim::SulmarFaults &f) {
             f.exception = 1;
             f.exceptionCode = 2;
         },
         1, QStringLiteral("Неверный адрес")},
        {"unknown exception",
         [](sim::SulmarFaults &f) {
             f.exception = 1;
             f.exceptionCode = 9;
         },
         1, QStringLiteral("Неизвестная ошибка: 9")},
        {"other address", [](sim::SulmarFaults &f) { f.wrongAddress = 1; }, 2, QString()},
        {"bad check value", [](sim::SulmarFaults &f) { f.badCrc = 2; }, 3, QString()},
        {"short frame", [](sim::SulmarFaults &f) { f.shortFrame = 1; }, 2, QString()},
        {"always corrupt", [](sim::SulmarFaults &f) { f.badCrc = -1; }, 5, QStringLiteral("Неверный формат")},
    };
    for (const Case &c : cases) {
        {
            QMutexLocker guard(&bus.mutex());
            device->requests.clear();
            device->faults = {};
            // Faults are reset and set under the bus mutex, since the bus thread reads them.
            c.fault(device->faults);
        }
        log.Lines.clear();
        auto terminal = MakeTerminal();
        RunSync(*terminal);
        const QStringList errors = log.With(QStringLiteral("error:"));
        EXPECT_EQ(errors, c.error.isEmpty() ? QStringList() : QStringList{c.error}) << c.name;
        QMutexLocker guard(&bus.mutex());
        // A run that ends without error sends one more 0x03 request beyond the retried attempts,
        // so one is subtracted. For two bad check values, 4 - 1 = 3.
        EXPECT_EQ(CountFunction(*device, 0x03) - (c.error.isEmpty() ? 1 : 0), c.infoRequests) << c.name;
    }
}

TEST_F(Exchange, SerialNumberCheck)
{
    struct Case {
        QString serial;
        uint16_t device;
        QString error;
    };
    // Serial "00000" accepts any device serial, such as 777, and "1234" matches 1234. "01234" is
    // refused against device 1234 even though the numbers are equal.
    const Case cases[] = {
        {QStringLiteral("00000"), 777, QString()},
        {QStringLiteral("1234"), 1234, QString()},
        {QStringLiteral("01234"), 1234, QStringLiteral("Неверный серийный номер (1234), требуется 01234")},
    };
    for (const Case &c : cases) {
        Exec(R"(update "Terminal" set "SerialNo" = :s where "TerminalId" = 5)", {{QStringLiteral("s"), c.serial}});
        {
            QMutexLocker guard(&bus.mutex());
            device->serialNo = c.device;
        }
        log.Lines.clear();
        auto terminal = MakeTerminal();
        RunSync(*terminal);
        EXPECT_EQ(log.With(QStringLiteral("error:")), c.error.isEmpty() ? QStringList() : QStringList{c.error})
            << c.serial.toStdString();
    }
}

TEST_F(Exchange, ClockSetOnlyBeyondTenSeconds)
{
    struct Case {
        int offset;
        int writes;
    };
    // A little slack towards "left alone" and "set" for the seconds the
    // exchange itself takes.
    for (const Case &c : {Case{8, 0}, Case{-8, 0}, Case{20, 1}, Case{-3600, 1}}) {
        {
            QMutexLocker guard(&bus.mutex());
            device->clockOffset = c.offset;
            device->clockWrites = 0;
        }
        auto terminal = MakeTerminal();
        EXPECT_EQ(RunSync(*terminal), QString());
        QMutexLocker guard(&bus.mutex());
        EXPECT_EQ(device->clockWrites, c.writes) << c.offset;
        // After a write, the device clock must be within 2 seconds of the host's.
        if (c.writes) {
            EXPECT_LE(std::abs(device->clockOffset), 2) << c.offset;
        }
    }
}

TEST_F(Exchange, RefusedClockIsOnlyAWarning)
{
    AddDeviceTrans(*device);
    device->clockOffset = 3600;
    // A device that refuses the clock write only logs a warning, and its transactions are still
    // stored.
    device->clockWritable = false;
    auto terminal = MakeTerminal();
    EXPECT_EQ(RunSync(*terminal), QString());
    EXPECT_EQ(log.With(QStringLiteral("warning:")), QStringList{QStringLiteral("Дата не установлена: Неверный адрес")});
    EXPECT_EQ(log.With(QStringLiteral("error:")), QStringList());
    EXPECT_EQ(StoredNumbers(), QList<qint64>{1});
}

TEST_F(Exchange, ShortTransactionReplyIsBadFormatAndNothingIsInvented)
{
    for (int i = 0; i < 5; ++i) AddDeviceTrans(*device);
    // The identification and the first batch come whole; the second batch
    // asks for 3 records and gets 2.
    device->faults.clean = 2;
    device->faults.fewerRecords = 1;
    {
        auto terminal = MakeTerminal();
        RunSync(*terminal);
    }
    EXPECT_EQ(log.With(QStringLiteral("error:")), QStringList{QStringLiteral("Неверный формат")});
    // The failed second batch stores nothing; only records 1 to 3 from the whole first batch are
    // kept.
    EXPECT_EQ(StoredNumbers(), (QList<qint64>{1, 2, 3}));
    log.Lines.clear();
    auto again = MakeTerminal();
    EXPECT_EQ(RunSync(*again), QString());
    EXPECT_EQ(log.With(QStringLiteral("error:")), QStringList());
    // A second run resumes at record 4 and stores the rest.
    EXPECT_EQ(StoredNumbers(), (QList<qint64>{1, 2, 3, 4, 5}));
}

TEST_F(Exchange, CancelledGaugeReadStoresNoOtherTanksValues)
{
    // Tank 2 gets a gauge too; the device answers the identification and
    // tank 1, then falls silent, and the run is cancelled while tank 2's
    // reply is awaited. Tank 1's reply is still in the terminal's buffer.
    Exec(R"(update "Tank" set "TerminalId" = 5 where "TankId" = 21)");
    // With clean set to 2, the identification and tank 1's gauge read get through, and silent then
    // blocks every later request.
    device->gauges[2] = {0, 9000, 9000, 100, 8300, 0};
    device->faults.clean = 2;
    device->faults.silent = -1;
    auto terminal = MakeTerminal();
    bool cancelled = false;
    RunSync(*terminal, false, [&] {
        QMutexLocker guard(&bus.mutex());
        // The third request is tank 2's gauge read, so the cancel arrives while its reply is
        // awaited; the flag keeps it to one call.
        if (device->requests.size() == 3 && !cancelled) {
            // The bus lock is released before Cancel, so the terminal is never called while it is
            // held.
            guard.unlock();
            terminal->Cancel();
            cancelled = true;
        }
    });
    ASSERT_TRUE(cancelled);
    // Cancelling is not an error: tank 1's reading is stored once and tank 2 gets none.
    EXPECT_EQ(log.With(QStringLiteral("error:")), QStringList());
    EXPECT_EQ(Scalar(R"(select count(*) from "TankState" where "TankId" = 21 and "Kind" <> 'TRAN')").toInt(), 0);
    EXPECT_EQ(Scalar(R"(select count(*) from "TankState" where "TankId" = 20 and "Kind" <> 'TRAN')").toInt(), 1);
}

TEST_F(Exchange, TwoTerminalsShareOneLine)
{
    sim::SulmarTerminalModel &second = bus.terminal(6);
    // Terminal 6 uses protocol 1, so its eight records come in batches of 7 and 1.
    second.protocol = 1;
    second.serialNo = 42;
    for (int i = 0; i < 3; ++i) AddDeviceTrans(*device, 500);
    for (int i = 0; i < 8; ++i) AddDeviceTrans(second, 700);
    auto first = MakeTerminal(5);
    auto other = MakeTerminal(6);
    EXPECT_EQ(RunSync(*first), QString());
    EXPECT_EQ(RunSync(*other), QString());
    EXPECT_EQ(log.With(QStringLiteral("error:")), QStringList());
    EXPECT_EQ(StoredNumbers(5), (QList<qint64>{1, 2, 3}));
    EXPECT_EQ(StoredNumbers(6), (QList<qint64>{1, 2, 3, 4, 5, 6, 7, 8}));
    // Eight records of 700 hundredths sum to 56.
    EXPECT_DOUBLE_EQ(Scalar(R"(select sum("Volume") from "CardTransaction" where "TerminalId" = 6)").toDouble(), 56);
    QMutexLocker guard(&bus.mutex());
    EXPECT_EQ(TransRequests(second), (QList<QPair<uint32_t, int>>{{1, 7}, {8, 1}}));
}

TEST_F(Exchange, ThroughTheSimulatedModem)
{
    sim::Modem modem;
    modem.addDevice(QStringLiteral("89001234567"), bus);
    // The pty now serves the simulated modem instead of the bus directly; the modem reaches the
    // bus through the registered number.
    line.reset();
    line = std::make_unique<sim::PtyLine>(modem);
    sim::mapComPort(kPortNo, line->slavePath());
    // Shortened modem waits keep the test quick; the channel's escape guard of 60 exceeds the
    // simulated modem's 20.
    ModemTimings().DialWait = 5000;
    ModemTimings().EscapeRetryPause = 50;
    ModemTimings().AfterEscapePause = 10;
    ModemTimings().HangUpWait = 500;
    ModemTimings().EscapeWait = 500;
    ModemTimings().EscapeGuard = 60;
    modem.setEscapeGuard(20);
    XmlDocument modemXml;
    modemXml.loadFromBytes(R"(<modem conn="COM7"><com baudrate="9600"/></modem>)");
    // The channel takes its port and baud rate from this element, and the terminal's own element
    // supplies the number to dial.
    TModemChannel link(modemXml.root());
    for (int i = 0; i < 4; ++i) AddDeviceTrans(*device);
    auto terminal =
        MakeTerminal(kTerminalId, &link, QStringLiteral(R"(<terminal><modem tel="89001234567"/></terminal>)"));
    EXPECT_EQ(RunSync(*terminal), QString());
    EXPECT_EQ(log.With(QStringLiteral("error:")), QStringList());
    EXPECT_EQ(modem.dialled(), QStringList{QStringLiteral("89001234567")});
    EXPECT_EQ(StoredNumbers(), (QList<qint64>{1, 2, 3, 4}));
    EXPECT_EQ(Scalar(R"(select "SyncStatus" from "Terminal" where "TerminalId" = 5)").toString(), QStringLiteral("OK"));
    // At least one hang-up is expected once the exchange ends.
    EXPECT_GE(modem.hangUps(), 1);
    // The line's thread serves the modem, which goes first.
    line.reset();
}

}  // namespace
}  // namespace sulmartest
