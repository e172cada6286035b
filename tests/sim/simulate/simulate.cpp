// scripts/simulate: one simulated terminal on a pseudo-terminal, with the
// transactions of a few cards and a gauge reading, answering as the example
// site's terminal of its family (tools/examples/site.sql). It prints the
// device and the config.ini line that points a COM number at it, then serves
// until it is interrupted.

#include "tests/sim/kivar/kivarsim.h"
#include "tests/sim/pty/ptyline.h"
#include "tests/sim/sulmar/sulmarsim.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// The example site's cards and fuel, which the transactions use.
const char *const kCards[] = {"000000001001", "000000001002", "000000001003"};
constexpr int kFuelNo = 1, kTankNo = 1, kPumpNo = 1, kNozzleNo = 1;

// What the tank's gauge reads after the morning's fills: a working gauge,
// status 0. Level in mm, volume in litres, temperature in °C, density in
// g/cm³, water in mm.
struct GaugeReading {
    double level, volume, temperature, density, water;
};
constexpr GaugeReading kSulmarGauge{1500.5, 21000, -5.5, 0.745, 2};
constexpr GaugeReading kKivarGauge{1000.0, 15000, 15.0, 0.745, 0};

int usage()
{
    std::fprintf(stderr, "usage: simulate sulmar|kivar [--com N]\n");
    return 2;
}

constexpr double fillVolume(int i) { return 10.5 + 10 * i; }

// What the tank held before the morning's fills.
double stockBefore(const GaugeReading &gauge)
{
    double stock = gauge.volume;
    for (int i = 0; i < int(std::size(kCards)); ++i) stock += fillVolume(i);
    return stock;
}

// The tank as the gauge reads it while it holds `volume`: a tank of straight
// walls, so the level goes with the volume.
TTankState tankHolding(const GaugeReading &gauge, double volume)
{
    TTankState s;
    s.TankNo = kTankNo;
    s.Status = 0;
    s.Level = gauge.level * volume / gauge.volume;
    s.Volume = volume;
    s.Temperature = gauge.temperature;
    s.Density = gauge.density;
    s.WaterLevel = gauge.water;
    return s;
}

// The transactions of this morning, one a card, 10.50, 20.50 and 30.50
// litres, each with the tank at its start and end: the level and volume
// fall by the fuel issued, and the last fill leaves the tank as its gauge
// reads it.
QList<TTrans> morning(const GaugeReading &gauge)
{
    QList<TTrans> list;
    double counter = 12000;
    double stock = stockBefore(gauge);
    for (int i = 0; i < int(std::size(kCards)); ++i) {
        TTrans t;
        t.TransNo = uint32_t(i + 1);
        t.CardNo = QString::fromLatin1(kCards[i]);
        t.Volume = fillVolume(i);
        t.PumpNo = kPumpNo;
        t.NozzleNo = kNozzleNo;
        t.TankNo = kTankNo;
        t.FuelNo = kFuelNo;
        t.DateBegin = QDateTime(QDate::currentDate(), QTime(8, 10 * i));
        t.DateEnd = t.DateBegin.addSecs(90);
        t.CounterBegin = counter;
        t.CounterEnd = counter += t.Volume;
        t.TankBegin = tankHolding(gauge, stock);
        stock = i + 1 == int(std::size(kCards)) ? gauge.volume : stock - t.Volume;
        t.TankEnd = tankHolding(gauge, stock);
        list << t;
    }
    return list;
}

// A tank in the wire units of the family: tenths of a mm and of a degree,
// whole litres, ten-thousandths; water in whole mm in a transaction's blocks
// and in tenths at the gauge.
sim::SulmarTank sulmarTank(const TTankState &s, double waterFactor)
{
    return {s.Status,
            uint16_t(std::llround(s.Level * 10)),
            int32_t(std::llround(s.Volume)),
            int16_t(std::llround(s.Temperature * 10)),
            uint16_t(std::llround(s.Density * 10000)),
            uint16_t(std::llround(s.WaterLevel * waterFactor))};
}

void sulmarModel(sim::SulmarBus &bus)
{
    sim::SulmarTerminalModel &s = bus.terminal(1);
    s.serialNo = 1001;
    s.protocol = 2;
    s.gauges[kTankNo] = sulmarTank(tankHolding(kSulmarGauge, kSulmarGauge.volume), 10);
    for (const TTrans &t : morning(kSulmarGauge)) {
        sim::SulmarTrans &r = s.addTransaction();
        r.timeBegin = uint32_t(t.DateBegin.toSecsSinceEpoch());
        r.timeEnd = uint32_t(t.DateEnd.toSecsSinceEpoch());
        const quint64 code = t.CardNo.toULongLong(nullptr, 16);
        for (int b = 0; b < 6; ++b) r.card[b] = uint8_t(code >> (8 * (5 - b)));
        r.fuel = uint16_t(t.FuelNo);
        r.volume = int32_t(t.Volume * 100 + 0.5);
        r.pump = uint8_t(t.PumpNo);
        r.nozzle = uint8_t(t.NozzleNo);
        r.tank = uint8_t(t.TankNo);
        r.meterBegin = int32_t(t.CounterBegin * 100 + 0.5);
        r.meterEnd = int32_t(t.CounterEnd * 100 + 0.5);
        r.tankBegin = sulmarTank(t.TankBegin, 1);
        r.tankEnd = sulmarTank(t.TankEnd, 1);
    }
}

void kivarModel(sim::KivarSim &kivar)
{
    kivar.setSerialNo(QStringLiteral("00002001"));
    for (const TTrans &t : morning(kKivarGauge)) kivar.addTransaction(t);
    const GaugeReading &g = kKivarGauge;
    kivar.setGauge(kTankNo - 1, {0, int(std::lround(g.water)), int(std::lround(g.temperature * 10)),
                                 int(std::lround(g.density * 10000)), int(std::lround(g.level * 10)),
                                 qint32(std::lround(g.volume))});
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2) return usage();
    const QString family = QString::fromLocal8Bit(argv[1]);
    int com = 3;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--com") == 0 && i + 1 < argc) {
            bool ok = false;
            com = QString::fromLocal8Bit(argv[++i]).toInt(&ok);
            if (!ok || com < 1 || com > 255) return usage();
        } else {
            return usage();
        }
    }
    if (family != QLatin1String("sulmar") && family != QLatin1String("kivar")) return usage();

    // The lines' threads inherit the mask; the main thread alone takes the
    // signal that ends the simulation.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    sim::SulmarBus bus;
    sim::KivarSim kivar(1, 212);
    std::unique_ptr<sim::PtyLine> line;
    QString what;
    const GaugeReading &gauge = family == QLatin1String("sulmar") ? kSulmarGauge : kKivarGauge;
    if (family == QLatin1String("sulmar")) {
        sulmarModel(bus);
        line = std::make_unique<sim::PtyLine>(bus);
        what = QStringLiteral(
            "Sulmar terminal, serial number 1001, network address 1 (\"Терминал 1\" of the example site)");
    } else {
        kivarModel(kivar);
        line = std::make_unique<sim::PtyLine>(kivar);
        sim::PtyLine *l = line.get();
        // The terminal calls for its host until one answers.
        kivar.startPolling([l](const QByteArray &b) { l->inject(b); }, 50, [l] { return !l->programTalking(); });
        what = QStringLiteral(
            "Kivar 2.12 terminal, serial number 00002001, network address 1 (\"Терминал 2\" of the example site)");
    }

    const QString device = line->slavePath();
    const QString out = QStringLiteral(
                            "Simulated %1:\n"
                            "  3 transactions today (cards %2), a gauge reading of tank %3.\n"
                            "  Tank %3 held %6 l before them; its gauge reads %7 mm, %8 l, %9 °C, density %10.\n"
                            "Device: %4\n"
                            "Put this line into config.ini of the data folder, section [ports]:\n"
                            "com%5=%4\n"
                            "and make COM%5 the terminal's line: \"Связь:\" in the settings window, or in devices.xml\n"
                            "  <item id=\"<the terminal's TerminalId>\" conn=\"COM%5\"/>\n"
                            "Serving until interrupted (Ctrl+C).\n")
                            .arg(what, QStringList{kCards[0], kCards[1], kCards[2]}.join(QStringLiteral(", ")))
                            .arg(kTankNo)
                            .arg(device)
                            .arg(com)
                            .arg(stockBefore(gauge), 0, 'f', 1)
                            .arg(gauge.level, 0, 'f', 1)
                            .arg(gauge.volume, 0, 'f', 0)
                            .arg(gauge.temperature, 0, 'f', 1)
                            .arg(gauge.density, 0, 'f', 4);
    std::fputs(out.toLocal8Bit().constData(), stdout);
    std::fflush(stdout);

    int sig = 0;
    sigwait(&stop, &sig);
    kivar.stopPolling();
    return 0;
}
