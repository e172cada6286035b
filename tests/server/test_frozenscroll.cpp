// The card transactions page of 100,000 rows scrolled by an operator on an
// X display (PageDown pressed again and again) while the Firebird server
// stops answering (SIGSTOP) at a random moment. The box that shows the wait
// comes; the operator cancels it (Enter on «Отмена», Escape or the close
// button), is told that the page keeps its rows and reads on later (the box
// answered with Enter or its close button), may scroll into the wait and
// cancel it again; then either the server goes on (SIGCONT) and the page
// scrolls on, every row once, or SIGTERM comes at a random moment. Every
// end: status 0 within 5 s of the signal, never through a crash.
//
// Runs beside the private server of scripts/firebird-server, on an Xvfb
// display of its own; skipped without either. The suite runs a few moments;
// FUELCARDS_FROZENSCROLL_RUNS runs more (scripts/frozen-scroll).

#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/db/transaction.h"
#include "platform/ini/inifile.h"
#include "shell/datadir.h"
#include "tests/gui/process/processprobe.h"
#include "tests/gui/process/xdesk.h"
#include "tests/support/spawnedprogram.h"
#include "tests/server/stoppedserver.h"
#include "tests/support/journal.h"
#include "tests/support/testdatabase.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>

namespace {

constexpr int kJournalRows = 100000;
// An end: status 0 within this long of the signal.
constexpr int kEndLimitMs = 5000;
// How often the held key repeats.
constexpr int kRepeatMs = 15;

int Runs() { return processprobe::RunsAsked("FUELCARDS_FROZENSCROLL_RUNS", 4); }

// How an operator answers a box.
struct Answer {
    const char *name;
    std::function<bool(xdesk::Desk &, unsigned long window)> give;
};
const Answer kWaitAnswers[] = {
    {"Enter on «Отмена»", [](xdesk::Desk &d, unsigned long w) { return d.pressKeyIn(w, "Return"); }},
    {"Escape", [](xdesk::Desk &d, unsigned long w) { return d.pressKeyIn(w, "Escape"); }},
    {"the close button", [](xdesk::Desk &d, unsigned long w) { return d.closeWindowOf(w); }},
};
const Answer kBoxAnswers[] = {
    {"Enter on OK", [](xdesk::Desk &d, unsigned long w) { return d.pressKeyIn(w, "Return"); }},
    {"the close button", [](xdesk::Desk &d, unsigned long w) { return d.closeWindowOf(w); }},
};

// What the desk program has said: its rows, a gap among them, its boxes.
struct Said {
    int rows = -1;
    bool gap = false;
    QStringList boxes;
    void read(const QByteArray &out)
    {
        boxes.clear();
        for (const QByteArray &line : out.split('\n')) {
            if (line.startsWith("rows ")) rows = line.mid(5).toInt();
            if (line.startsWith("gap at ")) gap = true;
            if (line.startsWith("box ")) boxes << QString::fromUtf8(line.mid(4));
        }
    }
};

class FrozenScroll : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        x_ = new processprobe::XServer;
        if (!x_->display().isEmpty()) desk_ = new xdesk::Desk(x_->display());
    }
    static void TearDownTestSuite()
    {
        delete std::exchange(desk_, nullptr);
        delete std::exchange(x_, nullptr);
    }

    void SetUp() override
    {
        server_ = pid_t(qEnvironmentVariableIntValue("FUELCARDS_TEST_SERVER_PID"));
        if (testdb::Server().isEmpty() || server_ <= 0)
            GTEST_SKIP() << "no private Firebird server (run under scripts/firebird-server)";
        if (x_->display().isEmpty()) GTEST_SKIP() << "no Xvfb to run an X display";
        ASSERT_TRUE(desk_ && desk_->isOpen());
        ASSERT_TRUE(tmp_.isValid());
        data_ = tmp_.filePath(QStringLiteral("data"));
        PrepareDataDir(data_, QStringLiteral(SOURCE_DIR "/data"));
        location_ = testdb::Location(tmp_.filePath(QStringLiteral("server.fdb")));
        db::Database database;
        CreateSchemaDatabase(database, tmp_.filePath(QStringLiteral("server.fdb")));
        {
            db::Transaction tr(database);
            testsupport::seedJournalDictionaries(tr);
            testsupport::seedJournal(tr, kJournalRows);
            // Into today, which the page shows when it opens; in the same
            // order, half a second apart.
            db::Query today(tr, QStringLiteral(R"(update "CardTransaction"
                set "Date" = dateadd(datediff(second from timestamp '2024-01-01 00:00' to "Date") * 500 / 60
                                     millisecond to cast(current_date as timestamp)))"));
            today.exec();
            tr.commit();
        }
        database.detach();
        IniFile config(data_ + QStringLiteral("/config.ini"));
        config.writeString(QStringLiteral("database"), QStringLiteral("dbname"), location_.dbname);
        config.writeString(QStringLiteral("database"), QStringLiteral("username"), location_.user);
        config.writeString(QStringLiteral("database"), QStringLiteral("password"), location_.password);
        config.writeBool(QStringLiteral("sync"), QStringLiteral("enabled"), false);
        config.save();
        env_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env_.insert(QStringLiteral("DISPLAY"), x_->display());
        env_.insert(QStringLiteral("FUELCARDS_DESK_ACTION"), QStringLiteral("journal"));
    }

    // The program's windows other than the main one (and than `gone`, a
    // box answered that may still be on its way out).
    std::optional<unsigned long> Box(qint64 pid, unsigned long gone = 0) const
    {
        for (const auto &[window, title] : desk_->shownWindows(pid))
            if (window != main_ && window != gone) return window;
        return std::nullopt;
    }

    // PageDown, again and again, on the main window while it is the only
    // one shown, until a box comes up, the time is up or `until` holds.
    // The box, if one came.
    // Notes when the page last got rows.
    std::optional<unsigned long> Scroll(SpawnedProgram &program, int forMs, const std::function<bool()> &until = {})
    {
        QElapsedTimer held;
        held.start();
        while (held.elapsed() < forMs && program.running()) {
            const int rows = said_.rows;
            said_.read(program.standardOutput());
            if (said_.rows != rows) lastRowsMs_ = clock_.elapsed();
            if (const auto box = Box(program.pid())) return box;
            if (until && until()) return std::nullopt;
            desk_->pressKeyIn(main_, "Next");
            QThread::msleep(kRepeatMs);
        }
        return Box(program.pid());
    }

    // Waits until a box other than `gone` is up, or the time is up.
    std::optional<unsigned long> AwaitBox(SpawnedProgram &program, int limitMs, unsigned long gone)
    {
        const QDeadlineTimer limit(limitMs);
        while (!limit.hasExpired() && program.running()) {
            if (const auto box = Box(program.pid(), gone)) {
                // The toolkit takes the keyboard and the close request once
                // the box is mapped.
                QThread::msleep(200);
                return box;
            }
            QThread::msleep(10);
        }
        return std::nullopt;
    }

    // Until no box is up.
    bool AwaitNoBox(SpawnedProgram &program, int limitMs)
    {
        const QDeadlineTimer limit(limitMs);
        while (!limit.hasExpired() && program.running()) {
            if (!Box(program.pid())) return true;
            QThread::msleep(10);
        }
        return false;
    }

    // The program's windows, for a failure's message.
    QString Windows(SpawnedProgram &program) const
    {
        QStringList titles;
        for (const auto &[window, title] : desk_->shownWindows(program.pid()))
            titles << QStringLiteral("%1 «%2»").arg(window).arg(title);
        return titles.join(QStringLiteral(", "));
    }

    int End(SpawnedProgram &program)
    {
        const int endMs = program.endWithin(kEndLimitMs);
        const std::string errors = program.standardError().right(3000).toStdString();
        EXPECT_GE(endMs, 0) << "still running " << kEndLimitMs << " ms after the signal\n" << errors;
        EXPECT_TRUE(program.exitedNormally()) << errors;
        EXPECT_EQ(program.exitCode(), 0) << errors;
        EXPECT_FALSE(program.standardError().contains("terminate called")) << errors;
        return endMs;
    }

    static processprobe::XServer *x_;
    static xdesk::Desk *desk_;
    pid_t server_ = 0;
    QTemporaryDir tmp_;
    QString data_;
    db::ConnectParams location_;
    QProcessEnvironment env_ = QProcessEnvironment::systemEnvironment();
    unsigned long main_ = 0;
    // What the program said, and when its page last got rows.
    Said said_;
    QElapsedTimer clock_;
    qint64 lastRowsMs_ = 0;
};
processprobe::XServer *FrozenScroll::x_ = nullptr;
xdesk::Desk *FrozenScroll::desk_ = nullptr;

TEST_F(FrozenScroll, CancelAndSignalsAtRandomMomentsNeverAbortAndThePageScrollsOnOnceTheServerAnswers)
{
    QRandomGenerator *random = QRandomGenerator::global();
    clock_.start();
    int slowestEndMs = 0, cancels = 0, scrolledOn = 0, signalled = 0;
    // How long into its wait the box came: from the last rows the page got
    // (the wait began with the next key), and from the server's stop.
    int firstBoxMs = INT_MAX, lastBoxMs = 0, lastBoxAfterStopMs = 0;
    for (int run = 0; run < Runs(); ++run) {
        // The plan: how many waits the operator cancels, then whether the
        // server goes on or the signal comes, a random while into the next
        // wait.
        const int cancelsNow = run % 3;
        const bool resumes = run % 4 == 1 || run % 4 == 2;
        const Answer &waitAnswer = kWaitAnswers[run % 3];
        const Answer &boxAnswer = kBoxAnswers[(run / 3) % 2];
        const int scrollMs = 200 + int(random->bounded(1800));
        const int signalMs = int(random->bounded(4500));
        SCOPED_TRACE(testing::Message()
                     << "run " << run << ": server stopped " << scrollMs << " ms into the scroll, " << cancelsNow
                     << " wait(s) cancelled with " << waitAnswer.name << ", the boxes answered with " << boxAnswer.name
                     << ", then "
                     << (resumes ? "the server goes on"
                                 : QStringLiteral("SIGTERM %1 ms into the next wait").arg(signalMs).toStdString()));
        SpawnedProgram program(QStringLiteral(DESK), {QStringLiteral("--data"), data_}, {env_, {}});
        ASSERT_TRUE(program.started());
        said_ = Said();
        Said &said = said_;
        const QDeadlineTimer up(120000);
        while (!up.hasExpired() && program.running() &&
               (said.rows <= 0 || desk_->shownWindows(program.pid()).size() != 1)) {
            QThread::msleep(50);
            said.read(program.standardOutput());
        }
        ASSERT_GT(said.rows, 0) << program.standardError().toStdString();
        main_ = desk_->shownWindows(program.pid()).first().first;
        QThread::msleep(300);

        Scroll(program, scrollMs);
        std::optional<StoppedServer> stopped(std::in_place, server_);
        QElapsedTimer sinceStop;
        sinceStop.start();
        for (int cancel = 0; cancel < cancelsNow && !HasFailure(); ++cancel) {
            lastRowsMs_ = clock_.elapsed();
            const auto wait = Scroll(program, 60000);
            ASSERT_TRUE(wait) << "no box while the server does not answer\n" << program.standardError().toStdString();
            const int boxMs = int(clock_.elapsed() - lastRowsMs_);
            firstBoxMs = std::min(firstBoxMs, boxMs);
            lastBoxMs = std::max(lastBoxMs, boxMs);
            if (cancel == 0) lastBoxAfterStopMs = std::max(lastBoxAfterStopMs, int(sinceStop.elapsed()));
            QThread::msleep(200);
            ASSERT_TRUE(waitAnswer.give(*desk_, *wait));
            ++cancels;
            // Told that the page keeps its rows, as many as it shows.
            const auto box = AwaitBox(program, 10000, *wait);
            ASSERT_TRUE(box) << program.standardError().toStdString();
            said.read(program.standardOutput());
            const int rowsShown = said.rows;
            ASSERT_FALSE(said.boxes.isEmpty());
            EXPECT_TRUE(
                said.boxes.last().startsWith(QStringLiteral("Чтение следующих строк из базы данных «%1» "
                                                            "прервано. Показаны строки, прочитанные до этого: %2.")
                                                 .arg(location_.dbname)
                                                 .arg(rowsShown)))
                << said.boxes.last().toStdString();
            ASSERT_TRUE(boxAnswer.give(*desk_, *box));
            ASSERT_TRUE(AwaitNoBox(program, 10000)) << Windows(program).toStdString() << "\n"
                                                    << program.standardOutput().right(2000).toStdString();
        }
        if (HasFailure()) return;
        said.read(program.standardOutput());
        const int rowsBefore = said.rows;
        if (resumes) {
            if (cancelsNow == 0) {
                // The box goes by itself once the server answers.
                ASSERT_TRUE(Scroll(program, 60000));
            }
            stopped->resume();
            if (cancelsNow == 0) {
                ASSERT_TRUE(AwaitNoBox(program, 10000));
            }
            Scroll(program, 60000, [&] {
                said.read(program.standardOutput());
                return said.rows > rowsBefore + 1000;
            });
            EXPECT_GT(said.rows, rowsBefore + 1000) << "the page did not scroll on";
            EXPECT_FALSE(Box(program.pid()));
            ++scrolledOn;
        } else {
            // Into the next wait, and the signal at any moment of it.
            Scroll(program, signalMs);
            ++signalled;
        }
        EXPECT_FALSE(said.gap) << "a row lost or read twice";
        slowestEndMs = std::max(slowestEndMs, End(program));
        stopped.reset();
        if (cancelsNow > 0) {
            EXPECT_TRUE(program.standardError().contains("was left to finish on its own"))
                << program.standardError().toStdString();
        }
        if (HasFailure()) return;
    }
    std::cout << "runs: " << Runs() << "; waits cancelled: " << cancels << "; pages scrolled on after the server "
              << "went on: " << scrolledOn << "; signals into a wait: " << signalled << "; the box came " << firstBoxMs
              << "-" << lastBoxMs << " ms after the page's last rows (at most " << lastBoxAfterStopMs
              << " ms after the stop, the rows read ahead shown first); slowest end after the signal: " << slowestEndMs
              << " ms\n";
}

}  // namespace
