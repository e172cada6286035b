#include "tests/unit/kivar/kivarfixture.h"
#include "tests/support/tracecheck.h"

#include "core/globals.h"
#include "platform/base/exception.h"

#include <QFile>

using namespace kivar;
using namespace kivartest;
using sim::KivarSim;

namespace {

uint16_t request(uint8_t sub) { return uint16_t(sub << 8 | kCommand); }

QString containing(const QStringList &lines, const QString &part)
{
    for (const QString &l : lines)
        if (l.contains(part)) return l;
    return {};
}

}  // namespace

// One request and its reply, with the terminal's polls switched off so that
// only the faults under test reach the host.
class KivarSingleExchange : public KivarExchange {
protected:
    void SetUp() override
    {
        KivarExchange::SetUp();
        Start({});
        sim->stopPolling();
        terminal = MakeTerminal();
        channel->Open();
        // The serial line's working waits: the answers must come in time
        // however loaded the machine; only the silences wait them out.
        terminal->FirstCharTimeout = uint32_t(KivarTimings().SerialFirstChar);
        terminal->CharTimeout = uint32_t(KivarTimings().SerialChar);
        sim->setLastTransNo(300);
    }
    void TearDown() override
    {
        channel->Close();
        terminal.reset();
        KivarExchange::TearDown();
    }
    std::unique_ptr<TKivarTerminal> terminal;
};

TEST_F(KivarSingleExchange, AttemptsByOutcome)
{
    struct Case {
        const char *name;
        KivarSim::Fault fault;
        int times;
        int code;       // error frame code
        int lastError;  // 0: success
        int requests;
    } const cases[] = {
        {"bad check once", KivarSim::Fault::BadCheck, 1, 0, 0, 2},
        {"bad check twice", KivarSim::Fault::BadCheck, 2, 0, ERR_CH_FIELD_CRC, 2},
        {"silence", KivarSim::Fault::Silence, 2, 0, ERR_CH_TIMEOUT, 2},
        {"wrong address is not asked again", KivarSim::Fault::WrongAddress, 2, 0, ERR_CH_FIELD_ADR, 1},
        {"noise before the frame", KivarSim::Fault::Garbage, 1, 0, 0, 1},
        // Frames that answer nothing asked now are passed over, not asked
        // again: a second answer would land after the next purge.
        {"poll before the answer", KivarSim::Fault::PollFirst, 1, 0, 0, 1},
        {"another request's answer before the answer", KivarSim::Fault::OtherFirst, 1, 0, 0, 1},
        {"missing record", KivarSim::Fault::ErrorFrame, 2, 67, ERR_TERM_TRANS_NOT_FOUND, 2},
        {"error frame with code 0", KivarSim::Fault::ErrorFrame, 2, 0, ERR_CH_FORMAT, 2},
    };
    for (const Case &c : cases) {
        sim->clearFaults();
        sim->inject(c.fault, SubLastTransNo, c.times, c.code);
        const int before = sim->requests(SubLastTransNo);
        const bool ok = terminal->Exchange(request(SubLastTransNo), nullptr, 0, 3, 0);
        EXPECT_EQ(ok, c.lastError == 0) << c.name;
        EXPECT_EQ(terminal->LastError, c.lastError) << c.name;
        EXPECT_EQ(sim->requests(SubLastTransNo) - before, c.requests) << c.name;
        if (ok) {
            EXPECT_EQ(terminal->RxLen, 3) << c.name;
            EXPECT_EQ(GetU16(terminal->RxData + 1), 300) << c.name;
        }
        channel->PurgeInput();
    }
}

TEST_F(KivarSingleExchange, ExecuteRaisesTheIdentifier)
{
    sim->inject(KivarSim::Fault::ErrorFrame, SubLastTransNo, 2, 67);
    try {
        terminal->Execute(request(SubLastTransNo), nullptr, 0, 3, 0);
        FAIL() << "no exception";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), QStringLiteral("ERR_TERM_TRANS_NOT_FOUND"));
    }
    // A reply of the wrong length is a format error.
    EXPECT_FALSE(terminal->Exchange(request(SubLastTransNo), nullptr, 0, 5, 0));
    EXPECT_EQ(terminal->LastError, ERR_CH_FORMAT);
}

TEST_F(KivarSingleExchange, ReceiveOnlyWritesNothingAndTriesOnce)
{
    const int before = sim->requests(SubTransRecord) + sim->requests(SubLastTransNo);
    EXPECT_FALSE(terminal->Exchange(request(SubTransRecord), nullptr, 0, -1, efReceiveOnly));
    EXPECT_EQ(terminal->LastError, ERR_CH_TIMEOUT);
    EXPECT_EQ(sim->requests(SubTransRecord) + sim->requests(SubLastTransNo), before);
    // Send-only: written once, nothing awaited.
    const uint8_t range[4] = {0, 1, 0, 1};
    sim->addTransaction(Trans(1));
    EXPECT_TRUE(terminal->Exchange(request(SubRecordRange), range, 4, -1, efSendOnly));
    EXPECT_TRUE(terminal->Exchange(request(SubTransRecord), nullptr, 0, -1, efReceiveOnly));
    EXPECT_EQ(GetU16(terminal->RxData + 1), 1);
    EXPECT_EQ(sim->requests(SubRecordRange), 1);
}

// A record read takes one frame and is never asked again: a poll or a late
// answer to another request before the record must not fail it.
TEST_F(KivarSingleExchange, RecordReadPassesOverFramesAnsweringNothingAsked)
{
    for (int no = 1; no <= 2; ++no) sim->addTransaction(Trans(no));
    sim->inject(KivarSim::Fault::PollFirst, SubTransRecord);
    sim->inject(KivarSim::Fault::OtherFirst, SubTransRecord, 2);
    const uint8_t range[4] = {0, 1, 0, 2};
    EXPECT_TRUE(terminal->Exchange(request(SubRecordRange), range, 4, -1, efSendOnly));
    for (int no = 1; no <= 2; ++no) {
        EXPECT_TRUE(terminal->Exchange(request(SubTransRecord), nullptr, 0, -1, efReceiveOnly)) << no;
        EXPECT_EQ(terminal->LastError, 0) << no;
        EXPECT_EQ(GetU16(terminal->RxData + 1), no);
    }
    EXPECT_EQ(sim->requests(SubRecordRange), 1);
}

// A terminal that only polls and never answers does not hold the host: each
// attempt gives up on it once the first-character wait is over.
TEST_F(KivarSingleExchange, PollsWithoutAnAnswerEndTheExchange)
{
    sim->inject(KivarSim::Fault::Silence, SubLastTransNo, 2);
    sim::PtyLine *l = line.get();
    sim->startPolling([l](const QByteArray &b) { l->inject(b); }, 5);
    EXPECT_FALSE(terminal->Exchange(request(SubLastTransNo), nullptr, 0, 3, 0));
    sim->stopPolling();
    EXPECT_EQ(terminal->LastError, ERR_CH_FORMAT);
    EXPECT_EQ(sim->requests(SubLastTransNo), 2);
}

class KivarExchangeByKind : public KivarExchange, public ::testing::WithParamInterface<Kind> {};

TEST_P(KivarExchangeByKind, FullExchangeStoresAndWritesEverything)
{
    Start(GetParam());
    const int version = kind.pid % 10000;
    for (int no = 1; no <= 45; ++no)  // asked for in ranges of 20, 20 and 5
        sim->addTransaction(Trans(no, 10 + no));
    TTrans last = Trans(46);
    if (version >= 213) {  // a fill by a vehicle card
        last.AutoType = 2;
        last.Auto = QStringLiteral("0000AABBCCDD");
    }
    sim->addTransaction(last);
    sim->setGauge(0, {0, 5, -35, 7450, 12345, 20010});

    Exec(R"(insert into "CardLimits" ("LimitId", "CardId", "LimitTypeId", "FromDate", "ToDate", "FuelId", "OrderVolume")
            values (200, 100, 1, '2026-01-01', '2027-12-31', 11, 500.25))");
    Exec(R"(insert into "CardLimits" ("LimitId", "CardId", "LimitTypeId", "FromDate", "ToDate", "FuelId", "OrderVolume")
            values (201, 100, 6, '2026-01-15', '2027-12-31', 10, 300))");
    // Not allowed on this terminal: never sent.
    Exec(R"(insert into "Card" ("CardId", "CardNo", "Owner", "OrgId", "Enabled", "Expire", "Type")
            values (101, '000001020304', 'Петров', 7, 1, dateadd(year, 1, current_date), 0))");
    Exec(R"(insert into "CardLimits" ("LimitId", "CardId", "LimitTypeId", "FromDate", "ToDate", "FuelId", "OrderVolume")
            values (202, 101, 1, '2026-01-01', '2027-12-31', 10, 50))");
    QStringList pins;
    for (int i = 0; i < 17; ++i) {  // two blocks
        const QString pin = QString::number(900 - 7 * i);
        pins << pin;
        Exec(R"(insert into "Auto" ("AutoId", "Pin", "Number") values (:id, :pin, :no))",
             QVariantHash{{QStringLiteral("id"), 40 + i},
                          {QStringLiteral("pin"), pin},
                          {QStringLiteral("no"), QStringLiteral("A%1").arg(i)}});
    }

    EXPECT_EQ(Sync(), QStringList());

    QList<int> all;
    for (int no = 1; no <= 46; ++no) all << no;
    EXPECT_EQ(StoredNumbers(), all);
    EXPECT_DOUBLE_EQ(Scalar(R"(select "Volume" from "CardTransaction" where "TerminalTransNo" = 7)").toDouble(), 17.0);
    if (version != 105) {
        // Every fill with its tank at the start and the end.
        EXPECT_EQ(Scalar(R"(select count(*) from "CardTransaction" t
                            join "TankState" b on b."TankStateId" = t."TankStateIdBegin"
                            join "TankState" e on e."TankStateId" = t."TankStateIdEnd"
                            where t."TerminalId" = 5 and b."Level" = 1500.5 and e."Level" = 1490)")
                      .toInt(),
                  46);
        EXPECT_DOUBLE_EQ(Scalar(R"(select "CounterEnd" from "CardTransaction" where "TerminalTransNo" = 2)").toDouble(),
                         1000 + 2 * 12 + 12);
        EXPECT_EQ(Scalar(R"(select "Auto" from "CardTransaction" where "TerminalTransNo" = 46)").toString(),
                  version >= 213 ? QStringLiteral("0000AABBCCDD") : QStringLiteral("123"));
    }
    // The gauge reading.
    EXPECT_EQ(Scalar(R"(select count(*) from "TankState" where "TankId" = 20 and "Level" = 1234.5
                        and "Volume" = 20010 and "Temperature" = -3.5 and "Density" = 0.745)")
                  .toInt(),
              1);
    // It stands as the measured state in force, and so does every block of
    // a fill; a version 1.05 record carries no gauge data, and its blocks
    // never stand.
    EXPECT_EQ(Scalar(R"(select count(*) from "TankState" where "TankId" = 20 and "Kind" = 'real' and "Measured" = 1)")
                  .toInt(),
              version == 105 ? 1 : 1 + 2 * 46);
    EXPECT_DOUBLE_EQ(Scalar(R"(select s."Volume" from "TankStateHistoryByDate"(current_timestamp, 20, 'real') h
                               join "TankState" s on s."TankStateId" = h."TankStateId")")
                         .toDouble(),
                     20010);

    // The card list as the terminal now holds it.
    const QList<sim::KivarCard> cards = sim->cards();
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(sim->cardCount(), 1);
    const sim::KivarCard &card = cards[0];
    EXPECT_EQ(card.index, 0);
    EXPECT_EQ(card.number, 0x0A0B0C0DULL);
    EXPECT_EQ(card.flags, version >= 213 ? 4 | 0x40 : 4);
    EXPECT_EQ(card.pin, version >= 213 ? 1234 : -1);
    ASSERT_EQ(card.limits.size(), 3);
    EXPECT_EQ(card.limitCount, 3);
    const int fuel92 = version == 105 ? 1 : 0x11;
    const int diesel = version == 105 ? 2 : 0x12;
    EXPECT_EQ(card.limits[0].fuel, diesel);
    EXPECT_EQ(card.limits[0].volume, 50025);
    EXPECT_EQ(card.limits[0].type, LimitTotal);
    EXPECT_EQ(card.limits[0].first, QDate(2026, 1, 1));
    EXPECT_EQ(card.limits[0].last, QDate(2027, 12, 31));
    const QDate today = QDate::currentDate();
    for (int i = 1; i <= 2; ++i) {
        EXPECT_EQ(card.limits[i].recIndex, i);
        EXPECT_EQ(card.limits[i].fuel, fuel92);
        EXPECT_EQ(card.limits[i].volume, 30000);
        EXPECT_EQ(card.limits[i].first, QDate(today.year(), today.month(), 15).addMonths(i - 1));
    }

    // The vehicle list, sorted.
    QStringList codes;
    for (const QString &pin : pins) codes << (pin + QStringLiteral("FFF"));
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(sim->vehicleCount(), 17);
    EXPECT_EQ(sim->vehicles(), codes);

    // Identification, clock, dispensing and the end of the exchange.
    EXPECT_LE(std::abs(sim->clock().secsTo(QDateTime::currentDateTime())), 120);
    EXPECT_EQ(sim->weekday(), QDate::currentDate().dayOfWeek() % 7 + 1);
    EXPECT_EQ(sim->dispensing(), 1);
    EXPECT_EQ(sim->totalLimits(), (QMap<int, qint32>{{1, 1000000}, {2, 1000000}}));
    EXPECT_EQ(sim->endOfExchanges(), 1);
    EXPECT_EQ(sim->requests(SubRecordRange), 3);
    EXPECT_EQ(containing(infos, QStringLiteral("Записано лимитов")), QStringLiteral("Записано лимитов: 3/3"));
    // The result is recorded.
    EXPECT_FALSE(Scalar(R"(select "SyncOkDate" from "Terminal" where "TerminalId" = 5)").isNull());

    // A second run finds nothing new and stores nothing twice.
    EXPECT_EQ(Sync(false), QStringList());
    EXPECT_EQ(StoredNumbers(), all);
}

INSTANTIATE_TEST_SUITE_P(Kinds, KivarExchangeByKind,
                         ::testing::Values(Kind{20105, false}, Kind{20212, false}, Kind{20213, false},
                                           Kind{20105, true}, Kind{20213, true}),
                         [](const auto &info) {
                             return QStringLiteral("v%1_%2")
                                 .arg(info.param.pid % 10000)
                                 .arg(info.param.modem ? QStringLiteral("modem") : QStringLiteral("serial"))
                                 .toStdString();
                         });

TEST_F(KivarExchange, MissingRecordIsAskedAgainThenReported)
{
    Start({});
    for (int no = 1; no <= 10; ++no) sim->addTransaction(Trans(no));
    sim->setMissing(5, 1);  // answered missing once: read in the next range
    EXPECT_EQ(Sync(false), QStringList());
    EXPECT_EQ(StoredNumbers(), (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));

    for (int no = 11; no <= 20; ++no) sim->addTransaction(Trans(no));
    sim->setMissing(14);  // for ever: the run ends, reporting it
    const QStringList errors = Sync(false);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0], QStringLiteral("ERR_TERM_TRANS_NOT_FOUND: транзакция 14 отсутствует в терминале"));
    EXPECT_EQ(StoredNumbers().size(), 13);
    // 1-10, then 5-10; 11-20, then 14-20 until the bound.
    EXPECT_EQ(sim->requests(SubRecordRange), 2 + 1 + KivarTimings().MissingRecordRounds);
    EXPECT_TRUE(Scalar(R"(select "SyncStatus" from "Terminal" where "TerminalId" = 5)").toString().contains(errors[0]));
}

// A record whose date fields are zero ("date 0"), read again after the
// operator lowered the stored number, stays stored once.
TEST_F(KivarExchange, RecordWithoutADateReadAgainIsStoredOnce)
{
    Start({});
    TTrans undated = Trans(1);
    undated.DateBegin = QDateTime();
    undated.DateEnd = QDateTime();
    sim->addTransaction(undated);
    sim->addTransaction(Trans(2));
    EXPECT_EQ(Sync(false), QStringList());
    EXPECT_EQ(StoredNumbers(), (QList<int>{1, 2}));
    Exec(R"(update "Terminal" set "LastTransNo" = 0 where "TerminalId" = 5)");
    EXPECT_EQ(Sync(false), QStringList());
    EXPECT_EQ(StoredNumbers(), (QList<int>{1, 2}));
}

TEST_F(KivarExchange, RestartedNumberingIsReported)
{
    Start({});
    for (int no = 1; no <= 5; ++no) sim->addTransaction(Trans(no));
    Exec(R"(update "Terminal" set "LastTransNo" = 100 where "TerminalId" = 5)");
    const QStringList errors = Sync(false);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("(5) меньше последнего сохраненного (100)")))
        << errors[0].toStdString();
    EXPECT_EQ(StoredNumbers(), QList<int>());
    EXPECT_EQ(sim->requests(SubRecordRange), 0);
    EXPECT_EQ(sim->endOfExchanges(), 1);
}

// A card whose limits the records cannot carry is left out, with a warning
// naming it and why; the other cards reach the terminal and the run succeeds.
struct UncodableCard {
    const char *name;
    QStringList limits;  // values of "CardLimits" rows of card 101
    const char *why;     // part of the warning's reason
};
void PrintTo(const UncodableCard &c, std::ostream *os) { *os << c.name; }

class KivarUncodableCard : public KivarExchange, public ::testing::WithParamInterface<UncodableCard> {};

TEST_P(KivarUncodableCard, IsSkippedAndTheOthersAreWritten)
{
    Start({});
    QStringList warnings;
    events.OnWarning = [&](TTerminal *, const QString &m) { warnings << m; };
    Exec(R"(insert into "CardLimits" ("LimitId", "CardId", "LimitTypeId", "FromDate", "ToDate", "FuelId", "OrderVolume")
            values (200, 100, 1, '2026-01-01', '2027-12-31', 10, 100))");
    // Sorted before the good card, so the good one's place is checked too.
    Exec(R"(insert into "Card" ("CardId", "CardNo", "Owner", "OrgId", "Enabled", "Expire", "Type", "Pin")
            values (101, '000001020304', 'Абрамов', 7, 1, dateadd(year, 1, current_date), 0, '77'))");
    Exec(R"(insert into "CardTerminals" ("CardId", "TerminalId") values (101, 5))");
    int id = 300;
    for (const QString &values : GetParam().limits)
        Exec(
            QStringLiteral(
                R"(insert into "CardLimits" ("LimitId", "CardId", "LimitTypeId", "FromDate", "ToDate", "FuelId", "OrderVolume")
                               values (%1, 101, %2))")
                .arg(id++)
                .arg(values));

    EXPECT_EQ(Sync(true), QStringList());
    ASSERT_EQ(warnings.size(), 1) << warnings.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(warnings[0].startsWith(QStringLiteral("Карта 000001020304 не записана в терминал: ")))
        << warnings[0].toStdString();
    EXPECT_TRUE(warnings[0].contains(QString::fromUtf8(GetParam().why))) << warnings[0].toStdString();
    const QList<sim::KivarCard> cards = sim->cards();
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(sim->cardCount(), 1);
    EXPECT_EQ(cards[0].number, 0x0A0B0C0DULL);
    EXPECT_EQ(cards[0].index, 0);
    EXPECT_EQ(cards[0].limits.size(), 1);
    EXPECT_EQ(Scalar(R"(select "SyncStatus" from "Terminal" where "TerminalId" = 5)").toString(), QStringLiteral("OK"));
}

QStringList TotalLimits(int n)
{
    QStringList out;
    for (int i = 0; i < n; ++i) out << QStringLiteral("1, '2026-01-01', '2027-12-31', 10, %1").arg(10 + i);
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, KivarUncodableCard,
    ::testing::Values(
        UncodableCard{"DateBefore2000", {QStringLiteral("1, '1999-12-31', '2027-12-31', 10, 100")}, "2000-2127"},
        UncodableCard{"DateAfter2127", {QStringLiteral("1, '2026-01-01', '2128-01-01', 10, 100")}, "2000-2127"},
        UncodableCard{"NoDate", {QStringLiteral("1, null, '2027-12-31', 10, 100")}, "2000-2127"},
        UncodableCard{"MoreThan21Records", TotalLimits(22), "21"}),
    [](const auto &info) { return std::string(info.param.name); });

// Every frame that carries a secret, card image and vehicle block: the port
// trace shows the frame with the secret's characters and the check value
// masked, the data line with the secret's bytes masked, and neither the PIN
// nor the whole frame anywhere.
TEST_F(KivarExchange, SecretFramesAreMaskedInTheTrace)
{
    DebugMode = true;
    TComPortChannel::SetLogFolder(dir.path() + QLatin1Char('/'));
    Start({20213, false});
    Exec(R"(insert into "CardLimits" ("LimitId", "CardId", "LimitTypeId", "FromDate", "ToDate", "FuelId", "OrderVolume")
            values (200, 100, 7, '2026-01-01', '2027-12-31', 10, 40))");
    Exec(R"(insert into "Auto" ("AutoId", "Pin", "Number") values (40, '4455', 'A1'))");
    const QStringList errors = Sync(true);
    channel.reset();  // closes the trace
    DebugMode = false;
    ASSERT_EQ(errors, QStringList());
    ASSERT_EQ(sim->cards().value(0).pin, 1234);
    ASSERT_EQ(sim->vehicles(), QStringList{QStringLiteral("4455FF")});

    QFile file(dir.filePath(QStringLiteral("port%1.log").arg(kPortNo)));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray trace = file.readAll();

    uint8_t image[kMaxCardImage];
    const int imageLen = EncodeCardImage(0, {kCardNo, 0, QStringLiteral("1234")}, 1, 213, image);
    uint8_t block[kVehicleBlockSize];
    EncodeVehicleBlock({QStringLiteral("4455FF")}, 0, block);
    struct Case {
        const char *kind;
        uint8_t sub;
        QByteArray data;
        int secretFrom;
        int secretCount;
    };
    const Case cases[] = {
        {"card image", SubCardImage, QByteArray(reinterpret_cast<const char *>(image), imageLen), 10, 2},
        {"vehicle block", SubVehicleBlock, QByteArray(reinterpret_cast<const char *>(block), kVehicleBlockSize), 2, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        const auto *data = reinterpret_cast<const uint8_t *>(c.data.constData());
        const QByteArray frame = BuildRequest(kNetAdr, request(c.sub), data, int(c.data.size()));
        QByteArray masked = frame;
        masked.replace(7 + 2 * (1 + c.secretFrom), 2 * c.secretCount, QByteArray(2 * c.secretCount, '*'));
        masked.replace(frame.size() - 3, 2, "**");
        EXPECT_TRUE(trace.contains(masked)) << trace.constData();
        EXPECT_FALSE(trace.contains(frame));
        // The frame up to the check value, the secret in clear: nowhere.
        EXPECT_FALSE(trace.contains(frame.left(frame.size() - 3).mid(7)));
        const QByteArray secretHex = BytesToHex(data + c.secretFrom, c.secretCount).toLatin1();
        EXPECT_FALSE(trace.contains(secretHex)) << secretHex.constData();
        QString shown = BytesToHex(data, int(c.data.size()));
        for (int i = c.secretFrom; i < c.secretFrom + c.secretCount; ++i) shown.replace(3 * i, 2, QStringLiteral("**"));
        EXPECT_TRUE(trace.contains(shown.toLatin1())) << shown.toStdString();
    }
    EXPECT_FALSE(trace.contains("4455FF"));
    EXPECT_FALSE(trace.contains("44 55 FF"));
    EXPECT_TRUE(trace.contains(" \xC0\xE2\xF2\xEE:  ******"));  // " Авто: " in the trace's code page
}

// A vehicle read back inside a transaction record, a code (the vehicle's
// PIN) or, from 2.13 on, a vehicle card: stored as it came, but neither the
// frame, nor the data line, nor the transaction's lines of the port trace
// show it.
struct VehicleInRecord {
    const char *name;
    int pid;
    uint8_t autoType;
    const char *autoText;
    const char *hexText;  // the identifier's bytes as the data line would show them
};
void PrintTo(const VehicleInRecord &v, std::ostream *os) { *os << v.name; }

class VehicleTrace : public KivarExchange, public ::testing::WithParamInterface<VehicleInRecord> {};

TEST_P(VehicleTrace, VehicleOfATransactionStaysOutOfTheTrace)
{
    const VehicleInRecord &v = GetParam();
    DebugMode = true;
    TComPortChannel::SetLogFolder(dir.path() + QLatin1Char('/'));
    Start({v.pid, false});
    TTrans t = Trans(1);
    t.Auto = QString::fromLatin1(v.autoText);
    t.AutoType = v.autoType;
    sim->addTransaction(t);
    const QStringList errors = Sync(false);
    channel.reset();  // closes the trace
    DebugMode = false;
    ASSERT_EQ(errors, QStringList());
    ASSERT_EQ(StoredNumbers(), QList<int>{1});

    testsupport::ExpectVehicleHiddenInTrace(dir.filePath(QStringLiteral("port%1.log").arg(kPortNo)),
                                            "00 00 0A 0B 0C 0D", v.autoText, v.hexText);
}

INSTANTIATE_TEST_SUITE_P(Records, VehicleTrace,
                         ::testing::Values(VehicleInRecord{"CodeIn212", 20212, 1, "583917", "58 39 17"},
                                           VehicleInRecord{"CodeIn213", 20213, 1, "583917", "58 39 17"},
                                           VehicleInRecord{"CardIn213", 20213, 2, "00008E6F4D2B", "8E 6F 4D 2B"}),
                         [](const auto &info) { return std::string(info.param.name); });

// A line cut at every byte of one exchange, each cut run followed by a clean
// one: every transaction ends up stored exactly once. Bytes count from the
// host's first request (the polls before it depend on timing).
TEST_F(KivarExchange, CutAtEveryByteLosesAndDoublesNothing)
{
    DebugMode = true;
    TComPortChannel::SetLogFolder(dir.path() + QLatin1Char('/'));
    pollWhenHostWaits = true;
    Start({});
    const TKivarTimings clean = KivarTimings();
    int next = 1;
    auto addTwo = [&] {
        sim->addTransaction(Trans(next++));
        sim->addTransaction(Trans(next++));
    };
    auto expected = [&] {
        QList<int> all;
        for (int no = 1; no < next; ++no) all << no;
        return all;
    };
    auto moved = [this] { return line->bytesToDevice() + line->bytesFromDevice(); };
    addTwo();
    qint64 start = 0;
    sim->onNextRequest([&] { start = moved(); });
    ASSERT_EQ(Sync(false), QStringList());
    const qint64 exchangeBytes = moved() - start;
    ASSERT_GT(exchangeBytes, 300);
    for (qint64 cut = 1; cut <= exchangeBytes; ++cut) {
        addTwo();
        Reconnect();
        sim::PtyLine *cutLine = line.get();
        bool cutArmed = false;
        sim->onNextRequest([cutLine, cut, &cutArmed] {
            cutLine->cutAfter(cut);
            cutArmed = true;
        });
        // A cut run may only end by running out of time: keep that short.
        // Nothing is checked of it but what it leaves behind.
        KivarTimings().SerialFirstChar = 300;
        const QStringList cutErrors = Sync(false);
        // A hook left for the next line would cut through a line long gone.
        sim->onNextRequest(nullptr);
        EXPECT_TRUE(cutArmed) << "the host never asked anything before the cut at byte " << cut << ": "
                              << cutErrors.join(QStringLiteral("; ")).toStdString() << " / "
                              << infos.join(QStringLiteral("; ")).toStdString();
        // The clean run waits as long as the product does.
        KivarTimings() = clean;
        Reconnect();
        ASSERT_EQ(Sync(false), QStringList()) << "after a cut at byte " << cut;
        ASSERT_EQ(StoredNumbers(), expected()) << "after a cut at byte " << cut;
    }
}
