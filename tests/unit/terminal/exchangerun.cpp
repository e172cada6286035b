#include "tests/unit/terminal/exchangerun.h"

#include "core/schema/schema.h"
#include "platform/base/exception.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/db/transaction.h"
#include "terminal/terminal.h"
#include "tests/support/testdatabase.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <thread>

QString RunSyncInWorker(TTerminal &terminal, bool writeLists, const std::function<void()> &tick)
{
    QString escaped;
    // The main thread waits in its event loop (handling the terminal's
    // messages) rather than spinning, which would starve a loaded machine.
    QEventLoop loop;
    QTimer ticker;
    if (tick) {
        QObject::connect(&ticker, &QTimer::timeout, tick);
        ticker.start(2);
    }
    // Bounds only a hung run.
    QTimer::singleShot(120000, &loop, [&] {
        ADD_FAILURE() << "exchange still running after 120 s";
        loop.quit();
    });
    std::thread worker([&] {
        try {
            terminal.Sync(writeLists);
        } catch (const Exception &e) {
            escaped = e.message();
        }
        QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    // The reports the worker posted last.
    QCoreApplication::sendPostedEvents();
    return escaped;
}

void CreateSchemaDatabase(db::Database &database, const QString &path)
{
    // A throw-away file: commits need not reach the disk.
    const db::ConnectParams params = testdb::Location(path);
    schema::CreateDatabase(params.dbname, params.user, params.password, db::CreateOptions{8192, false});
    database.attach(params);
}

void ExecSql(db::Database &database, const QString &sql, const QVariantHash &params)
{
    db::Transaction tr(database);
    db::Query q(tr, sql);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        q.setParam(it.key(), it.value());
    q.exec();
    q.close();
    tr.commit();
}

QVariant ScalarSql(db::Database &database, const QString &sql, const QVariantHash &params)
{
    db::Transaction tr(database);
    const QVector<db::Record> rows = db::selectAll(tr, sql, params);
    tr.commit();
    return rows.isEmpty() ? QVariant() : rows.first().value(0);
}
