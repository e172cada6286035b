// The program's main window started as the program starts it, with an
// embedded database and a devices.xml that point at two simulated terminals
// (one of each family): a Kivar terminal on a serial line, a Sulmar terminal
// behind the simulated GSM modem, and the simulated card reader.

#include "core/globals.h"
#include "platform/db/query.h"
#include "terminal/ui/TerminalController.h"
#include "terminal/channel.h"
#include "terminal/ui/devicemanager.h"
#include "terminal/kivar/kivarterminal.h"
#include "terminal/terminal.h"
#include "tests/gui/mainwin/mainwinfixture.h"
#include "tests/sim/cardreader/cardreader.h"
#include "tests/sim/kivar/kivarsim.h"
#include "tests/sim/modem/modem.h"
#include "tests/sim/sulmar/sulmarsim.h"

#include <QCoreApplication>
#include <QDir>
#include <QTreeWidget>

namespace {

constexpr int kSulmarId = 5, kKivarId = 6;
constexpr int kKivarPort = 7, kModemPort = 8, kReaderPort = 9;
const QString kTel = QStringLiteral("89001234567");
const QString kCardNo = QStringLiteral("00000A0B0C0D");

class Program : public MainWinTest {
protected:
    void SetUp() override
    {
        MainWinTest::SetUp();
        ModemResetTick = 0;
        // Waits that only bound failures stay generous; pauses that a real
        // line needs are cut short.
        ModemTimings().ResetSettle = 0;
        ModemTimings().DialWait = 10000;
        ModemTimings().EscapeWait = 500;
        ModemTimings().EscapeGuard = 60;  // the simulated modem's is 20
        ModemTimings().EscapeRetryPause = 50;
        ModemTimings().AfterEscapePause = 10;
        ModemTimings().HangUpWait = 500;
        KivarTimings().PurgePause = 1;
        KivarTimings().ReadyDeadline = 20000;
        CardReaderTimings().BusyPause = 50;
        CardReaderTimings().PollPause = 100;

        AddStation(101, QStringLiteral("АЗС Северная"));
        AddStation(102, QStringLiteral("АЗС Южная"));
        AddTerminal(kSulmarId, 101, QStringLiteral("ТРК Сулмар"), "10002", 3, "1234", 5);
        AddTerminal(kKivarId, 102, QStringLiteral("ТРК Кивар"), "20212", 3, "12345678", 3);
        Exec(R"(insert into "Fuel" ("FuelId", "FuelNo", "FuelName", "Price") values (10, 1, 'А-92', 50))");
        for (const auto &[tank, station, terminal] : {std::tuple{20, 101, kSulmarId}, std::tuple{22, 102, kKivarId}}) {
            Exec(R"(insert into "Tank" ("TankId", "TankNo", "AzsId", "TerminalId", "FuelId", "TotalHeight",
                                        "TotalVolume", "MinLevel") values (:tank, 1, :azs, :term, 10, 3000, 50000, 100))",
                 {{"tank", tank}, {"azs", station}, {"term", terminal}});
            Exec(R"(insert into "Pump" ("PumpId", "TerminalId", "PumpNo", "NozzleNo", "TankId")
                    values (:pump, :term, 1, 1, :tank))",
                 {{"pump", tank + 10}, {"term", terminal}, {"tank", tank}});
        }
        Exec(R"(insert into "Organization" ("OrgId", "Name") values (7, 'Клиент'))");
        Exec(R"(insert into "Card" ("CardId", "CardNo", "Owner", "OrgId", "Enabled", "Expire", "Type", "Pin")
                values (100, :no, 'Иванов', 7, 1, dateadd(year, 1, current_date), 0, '1234'))",
             {{"no", kCardNo}});

        // The Sulmar terminal behind the modem: three transactions, a gauge.
        sim::SulmarTerminalModel &s = bus.terminal(5);
        s.serialNo = 1234;
        s.protocol = 2;
        s.gauges[1] = {0, 15005, 21000, -55, 7450, 25};
        for (int i = 0; i < 3; ++i) {
            sim::SulmarTrans &r = s.addTransaction();
            r.timeBegin = uint32_t(QDateTime(QDate(2026, 3, 10), QTime(8, i)).toSecsSinceEpoch());
            r.timeEnd = r.timeBegin + 45;
            const uint8_t card[6] = {0x00, 0x00, 0x0A, 0x0B, 0x0C, 0x0D};
            std::copy(card, card + 6, r.card);
            r.fuel = 1;
            r.volume = 1000 + i;
            r.pump = 1;
            r.nozzle = 1;
            r.tank = 1;
            r.meterBegin = 100000 + i * 2000;
            r.meterEnd = r.meterBegin + r.volume;
        }
        modem.addDevice(kTel, bus);
        modem.setEscapeGuard(20);
        modemLine = std::make_unique<sim::PtyLine>(modem);

        // The Kivar terminal on its own line: two transactions, a gauge.
        for (int no = 1; no <= 2; ++no) {
            TTrans t;
            t.TransNo = uint32_t(no);
            t.CardNo = kCardNo;
            t.Volume = 10 + no;
            t.PumpNo = 1;
            t.NozzleNo = 1;
            t.DateBegin = QDateTime(QDate(2026, 3, 11), QTime(9, no));
            t.DateEnd = t.DateBegin.addSecs(60);
            t.CounterBegin = 1000 + no * 20;
            t.CounterEnd = t.CounterBegin + t.Volume;
            kivar.addTransaction(t);
        }
        kivar.setGauge(0, {0, 0, 150, 7450, 10000, 15000});
        kivarLine = std::make_unique<sim::PtyLine>(kivar);
        sim::PtyLine *l = kivarLine.get();
        kivar.startPolling([l](const QByteArray &b) { l->inject(b); }, 5, [l] { return !l->programTalking(); });

        WriteData("config.ini", "[sync]\r\nenabled=1\r\nperiod=60\r\n");
        sim::mapComPort(kKivarPort, kivarLine->slavePath());
        sim::mapComPort(kModemPort, modemLine->slavePath());
        reader = std::make_unique<sim::CardReader>(kReaderPort);  // maps its own port
        WriteData("devices.xml", QStringLiteral(R"(<?xml version="1.0" encoding="windows-1251"?>
<devices>
  <terminals><items>
    <item id="%1" conn="modem"><modem tel="%2"/></item>
    <item id="%3" conn="COM%4"><com baudrate="115200"/></item>
  </items></terminals>
  <modem enabled="-1" conn="COM%5" cusd=""><com baudrate="115200"/></modem>
  <cardreader enabled="-1" conn="COM%6" adr="1" type="0"/>
</devices>
)")
                                     .arg(kSulmarId)
                                     .arg(kTel)
                                     .arg(kKivarId)
                                     .arg(kKivarPort)
                                     .arg(kModemPort)
                                     .arg(kReaderPort));
    }

    void TearDown() override
    {
        MainWinTest::TearDown();
        kivar.stopPolling();
        reader.reset();
        kivarLine.reset();
        modemLine.reset();
        ModemTimings() = TModemTimings();
        KivarTimings() = TKivarTimings();
        CardReaderTimings() = TCardReaderTimings();
    }

    QList<int> Stored(int terminalId)
    {
        QList<int> numbers;
        db::Transaction tr(window_->Database);
        for (const db::Record &r : db::selectAll(tr, R"(select "TerminalTransNo" from "CardTransaction"
                                                        where "TerminalId" = :id order by "TerminalTransNo")",
                                                 {{"id", terminalId}}))
            numbers << r.value(0).toInt();
        tr.commit();
        return numbers;
    }
    QVariant Scalar(const QString &sql)
    {
        db::Transaction tr(window_->Database);
        const QVector<db::Record> rows = db::selectAll(tr, sql);
        tr.commit();
        return rows.isEmpty() ? QVariant() : rows.first().value(0);
    }
    static void Save(QWidget *w, const QString &name)
    {
        QDir().mkpath(ARTEFACT_DIR);
        EXPECT_TRUE(w->grab().save(QStringLiteral(ARTEFACT_DIR "/") + name)) << name.toStdString();
    }

    sim::SulmarBus bus;
    sim::Modem modem;
    sim::KivarSim kivar{3, 212};
    std::unique_ptr<sim::PtyLine> modemLine, kivarLine;
    std::unique_ptr<sim::CardReader> reader;
};

struct CardListener {
    QStringList seen;
    void CardRead(const QString &CardNo, bool &Handled)
    {
        seen << CardNo;
        Handled = true;
    }
};

TEST_F(Program, SynchronisesAtStartUpAndDispatchesCards)
{
    TfmMain &w = Start();
    EXPECT_TRUE(dialogs_.messages.empty()) << dialogs_.messageTexts().join('\n').toStdString();
    // Both terminals, by station name, and the automatic run under way in a
    // hidden window.
    ASSERT_EQ(w.TerminalCount(), 2);
    EXPECT_EQ(w.Terminal(0)->TerminalId, kSulmarId);
    EXPECT_TRUE(dynamic_cast<TModemChannel *>(w.Terminal(0)->Channel));
    EXPECT_TRUE(dynamic_cast<TKivarTerminal_v212 *>(w.Terminal(1)));
    EXPECT_EQ(w.Devices.DeviceManager->Count(), 3);
    ASSERT_TRUE(fmTermSync);
    EXPECT_FALSE(fmTermSync->isVisible());

    // The user tries to quit during the run: refused, and the run's window
    // comes up, to stay open after the run.
    w.show();
    EXPECT_FALSE(w.close());
    ASSERT_TRUE(fmTermSync);
    EXPECT_TRUE(fmTermSync->isVisible());
    ASSERT_TRUE(WaitFor([] { return fmTermSync && fmTermSync->Step() == 3; }, 300000));

    QStringList log;
    for (int i = 0; i < fmTermSync->LogCount(); ++i) log << fmTermSync->LogLine(i).Text;
    const QString logText = log.join('\n');
    EXPECT_TRUE(log.contains(QStringLiteral("Обмен данными с терминалом \"ТРК Сулмар\""))) << logText.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Обмен данными с терминалом \"ТРК Кивар\""))) << logText.toStdString();
    EXPECT_FALSE(logText.contains(QStringLiteral("(повтор)"))) << logText.toStdString();
    EXPECT_TRUE(log.last().startsWith(QStringLiteral("Выполнено за "))) << logText.toStdString();
    Save(fmTermSync, QStringLiteral("sync-log.png"));

    // Both terminals' transactions and gauge readings are stored.
    EXPECT_EQ(Stored(kSulmarId), QList<int>({1, 2, 3}));
    EXPECT_EQ(Stored(kKivarId), QList<int>({1, 2}));
    // A gauge reading is dated now; the tank states of the transactions
    // keep the transactions' own (past) dates.
    const QString gauge = QStringLiteral(R"(from "TankState" where "TankId" = %1 and "Kind" = 'real'
                                             and "Date" > dateadd(-1 day to current_timestamp))");
    EXPECT_EQ(Scalar("select count(*) " + gauge.arg(20)).toInt(), 1);
    EXPECT_EQ(Scalar("select count(*) " + gauge.arg(22)).toInt(), 1);
    EXPECT_DOUBLE_EQ(Scalar("select \"Level\" " + gauge.arg(20)).toDouble(), 1500.5);
    EXPECT_EQ(Scalar(R"(select count(*) from "Terminal" where "SyncStatus" = 'OK')").toInt(), 2);
    EXPECT_EQ(modem.dialled(), QStringList{kTel});

    // The indicators: both terminals waiting, without error. Their last
    // state comes through the event loop, after the run's window has its own.
    for (int i = 0; i < 2; ++i) {
        auto *indicator = static_cast<TTerminalController *>(w.Devices.DeviceManager->Controller(i));
        WaitFor([indicator] { return indicator->State != TDeviceController::StateBusy; }, 30000);
        EXPECT_EQ(indicator->State, TDeviceController::StateNormal) << i;
        EXPECT_EQ(indicator->StateText, QStringLiteral("Ожидание связи")) << i;
    }

    // A card on the reader reaches every listener once, newest first.
    CardListener cardWindow, cardsPage;
    AddCardReadListener({&cardWindow, &CardListener::CardRead});
    AddCardReadListener({&cardsPage, &CardListener::CardRead});
    reader->present(0x12345678);
    ASSERT_TRUE(WaitFor([&] { return cardWindow.seen.size() == 1; }));
    EXPECT_EQ(cardsPage.seen, QStringList{"000012345678"});
    EXPECT_EQ(cardWindow.seen, QStringList{"000012345678"});
    // Held on the reader for more polls: no second announcement.
    const int polls = w.Devices.CardReader->Thread->PollCount();
    ASSERT_TRUE(WaitFor([&] { return w.Devices.CardReader->Thread->PollCount() >= polls + 3; }));
    EXPECT_EQ(cardWindow.seen.size(), 1);
    EXPECT_EQ(w.Devices.CardReader->Caption, QStringLiteral("Считыватель карт"));
    EXPECT_EQ(w.Devices.CardReader->StateText, QStringLiteral("В работе"));
    w.Devices.DeviceManager->Repaint();
    QCoreApplication::processEvents();
    Save(&w, QStringLiteral("mainwindow-devices.png"));

    // The run's window goes; the period counts from now.
    fmTermSync->close();
    ASSERT_TRUE(WaitNoSyncWindow());
    EXPECT_TRUE(w.tmAutoSync->Armed());
    RemoveCardReadListener({&cardWindow, &CardListener::CardRead});
    RemoveCardReadListener({&cardsPage, &CardListener::CardRead});
    EXPECT_TRUE(w.close());
}

}  // namespace

namespace {

// The program made to quit while a run goes on (the close refusal is not
// asked, as when the session ends): the exchange stops before the devices go.
TEST_F(Program, QuitDuringARunStopsTheExchangeFirst)
{
    kivar.stopPolling();  // the Kivar terminal never gets ready
    TfmMain &w = Start();
    ASSERT_TRUE(fmTermSync);
    ASSERT_TRUE(WaitFor([&] { return w.Terminal(1)->GetState() == TTerminal::StateRunning; }));
    window_.reset();
    EXPECT_FALSE(fmTermSync);
    EXPECT_FALSE(fmMain);
}

}  // namespace
