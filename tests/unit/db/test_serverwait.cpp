// A call that waits long for its database: past the notice the window
// layer's hook is asked; the operator's cancel ends the call with an error
// that names the database, its transaction's work is rolled back and the
// connection serves on; a call that comes back while the wait is shown ends
// the wait with its result. Every call is watched here, an embedded file's
// too; on the test server (scripts/firebird-server) they are anyway.

#include "platform/db/query.h"
#include "platform/db/serverwait.h"
#include "tests/support/heldcall.h"
#include "tests/unit/db/dbfixture.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <csignal>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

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

// Stations 0..kStations-1, and a station -1 that a select may wait on.
// The slow one lies beyond the first batch a server's client library
// fetches with the cursor's opening, so that a later block waits for it.
constexpr int kStations = 3000;
constexpr int kSlowStation = 2000;

// The stations in order; the read of the slow one waits for what
// `slow` says: a lock on station -1, or a count that never ends.
QString SlowStations(const QString &slow)
{
    return QStringLiteral(R"(execute block returns ("AzsId" integer) as
                             declare n bigint;
                             begin
                               for select "AzsId" from "Azs" where "AzsId" >= 0 order by "AzsId" into "AzsId" do
                               begin
                                 if ("AzsId" = %1) then %2;
                                 suspend;
                               end
                             end)")
        .arg(kSlowStation)
        .arg(slow);
}
const QString kLockWait = QStringLiteral(R"(update "Azs" set "Owner" = 'ждёт' where "AzsId" = -1)");
const QString kEndless = QStringLiteral("n = (%1)").arg(kEndlessSelect);

// Reads on while rows come: the keys read, in order, and the failure that
// ended the read, if any.
struct ReadOn {
    QList<int> keys;
    QString failure;
    QList<long> codes;
    void from(db::Query &q)
    {
        try {
            while (q.next()) keys << q.record().asInteger("AzsId");
        } catch (const db::Error &e) {
            failure = e.message();
            codes = e.codes();
        }
    }
};

QList<int> Keys(int from, int to)
{
    QList<int> keys;
    for (int k = from; k < to; ++k) keys << k;
    return keys;
}

// The operator's «Отмена» while a block of rows is read does not cancel the
// read at the server: it fails at once for its caller, saying so, and is
// left to finish; the next read waits for it (shown again), and once it is
// back the rows go on where they stopped, none lost, none twice, on the
// same connection.
TEST_F(ServerWaitTest, ACancelledReadOfABlockGoesOnWhereItStoppedOnceItIsBack)
{
    SeedStations(database, -1, kStations);
    db::Database other;
    other.attach(params);
    db::Transaction blocker(other);
    db::Query hold(blocker, QStringLiteral(R"(update "Azs" set "Owner" = 'другой' where "AzsId" = -1)"));
    hold.exec();
    int asked = 0;
    bool finishedWhileShown = false;
    db::setServerWaitHook([&](db::ServerWait &wait) {
        if (++asked == 1) return true;  // «Отмена»
        // Shown again for the next read; now the lock goes.
        blocker.rollback();
        QEventLoop loop;
        QObject::connect(&wait, &db::ServerWait::finished, &loop, &QEventLoop::quit);
        if (!wait.isFinished()) loop.exec();
        finishedWhileShown = wait.isFinished();
        return false;
    });
    db::TransactionParams patient;
    patient.lockTimeout = 600;
    db::Transaction tr(database, patient);
    db::Query q(tr, SlowStations(kLockWait));
    q.open();
    ReadOn first;
    first.from(q);
    ASSERT_EQ(asked, 1);
    EXPECT_EQ(first.failure, QStringLiteral("Ожидание ответа сервера базы данных «%1» прервано. Прочитанные строки "
                                            "остаются; чтение продолжится, когда сервер ответит.")
                                 .arg(params.dbname));
    EXPECT_TRUE(first.codes.contains(kCancelled));
    // Only whole blocks came before it.
    ASSERT_LT(first.keys.size(), kSlowStation);
    EXPECT_EQ(first.keys, Keys(0, int(first.keys.size())));
    ASSERT_TRUE(database.isAttached());

    ReadOn rest;
    rest.from(q);
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(finishedWhileShown);
    EXPECT_EQ(rest.failure, QString());
    EXPECT_EQ(first.keys + rest.keys, Keys(0, kStations));
    tr.commit();
    EXPECT_EQ(ScalarSql(database, QStringLiteral(R"(select "Owner" from "Azs" where "AzsId" = -1)")).toString(),
              QStringLiteral("ждёт"));
}

// Another call on the connection of a read left to finish waits for it; the
// operator's cancel of that wait cancels the read as any call is cancelled,
// and the call fails. The embedded engine stops the read, so the connection
// stays: the rows the read had got still come, in order, then its failure.
// A server that does not stop it in time has its connection closed, which
// every later read then names.
TEST_F(ServerWaitTest, ACancelOfACallBehindALeftReadCancelsTheRead)
{
    SeedStations(database, -1, kStations);
    int asked = 0;
    db::setServerWaitHook([&](db::ServerWait &) {
        ++asked;
        return true;
    });
    db::Transaction tr(database);
    db::Query q(tr, SlowStations(kEndless));
    q.open();
    ReadOn first;
    first.from(q);
    ASSERT_EQ(asked, 1);
    ASSERT_TRUE(first.codes.contains(kCancelled));
    QString behind;
    try {
        ScalarSql(database, QStringLiteral(R"(select count(*) from "Azs")"));
    } catch (const db::Error &e) {
        behind = e.message();
    }
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(
        behind,
        QStringLiteral("Ожидание ответа сервера базы данных «%1» прервано, операция отменена.").arg(params.dbname));
    ReadOn rest;
    rest.from(q);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(first.keys + rest.keys, Keys(0, int(first.keys.size() + rest.keys.size())));
    if (!database.isAttached()) {
        EXPECT_EQ(rest.failure, QStringLiteral("Связь с сервером базы данных «%1» закрыта после отмены операции. "
                                               "Перезапустите программу.")
                                    .arg(params.dbname));
        database.attach(params);
        EXPECT_EQ(ScalarSql(database, QStringLiteral(R"(select count(*) from "Azs")")).toInt(), kStations + 1);
        return;
    }
    EXPECT_TRUE(rest.codes.contains(kCancelled)) << rest.failure.toStdString();
    tr.rollback();
    EXPECT_EQ(ScalarSql(database, QStringLiteral(R"(select count(*) from "Azs")")).toInt(), kStations + 1);
}

// The program's end does not wait for a read left to finish: the first call
// after it cancels the read at once, and what the end does then is quick.
// In a process of its own: the end cannot be taken back.
TEST_F(ServerWaitTest, TheEndCancelsAReadLeftToFinish)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto theEnd = [&] {
        SeedStations(database, -1, kStations);
        db::setServerWaitHook([](db::ServerWait &) { return true; });
        db::Transaction tr(database);
        db::Query q(tr, SlowStations(kEndless));
        q.open();
        ReadOn first;
        first.from(q);
        if (!first.codes.contains(kCancelled) || first.keys.isEmpty()) std::_Exit(3);
        db::requestEnd();
        QElapsedTimer end;
        end.start();
        q.close();
        try {
            tr.rollback();
            database.detach();
        } catch (const db::Error &) {}
        std::fprintf(stderr, "ended in %lld ms\n", end.elapsed());
        std::_Exit(end.elapsed() < 4000 ? 0 : 4);
    };
    EXPECT_EXIT(theEnd(), ::testing::ExitedWithCode(0), "the program ends");
}

// A call that is not back even after its connection was closed: the wait is
// shown again, with its event loop, and ends when the call comes back; the
// connection is then gone. In a process of its own: the closed attachment
// is the engine's to clean up.
TEST_F(ServerWaitTest, ACallLeftBehindByItsCancelIsShownUntilItComesBack)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto untilItComesBack = [&] {
        testsupport::HeldCall held;
        std::vector<db::ServerWait::Stage> stages;
        QString leftText;
        bool loopRan = false;
        db::setServerWaitHook([&](db::ServerWait &wait) {
            stages.push_back(wait.stage());
            if (wait.stage() == db::ServerWait::Stage::Answer) return true;  // «Отмена»
            leftText = wait.text();
            QEventLoop loop;
            QObject::connect(&wait, &db::ServerWait::finished, &loop, &QEventLoop::quit);
            // The call comes back while the wait is shown.
            QTimer::singleShot(200, [&] {
                loopRan = true;
                held.release();
            });
            if (!wait.isFinished()) loop.exec();
            return false;
        });
        held.run(database);
        if (stages != std::vector{db::ServerWait::Stage::Answer, db::ServerWait::Stage::LeftBehind}) std::_Exit(3);
        if (!loopRan) std::_Exit(4);
        if (leftText != QStringLiteral("Связь с сервером базы данных «%1» закрыта, но прерванная операция всё ещё не "
                                       "завершилась. Дождитесь её или завершите программу.")
                            .arg(params.dbname))
            std::_Exit(5);
        if (database.isAttached()) std::_Exit(6);
        std::_Exit(0);
    };
    EXPECT_EXIT(untilItComesBack(), ::testing::ExitedWithCode(0), "cancelled");
}

TEST_F(ServerWaitTest, TheOperatorEndsTheProgramFromTheWaitForACallLeftBehind)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto untilTheProgramEnds = [&] {
        testsupport::HeldCall held;
        // «Отмена», then «Завершить программу».
        db::setServerWaitHook([](db::ServerWait &) { return true; });
        held.run(database);
        std::_Exit(3);
    };
    EXPECT_EXIT(untilTheProgramEnds(), ::testing::ExitedWithCode(0), "never came back; the program ends without it");
}

// A TCP relay in front of the test server, whose cut takes the server away
// from the client as a broken network does.
class Relay {
public:
    explicit Relay(int serverPort) : serverPort_(serverPort)
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(listener_, reinterpret_cast<sockaddr *>(&addr), len) != 0 || ::listen(listener_, 4) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
            return;
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~Relay()
    {
        cut();
        ::close(listener_);
    }
    int port() const { return port_; }
    void cut()
    {
        cut_ = true;
        if (thread_.joinable()) thread_.join();
    }

private:
    void run()
    {
        std::vector<int> fds;  // pairs: client, server
        while (!cut_) {
            std::vector<pollfd> polled{{listener_, POLLIN, 0}};
            for (const int fd : fds) polled.push_back({fd, POLLIN, 0});
            if (::poll(polled.data(), polled.size(), 20) <= 0) continue;
            if (polled[0].revents & POLLIN) {
                const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_in addr{};
                addr.sin_family = AF_INET;
                addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                addr.sin_port = htons(uint16_t(serverPort_));
                if (::connect(server, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0) {
                    fds.push_back(client);
                    fds.push_back(server);
                } else {
                    ::close(client);
                    ::close(server);
                }
            }
            for (size_t i = 1; i < polled.size(); ++i) {
                if (!(polled[i].revents & (POLLIN | POLLHUP))) continue;
                const size_t at = i - 1;
                char buf[65536];
                const ssize_t n = ::read(fds[at], buf, sizeof buf);
                if (n > 0 && ::write(fds[at ^ 1], buf, size_t(n)) != n) break;
            }
        }
        for (const int fd : fds) ::close(fd);
    }

    const int serverPort_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> cut_{false};
    std::thread thread_;
};

TEST_F(DbTest, AServerThatGoesAwaySaysSoNamingIt)
{
    // "localhost/<port>"
    const QString server = testdb::Server();
    if (server.isEmpty()) GTEST_SKIP() << "a server's connection only (run under scripts/firebird-server)";
    Relay relay(server.section(u'/', 1).toInt());
    ASSERT_GT(relay.port(), 0);
    db::ConnectParams viaRelay = params;
    viaRelay.dbname = QStringLiteral("127.0.0.1/%1:%2").arg(relay.port()).arg(params.dbname.section(u':', 1));
    db::Database far;
    far.attach(viaRelay);
    EXPECT_EQ(ScalarSql(far, QStringLiteral("select 1 from rdb$database")).toInt(), 1);
    relay.cut();
    QString message;
    try {
        ScalarSql(far, QStringLiteral("select 2 from rdb$database"));
    } catch (const db::Error &e) {
        message = e.message();
    }
    EXPECT_TRUE(message.startsWith(QStringLiteral("Нет связи с сервером базы данных «%1».\n\n").arg(viaRelay.dbname)))
        << message.toStdString();
    EXPECT_FALSE(message.section(QStringLiteral("\n\n"), 1).trimmed().isEmpty()) << message.toStdString();
}

// The server stopped (SIGSTOP), not gone: it answers neither the call nor
// the request to stop it. A call that waits for its answer (here a select's
// opening with its first row) is cancelled by closing the connection on our
// side; a later block of a long read is not cancelled at all: it fails at
// once for its caller, the connection stays, and once the server goes on
// (SIGCONT) the rows go on where they stopped.
TEST_F(DbTest, OperatorCancelOfAStoppedServerClosesTheConnectionOrLeavesAReadAndSaysSo)
{
    const pid_t server = pid_t(qEnvironmentVariableIntValue("FUELCARDS_TEST_SERVER_PID"));
    if (testdb::Server().isEmpty() || server <= 0)
        GTEST_SKIP() << "a server of the test's own to stop (run under scripts/firebird-server)";
    // Rows 0..count-1 in the transaction, not committed.
    const auto insertRows = [](db::Transaction &tr, int count) {
        db::Query insert(tr, QStringLiteral(R"(insert into "Azs" ("AzsId", "Name") values (:id, 'Станция'))"));
        for (int id = 0; id < count; ++id) {
            insert.setParam(QStringLiteral("id"), id);
            insert.exec();
        }
    };
    // Far more rows than the client library holds at once.
    constexpr int kLongRead = 20000;
    const struct {
        const char *name;
        int rows;
        // Stops the server on its way; the rows it read.
        std::function<void(db::Transaction &, QList<int> &)> read;
        bool readGoesOn;
    } reads[] = {
        {"one row", 1,
         [&](db::Transaction &tr, QList<int> &) {
             ASSERT_EQ(::kill(server, SIGSTOP), 0);
             db::Query count(tr, QStringLiteral(R"(select count(*) from "Azs")"));
             count.exec();
         },
         false},
        {"a later block", kLongRead,
         [&](db::Transaction &tr, QList<int> &keys) {
             db::Query rows(tr, QStringLiteral(R"(select "AzsId", "Name" from "Azs" order by "AzsId")"));
             rows.open();
             for (int i = 0; i < 300; ++i) {
                 ASSERT_TRUE(rows.next());
                 keys << rows.record().asInteger("AzsId");
             }
             ASSERT_EQ(::kill(server, SIGSTOP), 0);
             try {
                 while (rows.next()) keys << rows.record().asInteger("AzsId");
             } catch (const db::Error &) {
                 ::kill(server, SIGCONT);
                 // Read on, the server back.
                 while (rows.next()) keys << rows.record().asInteger("AzsId");
                 throw;
             }
         },
         true},
    };
    for (const auto &read : reads) {
        SCOPED_TRACE(read.name);
        if (!database.isAttached()) database.attach(params);
        int asked = 0;
        db::setServerWaitHook([&](db::ServerWait &) {
            ++asked;
            return true;
        });
        QString message;
        QList<int> keys;
        {
            db::Transaction tr(database);
            insertRows(tr, read.rows);
            try {
                read.read(tr, keys);
            } catch (const db::Error &e) {
                message = e.message();
            }
            ::kill(server, SIGCONT);
        }
        db::setServerWaitHook({});
        EXPECT_EQ(asked, 1);
        if (read.readGoesOn) {
            EXPECT_EQ(message, QStringLiteral("Ожидание ответа сервера базы данных «%1» прервано. Прочитанные строки "
                                              "остаются; чтение продолжится, когда сервер ответит.")
                                   .arg(params.dbname));
            EXPECT_TRUE(database.isAttached());
            ASSERT_EQ(keys.size(), kLongRead);
            for (int i = 0; i < kLongRead; ++i) ASSERT_EQ(keys[i], i);
            // The open transaction was rolled back on the same connection.
            EXPECT_EQ(ScalarSql(database, QStringLiteral(R"(select count(*) from "Azs")")).toInt(), 0);
            continue;
        }
        EXPECT_TRUE(message.startsWith(
            QStringLiteral("Ожидание ответа сервера базы данных «%1» прервано, операция отменена.\n\n")
                .arg(params.dbname)))
            << message.toStdString();
        EXPECT_FALSE(database.isAttached());
        QString later;
        try {
            ScalarSql(database, QStringLiteral("select 1 from rdb$database"));
        } catch (const db::Error &e) {
            later = e.message();
        }
        EXPECT_EQ(later, QStringLiteral("Связь с сервером базы данных «%1» закрыта после отмены операции. "
                                        "Перезапустите программу.")
                             .arg(params.dbname));
        // Attached anew, the server has rolled the open transaction back.
        database.attach(params);
        EXPECT_EQ(ScalarSql(database, QStringLiteral(R"(select count(*) from "Azs")")).toInt(), 0);
    }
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
