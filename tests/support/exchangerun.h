#pragma once

// What every exchange test does around a terminal: run its exchange in a
// worker thread, as the synchronisation window does, and hear what the
// terminal reports.

#include "terminal/terminal.h"

#include <QString>
#include <QStringList>

#include <functional>

// Runs terminal.Sync in a worker thread while the main thread handles the
// terminal's messages in its event loop. Returns the text of an exception
// that escaped Sync, empty when none did. `tick`, when given, runs in the
// main thread every 2 ms while the exchange goes on.
QString RunSyncInWorker(TTerminal &terminal, bool writeLists, const std::function<void()> &tick = {});

namespace testsupport {

// Everything a terminal's listener heard, in order: "begin:<name>",
// "progress", "end" (a step done) or "end:cut" (a step stopped before its
// work was done), "error:<text>", "warning:<text>", "info:<text>",
// "change".
struct EventLog {
    TTerminalEvents Events;
    QStringList Lines;
    EventLog();
    // The lines that start with Prefix, without it.
    QStringList With(const QString &prefix) const;
    QStringList Begun() const { return With(QStringLiteral("begin:")); }
    QStringList Errors() const { return With(QStringLiteral("error:")); }
};

}  // namespace testsupport
