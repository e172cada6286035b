/*
 * Tests the per-port exchange trace TComPortChannel keeps while DebugMode is on. It is a file
 * portN.log in the log folder, in cp1251 with CRLF line ends. Each line is a timestamp, a
 * one-character sign that follows the level, and the text. The fixture pins the wall clock and
 * drives a millisecond tick by hand through SetLogClock, so the 200 ms joining of lines at one
 * level can be tested exactly. TearDown resets folder, clock and DebugMode for the tests that
 * follow.
 */
#include "terminal/channel.h"

#include "platform/text/cp1251.h"
#include "tests/unit/serial/fixture.h"

#include <gtest/gtest.h>

#include <QFile>

#include <atomic>
#include <sys/stat.h>
#include <cerrno>

using namespace serialtest;

namespace {

constexpr int kPort = 5;
const QString kStamp = QStringLiteral("[05.03.26 07:08:09.123]  ");

// The fake millisecond clock the trace joins lines by; each test moves it by hand.
std::atomic<qint64> tick{0};

class TraceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DebugMode = true;
        // The folder is passed with its trailing slash; the file name is added to it.
        TComPortChannel::SetLogFolder(data.path(QString()) + QLatin1Char('/'));
        TComPortChannel::SetLogClock([] { return QDateTime(QDate(2026, 3, 5), QTime(7, 8, 9, 123)); },
                                     [] { return tick.load(); });
        tick = 1000;
    }
    void TearDown() override
    {
        DebugMode = false;
        TComPortChannel::SetLogFolder({});
        TComPortChannel::SetLogClock({}, {});
    }
    QString logPath() const { return data.path(QStringLiteral("port%1.log").arg(kPort)); }
    QStringList lines() const
    {
        QFile f(logPath());
        if (!f.open(QIODevice::ReadOnly)) return {};
        const QByteArray bytes = f.readAll();
        // Every line ends in CRLF, so the split leaves an empty last element, which removeLast
        // drops.
        EXPECT_TRUE(bytes.endsWith("\r\n"));
        QStringList out = cp1251::toUnicode(bytes).split(QStringLiteral("\r\n"));
        out.removeLast();
        return out;
    }
    // Stamp, sign, one space, text: "[…]  > ok" for a read.
    static QString line(char sign, const QString &text) { return kStamp + QLatin1Char(sign) + QLatin1Char(' ') + text; }
    DataDir data;
};

TEST_F(TraceTest, AnExchangeLeavesExactlyTheseLines)
{
    Scripted dev([](const QByteArray &bytes, sim::Link &link) {
        // Answers "ok" only to a chunk holding "AB", so the read below has exactly two bytes to
        // take.
        if (bytes.contains("AB")) link.send("ok");
    });
    sim::PtyLine line_(dev);
    sim::mapComPort(kPort, line_.slavePath());
    {
        TComPortChannel ch(kPort);
        ch.Open();
        ASSERT_TRUE(ch.Write("AB", 2, true));
        char buf[4];
        int done = 0;
        ASSERT_TRUE(ch.Read(buf, 2, done, 5000));
        const char pin[] = "1234";
        // Ranges mask bytes: the hex write of "1234" with {1, 2} shows "31 ** ** 34 ", and the
        // text write with {0, 4} shows "****", joined on one line.
        ASSERT_TRUE(ch.Write(pin, 4, true, {{1, 2}}));
        ASSERT_TRUE(ch.Write(pin, 4, false, {{0, 4}}));
        ch.Log(QStringLiteral("Ошибка обмена"), 2, {}, true);
        ch.Log(QStringLiteral("level seven"), 7, {}, true);
        ch.Close();
    }
    // Three header lines come at construction and "подключен" comes at Open. Close and the
    // destructor each log "закрыт", hence the two, and three footer lines end the trace.
    const QStringList expected = {
        line('i', QStringLiteral(" ")),
        line('i', QString(30, QLatin1Char('='))),
        line('i', QStringLiteral("Начало работы")),
        line('i', QStringLiteral("COM5 подключен")),
        line('<', QStringLiteral("41 42 ")),
        line('>', QStringLiteral("ok")),
        // The two writes come within 200 ms at one level: one line.
        line('<', QStringLiteral("31 ** ** 34 ****")),
        line('e', QStringLiteral("Ошибка обмена")),
        line(' ', QStringLiteral("level seven")),
        line('i', QStringLiteral("COM5 закрыт")),
        line('i', QStringLiteral("COM5 закрыт")),
        line('i', QStringLiteral(" ")),
        line('i', QStringLiteral("Завершено")),
        line(' ', QString(30, QLatin1Char('*'))),
    };
    EXPECT_EQ(lines(), expected);
}

TEST_F(TraceTest, LinesJoinByLevelAndTime)
{
    {
        TComPortChannel ch(kPort);
        // Level 3 shows as '>', level 4 as '<'.
        ch.Log(QStringLiteral("a"), 3);
        tick += 150;
        ch.Log(QStringLiteral("b"), 3, QStringLiteral("+"));  // 150 ms later: same line
        tick += 201;
        ch.Log(QStringLiteral("c"), 3);  // more than 200 ms after the last append: new line
        tick += 1;
        ch.Log(QStringLiteral("d"), 4);  // another level: new line
        tick += 1;
        ch.Log(QStringLiteral("e"), 4, {}, true);  // joins, then written
        ch.FlushLog();                             // nothing pending: no empty line
        ch.Log(QStringLiteral("f"), 3);
        // PurgeInput writes the pending "f" line before "g" can join it.
        ch.PurgeInput();  // writes the pending line
        ch.Log(QStringLiteral("g"), 3);
    }
    const QStringList all = lines();
    // Three header lines, six body lines and three footer lines; "закрыт" is logged even though
    // the port was never opened.
    ASSERT_EQ(all.size(), 3 + 6 + 3);
    EXPECT_EQ(all.mid(3, 6), (QStringList{line('>', QStringLiteral("ab+")), line('>', QStringLiteral("c")),
                                          line('<', QStringLiteral("de")), line('>', QStringLiteral("f")),
                                          line('>', QStringLiteral("g")), line('i', QStringLiteral("COM5 закрыт"))}));
}

TEST_F(TraceTest, FailuresAreTracedWithTheOperationAndCode)
{
    // A missing path makes the first Open throw and trace an 'e' line with the ENOENT text.
    sim::mapComPort(kPort, data.path(QStringLiteral("absent")));
    Scripted dev;
    sim::PtyLine line_(dev);
    {
        TComPortChannel ch(kPort);
        EXPECT_ANY_THROW(ch.Open());
        sim::mapComPort(kPort, line_.slavePath());
        ch.Open();
        // Cut at once: the read fails, and the close line carries the operation and errno.
        line_.cutAfter(0);
        char buf[1];
        int done = 0;
        EXPECT_FALSE(ch.Read(buf, 1, done, 5000));
    }
    const QStringList all = lines();
    // Indexes start at 3 because of the header.
    ASSERT_GE(all.size(), 6);
    EXPECT_EQ(all[3], line('e', QStringLiteral("COM5: порт не найден (%1)").arg(SerialPort::errorText(ENOENT))));
    EXPECT_EQ(all[4], line('i', QStringLiteral("COM5 подключен")));
    EXPECT_EQ(
        all[5],
        line('i',
             QStringLiteral("COM5 закрыт(операция: READ; err: %1 - %2)").arg(EIO).arg(SerialPort::errorText(EIO))));
}

TEST_F(TraceTest, AppendsToAnOldFileAndWritesNothingWithoutDebugMode)
{
    QFile old(logPath());
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old line\r\n");
    old.close();
    {
        TComPortChannel ch(kPort);
    }
    EXPECT_EQ(lines().value(0), QStringLiteral("old line"));
    // 1 old line, then 3 header, 1 closed and 3 footer lines: the new trace is appended, not
    // written over.
    EXPECT_EQ(lines().size(), 1 + 3 + 1 + 3);

    // Without DebugMode the trace is off and no file is created.
    DebugMode = false;
    const int port = kPort + 1;
    {
        TComPortChannel ch(port);
        EXPECT_FALSE(ch.LogEnabled());
        ch.Log(QStringLiteral("x"), 1, {}, true);
        ch.FlushLog();
    }
    EXPECT_FALSE(QFile::exists(data.path(QStringLiteral("port%1.log").arg(port))));
}

// The trace carries card numbers and what the terminals say: its owner alone
// reads it, a file an older trace left open to others included.
TEST_F(TraceTest, FileIsReadableByItsOwnerOnly)
{
    const auto mode = [this] {
        struct stat st {};
        EXPECT_EQ(::stat(logPath().toLocal8Bit().constData(), &st), 0);
        // 07777 keeps the setuid, setgid and sticky bits too, so an exact 0600 proves none are
        // set.
        return st.st_mode & 07777;
    };
    {
        TComPortChannel ch(kPort);
    }
    EXPECT_EQ(mode(), 0600u);

    // Loosened as an older trace might have left it; the next channel tightens it back and still
    // appends.
    ASSERT_EQ(::chmod(logPath().toLocal8Bit().constData(), 0644), 0);
    {
        TComPortChannel ch(kPort);
        EXPECT_TRUE(ch.LogEnabled());
    }
    EXPECT_EQ(mode(), 0600u);
    EXPECT_EQ(lines().filter(QStringLiteral("Начало работы")).size(), 2);  // the first trace is kept
}

TEST_F(TraceTest, GoesToTheDataFoldersOwnLogsFolder)
{
    // As the program runs: no folder set, the data folder's "logs/".
    TComPortChannel::SetLogFolder({});
    // With no folder set, the trace goes to the data folder's "logs/", created 0700.
    EXPECT_EQ(TComPortChannel::LogFolder(), AppDataDir() + QStringLiteral("logs/"));
    {
        TComPortChannel ch(kPort);
        EXPECT_TRUE(ch.LogEnabled());
        EXPECT_EQ(ch.TakeLogOpenError(), QString());
    }
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(data.path(QStringLiteral("logs"))).constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(QFile::encodeName(data.path(QStringLiteral("logs/port%1.log").arg(kPort))).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(TraceTest, ATraceThatCannotBeOpenedIsSaidOnce)
{
    // A file where the folder should be: no trace can go there.
    TComPortChannel::SetLogFolder({});
    // A plain file named "logs" stops the folder from being made.
    QFile blocker(data.path(QStringLiteral("logs")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TComPortChannel ch(kPort);
    EXPECT_FALSE(ch.LogEnabled());
    const QString said = ch.TakeLogOpenError();
    EXPECT_TRUE(said.startsWith(QStringLiteral("Журнал обмена COM%1 не ведётся: файл «").arg(kPort)))
        << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("port%1.log").arg(kPort))) << said.toStdString();
    // The error is handed out once; the next call gets an empty string.
    EXPECT_EQ(ch.TakeLogOpenError(), QString());
}

}  // namespace
