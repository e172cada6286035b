/*
 * Checks how the data folder is chosen and filled. DataDirSetting picks the folder from the
 * command line, then the FUELCARDS_DATA variable, then the user's standard data location.
 * PrepareDataDir copies the shipped files and makes db.fdb on a first start, and on later starts
 * only puts back missing files, keeping edited files and stored rows. The database is not made
 * when config.ini names another one, bad paths throw Exception, and a making stopped through the
 * callback leaves no db.fdb* file at all.
 */
#include "platform/base/exception.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/db/transaction.h"
#include "core/schema/schema.h"
#include "platform/db/script.h"
#include "shell/datadir.h"
#include "tests/support/filemode.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The shipped folder in the source tree that PrepareDataDir copies from.
const QString kShipped = QStringLiteral(SOURCE_DIR "/data");

QByteArray Read(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty, so it compares equal only to another empty or
    // unopenable file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void Write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // ASSERT_TRUE in a void helper only leaves Write; the test itself goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

int StationCount(const QString &db)
{
    db::Database database;
    db::ConnectParams p;
    p.dbname = db;
    database.attach(p);
    db::Transaction tr(database);
    // count(*) always gives one row, so row 0 holds the count: 0 on a freshly made schema.
    return db::selectAll(tr, QStringLiteral(R"(select count(*) from "Azs")")).at(0).value(0).toInt();
}

TEST(DataDir, CommandLineThenEnvironmentThenTheUsersDataLocation)
{
    struct Case {
        QStringList args;
        const char *env;
        QString expected;
    };
    const QString standard = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // The cases show the order: "--data /srv/a" wins over the variable, "--data=" works too, an
    // unknown "-x" falls to the variable, and "--data" with no value falls to the standard
    // location.
    for (const Case &c :
         {Case{{"fuelcards", "--data", "/srv/a"}, "/srv/env", "/srv/a"},
          Case{{"fuelcards", "--data=/srv/b"}, "", "/srv/b"}, Case{{"fuelcards", "-x"}, "/srv/env", "/srv/env"},
          Case{{"fuelcards", "--data"}, "", standard}, Case{{"fuelcards"}, "", standard}}) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        // An empty value counts as no setting, since those cases expect the standard location.
        qputenv("FUELCARDS_DATA", c.env);
        EXPECT_EQ(DataDirSetting(c.args), c.expected);
    }
    // Unset so that later tests do not inherit the last case's value.
    qunsetenv("FUELCARDS_DATA");
    EXPECT_FALSE(standard.isEmpty());
}

TEST(DataDir, FirstStartCopiesAndCreatesLaterStartsOnlyFillGaps)
{
    QTemporaryDir tmp;
    // The parent "nested" does not exist yet, so PrepareDataDir must make the whole path.
    const QString dir = tmp.filePath(QStringLiteral("nested/data"));
    PrepareDataDir(dir, kShipped);
    for (const char *file : {"config.ini", "desktop.ini", "devices.xml", "cardreader.msg"})
        EXPECT_EQ(Read(QDir(dir).filePath(file)), Read(kShipped + '/' + file)) << file;
    EXPECT_EQ(Read(dir + "/perspectives/RU/strings.txt"), Read(kShipped + "/perspectives/RU/strings.txt"));
    const QString db = dir + "/db.fdb";
    ASSERT_EQ(StationCount(db), 0);  // the schema is there
    EXPECT_EQ(QFile::permissions(db) & (QFile::ReadOther | QFile::ReadGroup), 0);
    // The database login's file and the folder: the owner's alone.
    EXPECT_EQ(FileMode(dir + "/config.ini"), 0600);
    EXPECT_EQ(FileMode(dir), 0700);

    // The operator's changes and rows stay; a removed file comes back.
    Write(dir + "/desktop.ini", "[mainform]\r\nwidth=900\r\n");
    QFile::remove(dir + "/devices.xml");
    {
        db::Database database;
        db::ConnectParams p;
        p.dbname = db;
        database.attach(p);
        db::Transaction tr(database);
        db::Query(tr, QStringLiteral(R"(insert into "Azs" ("AzsId", "Name") values (1, 'Южная'))")).exec();
        tr.commit();
    }
    // Second start: desktop.ini edited, devices.xml removed, one station row added.
    PrepareDataDir(dir, kShipped);
    EXPECT_EQ(Read(dir + "/desktop.ini"), "[mainform]\r\nwidth=900\r\n");
    EXPECT_EQ(Read(dir + "/devices.xml"), Read(kShipped + "/devices.xml"));
    EXPECT_EQ(StationCount(db), 1);
}

TEST(DataDir, ADatabaseOfItsOwnInConfigIsNotCreated)
{
    QTemporaryDir tmp;
    const QString dir = tmp.filePath(QStringLiteral("data"));
    ASSERT_TRUE(QDir().mkpath(dir));
    // A dbname on another host means the program uses that database, so no local file is made,
    // though the shipped files are still copied.
    Write(dir + "/config.ini", "[database]\r\ndbname=dbhost/3050:/srv/fuel.fdb\r\n");
    PrepareDataDir(dir, kShipped);
    EXPECT_FALSE(QFile::exists(dir + "/db.fdb"));
    EXPECT_TRUE(QFile::exists(dir + "/devices.xml"));
}

TEST(DataDir, FailuresAreClearErrors)
{
    QTemporaryDir tmp;
    // A missing shipped folder throws, and so does a target whose parent is a plain file.
    EXPECT_THROW(PrepareDataDir(tmp.filePath("data"), tmp.filePath("no-shipped-folder")), Exception);
    Write(tmp.filePath("file"), "x");
    EXPECT_THROW(PrepareDataDir(tmp.filePath("file/data"), kShipped), Exception);
}

}  // namespace

namespace {

// The making of the database asked to stop before statement `at`: nothing
// of it is left, nor of an earlier making whose process is gone.
TEST(DataDir, AStoppedMakingLeavesNoFile)
{
    const int statements = int(db::splitScript(schema::SchemaScript()).size());
    for (const int at : {0, 1, statements / 2, statements - 1}) {
        SCOPED_TRACE(at);
        QTemporaryDir tmp;
        const QString dir = tmp.filePath(QStringLiteral("data"));
        ASSERT_TRUE(QDir().mkpath(dir));
        // Pid 0 is no process's.
        Write(dir + "/db.fdb.new-0", "left by a killed start");
        int asked = 0;
        // The callback answers true once asked reaches at: for at = 1 the first check goes on, the
        // second stops. A stopped making returns false.
        EXPECT_FALSE(PrepareDataDir(dir, kShipped, [&] { return asked++ >= at; }));
        EXPECT_EQ(QDir(dir).entryList({"db.fdb*"}, QDir::Files | QDir::Hidden), QStringList());
    }
}

TEST(DataDir, AFinishedMakingIsCompleteAndMarked)
{
    QTemporaryDir tmp;
    const QString dir = tmp.filePath(QStringLiteral("data"));
    // A callback that never stops lets the making finish, so the call returns true.
    EXPECT_TRUE(PrepareDataDir(dir, kShipped, [] { return false; }));
    EXPECT_EQ(QDir(dir).entryList({"db.fdb*"}, QDir::Files | QDir::Hidden), QStringList{"db.fdb"});
    db::ConnectParams p;
    p.dbname = dir + "/db.fdb";
    // Passes its check without a copy being made.
    EXPECT_EQ(schema::CheckDatabaseFile(p), QStringList());
    db::Database database;
    database.attach(p);
    EXPECT_EQ(schema::MissingSchemaObjects(database, true), QStringList());
}

}  // namespace
