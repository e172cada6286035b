// SIGTERM at a random moment of a card import of 200,000 cards, while the
// workbook is read or while the cards are written: the program ends with
// status 0 within 5 s of the signal, and not one card of the import is
// stored; right after an import has ended, the same end, every card stored.
//
// The suite runs a few moments; FUELCARDS_IMPORTSIGNAL_RUNS runs more.

#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/db/transaction.h"
#include "shell/datadir.h"
#include "tests/gui/process/processprobe.h"
#include "tests/gui/process/xdesk.h"
#include "tests/support/workbookparts.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <optional>
#include <iostream>

namespace {

constexpr int kCards = 200000;
// What an end must keep to: status 0 within this long of the signal.
constexpr int kEndLimitMs = 5000;

int Runs()
{
    // One moment while reading and one while writing: each run writes up
    // to 200,000 cards, and the suite runs beside every other test.
    return processprobe::RunsAsked("FUELCARDS_IMPORTSIGNAL_RUNS", 2);
}

qint64 CardCount(const QString &dbPath)
{
    db::Database database;
    db::ConnectParams params;
    params.dbname = dbPath;
    database.attach(params);
    db::Transaction tr(database);
    db::Query count(tr, QStringLiteral(R"(select count(*) from "Card")"));
    count.exec();
    const qint64 cards = count.value(0).toLongLong();
    tr.commit();
    database.detach();
    return cards;
}

// The import's workbook: kCards new cards.
void WriteCardWorkbook(const QString &path)
{
    QList<QStringList> rows;
    rows.reserve(kCards);
    for (int i = 0; i < kCards; ++i)
        rows << QStringList{QStringLiteral("%1").arg(i, 10, 16, QLatin1Char('0')).toUpper(),
                            QStringLiteral("Владелец %1").arg(i)};
    testsupport::writeOneSheetXlsx(path, testsupport::textSheetXml(rows, 7, 2));
}

TEST(ImportSignal, EndsWithinFiveSecondsAndStoresNothing)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString data = tmp.filePath(QStringLiteral("data"));
    PrepareDataDir(data, QStringLiteral(SOURCE_DIR "/data"));
    const QString db = data + QStringLiteral("/db.fdb");
    const QString workbook = tmp.filePath(QStringLiteral("cards.xlsx"));
    WriteCardWorkbook(workbook);
    const qint64 before = CardCount(db);

    QRandomGenerator *random = QRandomGenerator::global();
    int maxEndMs = 0;
    int whileReading = 0;
    for (int run = 0; run < Runs(); ++run) {
        // Every other run the signal comes while the workbook is read (up to
        // a second after the button), else once a random number of the cards
        // is written.
        const bool reading = run % 2 == 0;
        const int delayMs = int(random->bounded(1000));
        const int written = 1 + int(random->bounded(kCards * 9 / 10));
        SCOPED_TRACE(testing::Message() << "run " << run << ": signal "
                                        << (reading ? QStringLiteral("%1 ms after the button").arg(delayMs)
                                                    : QStringLiteral("after %1 cards").arg(written))
                                               .toStdString());
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("FUELCARDS_IMPORT_FILE"), workbook);
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(DESK), {QStringLiteral("--data"), data});
        ASSERT_TRUE(program.waitForStarted(30000));

        // Waits for the moment, reading what the desk says as it comes.
        QByteArray said;
        QElapsedTimer sinceButton;
        int lastWritten = -1;
        const QDeadlineTimer limit(300000);
        while (!limit.hasExpired() && program.state() == QProcess::Running) {
            program.waitForReadyRead(reading && sinceButton.isValid() ? 5 : 50);
            said += program.readAllStandardOutput();
            qsizetype end;
            while ((end = said.indexOf('\n')) >= 0) {
                const QByteArray line = said.left(end);
                said.remove(0, end + 1);
                if (line == "reading") sinceButton.start();
                if (line.startsWith("written ")) lastWritten = line.mid(8).toInt();
            }
            if (reading ? sinceButton.isValid() && sinceButton.elapsed() >= delayMs : lastWritten >= written) break;
        }
        ASSERT_EQ(program.state(), QProcess::Running) << program.readAllStandardError().toStdString();
        ASSERT_FALSE(limit.hasExpired());
        if (lastWritten < 0) ++whileReading;

        const int endMs = processprobe::EndWithin(program, kEndLimitMs);
        const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
        ASSERT_GE(endMs, 0) << "still running " << kEndLimitMs << " ms after the signal\n" << errors.toStdString();
        maxEndMs = std::max(maxEndMs, endMs);
        std::cout << "run " << run << ": signal " << (lastWritten < 0 ? "while reading" : "while writing, at card ")
                  << (lastWritten < 0 ? QByteArray() : QByteArray::number(lastWritten)).constData() << ", ended in "
                  << endMs << " ms\n";
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << errors.toStdString();
        EXPECT_EQ(program.exitCode(), 0) << errors.toStdString();
        EXPECT_FALSE(errors.contains(QStringLiteral("QThread: Destroyed while thread"))) << errors.toStdString();
        EXPECT_EQ(CardCount(db), before);
    }
    std::cout << "signals while the workbook was read: " << whileReading << " of " << Runs()
              << "; slowest end after the signal: " << maxEndMs << " ms\n";

    // The database file is whole.
    const QString gfix = QStandardPaths::findExecutable(QStringLiteral("gfix"));
    ASSERT_FALSE(gfix.isEmpty()) << "gfix (firebird3.0-utils) is missing";
    QProcess check;
    check.start(gfix,
                {QStringLiteral("-v"), QStringLiteral("-full"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), db});
    ASSERT_TRUE(check.waitForFinished(120000));
    EXPECT_EQ(check.exitCode(), 0);
    EXPECT_EQ(check.readAll(), QByteArray());
}

// SIGTERM right after an import of 200,000 cards has ended: while its
// result box is up, or a random while after the operator answered it (Enter
// on OK, or the close button), when the pages may be reloading the new
// cards. The program ends with status 0 within 5 s, and every card of the
// import is stored. On an X display of the test's own.
TEST(ImportSignal, AfterTheImportEndsWithinFiveSeconds)
{
    processprobe::XServer x;
    if (x.display().isEmpty()) GTEST_SKIP() << "no Xvfb to run an X display";
    xdesk::Desk desk(x.display());
    ASSERT_TRUE(desk.isOpen());
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString data = tmp.filePath(QStringLiteral("data"));
    PrepareDataDir(data, QStringLiteral(SOURCE_DIR "/data"));
    const QString db = data + QStringLiteral("/db.fdb");
    const QString before = tmp.filePath(QStringLiteral("before.fdb"));
    ASSERT_TRUE(QFile::copy(db, before));
    const QString workbook = tmp.filePath(QStringLiteral("cards.xlsx"));
    WriteCardWorkbook(workbook);
    const qint64 cardsBefore = CardCount(before);

    const struct {
        const char *name;
        // How the operator answers the result box; none: the signal comes
        // while it is up.
        std::function<bool(xdesk::Desk &, unsigned long box)> answer;
    } moments[] = {
        {"the result box up", {}},
        {"after Enter on OK", [](xdesk::Desk &d, unsigned long box) { return d.pressKeyIn(box, "Return"); }},
        {"after the close button", [](xdesk::Desk &d, unsigned long box) { return d.closeWindowOf(box); }},
    };
    QRandomGenerator *random = QRandomGenerator::global();
    int maxEndMs = 0;
    const int runs = std::max<int>(std::size(moments), Runs());
    for (int run = 0; run < runs; ++run) {
        const auto &moment = moments[size_t(run) % std::size(moments)];
        const int delayMs = moment.answer ? int(random->bounded(3000)) : 0;
        SCOPED_TRACE(testing::Message() << "run " << run << ": signal " << moment.name << ", " << delayMs
                                        << " ms later");
        QFile::remove(db);
        ASSERT_TRUE(QFile::copy(before, db));
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), x.display());
        env.insert(QStringLiteral("FUELCARDS_IMPORT_FILE"), workbook);
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(DESK), {QStringLiteral("--data"), data});
        ASSERT_TRUE(program.waitForStarted(30000));
        const qint64 pid = program.processId();

        // The windows up before the result box (the main window, the
        // import's), and then the box itself.
        QByteArray said;
        QList<unsigned long> earlier;
        std::optional<unsigned long> box;
        const QDeadlineTimer limit(600000);
        while (!limit.hasExpired() && program.state() == QProcess::Running && !box) {
            program.waitForReadyRead(50);
            said += program.readAllStandardOutput();
            if (said.contains("reading") && earlier.isEmpty())
                for (const auto &[window, title] : desk.shownWindows(pid)) earlier << window;
            if (!said.contains("box ")) continue;
            for (const auto &[window, title] : desk.shownWindows(pid))
                if (!earlier.contains(window)) box = window;
        }
        ASSERT_TRUE(box) << said.toStdString() << program.readAllStandardError().toStdString();
        EXPECT_TRUE(said.contains("box Успешно выполнено.")) << said.toStdString();
        // The toolkit takes the keyboard and the close request once the box
        // is mapped.
        QThread::msleep(300);
        if (moment.answer) {
            ASSERT_TRUE(moment.answer(desk, *box));
            QThread::msleep(ulong(delayMs));
        }
        const int endMs = processprobe::EndWithin(program, kEndLimitMs);
        const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
        ASSERT_GE(endMs, 0) << "still running " << kEndLimitMs << " ms after the signal\n" << errors.toStdString();
        maxEndMs = std::max(maxEndMs, endMs);
        std::cout << "run " << run << ": signal " << moment.name << ", " << delayMs << " ms later; ended in " << endMs
                  << " ms\n";
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << errors.toStdString();
        EXPECT_EQ(program.exitCode(), 0) << errors.toStdString();
        EXPECT_EQ(CardCount(db), cardsBefore + kCards);
    }
    std::cout << "slowest end after the signal: " << maxEndMs << " ms\n";
}

}  // namespace
