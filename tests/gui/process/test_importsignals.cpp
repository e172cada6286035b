// SIGTERM at a random moment of a card import of 200,000 cards, while the
// workbook is read or while the cards are written: the program ends with
// status 0 within 5 s of the signal, and not one card of the import is
// stored.
//
// The suite runs a few moments; FUELCARDS_IMPORTSIGNAL_RUNS runs more.

#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/db/transaction.h"
#include "shell/datadir.h"
#include "tests/gui/process/processprobe.h"
#include "tests/support/workbookparts.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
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

TEST(ImportSignal, EndsWithinFiveSecondsAndStoresNothing)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString data = tmp.filePath(QStringLiteral("data"));
    PrepareDataDir(data, QStringLiteral(SOURCE_DIR "/data"));
    const QString db = data + QStringLiteral("/db.fdb");
    const QString workbook = tmp.filePath(QStringLiteral("cards.xlsx"));
    QList<QStringList> rows;
    rows.reserve(kCards);
    for (int i = 0; i < kCards; ++i)
        rows << QStringList{QStringLiteral("%1").arg(i, 10, 16, QLatin1Char('0')).toUpper(),
                            QStringLiteral("Владелец %1").arg(i)};
    testsupport::writeOneSheetXlsx(workbook, testsupport::textSheetXml(rows, 7, 2));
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

}  // namespace
