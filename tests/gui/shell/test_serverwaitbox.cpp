// The box that shows a long wait for the database server: it names the
// server, its «Отмена» cancels the call (which then fails with the box's
// server named and the work rolled back), and the box goes by itself when
// the call comes back. A call that does not come back even then brings the
// box again, whose «Завершить программу» ends the program.

#include "platform/db/query.h"
#include "platform/db/serverwait.h"
#include "platform/db/transaction.h"
#include "shell/serverwaitbox.h"
#include "tests/support/heldcall.h"
#include "tests/support/testdatabase.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/eventfd.h>
#include <unistd.h>

namespace {

// Counts billions of rows: far longer than any wait of a test.
const QString kEndlessSelect =
    QStringLiteral("select count(*) from rdb$types a, rdb$types b, rdb$types c, rdb$types d, rdb$types e");

class ServerWaitBox : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        db::setWatchLocalCalls(true);
        InstallServerWaitBox();
        CreateSchemaDatabase(database_, dir_.filePath(QStringLiteral("db.fdb")));
    }
    void TearDown() override
    {
        db::setServerWaitHook({});
        db::setWatchLocalCalls(false);
    }

    // Once the box is up: what it says, a picture of it, then the click.
    // `button`: the box's button's text, once the box has been up.
    void ClickCancelWhenShown(QString &text, QString *button = nullptr,
                              const QString &picture = QStringLiteral("serverwait"))
    {
        auto *poll = new QTimer(qApp);
        QObject::connect(poll, &QTimer::timeout, poll, [poll, &text, button, picture] {
            QWidget *box = QApplication::activeModalWidget();
            if (!box || box->objectName() != QLatin1String("fmServerWait")) return;
            poll->stop();
            poll->deleteLater();
            text = box->findChild<QLabel *>(QStringLiteral("lblServerWait"))->text();
            // For a person to look at.
            EXPECT_TRUE(box->grab().save(QStringLiteral(ARTEFACT_DIR "/%1.png").arg(picture)));
            EXPECT_EQ(QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::ArrowCursor,
                      Qt::BusyCursor);
            auto *cancel = box->findChild<QPushButton *>(QStringLiteral("btnCancel"));
            if (button) *button = cancel->text();
            cancel->click();
        });
        poll->start(20);
    }

    QTemporaryDir dir_;
    db::Database database_;
};

TEST_F(ServerWaitBox, CancelEndsTheCallWithTheServerNamedAndRollsBack)
{
    const QString dbname = database_.params().dbname;
    db::Transaction tr(database_);
    db::Query insert(tr, QStringLiteral(R"(insert into "Fuel" ("FuelId", "FuelNo", "FuelName") values (9, 9, 'ДТ'))"));
    insert.exec();
    QString shown;
    ClickCancelWhenShown(shown);
    db::Query endless(tr, kEndlessSelect);
    QString message;
    try {
        endless.exec();
    } catch (const db::Error &e) {
        message = e.message();
    }
    EXPECT_EQ(shown, QStringLiteral("Ожидание ответа сервера базы данных «%1»…").arg(dbname));
    EXPECT_TRUE(message.startsWith(
        QStringLiteral("Ожидание ответа сервера базы данных «%1» прервано, операция отменена.\n\n").arg(dbname)))
        << message.toStdString();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    tr.rollback();
    EXPECT_EQ(ScalarSql(database_, QStringLiteral(R"(select count(*) from "Fuel" where "FuelId" = 9)")).toInt(), 0);
}

TEST_F(ServerWaitBox, GoesByItselfWhenTheCallComesBack)
{
    ExecSql(database_, QStringLiteral(R"(insert into "Fuel" ("FuelId", "FuelNo", "FuelName") values (9, 9, 'ДТ'))"));
    db::Database other;
    other.attach(database_.params());
    db::Transaction blocker(other);
    db::Query hold(blocker, QStringLiteral(R"(update "Fuel" set "FuelName" = 'АИ-92' where "FuelId" = 9)"));
    hold.exec();
    // The other connection gives way once the box is up.
    bool shown = false;
    auto *poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [&, poll] {
        QWidget *box = QApplication::activeModalWidget();
        if (!box || box->objectName() != QLatin1String("fmServerWait")) return;
        poll->stop();
        poll->deleteLater();
        shown = true;
        blocker.rollback();
    });
    poll->start(20);
    db::TransactionParams patient;
    patient.lockTimeout = 600;
    db::Transaction tr(database_, patient);
    db::Query update(tr, QStringLiteral(R"(update "Fuel" set "FuelName" = 'ДТ-З' where "FuelId" = 9)"));
    update.exec();
    EXPECT_TRUE(shown);
    EXPECT_EQ(update.rowsAffected(), 1);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    tr.commit();
}

// A call that is not back even after its connection was closed: the box
// comes again, saying so, and its «Завершить программу» ends the program.
// In a process of its own, which the click ends.
TEST_F(ServerWaitBox, ACallLeftBehindBringsTheBoxAgainWhoseButtonEndsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QString dbname = database_.params().dbname;
    const auto untilTheProgramEnds = [&] {
        QString first, second, button;
        testsupport::HeldCall held;
        db::setServerWaitHook([&](db::ServerWait &wait) {
            const bool leftBehind = wait.stage() == db::ServerWait::Stage::LeftBehind;
            if (leftBehind)
                ClickCancelWhenShown(second, &button, QStringLiteral("serverwait_left"));
            else
                ClickCancelWhenShown(first);
            const bool cancelled = ShowServerWait(wait);
            // What the second box said, before the program ends on its
            // click.
            if (leftBehind &&
                (first != QStringLiteral("Ожидание ответа сервера базы данных «%1»…").arg(dbname) ||
                 second != QStringLiteral("Связь с сервером базы данных «%1» закрыта, но прерванная операция всё "
                                          "ещё не завершилась. Дождитесь её или завершите программу.")
                               .arg(dbname) ||
                 button != QStringLiteral("Завершить программу") || !cancelled))
                std::_Exit(4);
            return cancelled;
        });
        held.run(database_);
        std::_Exit(5);
    };
    EXPECT_EXIT(untilTheProgramEnds(), ::testing::ExitedWithCode(0), "never came back; the program ends without it");
}

// The box of a call left behind goes by itself when the call comes back.
TEST_F(ServerWaitBox, TheBoxOfACallLeftBehindGoesWhenItComesBack)
{
    const int done = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    ASSERT_GE(done, 0);
    db::ServerWait wait(QStringLiteral("db.example:/srv/fuel.fdb"), done, db::ServerWait::Stage::LeftBehind);
    QString button;
    QTimer::singleShot(300, qApp, [&] {
        QWidget *box = QApplication::activeModalWidget();
        if (box) button = box->findChild<QPushButton *>(QStringLiteral("btnCancel"))->text();
        const uint64_t one = 1;
        EXPECT_EQ(::write(done, &one, sizeof one), ssize_t(sizeof one));
    });
    EXPECT_FALSE(ShowServerWait(wait));
    EXPECT_TRUE(wait.isFinished());
    EXPECT_EQ(button, QStringLiteral("Завершить программу"));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    ::close(done);
}

}  // namespace
