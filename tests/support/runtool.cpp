/*
 * Runs a tool to its end through SpawnedProgram and gathers how it ended and what it printed into
 * a ToolResult, whose describe() builds a test's failure message.
 */
#include "tests/support/runtool.h"

#include "tests/support/spawnedprogram.h"

ToolResult runTool(const QString &program, const QStringList &arguments, const ToolOptions &options)
{
    ToolResult r;
    // Arguments are joined with single spaces and not quoted.
    r.command = QStringList(QStringList{program} + arguments).join(u' ');
    SpawnedProgram tool(program, arguments, {options.environment, options.workingDirectory, true});
    r.started = tool.started();
    if (!r.started) {
        r.ending = QStringLiteral("could not start: ") + tool.startError();
        return r;
    }
    // After a timeout exitCode stays -1, so ok() is false; the output gathered so far is still
    // read below.
    if (!tool.waitWithin(options.timeoutMs)) {
        tool.kill();
        r.timedOut = true;
        // For example 300000 ms reads "300 s".
        r.ending = QStringLiteral("still running after %1 s, killed").arg(options.timeoutMs / 1000.0);
    } else if (tool.exitedNormally()) {
        r.exitCode = tool.exitCode();
        r.ending = QStringLiteral("exit %1").arg(r.exitCode);
    } else {
        r.ending = QStringLiteral("ended by signal %1").arg(tool.endingSignal());
    }
    r.out = QString::fromUtf8(tool.standardOutput());
    r.err = QString::fromUtf8(tool.standardError());
    return r;
}

std::string ToolResult::describe() const
{
    QString text = command + QStringLiteral(": ") + ending;
    // Only the last 3000 characters of standard error and 2000 of output are kept, so a long run
    // does not flood the message.
    if (!err.isEmpty()) text += QStringLiteral("\n") + err.right(3000);
    if (!out.isEmpty()) text += QStringLiteral("\n(output) ") + out.right(2000);
    return text.toStdString();
}
