#include "tests/gui/mainwin/mainwinfixture.h"

#include "core/globals.h"
#include "core/localize.h"
#include "core/user.h"
#include "platform/db/query.h"
#include "platform/text/cp1251.h"
#include "shell/JvLoginForm.h"
#include "terminal/ui/UfmTermSync.h"
#include "tests/gui/shell/testdata.h"
#include "tests/support/testdatabase.h"

#include <QCoreApplication>
#include <QFile>

// Each test gets a fresh data folder with the schema database as db.fdb in it.
void MainWinTest::SetUp()
{
    dir_ = std::make_unique<TestDataDir>();
    data_ = dir_->path();
    ASSERT_TRUE(PlaceSchemaDatabase(data_ + "db.fdb"));
}

void MainWinTest::TearDown()
{
    // The data folder is removed only after the window and the shell globals are gone.
    if (window_) {
        // Whatever a test left running ends before the window goes.
        WaitNoSyncWindow();
        window_.reset();
    }
    CardReadListeners().clear();
    ResetShellGlobals();
    dir_.reset();
}

void MainWinTest::WriteData(const QString &name, const QString &text)
{
    QFile f(data_ + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << name.toStdString();
    // Text is written in CP1251, replacing whatever the file held.
    f.write(cp1251::fromUnicode(text));
}

void MainWinTest::Exec(const QString &sql, const QVariantHash &params)
{
    // Each call attaches its own connection to the data folder's database, independent of the
    // window's.
    db::Database database;
    db::ConnectParams p;
    p.dbname = data_ + "db.fdb";
    database.attach(p);
    ExecSql(database, sql, params);
}

void MainWinTest::AddStation(int id, const QString &name)
{
    Exec(QStringLiteral(R"(insert into "Azs" ("AzsId", "Name") values (:id, :name))"), {{"id", id}, {"name", name}});
}

void MainWinTest::AddTerminal(int id, int station, const QString &name, const QString &pid, int flags,
                              const QString &serialNo, int netAdr)
{
    Exec(QStringLiteral(R"(insert into "Terminal" ("TerminalId", "AzsId", "SerialNo", "Name", "Pid", "NetAdr", "Flags")
                           values (:id, :azs, :serial, :name, :pid, :adr, :flags))"),
         {{"id", id},
          {"azs", station},
          {"serial", serialNo},
          {"name", name},
          {"pid", pid},
          {"adr", netAdr},
          {"flags", flags}});
}

TfmMain &MainWinTest::Start()
{
    // A window already started is destroyed when this assignment replaces it.
    window_ = std::make_unique<TfmMain>();
    return *window_;
}
