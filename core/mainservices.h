#pragma once

#include "core/windowlinks.h"

#include <QString>

namespace db {
class Database;
class Transaction;
}  // namespace db

// What the data pages, table views and dialogs need of the main window: its
// connection, its two shared transactions, the site-profile files, the
// desktop file and the links to the other windows. The main window installs
// itself for its lifetime; tests install their own over a real database. Message boxes and modal windows
// go through the program's dialog service (platform/dialogs).
class TMainServices {
public:
    virtual ~TMainServices() = default;

    virtual db::Database &Database() = 0;
    // The shared read transaction of the pages and lists.
    virtual db::Transaction &trSelect() = 0;
    // The shared transaction the pages write in.
    virtual db::Transaction &trUpdate() = 0;
    // A site-profile file (page files, templates): the profile's own, or the
    // profile "default"'s when the profile has none.
    virtual QString PerspectiveFile(const QString &fileName) const = 0;
    // desktop.ini in the data folder: window layouts and column widths.
    virtual QString DesktopPath() const = 0;
    // Called when a page's current row or contents change.
    virtual void UpdateStatus() {}
    // A passing message in the status line: what the operator must know
    // but need not confirm (a footer that could not be computed).
    virtual void ShowStatusMessage(const QString &text) { (void)text; }
    // Ends the shared read snapshot and reloads the pages (after the card
    // window saved a card).
    virtual void RefreshPages() {}

    // The one place windows reach each other through.
    TWindowLinks Links;
};

// The services in use; throws Exception while none are installed.
TMainServices &MainServices();
bool HasMainServices();
// Installs `services` (nullptr: none); returns the previous ones. The caller
// keeps ownership.
TMainServices *SetMainServices(TMainServices *services);
