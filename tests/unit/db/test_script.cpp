/*
 * Tests the script splitter, the script runner and database creation. splitScript breaks text into
 * statements, each with its starting line. runScript executes a script and reports a failing
 * statement by that line. createDatabase builds a file from a script but refuses a path that
 * already exists.
 */
#include "dbfixture.h"

#include "platform/db/query.h"

using namespace db;

TEST(ScriptSplit, TerminatorsCommentsAndSetTerm)
{
    const QString script = QStringLiteral(
        "-- heading; not a statement\n"
        "create table a (x varchar(5) default ';');\n"
        "/* a; comment */\n"
        "SET TERM ^ ;\n"
        "create procedure p as begin\n"
        "  insert into a values ('^;');  -- ^ inside\n"
        "end^\n"
        "set term ;^\n"
        "insert into a values ('x''y;');\n"
        "commit");
    // Comments and quoted text hide terminators. SET TERM changes the terminator and is not
    // returned as a statement itself, which leaves 4 statements here.
    const QVector<ScriptStatement> s = splitScript(script);
    ASSERT_EQ(s.size(), 4);
    EXPECT_EQ(s[0].sql, QStringLiteral("create table a (x varchar(5) default ';')"));
    EXPECT_EQ(s[0].line, 2);
    EXPECT_TRUE(s[1].sql.startsWith("create procedure p as begin"));
    EXPECT_TRUE(s[1].sql.endsWith("end"));
    EXPECT_TRUE(s[1].sql.contains("insert into a values ('^;');"));
    EXPECT_EQ(s[1].line, 5);
    EXPECT_EQ(s[2].sql, QStringLiteral("insert into a values ('x''y;')"));
    EXPECT_EQ(s[3].sql, QStringLiteral("commit"));
}

TEST_F(DbTest, ScriptRunsProceduresDataAndReportsTheFailingLine)
{
    runScript(database, QStringLiteral(R"sql(
SET SQL DIALECT 3;
SET NAMES WIN1251;
create table "T" ("Id" integer, "S" varchar(20));
set term !! ;
create trigger "T_BI" for "T" before insert as
begin
  if (new."Id" is null) then new."Id" = gen_id(GEN_Id, 1);
end!!
set term ; !!
insert into "T" ("S") values ('один; два');
insert into "T" ("S") values ('три');
)sql"));
    Transaction tr(database);
    Query q(tr, R"(select "Id", "S" from "T" order by "Id")");
    q.open();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.record().asString("S"), QStringLiteral("один; два"));
    const int firstId = q.record().asInteger("Id");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.record().asInteger("Id"), firstId + 1);
    tr.commit();

    try {
        runScript(database,
                  QStringLiteral("insert into \"T\" (\"S\") values ('ok');\n\ninsert into \"Nope\" values (1);\n"));
        FAIL() << "bad script ran";
    } catch (const Error &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Строка сценария 3:"))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains("Nope")) << e.message().toStdString();
    }
    // The data before the failing statement was not committed.
    Query c(tr, R"(select count(*) from "T" where "S" = 'ok')");
    c.exec();
    EXPECT_EQ(c.value(0).toInt(), 0);
}

TEST(ScriptCreate, ExistingFileIsNotOverwritten)
{
    QTemporaryDir dir;
    // The file name travels as UTF-8.
    const ConnectParams p = testdb::Location(dir.filePath(QStringLiteral("база данных.fdb")));
    createDatabase(p, "create table x (i integer);", CreateOptions{8192, false});
    // The second create on the same path throws. The query below shows that table x from the first
    // create remains and is empty.
    EXPECT_THROW(createDatabase(p, "create table y (i integer);", CreateOptions{8192, false}), Error);
    Database d;
    d.attach(p);
    Transaction tr(d);
    Query q(tr, "select count(*) from x");
    q.exec();
    EXPECT_EQ(q.value(0).toInt(), 0);
}
