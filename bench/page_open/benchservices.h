#pragma once

#include "core/mainservices.h"
#include "platform/db/database.h"
#include "platform/db/transaction.h"

#include <QTemporaryDir>

#include <memory>

class TfrPageCustom;
namespace db {
struct ConnectParams;
}
namespace grid {
enum class SortMarker;
}

// What the main window gives a page, for a page the benchmark opens on its
// own: the database, the two transactions, a user with every right, and page
// files and desktop.ini in a folder of its own (which may also hold the
// database). Registered as the main services while attached.
struct BenchServices : TMainServices {
    QTemporaryDir data;
    db::Database database;
    std::unique_ptr<db::Transaction> select, update;

    BenchServices() = default;
    explicit BenchServices(const db::ConnectParams &params) { attach(params); }
    ~BenchServices() override;
    void attach(const db::ConnectParams &params);

    db::Database &Database() override { return database; }
    db::Transaction &trSelect() override { return *select; }
    db::Transaction &trUpdate() override { return *update; }
    QString PerspectiveFile(const QString &fileName) const override { return data.filePath(fileName); }
    QString DesktopPath() const override { return data.filePath(QStringLiteral("desktop.ini")); }
};

// Milliseconds from applying the page's filter to its first screen painted.
double TimeFirstScreen(TfrPageCustom &page);
// Milliseconds from a click on the title of `field`, which shows `before`
// now, to the first screen painted in the new order.
double TimeSortClick(TfrPageCustom &page, const QString &field, grid::SortMarker before);
