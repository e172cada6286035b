#pragma once

#include <QCursor>
#include <QGuiApplication>

namespace grid {

// The wait cursor for as long as it lives: around work on the main thread
// that may read the database for longer than a moment (opening or sorting
// a large journal, reading on as the grid scrolls, printing). Nests.
class BusyCursor {
public:
    BusyCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

}  // namespace grid
