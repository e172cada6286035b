// A call that waits long for its database: past the notice the window
// layer's hook is asked; the operator's cancel ends the call with an error
// that names the database, its transaction's work is rolled back and the
// connection serves on; a call that comes back while the wait is shown ends
// the wait with its result. Every call is watched here, an embedded file's
// too; on the test server (scripts/firebird-server) they are anyway.

#include "platform/db/query.h"
#include "platform/db/serverwait.h"
#include "tests/unit/db/dbfixture.h"

#include <QEventLoop>

namespace {

constexpr long kCancelled = 335544794;  // isc_cancelled

// Counts billions of rows: far longer than any wait of a test.
const QString kEndlessSelect =
    QStringLiteral("select count(*) from rdb$types a, rdb$types b, rdb$types c, rdb$types d, rdb$types e");

class ServerWaitTest : public DbTest {
protected:
    void SetUp() override
    {
        db::setWatchLocalCalls(true);
        DbTest::SetUp();
    }
    void TearDown() override
    {
        db::setServerWaitHook({});
        db::setWatchLocalCalls(false);
    }
};

TEST_F(ServerWaitTest, OperatorCancelEndsTheCallRollsItsWorkBackAndKeepsTheConnection)
{
    QStringList shown;
    db::setServerWaitHook([&](db::ServerWait &wait) {
        shown << wait.text();
        return true;  // the operator's «Отмена»
    });
    db::Transaction tr(database);
    db::Query insert(tr, QStringLiteral(R"(insert into "Azs" ("AzsId", "Name") values (1, 'Северная'))"));
    insert.exec();
    db::Query endless(tr, kEndlessSelect);
    QString message;
    QList<long> codes;
    try {
        endless.exec();
    } catch (const db::Error &e) {
        message = e.message();
        codes = e.codes();
    }
    ASSERT_EQ(shown, QStringList{QStringLiteral("Ожидание ответа сервера базы данных «%1»…").arg(params.dbname)});
    EXPECT_TRUE(message.startsWith(
        QStringLiteral("Ожидание ответа сервера базы данных «%1» прервано, операция отменена.\n\n").arg(params.dbname)))
        << message.toStdString();
    // The engine's own text beneath.
    EXPECT_FALSE(message.section(QStringLiteral("\n\n"), 1).trimmed().isEmpty()) << message.toStdString();
    EXPECT_TRUE(codes.contains(kCancelled));
    tr.rollback();
    ASSERT_TRUE(database.isAttached());
    EXPECT_EQ(ScalarSql(database, QStringLiteral(R"(select count(*) from "Azs")")).toInt(), 0);
}

TEST_F(ServerWaitTest, CallBackWhileTheWaitIsShownGivesItsResult)
{
    ExecSql(database, QStringLiteral(R"(insert into "Azs" ("AzsId", "Name") values (1, 'Северная'))"));
    // Another connection holds the row; the update waits for its lock.
    db::Database other;
    other.attach(params);
    db::Transaction blocker(other);
    db::Query hold(blocker, QStringLiteral(R"(update "Azs" set "Owner" = 'другой' where "AzsId" = 1)"));
    hold.exec();
    db::TransactionParams patient;
    patient.lockTimeout = 600;
    db::Transaction tr(database, patient);
    db::Query update(tr, QStringLiteral(R"(update "Azs" set "Name" = 'Южная' where "AzsId" = 1)"));
    int asked = 0;
    bool finishedWhileShown = false;
    db::setServerWaitHook([&](db::ServerWait &wait) {
        ++asked;
        // Only now, with the wait shown, does the other connection give way.
        blocker.rollback();
        QEventLoop loop;
        QObject::connect(&wait, &db::ServerWait::finished, &loop, &QEventLoop::quit);
        if (!wait.isFinished()) loop.exec();
        finishedWhileShown = wait.isFinished();
        return false;
    });
    update.exec();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(finishedWhileShown);
    EXPECT_EQ(update.rowsAffected(), 1);
    tr.commit();
    EXPECT_EQ(ScalarSql(database, QStringLiteral(R"(select "Name" from "Azs" where "AzsId" = 1)")).toString(),
              QStringLiteral("Южная"));
}

TEST_F(ServerWaitTest, ASecondCallOnTheWaitedConnectionIsRefusedWithItsName)
{
    QString nested;
    db::setServerWaitHook([&](db::ServerWait &) {
        // What a click in the window during the wait would do.
        try {
            ScalarSql(database, QStringLiteral("select 1 from rdb$database"));
        } catch (const db::Error &e) {
            nested = e.message();
        }
        return true;
    });
    db::Transaction tr(database);
    db::Query endless(tr, kEndlessSelect);
    EXPECT_THROW(endless.exec(), db::Error);
    EXPECT_EQ(nested, QStringLiteral("Программа ждёт ответа сервера базы данных «%1» на предыдущую операцию; "
                                     "повторите действие позже.")
                          .arg(params.dbname));
}

TEST(ServerNames, TellAServerFromALocalFile)
{
    const struct {
        const char *name;
        bool server;
    } cases[] = {
        {"/var/lib/fuel/db.fdb", false},
        {"db.fdb", false},
        {"C:\\fuel\\db.fdb", false},
        {"localhost:/var/lib/fuel/db.fdb", true},
        {"fuel.example/3051:/srv/db.fdb", true},
        {"10.0.0.5:C:\\fuel\\db.fdb", true},
        {"inet://fuel.example/db", true},
    };
    for (const auto &c : cases) {
        db::ConnectParams p;
        p.dbname = QString::fromLatin1(c.name);
        EXPECT_EQ(db::isServerDatabase(p.dbname), c.server) << c.name;
    }
}

}  // namespace
