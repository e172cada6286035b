#include "dbfixture.h"

#include "platform/db/query.h"

using namespace db;

namespace {

int count(Transaction &tr, const char *sql)
{
    Query q(tr, sql);
    q.exec();
    return q.value(0).toInt();
}

}  // namespace

TEST_F(DbTest, SecondWriterOfALockedRowGetsAnErrorInsteadOfWaitingForEver)
{
    {
        Transaction setup(database);
        executeProcedure(setup, "Azs_IU", {1, QStringLiteral("A"), QString()});
        setup.commit();
    }
    // The second writer is another attachment, as another window's or
    // another program's would be.
    Database other;
    other.attach(params);
    Transaction first(database);
    TransactionParams quick;
    quick.lockTimeout = 1;
    Transaction second(other, quick);
    Query a(first, R"(update "Azs" set "Name" = 'first' where "AzsId" = 1)");
    a.exec();
    Query b(second, R"(update "Azs" set "Name" = 'second' where "AzsId" = 1)");
    try {
        b.exec();
        FAIL() << "second update went through a locked row";
    } catch (const Error &e) {
        EXPECT_TRUE(e.isLockConflict()) << e.message().toStdString();
        EXPECT_FALSE(e.message().isEmpty());
    }
    // The conflict leaves both transactions usable: the first commits, the
    // second rolls back and then sees the committed value.
    first.commit();
    second.rollback();
    Query q(second, R"(select "Name" from "Azs" where "AzsId" = 1)");
    q.exec();
    EXPECT_EQ(q.record().asString("Name"), QStringLiteral("first"));
}

TEST_F(DbTest, RetainingCommitKeepsCursorAndMakesWorkVisible)
{
    Transaction writer(database);
    Transaction reader(database);
    for (int i = 1; i <= 3; ++i) executeProcedure(writer, "Azs_IU", {i, QStringLiteral("N"), QString()});
    Query cursor(writer, R"(select "AzsId" from "Azs" order by 1)");
    cursor.open();
    ASSERT_TRUE(cursor.next());
    writer.commitRetaining();
    EXPECT_TRUE(writer.isActive());
    EXPECT_EQ(count(reader, R"(select count(*) from "Azs")"), 3);
    // The cursor survived the retaining commit.
    ASSERT_TRUE(cursor.next());
    EXPECT_EQ(cursor.record().asInteger("AzsId"), 2);

    // A full commit ends the cursor: reading on is an error, not a hang.
    cursor.open();
    writer.commit();
    EXPECT_THROW(cursor.next(), Error);
    EXPECT_FALSE(cursor.isOpen());

    executeProcedure(writer, "Azs_IU", {4, QStringLiteral("N"), QString()});
    writer.rollbackRetaining();
    EXPECT_TRUE(writer.isActive());
    EXPECT_EQ(count(writer, R"(select count(*) from "Azs")"), 3);
}

TEST_F(DbTest, DestroyedTransactionRollsBackAndSnapshotReaderKeepsItsView)
{
    {
        Transaction tr(database);
        executeProcedure(tr, "Azs_IU", {1, QStringLiteral("gone"), QString()});
    }
    Transaction snapshot(database, TransactionParams::readOnlySnapshot());
    EXPECT_EQ(count(snapshot, R"(select count(*) from "Azs")"), 0);
    Transaction writer(database);
    executeProcedure(writer, "Azs_IU", {2, QStringLiteral("kept"), QString()});
    writer.commit();
    EXPECT_FALSE(writer.isActive());
    EXPECT_EQ(count(snapshot, R"(select count(*) from "Azs")"), 0);
    snapshot.commit();
    EXPECT_EQ(count(snapshot, R"(select count(*) from "Azs")"), 1);
    Query ro(snapshot, R"(delete from "Azs")");
    EXPECT_THROW(ro.exec(), Error);
}

TEST_F(DbTest, DetachWithActiveTransactionsAndReattach)
{
    Transaction tr(database);
    executeProcedure(tr, "Azs_IU", {1, QStringLiteral("x"), QString()});
    Query cursor(tr, R"(select "AzsId" from "Azs")");
    cursor.open();      // a statement and its cursor outlive the attachment
    database.detach();  // rolls the open work back
    EXPECT_FALSE(tr.isActive());
    EXPECT_THROW(tr.start(), Error);
    EXPECT_THROW(cursor.open(), Error);
    database.attach(params);
    Transaction again(database);
    EXPECT_EQ(count(again, R"(select count(*) from "Azs")"), 0);
    // The query prepares itself anew on the new attachment.
    cursor.open();
    EXPECT_FALSE(cursor.next());
}

// The same tests run on the embedded engine and, under
// scripts/firebird-server, through a server: make sure they are where the
// environment says, not quietly on the embedded engine.
TEST_F(DbTest, DatabaseIsReachedTheWayTheEnvironmentNames)
{
    Transaction tr(database);
    const QVector<Record> rows = selectAll(tr, R"(select mon$remote_protocol from mon$attachments
                                                  where mon$attachment_id = current_connection)");
    ASSERT_EQ(rows.size(), 1);
    if (testdb::Server().isEmpty())
        EXPECT_TRUE(rows.first().value(0).isNull()) << rows.first().value(0).toString().toStdString();
    else
        EXPECT_TRUE(rows.first().value(0).toString().startsWith(QLatin1String("TCP")))
            << rows.first().value(0).toString().toStdString();
}

TEST(DbConnect, MissingFileGivesServerMessage)
{
    Database d;
    const ConnectParams p = testdb::Location(QStringLiteral("/nonexistent-folder/none.fdb"));
    try {
        d.attach(p);
        FAIL() << "attached to a missing file";
    } catch (const Error &e) {
        EXPECT_TRUE(e.message().contains("none.fdb")) << e.message().toStdString();
    }
    EXPECT_FALSE(d.isAttached());
}

TEST_F(DbTest, CachedStatementIsReusedClosedAndWithoutParametersAcrossRestartsAndReattach)
{
    Transaction tr(database);
    for (int i = 1; i <= 3; ++i) executeProcedure(tr, "Azs_IU", {i, QStringLiteral("N%1").arg(i), QString()});
    const QString sql =
        QStringLiteral(R"(select "Name" from "Azs" where "AzsId" = :id or :id is null order by "AzsId")");

    Query &first = tr.cached(sql);
    first.setParam("id", 2);
    first.open();
    ASSERT_TRUE(first.next());
    EXPECT_EQ(first.record().asString("Name"), QStringLiteral("N2"));

    // The same object again: its cursor closed and its parameter gone (so NULL).
    Query &again = tr.cached(sql);
    EXPECT_EQ(&again, &first);
    EXPECT_FALSE(again.isOpen());
    again.open();
    int rows = 0;
    while (again.next()) ++rows;
    EXPECT_EQ(rows, 3);

    // A new start of the transaction, and a new attachment, keep it usable.
    tr.commit();
    Query &afterCommit = tr.cached(sql);
    afterCommit.setParam("id", 3);
    afterCommit.exec();
    EXPECT_EQ(afterCommit.record().asString("Name"), QStringLiteral("N3"));
    tr.commit();
    database.detach();
    database.attach(params);
    Query &afterReattach = tr.cached(sql);
    afterReattach.setParam("id", 1);
    afterReattach.exec();
    EXPECT_EQ(afterReattach.record().asString("Name"), QStringLiteral("N1"));
}
