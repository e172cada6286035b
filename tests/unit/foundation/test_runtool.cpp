// The tests' runner of tools (tests/support/runtool.h): what a tool said
// and how it ended, its folder and environment, a failure to start said as
// such, and a tool past its time killed with what it started.

#include "tests/support/runtool.h"
#include "tests/support/waitfor.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(RunTool, SaysWhatTheToolSaidAndHowItEnded)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcessEnvironment own;
    own.insert(QStringLiteral("PROBE"), QStringLiteral("задано"));
    const struct Case {
        const char *name;
        QString program;
        QStringList arguments;
        ToolOptions options;
        bool started;
        int exitCode;
        QString out, err, ending;
    } cases[] = {
        {"exit status and both outputs",
         QStringLiteral("sh"),
         {QStringLiteral("-c"), QStringLiteral("echo out; echo err >&2; exit 3")},
         {},
         true,
         3,
         QStringLiteral("out\n"),
         QStringLiteral("err\n"),
         QStringLiteral("exit 3")},
        {"its folder and environment",
         QStringLiteral("sh"),
         {QStringLiteral("-c"), QStringLiteral("pwd; echo \"$PROBE\"")},
         {dir.path(), own},
         true,
         0,
         dir.path() + QStringLiteral("\nзадано\n"),
         {},
         QStringLiteral("exit 0")},
        {"ended by a signal",
         QStringLiteral("sh"),
         {QStringLiteral("-c"), QStringLiteral("kill -9 $$")},
         {},
         true,
         -1,
         {},
         {},
         QStringLiteral("ended by signal 9")},
        {"no such program",
         QStringLiteral("/nonexistent/tool"),
         {},
         {},
         false,
         -1,
         {},
         {},
         QStringLiteral("could not start: No such file or directory")},
        {"no such folder",
         QStringLiteral("true"),
         {},
         {dir.filePath(QStringLiteral("missing")), {}},
         false,
         -1,
         {},
         {},
         QStringLiteral("could not start: No such file or directory")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ToolResult r = runTool(c.program, c.arguments, c.options);
        EXPECT_EQ(r.started, c.started);
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.ok(), c.exitCode == 0);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.ending, c.ending);
        EXPECT_NE(r.describe().find(r.ending.toStdString()), std::string::npos) << r.describe();
        EXPECT_EQ(r.describe().rfind(c.program.toStdString(), 0), 0u) << r.describe();
    }
}

// Whether a process is gone, or only waits to be reaped by its new parent.
bool ended(const QByteArray &pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(pid)));
    if (!stat.open(QIODevice::ReadOnly)) return true;
    const QByteArray fields = stat.readAll();
    return fields.mid(fields.lastIndexOf(')') + 2, 1) == "Z";
}

TEST(RunTool, AToolPastItsTimeIsKilledWithWhatItStarted)
{
    // The tool waits for a child of its own, as LibreOffice's launcher
    // waits for the office.
    const ToolResult r =
        runTool(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("sleep 600 & echo $!; wait")},
                ToolOptions{{}, {}, 3000});
    EXPECT_TRUE(r.started);
    EXPECT_TRUE(r.timedOut);
    EXPECT_EQ(r.exitCode, -1);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.ending, QStringLiteral("still running after 3 s, killed"));
    const QByteArray child = r.out.trimmed().toLatin1();
    ASSERT_GT(child.toInt(), 0) << r.describe();
    EXPECT_TRUE(testsupport::WaitFor([&] { return ended(child); }, 30000)) << "sleep " << child.toStdString();
}

}  // namespace
