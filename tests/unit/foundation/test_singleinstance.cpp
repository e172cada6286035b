#include "shell/singleinstance.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

bool startsRunning(QProcess &p, const QString &program) {
    p.start(program, {});
    return p.waitForStarted(5000) && p.waitForReadyRead(5000) && p.readAll().startsWith("running");
}

}  // namespace

TEST(SingleInstance, SecondStartFromTheSamePathEndsSilently) {
    QTemporaryDir dir;
    const QString copy = dir.filePath("fuelcards");
    ASSERT_TRUE(QFile::copy(INSTANCE_PROBE, copy));

    QProcess first;
    ASSERT_TRUE(startsRunning(first, copy));

    QProcess second;
    second.start(copy, {});
    ASSERT_TRUE(second.waitForFinished(5000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.readAll().isEmpty());

    first.closeWriteChannel();
    ASSERT_TRUE(first.waitForFinished(5000));

    // Once the first has ended, a new start runs.
    QProcess third;
    ASSERT_TRUE(startsRunning(third, copy));
    third.closeWriteChannel();
    third.waitForFinished(5000);
}

TEST(SingleInstance, CopiesInOtherFoldersRunSideBySide) {
    QTemporaryDir a, b;
    ASSERT_TRUE(QFile::copy(INSTANCE_PROBE, a.filePath("fuelcards")));
    ASSERT_TRUE(QFile::copy(INSTANCE_PROBE, b.filePath("fuelcards")));
    EXPECT_NE(SingleInstance::lockPath(a.filePath("fuelcards")), SingleInstance::lockPath(b.filePath("fuelcards")));
    EXPECT_EQ(SingleInstance::lockPath(a.filePath("fuelcards")), SingleInstance::lockPath(a.filePath("./fuelcards")));

    QProcess first, second;
    ASSERT_TRUE(startsRunning(first, a.filePath("fuelcards")));
    EXPECT_TRUE(startsRunning(second, b.filePath("fuelcards")));
    first.closeWriteChannel();
    second.closeWriteChannel();
    first.waitForFinished(5000);
    second.waitForFinished(5000);
}

TEST(SingleInstance, LockOfAKilledInstanceIsTakenOver) {
    QTemporaryDir dir;
    const QString copy = dir.filePath("fuelcards");
    ASSERT_TRUE(QFile::copy(INSTANCE_PROBE, copy));
    QProcess first;
    ASSERT_TRUE(startsRunning(first, copy));
    first.kill();
    first.waitForFinished(5000);
    QProcess second;
    EXPECT_TRUE(startsRunning(second, copy));
    second.closeWriteChannel();
    second.waitForFinished(5000);
}
