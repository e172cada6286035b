/*
 * Exercises Query against the fixture's database: named and positional parameters, value types,
 * NULL handling, procedures and generators, server errors, macros and server-side conversion. Each
 * test opens its own Transaction on `database` and runs statements through Query. Rows are read
 * either with open() and next(), or with exec() followed by hasRow() or value(0) on the first row.
 */
#include "dbfixture.h"

#include "platform/db/query.h"

using namespace db;

TEST_F(DbTest, InsertAndSelectWithNamedParameters)
{
    Transaction tr(database);
    // Three parameter forms appear in one statement: :AzsId, quoted :"Name" and ?Owner. The test
    // expects them to bind by the names set below even though their case differs.
    Query ins(tr, R"(insert into "Azs" ("AzsId", "Name", "Owner") values (:AzsId, :"Name", ?Owner))");
    ins.setParam("azsid", 17);
    ins.setParam("Name", QStringLiteral("АЗС №1 'Центр'"));
    // A null QString is bound here, and the select below expects "Owner" to read back as NULL.
    ins.setParam("OWNER", QString());
    ins.exec();
    EXPECT_EQ(ins.rowsAffected(), 1);

    // :id occurs twice; the single setParam call fills both places.
    Query q(tr, R"(select "AzsId", "Name", "Owner" from "Azs" where "AzsId" = :id or "AzsId" = :id + 1000)");
    q.setParam("id", 17);
    q.open();
    ASSERT_TRUE(q.next());
    // Record field lookup is expected to ignore case, as "azsid" and "NAME" show.
    EXPECT_EQ(q.record().asInteger("azsid"), 17);
    EXPECT_EQ(q.record().asString("NAME"), QStringLiteral("АЗС №1 'Центр'"));
    EXPECT_TRUE(q.record().isNull("Owner"));
    EXPECT_FALSE(q.next());
}

TEST_F(DbTest, TypesRoundTrip)
{
    Transaction tr(database);
    const QString russian = QStringLiteral("Дизельное топливо ЁЪ №");
    const QDate day(2024, 2, 29);
    const QDateTime moment(QDate(1999, 12, 31), QTime(23, 59, 58, 123));
    Query ins(tr, R"(insert into "Kinds" ("Id", "Txt", "Fixed", "Big", "Money", "Real", "Day", "Moment", "Memo")
                     values (:Id, :Txt, :Fixed, :Big, :Money, :Real, :Day, :Moment, :Memo))");
    ins.setParam("Id", 1);
    ins.setParam("Txt", russian);
    ins.setParam("Fixed", QStringLiteral("ab"));
    ins.setParam("Big", Q_INT64_C(9007199254740993));
    // Decimal holds units and a count of places, so {123456789012345, 2} is 1234567890123.45. The
    // check below compares units only.
    ins.setParam("Money", QVariant::fromValue(Decimal{123456789012345, 2}));
    ins.setParam("Real", 0.1);
    ins.setParam("Day", day);
    ins.setParam("Moment", moment);
    ins.setParam("Memo", russian.repeated(3000));
    ins.exec();
    // A double bound to a 2-place decimal is rounded by the server.
    Query ins2(tr, R"(insert into "Kinds" ("Id", "Money", "Txt") values (2, :m, :t))");
    ins2.setParam("m", 10.005);
    ins2.setParam("t", QStringLiteral("  "));
    ins2.exec();

    Query q(tr, R"(select * from "Kinds" order by "Id")");
    q.open();
    ASSERT_TRUE(q.next());
    const Record &r = q.record();
    EXPECT_EQ(r.asString("Txt"), russian);
    EXPECT_EQ(r.asString("Fixed"), QStringLiteral("ab"));
    EXPECT_EQ(r.asInt64("Big"), Q_INT64_C(9007199254740993));
    EXPECT_EQ(r.asDecimal("Money").units, 123456789012345);
    EXPECT_DOUBLE_EQ(r.asDouble("Real"), 0.1);
    EXPECT_EQ(r.value("Day").toDate(), day);
    // A date column read as a date-time comes back at midnight of that day.
    EXPECT_EQ(r.asDateTime("Day"), QDateTime(day, QTime(0, 0)));
    EXPECT_EQ(r.asDateTime("Moment"), moment);
    EXPECT_EQ(r.asString("Memo"), russian.repeated(3000));
    ASSERT_TRUE(q.next());
    // 10.005 bound to a 2-place column comes back as 1001 hundredths, that is 10.01.
    EXPECT_EQ(q.record().asDecimal("Money").units, 1001);
    EXPECT_EQ(q.record().asString("Txt"), QStringLiteral("  "));  // blanks are text, not empty
}

TEST_F(DbTest, EmptyTextAndInvalidDatesAreStoredAsNull)
{
    Transaction tr(database);
    Query ins(tr, R"(insert into "Kinds" ("Id", "Txt", "Day", "Moment") values (1, :Txt, :Day, :Moment))");
    ins.setParam("Txt", QString(""));
    ins.setParam("Day", QDate());
    ins.setParam("Moment", QDateTime());
    ins.exec();
    // The count of 1 shows that all three columns of the one row are NULL together.
    Query q(tr, R"(select count(*) from "Kinds" where "Txt" is null and "Day" is null and "Moment" is null)");
    // exec() on a select leaves its first row readable through value(0) without a next().
    q.exec();
    EXPECT_EQ(q.value(0).toInt(), 1);
}

TEST_F(DbTest, ProceduresAndGenerator)
{
    Transaction tr(database);
    // The generator is named in two cases; the test expects both names to reach the same
    // generator, each call advancing it by one.
    const qint64 first = genId(tr, "GEN_Id");
    EXPECT_EQ(genId(tr, "gen_id"), first + 1);

    executeProcedure(tr, "Azs_IU", {17, QStringLiteral("Север"), QString()});
    Query up(tr, R"(execute procedure "Azs_IU"(:"AzsId", :"Name", :"Owner"))");
    up.setParam("AzsId", 17);
    up.setParam("Name", QStringLiteral("Юг"));
    up.exec();
    Query sel(tr, R"(select "Name" from "Azs")");
    sel.exec();
    EXPECT_EQ(sel.record().asString("Name"), QStringLiteral("Юг"));
    // executeProcedure returns the output record. Twice doubles its input, 21 to 42, and the
    // selectable form below turns 5 into 10.
    EXPECT_EQ(executeProcedure(tr, "Twice", {21}).asInteger("Y"), 42);
    Query twice(tr, R"(select "Y" from "Twice"(:x))");
    twice.setParam("x", 5);
    twice.exec();
    ASSERT_TRUE(twice.hasRow());
    EXPECT_EQ(twice.record().asInteger("y"), 10);
}

TEST_F(DbTest, ServerErrorReachesCallerWithItsMessage)
{
    Transaction tr(database);
    // Row 1 is stored first, so the plain insert below violates the primary key.
    executeProcedure(tr, "Azs_IU", {1, QStringLiteral("A"), QString()});
    Query dup(tr, R"(insert into "Azs" ("AzsId", "Name") values (1, 'B'))");
    try {
        dup.exec();
        FAIL() << "duplicate key accepted";
    } catch (const Error &e) {
        EXPECT_TRUE(e.message().contains("PRIMARY", Qt::CaseInsensitive)) << e.message().toStdString();
        EXPECT_FALSE(e.isLockConflict());
    }
    Query bad(tr, R"(select "Nope" from "Azs")");
    try {
        bad.exec();
        FAIL() << "unknown column accepted";
    } catch (const Error &e) {
        EXPECT_TRUE(e.message().contains("Nope")) << e.message().toStdString();
    }
    // Unknown field names are errors too, not silent NULLs.
    Query ok(tr, R"(select "Name" from "Azs")");
    ok.exec();
    EXPECT_THROW(ok.record().value("Owner"), Error);
}

TEST_F(DbTest, MacrosCarryProgramSqlAndParametersInside)
{
    Transaction tr(database);
    for (int i = 1; i <= 3; ++i) executeProcedure(tr, "Azs_IU", {i, QStringLiteral("N%1").arg(i), QString()});
    // @wh and @ord are macros replaced in the SQL text. The :lo inside the macro is bound like any
    // other parameter. With rows 1 to 3, ">= 2 desc" gives 3, 2.
    Query q(tr, R"(select "AzsId" from "Azs" where @wh order by @ord)");
    q.setMacro("wh", R"("AzsId" >= :lo)");
    q.setMacro("ord", "1 desc");
    q.setParam("lo", 2);
    q.open();
    QList<int> ids;
    while (q.next()) ids << q.record().asInteger("AzsId");
    EXPECT_EQ(ids, QList<int>({3, 2}));
}

TEST_F(DbTest, ServerConvertsBoundValuesToTheParameterType)
{
    Transaction tr(database);
    Query ins(tr, R"(insert into "Kinds" ("Id", "Txt", "Day", "Real") values (:id, :txt, :day, :real))");
    // The server converts each value to its column's type: "42" becomes 42, 7 becomes "7", and the
    // date-time loses its time part.
    ins.setParam("id", QStringLiteral("42"));                           // text into an integer
    ins.setParam("txt", 7);                                             // a number into text
    ins.setParam("day", QDateTime(QDate(2025, 3, 10), QTime(18, 30)));  // a moment into a date
    // Decimal{-5, 2} is -0.05.
    ins.setParam("real", QVariant::fromValue(Decimal{-5, 2}));
    ins.exec();
    // A parameter whose type only the value tells, NULL or not.
    Query q(tr, R"(select "Id", "Txt", "Day", "Real" from "Kinds" where (:x is null or "Id" = :x) and "Id" = ?)");
    EXPECT_TRUE(q.hasParam("X"));
    // paramNames lists each occurrence in order, so x appears twice and the positional ? appears
    // as an empty name. setParam(2, …) binds by this zero-based index.
    EXPECT_EQ(q.paramNames(), QStringList({"x", "x", ""}));
    q.setParam(2, 42);
    q.exec();
    ASSERT_TRUE(q.hasRow());
    EXPECT_EQ(q.record().asInteger("Id"), 42);
    EXPECT_EQ(q.record().asString("Txt"), QStringLiteral("7"));
    EXPECT_EQ(q.record().asDate("Day"), QDate(2025, 3, 10));
    EXPECT_DOUBLE_EQ(q.record().asDouble("Real"), -0.05);
    // x was unset until now, so `:x is null` held. With x = 43 and "Id" = 42 both required, no row
    // matches.
    q.setParam("x", 43);
    q.exec();
    EXPECT_FALSE(q.hasRow());
}
