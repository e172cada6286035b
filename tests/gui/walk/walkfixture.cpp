/*
 * Prepares the walks over the program's windows: set-up layers the window conventions and data
 * pages over the main-window fixture, and SeedStation attaches the data folder's database and
 * writes one station into it.
 */
#include "tests/gui/walk/walkfixture.h"

#include "core/widgets/windowconventions.h"
#include "pages/pageregistry.h"
#include "platform/db/database.h"
#include "tests/support/stationseed.h"

void WalkTest::SetUp()
{
    MainWinTest::SetUp();
    InstallWindowConventions();
    RegisterDataPages();
}

std::unique_ptr<db::Database> WalkTest::SeedStation()
{
    auto database = std::make_unique<db::Database>();
    db::ConnectParams p;
    // No separator is added between data_ and the file name.
    p.dbname = data_ + "db.fdb";
    database->attach(p);
    testsupport::StationSeed(QStringLiteral("АЗС №1 на Северном шоссе"))
        .Terminal({5, QStringLiteral("1001"), QStringLiteral("Терминал 1"), QStringLiteral("10001"), 1, 1})
        .Card({QStringLiteral("0A1B2C3D"), QStringLiteral("Иванов Иван Иванович")})
        .Vehicle()
        .Write(*database);
    return database;
}
