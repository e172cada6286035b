#pragma once

#include "core/mainservices.h"
#include "platform/db/database.h"
#include "platform/db/transaction.h"

#include <QTemporaryDir>

#include <memory>

namespace db {
struct ConnectParams;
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
