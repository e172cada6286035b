// The README's "Try it without a terminal" done as it says, end to end: the
// example site loaded with scripts/load-sql, scripts/simulate started as a
// process of its own, the config.ini line it prints put into the data folder,
// COM<n> made the terminal's line, and a manual synchronisation run from the
// synchronisation window. The figures stored are then read with plain SQL,
// and the tank state page shows the gauge's reading as the measured state.

#include "pages/UfmPageTank_Filter.h"
#include "pages/UfrPageTank.h"
#include "pages/pageregistry.h"
#include "platform/db/query.h"
#include "platform/grid/displayformat.h"
#include "platform/ini/inifile.h"
#include "tests/gui/mainwin/mainwinfixture.h"
#include "tests/support/runtool.h"
#include "tests/support/spawnedprogram.h"

#include <QDateTimeEdit>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QTreeWidget>

namespace {

const QString kSource = QStringLiteral(SOURCE_DIR);

// The lines of the README's section, as written.
QString ReadmeSection(const QString &title)
{
    QFile f(kSource + QStringLiteral("/README.md"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QString text = QString::fromUtf8(f.readAll());
    const qsizetype from = text.indexOf(QStringLiteral("## ") + title);
    if (from < 0) return {};
    const qsizetype to = text.indexOf(QStringLiteral("\n## "), from + 3);
    return text.mid(from, to < 0 ? -1 : to - from);
}

struct Family {
    const char *name;
    const char *terminal;  // the example site's terminal it plays
    double level, volume;  // its gauge's reading, as stored
    bool writesCards;      // the example has it write the card list
};
void PrintTo(const Family &f, std::ostream *os) { *os << f.name; }

class TryWithoutTerminal : public MainWinTest, public ::testing::WithParamInterface<Family> {
protected:
    void TearDown() override
    {
        MainWinTest::TearDown();
        PageClasses().clear();
        if (simulator) simulator->endWithin(30000);  // SIGTERM: the simulator's own end
    }
    QVariant Scalar(const QString &sql, const QVariantHash &params = {})
    {
        db::Database database;
        db::ConnectParams p;
        p.dbname = data_ + "db.fdb";
        database.attach(p);
        db::Transaction tr(database);
        const QVector<db::Record> rows = db::selectAll(tr, sql, params);
        tr.commit();
        return rows.isEmpty() ? QVariant() : rows.first().value(0);
    }
    QProcessEnvironment Env() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FUELCARDS_DATA"), data_);
        env.insert(QStringLiteral("BUILD_DIR"), QStringLiteral(BUILD_DIR));
        return env;
    }
    std::unique_ptr<SpawnedProgram> simulator;
};

TEST_P(TryWithoutTerminal, SynchronisesWithTheSimulatorAsTheReadmeSays)
{
    const Family family = GetParam();
    const QString readme = ReadmeSection(QStringLiteral("Try it without a terminal"));
    const QString loadSite = QStringLiteral("scripts/load-sql tools/examples/site.sql");
    const QString simulate = QStringLiteral("scripts/simulate %1").arg(QLatin1String(family.name));
    ASSERT_TRUE(readme.contains(loadSite)) << readme.toStdString();
    ASSERT_TRUE(readme.contains(simulate)) << readme.toStdString();
    ASSERT_TRUE(readme.contains(QStringLiteral("Put that line under `[ports]`"))) << readme.toStdString();
    ASSERT_TRUE(readme.contains(QStringLiteral("tick \"Запись справочников\""))) << readme.toStdString();

    // "scripts/load-sql tools/examples/site.sql" into the data folder's
    // database (made as the first start makes it).
    const ToolResult load = runTool(QStringLiteral("bash"), {QStringLiteral("-c"), loadSite}, {kSource, Env()});
    ASSERT_TRUE(load.ok()) << load.describe();
    const int terminalId = Scalar(QStringLiteral(R"(select "TerminalId" from "Terminal" where "Name" = :name)"),
                                  {{"name", QString::fromUtf8(family.terminal)}})
                               .toInt();
    ASSERT_GT(terminalId, 0);
    const int tankId =
        Scalar(QStringLiteral(R"(select "TankId" from "Tank" where "TerminalId" = :id)"), {{"id", terminalId}}).toInt();
    ASSERT_GT(tankId, 0);

    // "scripts/simulate <family>", left running; the config.ini line it prints.
    simulator = std::make_unique<SpawnedProgram>(QStringLiteral("bash"),
                                                 QStringList{QStringLiteral("-c"), QStringLiteral("exec ") + simulate},
                                                 SpawnSetup{Env(), kSource});
    ASSERT_TRUE(simulator->started()) << simulator->startError().toStdString();
    const QRegularExpression portLine(QStringLiteral(R"(^com(\d+)=(/\S+)$)"));
    const QRegularExpression tankLine(
        QStringLiteral(R"(^Tank 1 held ([\d.]+) l before them; its gauge reads ([\d.]+) mm, ([\d.]+) l, )"
                       R"((-?[\d.]+) °C, density ([\d.]+)\.$)"));
    QRegularExpressionMatch match, tank;
    QString printed;
    ASSERT_TRUE(WaitFor(
        [&] {
            // Whole lines only: the last may still be written.
            const QByteArray said = simulator->standardOutput();
            printed.clear();
            for (const QByteArray &bytes : said.left(said.lastIndexOf('\n') + 1).split('\n')) {
                const QString line = QString::fromUtf8(bytes).trimmed();
                if (line.isEmpty()) continue;
                printed += line + u'\n';
                if (const QRegularExpressionMatch m = portLine.match(line); m.hasMatch()) match = m;
                if (const QRegularExpressionMatch m = tankLine.match(line); m.hasMatch()) tank = m;
            }
            return match.hasMatch() || !simulator->running();
        },
        300000));
    ASSERT_TRUE(match.hasMatch()) << printed.toStdString() << simulator->standardError().toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("Device: ") + match.captured(2))) << printed.toStdString();
    const int com = match.captured(1).toInt();
    // What the tank held before the morning's fills, and its gauge's reading.
    ASSERT_TRUE(tank.hasMatch()) << printed.toStdString();
    const double stock = tank.captured(1).toDouble();
    const double level = tank.captured(2).toDouble(), volume = tank.captured(3).toDouble();
    const double temperature = tank.captured(4).toDouble(), density = tank.captured(5).toDouble();
    EXPECT_DOUBLE_EQ(level, family.level);
    EXPECT_DOUBLE_EQ(volume, family.volume);

    // A receipt of that stock, entered before the fills of the morning.
    const QDate today = QDate::currentDate();
    Exec(QStringLiteral(R"(execute procedure "FuelIncome_IU"(gen_id(GEN_FuelOper_Id, 1), 0, :tank, :at,
                           'ТТН 1', :day, 'Нефтебаза', :volume))"),
         {{"tank", tankId}, {"at", QDateTime(today, QTime(6, 0))}, {"day", today}, {"volume", stock}});

    // The line under [ports] of config.ini; COM<n> the terminal's line.
    {
        IniFile config(data_ + QStringLiteral("config.ini"));
        config.writeString(QStringLiteral("ports"), QStringLiteral("com%1").arg(com), match.captured(2));
        config.writeBool(QStringLiteral("sync"), QStringLiteral("enabled"), false);
        config.save();
    }
    WriteData(QStringLiteral("devices.xml"),
              QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<devices><terminals><items>"
                             "<item id=\"%1\" conn=\"COM%2\"/></items></terminals></devices>\n")
                  .arg(terminalId)
                  .arg(com));

    // "Синхронизация данных": tick the terminal, "Выполнить". The program's
    // own pages, for the tank state page afterwards.
    RegisterDataPages();
    TfmMain &w = Start();
    ASSERT_EQ(w.TerminalCount(), 1);
    TfmTermSync::Execute(false);
    ASSERT_TRUE(fmTermSync);
    auto *terms = fmTermSync->findChild<QTreeWidget *>(QStringLiteral("lvTerm"));
    const QList<QTreeWidgetItem *> found =
        terms->findItems(QString::fromUtf8(family.terminal), Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(found.size(), 1);
    found.first()->setCheckState(0, Qt::Checked);
    // "Запись справочников": the terminal whose flag says so writes the
    // example's cards, the other only reads.
    auto *lists = fmTermSync->findChild<QCheckBox *>(QStringLiteral("cbSaveLists"));
    ASSERT_TRUE(lists && lists->isEnabled());
    lists->setChecked(true);
    EXPECT_EQ(Scalar(QStringLiteral(R"(select bin_and("Flags", 4) from "Terminal" where "TerminalId" = :id)"),
                     {{"id", terminalId}})
                      .toInt() != 0,
              family.writesCards);
    auto *run = fmTermSync->findChild<QPushButton *>(QStringLiteral("btn2"));
    ASSERT_EQ(run->text(), QStringLiteral("Выполнить"));
    run->click();
    ASSERT_TRUE(WaitFor([] { return fmTermSync && fmTermSync->Step() == 3; }, 300000));
    QStringList log;
    for (int i = 0; i < fmTermSync->LogCount(); ++i) log << fmTermSync->LogLine(i).Text;
    EXPECT_TRUE(log.last().startsWith(QStringLiteral("Выполнено за "))) << log.join(u'\n').toStdString();
    EXPECT_EQ(log.join(u'\n').contains(QStringLiteral("Запись карт")), family.writesCards)
        << log.join(u'\n').toStdString();
    EXPECT_EQ(fmTermSync->Title(), QStringLiteral("Загрузка данных завершена"));
    QDir().mkpath(ARTEFACT_DIR);
    fmTermSync->grab().save(QStringLiteral(ARTEFACT_DIR "/simulate-%1.png").arg(QLatin1String(family.name)));
    fmTermSync->close();
    ASSERT_TRUE(WaitNoSyncWindow());

    // The tank state page over today: "Факт" at the end is the gauge's
    // reading, and with the receipt the book agrees with it, no deficit.
    w.resize(1400, 640);
    w.show();
    w.acPageTank->trigger();
    ASSERT_GE(w.CurrentPage, 0);
    auto *page = dynamic_cast<TfrPageTank *>(w.Pages[size_t(w.CurrentPage)].Frame);
    ASSERT_TRUE(page);
    auto *filter = static_cast<TfmPageTankFilter *>(page->Filter());
    filter->eDateFrom->setDate(today);
    filter->eDateTo->setDate(today);
    filter->btnApplyClick();
    const auto cell = [&](int param, const char *field) {
        const grid::MemTable &mem = page->Mem();
        for (int r = 0; r < mem.rowCount(); ++r) {
            const db::Record &rec = mem.row(r);
            const QVariant p = rec.value(QStringLiteral("ParamIdx"));
            if (rec.asInteger(QStringLiteral("TankId")) == tankId && !p.isNull() && p.toInt() == param)
                return rec.asString(QString::fromLatin1(field));
        }
        ADD_FAILURE() << "no row " << param << " of tank " << tankId;
        return QString();
    };
    const auto shown = [](double v, int digits) {
        return grid::formatFloat(digits ? QStringLiteral(",0.") + QString(digits, u'0') : QStringLiteral(",0"), v);
    };
    EXPECT_EQ(cell(TfrPageTank::pLevel, "EndReal"), shown(level, 0));
    EXPECT_EQ(cell(TfrPageTank::pVolume, "EndReal"), shown(volume, 0));
    EXPECT_EQ(cell(TfrPageTank::pTemperature, "EndReal"), shown(temperature, 1));
    EXPECT_EQ(cell(TfrPageTank::pDensity, "EndReal"), shown(density, 4));
    const QString bookEnd = cell(TfrPageTank::pVolume, "EndBook");
    EXPECT_EQ(cell(TfrPageTank::pVolume, "Deficit"), QString());
    EXPECT_EQ(cell(TfrPageTank::pVolume, "Overflow"), QString());
    w.grab().save(QStringLiteral(ARTEFACT_DIR "/simulate-%1-tanks.png").arg(QLatin1String(family.name)));
    window_.reset();

    // The book at the end of the day by plain SQL over the journals: the
    // receipt less what the fills issued, which is what the gauge reads.
    const double book = Scalar(QStringLiteral(R"(select (select sum("Volume") from "FuelIncome" where "TankId" = :tank)
                                      - (select sum("Volume") from "FuelSale" where "TankId" = :tank) from rdb$database)"),
                               {{"tank", tankId}})
                            .toDouble();
    EXPECT_EQ(bookEnd, shown(book, 0));
    EXPECT_NEAR(book, volume, 1e-6);

    // What the simulator holds, stored: three transactions on the example's
    // cards, 10.50 + 20.50 + 30.50 litres, and the gauge reading of tank 1.
    const QVariantHash id{{"id", terminalId}};
    EXPECT_EQ(Scalar(QStringLiteral(R"(select count(*) from "CardTransaction" t join "Card" c on c."CardId" = t."CardId"
                                       where t."TerminalId" = :id)"),
                     id)
                  .toInt(),
              3);
    EXPECT_DOUBLE_EQ(
        Scalar(QStringLiteral(R"(select sum("Volume") from "CardTransaction" where "TerminalId" = :id)"), id)
            .toDouble(),
        61.5);
    // The measured state in force at the end of the day, by the statement
    // the page uses, is the gauge's reading: the one state no transaction
    // refers to.
    const QString inForce = QStringLiteral(R"(select s.%1 from "TankStateHistoryByDate"(:end, :tank, 'real') h
                                              join "TankState" s on s."TankStateId" = h."TankStateId")");
    const QVariantHash end{{"end", QDateTime(today, QTime(23, 59))}, {"tank", tankId}};
    EXPECT_EQ(Scalar(inForce.arg(QStringLiteral(R"("Status")")), end).toInt(), 0);
    EXPECT_DOUBLE_EQ(Scalar(inForce.arg(QStringLiteral(R"("Level")")), end).toDouble(), level);
    EXPECT_DOUBLE_EQ(Scalar(inForce.arg(QStringLiteral(R"("Volume")")), end).toDouble(), volume);
    EXPECT_DOUBLE_EQ(Scalar(inForce.arg(QStringLiteral(R"("Density")")), end).toDouble(), density);
    EXPECT_DOUBLE_EQ(
        Scalar(QStringLiteral(R"(select s."Level" from "TankState" s where s."TankId" = :tank and s."Kind" = 'real'
                                   and not exists(select 1 from "CardTransaction" t
                                                  where s."TankStateId" in (t."TankStateIdBegin", t."TankStateIdEnd")))"),
               {{"tank", tankId}})
            .toDouble(),
        level);
    // Every fill carries the tank at its start and end, falling by the fuel
    // issued; no block of zeros was stored, let alone stands.
    EXPECT_EQ(Scalar(QStringLiteral(R"(select count(*) from "CardTransaction" t
                                       join "TankState" b on b."TankStateId" = t."TankStateIdBegin"
                                       join "TankState" e on e."TankStateId" = t."TankStateIdEnd"
                                       where t."TerminalId" = :id and b."Measured" = 1 and e."Measured" = 1
                                         and b."Volume" - e."Volume" between t."Volume" - 1 and t."Volume" + 1
                                         and e."Level" < b."Level")"),
                     id)
                  .toInt(),
              3);
    EXPECT_EQ(Scalar(QStringLiteral(R"(select count(*) from "TankState" where "TankId" = :tank and "Measured" = 1
                                       and "Kind" = 'real' and "Level" = 0 and "Volume" = 0 and "Density" = 0)"),
                     {{"tank", tankId}})
                  .toInt(),
              0);
}

INSTANTIATE_TEST_SUITE_P(Families, TryWithoutTerminal,
                         ::testing::Values(Family{"sulmar", "Терминал 1", 1500.5, 21000, true},
                                           Family{"kivar", "Терминал 2", 1000.0, 15000, false}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
