#pragma once

// A tool a test runs and waits for: the converters and readers that read
// back what the program wrote (LibreOffice headless, pdftotext, pdftoppm,
// the system's Python with openpyxl), the database's utilities (gfix,
// createdb, isql-fb through scripts/load-sql). Every tool a test runs in a
// process where the program's own threads run goes through runTool: it is
// started by posix_spawn() (see spawnedprogram.h for why never QProcess),
// so that the thread sanitizer keeps watching the test's threads.

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <string>

struct ToolOptions {
    // Empty: the test's own.
    QString workingDirectory;
    // Empty: the test's own.
    QProcessEnvironment environment;
    // Then the tool and what it started are killed.
    int timeoutMs = 300000;
};

struct ToolResult {
    QString command;  // the program and its arguments, for messages
    bool started = false;
    bool timedOut = false;
    // -1 unless the tool exited by itself.
    int exitCode = -1;
    // How it ended, in words: "exit 1", "could not start: <why>", "still
    // running after 300 s, killed", "ended by signal 11".
    QString ending;
    QString out, err;

    bool ok() const { return exitCode == 0; }
    // The command, its ending and what it said on standard error (and the
    // end of its output), for a test's failure message.
    std::string describe() const;
};

ToolResult runTool(const QString &program, const QStringList &arguments, const ToolOptions &options = {});
