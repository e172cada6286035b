// The README's "Try it without a terminal" done as it says, end to end: the
// example site loaded with scripts/load-sql, scripts/simulate started as a
// process of its own, the config.ini line it prints put into the data folder,
// COM<n> made the terminal's line, and a manual synchronisation run from the
// synchronisation window. The figures stored are then read with plain SQL.

#include "platform/db/query.h"
#include "platform/ini/inifile.h"
#include "tests/gui/mainwin/mainwinfixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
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
    double level;          // its gauge's level, as stored
};
void PrintTo(const Family &f, std::ostream *os) { *os << f.name; }

class TryWithoutTerminal : public MainWinTest, public ::testing::WithParamInterface<Family> {
protected:
    void TearDown() override
    {
        MainWinTest::TearDown();
        if (simulator.state() != QProcess::NotRunning) {
            simulator.terminate();  // SIGTERM: the simulator's own end
            simulator.waitForFinished(30000);
        }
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
    QProcess simulator;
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

    // "scripts/load-sql tools/examples/site.sql" into the data folder's
    // database (made as the first start makes it).
    QProcess load;
    load.setWorkingDirectory(kSource);
    load.setProcessEnvironment(Env());
    load.start(QStringLiteral("bash"), QStringList{QStringLiteral("-c"), loadSite});
    ASSERT_TRUE(load.waitForFinished(120000));
    ASSERT_EQ(load.exitCode(), 0) << load.readAllStandardError().toStdString();
    const int terminalId = Scalar(QStringLiteral(R"(select "TerminalId" from "Terminal" where "Name" = :name)"),
                                  {{"name", QString::fromUtf8(family.terminal)}})
                               .toInt();
    ASSERT_GT(terminalId, 0);

    // "scripts/simulate <family>", left running; the config.ini line it prints.
    simulator.setWorkingDirectory(kSource);
    simulator.setProcessEnvironment(Env());
    simulator.start(QStringLiteral("bash"), QStringList{QStringLiteral("-c"), QStringLiteral("exec ") + simulate});
    ASSERT_TRUE(simulator.waitForStarted());
    const QRegularExpression portLine(QStringLiteral(R"(^com(\d+)=(/\S+)$)"));
    QRegularExpressionMatch match;
    QString printed;
    ASSERT_TRUE(WaitFor(
        [&] {
            while (simulator.canReadLine()) {
                const QString line = QString::fromLocal8Bit(simulator.readLine()).trimmed();
                printed += line + u'\n';
                if (const QRegularExpressionMatch m = portLine.match(line); m.hasMatch()) match = m;
            }
            return match.hasMatch() || simulator.state() == QProcess::NotRunning;
        },
        300000));
    ASSERT_TRUE(match.hasMatch()) << printed.toStdString() << simulator.readAllStandardError().toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("Device: ") + match.captured(2))) << printed.toStdString();
    const int com = match.captured(1).toInt();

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

    // "Синхронизация данных": tick the terminal, "Выполнить".
    TfmMain &w = Start();
    ASSERT_EQ(w.TerminalCount(), 1);
    TfmTermSync::Execute(false);
    ASSERT_TRUE(fmTermSync);
    auto *terms = fmTermSync->findChild<QTreeWidget *>(QStringLiteral("lvTerm"));
    const QList<QTreeWidgetItem *> found =
        terms->findItems(QString::fromUtf8(family.terminal), Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(found.size(), 1);
    found.first()->setCheckState(0, Qt::Checked);
    auto *run = fmTermSync->findChild<QPushButton *>(QStringLiteral("btn2"));
    ASSERT_EQ(run->text(), QStringLiteral("Выполнить"));
    run->click();
    ASSERT_TRUE(WaitFor([] { return fmTermSync && fmTermSync->Step() == 3; }, 300000));
    QStringList log;
    for (int i = 0; i < fmTermSync->LogCount(); ++i) log << fmTermSync->LogLine(i).Text;
    EXPECT_TRUE(log.last().startsWith(QStringLiteral("Выполнено за "))) << log.join(u'\n').toStdString();
    EXPECT_EQ(fmTermSync->Title(), QStringLiteral("Загрузка данных завершена"));
    QDir().mkpath(ARTEFACT_DIR);
    fmTermSync->grab().save(QStringLiteral(ARTEFACT_DIR "/simulate-%1.png").arg(QLatin1String(family.name)));
    fmTermSync->close();
    ASSERT_TRUE(WaitNoSyncWindow());
    window_.reset();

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
    // The gauge's reading, the one tank state with a level (the
    // transactions carry none).
    EXPECT_DOUBLE_EQ(
        Scalar(QStringLiteral(R"(select max(s."Level") from "TankState" s join "Tank" k on k."TankId" = s."TankId"
                                              where k."TerminalId" = :id and s."Kind" = 'real')"),
               id)
            .toDouble(),
        family.level);
}

INSTANTIATE_TEST_SUITE_P(Families, TryWithoutTerminal,
                         ::testing::Values(Family{"sulmar", "Терминал 1", 1500.5},
                                           Family{"kivar", "Терминал 2", 1000.0}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
