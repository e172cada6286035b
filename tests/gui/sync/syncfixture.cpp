/*
 * Builds and tears down the fixture for tests of the terminal synchronisation window. Each test
 * gets its own data folder with an empty language setting, a schema database seeded with two
 * stations, a fuel, a card, a car and four terminals, and for each terminal a simulated device on
 * a pseudo-terminal line mapped to a COM port. The sync host's callbacks point back at the
 * fixture, so tests can count data refreshes and record timer and window-closing calls. Helpers
 * find the window's widgets by object name, tick terminals in its tree, start a manual run, and
 * read the log and database back. TearDown releases the devices before it waits on and deletes any
 * window left open, then frees objects in reverse order of creation.
 */
#include "tests/gui/sync/syncfixture.h"

#include "core/globals.h"
#include "core/localize.h"
#include "platform/db/query.h"
#include "platform/db/transaction.h"
#include "platform/ini/inifile.h"
#include "tests/support/testdatabase.h"

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QPushButton>
#include <QTreeWidget>

namespace synctest {

namespace {

// One terminal to seed: an id of n gives the keys 1n, 2n and 3n and the serial number 1000n.
struct Row {
    int id;
    int azs;
    const char *name;
    int flags;
};
// Terminals 1 and 3 belong to station 1, and terminals 2 and 4 to station 2. Only terminal 1 also
// writes cards and cars, and terminal 4 carries no flags at all.
const Row kRows[] = {
    {1, 1, "ТРК 1", TTerminal::FlagActive | TTerminal::FlagWriteCards | TTerminal::FlagWriteAutos},
    {2, 2, "ТРК 2", TTerminal::FlagActive},
    {3, 1, "ТРК 3", TTerminal::FlagActive},
    {4, 2, "ТРК 4", 0},
};

// Throws instead of returning null, so a helper called after the window has closed fails the test
// with a message.
TfmTermSync &Window()
{
    if (!fmTermSync) throw std::runtime_error("no synchronisation window");
    return *fmTermSync;
}

// Matches the exact text anywhere in the tree, nested items included, and returns the first match,
// or null if nothing matches.
QTreeWidgetItem *TermItem(const QString &name)
{
    const QList<QTreeWidgetItem *> found = SyncTest::TermList()->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

}  // namespace

void SyncTest::SetUp()
{
    ASSERT_TRUE(dir.isValid());
    // The trailing slash matters because file names are appended straight onto AppDataDir(), as
    // with config.ini below.
    SetAppDataDir(dir.path() + QLatin1Char('/'));
    // No language files: texts stand as the code gives them, unless a test
    // puts a translation into the table.
    {
        IniFile config(AppDataDir() + QStringLiteral("config.ini"));
        config.writeString(QStringLiteral("custom"), QStringLiteral("lng"), QString());
        config.save();
    }
    ResetLocalizator();
    // These counters and the timeout are static, so they carry over between tests unless each
    // SetUp sets them again.
    ModemResetTick = 0;
    TestDevice::Open = 0;
    TestDevice::MaxOpen = 0;
    TTestTerminal::AnswerTimeout = 30000;
    // Rights are a bit mask; this user holds only the sync-read right.
    LogIn(1 << rightSyncRead);

    database = std::make_unique<db::Database>();
    CreateSchemaDatabase(*database, dir.filePath(QStringLiteral("sync.fdb")));
    terminalDb = std::make_unique<TTerminalDatabase>(*database);

    Exec(R"(insert into "Azs" ("AzsId", "Name") values (1, 'АЗС Южная'))");
    Exec(R"(insert into "Azs" ("AzsId", "Name") values (2, 'азс Северная'))");
    Exec(R"(insert into "Fuel" ("FuelId", "FuelNo", "FuelName", "Price") values (10, 1, 'А-92', 50))");
    Exec(R"(insert into "Organization" ("OrgId", "Name") values (7, 'Клиент'))");
    Exec(R"(insert into "Card" ("CardId", "CardNo", "Owner", "OrgId", "Enabled", "Expire", "Type")
            values (100, '0A0B0C0D', 'Иванов', 7, 1, dateadd(year, 1, current_date), 0))");
    Exec(R"(insert into "Auto" ("AutoId", "Pin", "Number") values (40, '123456', 'AA1234BB'))");
    for (const Row &r : kRows) {
        // Keys of every table share one range: terminals 11 to 14, their
        // tanks 21 to 24, their nozzles 31 to 34.
        const QString n = QString::number(r.id);
        // For r.id 2 this inserts TerminalId 12 at station 2 with serial '10002'; its tank becomes
        // 22 and its pump 32, pointing at terminal 12 and tank 22.
        Exec(QStringLiteral(
                 R"(insert into "Terminal" ("TerminalId", "AzsId", "SerialNo", "Name", "Pid", "NetAdr", "Flags")
                               values (1%1, %2, '1000%1', '%3', '20212', 1, %4))")
                 .arg(n, QString::number(r.azs), QString::fromUtf8(r.name), QString::number(r.flags)));
        Exec(QStringLiteral(R"(insert into "Tank" ("TankId", "TankNo", "AzsId", "TerminalId", "FuelId", "TotalHeight",
                                                   "TotalVolume", "MinLevel") values (2%1, 1, %2, null, 10, 3000, 50000, 100))")
                 .arg(n, QString::number(r.azs)));
        Exec(QStringLiteral(R"(insert into "Pump" ("PumpId", "TerminalId", "PumpNo", "NozzleNo", "TankId")
                               values (3%1, 1%1, 1, 1, 2%1))")
                 .arg(n));
        // Card 100 is allowed on every seeded terminal.
        Exec(QStringLiteral(R"(insert into "CardTerminals" ("CardId", "TerminalId") values (100, 1%1))").arg(n));

        // The device's number matches the terminal's SerialNo, 1000n, so each simulated device
        // answers as its own terminal.
        devices.push_back(std::make_unique<TestDevice>(QStringLiteral("1000") + n));
        lines.push_back(std::make_unique<sim::PtyLine>(*devices.back()));
        // Each terminal gets its own port, 40 plus its id, so terminal 3 talks over port 43.
        const int port = 40 + r.id;
        sim::mapComPort(port, lines.back()->slavePath());
        channels.push_back(std::make_unique<TComPortChannel>(port));
        terminals.push_back(
            std::make_unique<TTestTerminal>(TerminalId(r.id), nullptr, channels.back().get(), terminalDb.get()));
    }

    services = std::make_unique<SyncServices>(*database, dir.path());
    SetMainServices(services.get());
    TTermSyncHost &host = services->Links.TermSync;
    host.Owner = nullptr;
    // Hands the window the fixture's terminals in the order kRows lists them.
    host.Terminals = [this] {
        QList<TTerminal *> list;
        for (const auto &t : terminals) list << t.get();
        return list;
    };
    host.SetAutoSyncTimer = [this](bool on) { hostCalls << (on ? QStringLiteral("on") : QStringLiteral("off")); };
    host.RefreshData = [this] { ++refreshed; };
    // By the time this callback runs, the window must already have cleared the global pointer.
    host.WindowDestroyed = [this] {
        EXPECT_EQ(fmTermSync, nullptr);
        hostCalls << QStringLiteral("gone");
    };
}

void SyncTest::TearDown()
{
    // A window left by a failed test goes once its run is over.
    for (auto &d : devices) d->Release();
    // Waits while the window reports step 1 before deleting it; the devices were released first so
    // that a run still in progress can move on.
    if (fmTermSync) {
        WaitFor([] { return !fmTermSync || fmTermSync->Step() != 1; });
        delete fmTermSync;
    }
    // Objects queued for deferred deletion are destroyed here, while the services and the database
    // they may use still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SetMainServices(nullptr);
    // Freed in reverse order: terminals use channels, channels use lines, lines use devices, and
    // terminalDb uses the database.
    services.reset();
    terminals.clear();
    channels.clear();
    lines.clear();
    devices.clear();
    terminalDb.reset();
    database.reset();
    CurrentUser.reset();
    ResetLocalizator();
}

void SyncTest::LogIn(int rights) { CurrentUser = std::make_unique<TUser>(QStringLiteral("Оператор"), rights); }

bool SyncTest::WaitRunOver()
{
    // True once the window is gone or reports step 3.
    return WaitFor([] { return !fmTermSync || fmTermSync->Step() == 3; });
}

QTreeWidget *SyncTest::TermList() { return Window().findChild<QTreeWidget *>(QStringLiteral("lvTerm")); }

QCheckBox *SyncTest::Check(const char *name) { return Window().findChild<QCheckBox *>(QString::fromLatin1(name)); }

QPushButton *SyncTest::Button(const char *name) { return Window().findChild<QPushButton *>(QString::fromLatin1(name)); }

bool SyncTest::Ticked(const QString &name)
{
    QTreeWidgetItem *item = TermItem(name);
    return item && item->checkState(0) == Qt::Checked;
}

void SyncTest::Tick(const QString &name, bool on)
{
    QTreeWidgetItem *item = TermItem(name);
    ASSERT_NE(item, nullptr) << name.toStdString();
    item->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
}

void SyncTest::StartManual(const QStringList &names)
{
    TfmTermSync::Execute(false);
    for (const QString &n : names) Tick(n, true);
    // A fatal assertion here leaves only this helper, not the calling test.
    ASSERT_TRUE(Button("btn2")->isEnabled());
    Button("btn2")->click();
}

void SyncTest::SaveArtefact(const QString &name)
{
    const QString folder = QStringLiteral(SYNC_ARTEFACTS_DIR);
    QDir().mkpath(folder);
    // The window is rendered into an image and saved as name.png in the artefacts folder.
    EXPECT_TRUE(Window().grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
}

QStringList SyncTest::LogTexts()
{
    QStringList texts;
    for (int i = 0; i < Window().LogCount(); ++i) texts << Window().LogLine(i).Text;
    return texts;
}

QStringList SyncTest::Headings()
{
    QStringList headings;
    // Only log lines that begin with this phrase count as headings.
    for (const QString &t : LogTexts())
        if (t.startsWith(QStringLiteral("Обмен данными с терминалом"))) headings << t;
    return headings;
}

void SyncTest::Exec(const QString &sql) { ExecSql(*database, sql); }

QVariant SyncTest::Scalar(const QString &sql, const QVariantHash &params) { return ScalarSql(*database, sql, params); }

QVariant SyncTest::TerminalColumn(int n, const QString &column)
{
    // The column name is pasted into a quoted identifier, while the terminal key goes in as a
    // bound parameter.
    return Scalar(QStringLiteral(R"(select "%1" from "Terminal" where "TerminalId" = :id)").arg(column),
                  {{QStringLiteral("id"), TerminalId(n)}});
}

QList<int> SyncTest::Stored(int n)
{
    QList<int> numbers;
    // Stored numbers are qint64 and are narrowed to int for easy comparison.
    for (qint64 no : StoredTransNumbers(*database, TerminalId(n))) numbers << int(no);
    return numbers;
}

}  // namespace synctest
