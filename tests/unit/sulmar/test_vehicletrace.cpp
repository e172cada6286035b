// A vehicle read back inside a transaction record of either layout, a code
// (the vehicle's PIN) or a vehicle card: stored as it came, but neither the
// reply's dump nor the transaction's lines of the port trace show it.
#include "tests/unit/sulmar/sulmarexchange.h"
#include "tests/support/tracecheck.h"

#include "core/globals.h"

#include <QFile>
#include <QMutexLocker>

namespace sulmartest {
namespace {

struct VehicleInRecord {
    const char *name;
    int protocol;
    uint8_t kind;
    uint8_t bytes[6];
    const char *autoText;  // as the record is read
    const char *hexText;   // its secret bytes as the dump would show them
};
void PrintTo(const VehicleInRecord &v, std::ostream *os) { *os << v.name; }

class VehicleTrace : public SulmarExchangeTest, public ::testing::WithParamInterface<VehicleInRecord> {};

TEST_P(VehicleTrace, VehicleOfATransactionStaysOutOfTheTrace)
{
    const VehicleInRecord &v = GetParam();
    Exec(R"(update "Terminal" set "Flags" = 1 where "TerminalId" = 5)");
    {
        QMutexLocker guard(&bus.mutex());
        device->protocol = uint16_t(v.protocol);
        sim::SulmarTrans &t = AddDeviceTrans(*device);
        t.vehicleKind = v.kind;
        std::copy(v.bytes, v.bytes + 6, t.vehicle);
    }
    DebugMode = true;
    channel = std::make_unique<TComPortChannel>(kPortNo);  // opens its trace file
    auto terminal = MakeTerminal();
    EXPECT_EQ(RunSync(*terminal), QString());
    EXPECT_EQ(log.Errors(), QStringList());
    channel.reset();  // closes the trace
    ASSERT_EQ(StoredNumbers(), QList<qint64>{1});

    testsupport::ExpectVehicleHiddenInTrace(dir.filePath(QStringLiteral("port%1.log").arg(kPortNo)),
                                            "00 00 0A 0B 0C 0D", v.autoText, v.hexText);
}

INSTANTIATE_TEST_SUITE_P(
    Records, VehicleTrace,
    ::testing::Values(
        VehicleInRecord{"CodeInLayout1", 1, 2, {0xFF, 0xFF, 0x9A, 0x7C, 0x5E, 0x3D}, "9A7C5E3D", "9A 7C 5E 3D"},
        VehicleInRecord{"CardInLayout1", 1, 1, {0x00, 0x00, 0x8E, 0x6F, 0x4D, 0x2B}, "8E6F4D2B", "8E 6F 4D 2B"},
        VehicleInRecord{"CodeInLayout2", 2, 2, {0xFF, 0xFF, 0x9A, 0x7C, 0x5E, 0x3D}, "9A7C5E3D", "9A 7C 5E 3D"},
        VehicleInRecord{"CardInLayout2", 2, 1, {0x00, 0x00, 0x8E, 0x6F, 0x4D, 0x2B}, "8E6F4D2B", "8E 6F 4D 2B"}),
    [](const auto &info) { return std::string(info.param.name); });

// The other way: a vehicle written to the device goes under its code, the
// vehicle's PIN, which the trace masks as it masks a card's PIN.
TEST_F(SulmarExchangeTest, WrittenVehicleCodeStaysOutOfTheTrace)
{
    Exec(R"(update "Terminal" set "Flags" = 9 where "TerminalId" = 5)");
    Exec(R"(insert into "Auto" ("AutoId", "Pin", "Number") values (40, '9A7C5E', 'A1'))");
    DebugMode = true;
    channel = std::make_unique<TComPortChannel>(kPortNo);  // opens its trace file
    auto terminal = MakeTerminal();
    EXPECT_EQ(RunSync(*terminal, true), QString());
    EXPECT_EQ(log.Errors(), QStringList());
    channel.reset();  // closes the trace
    {
        QMutexLocker guard(&bus.mutex());
        ASSERT_EQ(device->cards.size(), 1);
        EXPECT_EQ(device->cards[0].code, 0xFFFFFF9A7C5Eull);
    }
    QFile file(dir.filePath(QStringLiteral("port%1.log").arg(kPortNo)));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray trace = file.readAll();
    EXPECT_FALSE(trace.contains("9A 7C 5E")) << trace.constData();
    EXPECT_FALSE(trace.contains("9A7C5E")) << trace.constData();
    EXPECT_TRUE(trace.contains("** ** ** ** ** **")) << trace.constData();
}

}  // namespace
}  // namespace sulmartest
