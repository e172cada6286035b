// The built program started on the database of a large site (200 000
// cards): a termination signal a second into its start, while the cards
// page reads them, ends it with status 0 within the limit of every end.

#include "platform/db/database.h"
#include "shell/datadir.h"
#include "tests/gui/process/processprobe.h"
#include "tests/support/testdatabase.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

constexpr int kCards = 200000;
constexpr int kEndLimitMs = 5000;

TEST(LargeSiteStart, ASignalDuringTheStartEndsItInTime)
{
    QTemporaryDir tmp;
    const QString data = tmp.filePath(QStringLiteral("data"));
    ASSERT_TRUE(PrepareDataDir(data, QStringLiteral(SOURCE_DIR "/data")));
    {
        db::Database database;
        database.attach(testdb::Location(data + QStringLiteral("/db.fdb")));
        // One statement: the numbers from the system tables crossed.
        ExecSql(database,
                QStringLiteral(R"(insert into "Card" ("CardId", "CardNo", "Owner", "Enabled", "OperId", "LimitType")
            select 100000 + n, lpad(n, 12, '0'), 'Владелец ' || n, 1, 0, 1
            from (select row_number() over () as n from rdb$types a, rdb$types b, rdb$types c rows %1))")
                    .arg(kCards));
        EXPECT_EQ(ScalarSql(database, QStringLiteral(R"(select count(*) from "Card")")).toInt(), kCards + 1);
    }
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(PROGRAM), {QStringLiteral("--data"), data});
    ASSERT_TRUE(program.waitForStarted(30000));
    QThread::msleep(1000);
    const int endMs = processprobe::EndWithin(program, kEndLimitMs);
    const QByteArray errors = program.readAllStandardError();
    ASSERT_GE(endMs, 0) << "still running " << kEndLimitMs << " ms after the signal\n" << errors.toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << errors.toStdString();
    EXPECT_EQ(program.exitCode(), 0) << errors.toStdString();
}

}  // namespace
