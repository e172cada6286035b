/*
 * Tests the single-instance lock by starting the INSTANCE_PROBE program as separate processes on a
 * data folder. A probe that takes the folder's lock prints "running" and stays until end closes
 * its input; a probe that finds the lock taken exits normally with code 0 and prints nothing. The
 * tests cover one folder under several spellings, different folders side by side, a lock kept in
 * each user's runtime folder chosen through XDG_RUNTIME_DIR, and the lock of a killed probe being
 * taken over.
 */
#include "shell/singleinstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The probe holds the lock of the data folder Data, as the program does.
bool startsRunning(QProcess &p, const QString &data,
                   const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(INSTANCE_PROBE), {data});
    // The first output must begin with "running"; each wait is bounded at 30 s so a stuck probe
    // fails the test instead of hanging it.
    return p.waitForStarted(30000) && p.waitForReadyRead(30000) && p.readAll().startsWith("running");
}

bool endsSilently(QProcess &p, const QString &data,
                  const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(INSTANCE_PROBE), {data});
    // Silent means a normal exit with code 0 and nothing written.
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 &&
           p.readAll().isEmpty();
}

void end(QProcess &p)
{
    // Closing its input is what lets a running probe end; the wait then gives it up to 30 s.
    p.closeWriteChannel();
    p.waitForFinished(30000);
}

}  // namespace

TEST(SingleInstance, SecondStartOnTheSameDataFolderEndsSilently)
{
    QTemporaryDir dir;
    QProcess first;
    ASSERT_TRUE(startsRunning(first, dir.path()));

    // The same folder by another spelling.
    for (const QString &spelling : {dir.path(), dir.path() + "/", dir.path() + "/sub/.."}) {
        // Made before each start so the "/sub/.." spelling resolves to the same folder.
        QDir().mkpath(dir.path() + "/sub");
        QProcess second;
        EXPECT_TRUE(endsSilently(second, spelling)) << spelling.toStdString();
    }
    end(first);

    // Once the first has ended, a new start runs.
    QProcess third;
    ASSERT_TRUE(startsRunning(third, dir.path()));
    end(third);
}

TEST(SingleInstance, OtherDataFoldersRunSideBySide)
{
    QTemporaryDir a, b;
    // Different data folders give different lock paths.
    EXPECT_NE(SingleInstance::lockPath(a.path()), SingleInstance::lockPath(b.path()));
    QProcess first, second;
    ASSERT_TRUE(startsRunning(first, a.path()));
    EXPECT_TRUE(startsRunning(second, b.path()));
    end(first);
    end(second);
}

// The lock lives in the user's runtime folder: another user (another
// runtime folder) is never refused by it, and nothing of it is left in the
// shared temporary folder.
TEST(SingleInstance, LockIsTheUsersOwn)
{
    QTemporaryDir data, runtimeA, runtimeB;
    // Both runtime folders are made owner-only, as a user's runtime folder must be.
    QFile::setPermissions(runtimeA.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::setPermissions(runtimeB.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment envA = QProcessEnvironment::systemEnvironment(), envB = envA;
    envA.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeA.path());
    envB.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeB.path());

    QProcess first;
    ASSERT_TRUE(startsRunning(first, data.path(), envA));
    // Exactly one lock file with the lock's prefix appears in the first user's runtime folder.
    EXPECT_EQ(QDir(runtimeA.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("fuelcards-")).size(),
              1);
    QProcess other;
    // The same data folder under another runtime folder runs, since the lock there is a different
    // file.
    EXPECT_TRUE(startsRunning(other, data.path(), envB));
    QProcess second;
    EXPECT_TRUE(endsSilently(second, data.path(), envA));
    end(first);
    end(other);
    // The lock path this test process gets does not lie in the shared temporary folder.
    EXPECT_FALSE(SingleInstance::lockPath(data.path()).startsWith(QDir::tempPath() + "/fuelcards-"));
}

TEST(SingleInstance, LockOfAKilledInstanceIsTakenOver)
{
    QTemporaryDir dir;
    QProcess first;
    ASSERT_TRUE(startsRunning(first, dir.path()));
    // A killed probe never releases the lock itself, yet the next start must still get it.
    first.kill();
    first.waitForFinished(30000);
    QProcess second;
    EXPECT_TRUE(startsRunning(second, dir.path()));
    end(second);
}
