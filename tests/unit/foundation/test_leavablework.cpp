// Work on a thread of its own that its caller can always leave: a leave
// returns from the wait at once even while the work sits in a read that
// does not come back (here the open of a named pipe nobody writes to), and
// the left work ends by itself once its read returns.

#include "platform/base/exception.h"
#include "platform/base/leavablework.h"
#include "tests/support/badfiles.h"
#include "tests/support/waitfor.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(LeavableWork, ALeaveReturnsAtOnceFromAWorkBlockedInARead)
{
    QTemporaryDir dir;
    const QByteArray pipe = QFile::encodeName(dir.filePath(QStringLiteral("pipe")));
    ASSERT_EQ(::mkfifo(pipe.constData(), 0600), 0);
    // The thread sanitizer's runtime starts a thread of its own with the
    // process's first one, and keeps it: a first thread comes and goes
    // before the count.
    std::thread([] {}).join();
    const int threads = badfiles::threadCount();
    const int running = LeavableWork::running();
    auto opened = std::make_shared<std::atomic<bool>>(false);
    std::optional<LeavableWork> work;
    work.emplace([pipe, opened](const std::atomic<bool> &) {
        // Blocks until a writer comes: no cancel can reach it there.
        const int fd = ::open(pipe.constData(), O_RDONLY | O_CLOEXEC);
        *opened = true;
        if (fd >= 0) ::close(fd);
    });
    EXPECT_EQ(LeavableWork::running(), running + 1);
    // "Отмена" pressed while the work sits in its open.
    QTimer::singleShot(100, [&work] { work->leave(); });
    QElapsedTimer waited;
    waited.start();
    EXPECT_EQ(work->wait(), LeavableWork::Outcome::Left);
    EXPECT_LT(waited.elapsed(), 5000);
    EXPECT_FALSE(*opened);
    // The caller forgets it; the thread lives on, blocked, owning its state.
    work.reset();
    EXPECT_EQ(LeavableWork::running(), running + 1);
    // A writer comes: the left work ends by itself, nothing of it is left.
    const int writer = ::open(pipe.constData(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    EXPECT_TRUE(testsupport::WaitFor([&] { return LeavableWork::running() == running; }, 10000));
    ::close(writer);
    EXPECT_TRUE(*opened);
    EXPECT_TRUE(badfiles::threadsBackTo(threads));
}

// A work that ends is waited for, its failure handed to the caller; the
// cancel it is given is set by a leave.
TEST(LeavableWork, AnEndedWorkGivesItsFailureAndSeesTheCancel)
{
    LeavableWork failing([](const std::atomic<bool> &) { throw Exception(QStringLiteral("Файл не читается")); });
    EXPECT_EQ(failing.wait(), LeavableWork::Outcome::Done);
    try {
        std::rethrow_exception(failing.error());
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Файл не читается"));
    }

    const int running = LeavableWork::running();
    auto sawCancel = std::make_shared<std::atomic<bool>>(false);
    LeavableWork polling([sawCancel](const std::atomic<bool> &cancel) {
        while (!cancel) QThread::msleep(1);
        *sawCancel = true;
    });
    QTimer::singleShot(50, [&polling] { polling.leave(); });
    EXPECT_EQ(polling.wait(), LeavableWork::Outcome::Left);
    EXPECT_TRUE(testsupport::WaitFor([&] { return LeavableWork::running() == running; }, 10000));
    EXPECT_TRUE(*sawCancel);
    // Once it has ended, a wait says so at once.
    EXPECT_EQ(polling.wait(), LeavableWork::Outcome::Done);
}

}  // namespace
