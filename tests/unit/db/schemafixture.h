/*
 * Gives each test a new database, built into a temporary folder by the program's own schema
 * creation, attached, with one transaction `tr` that tests write and read through. exec runs a
 * statement on `tr` and binds args by position, the first to index 0.
 */
#pragma once

#include "core/schema/schema.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/db/transaction.h"
#include "qtprint.h"
#include "tests/support/testdatabase.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

// A database made from the program's schema in a temporary folder, with a
// transaction `tr` to fill and read it.
class SchemaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        params = testdb::Location(dir.filePath(QStringLiteral("schema.fdb")));
        schema::CreateDatabase(params.dbname, params.user, params.password, db::CreateOptions{8192, false});
        database.attach(params);
        tr = std::make_unique<db::Transaction>(database);
    }

    // Drops the transaction here, before the fixture's members go, so it never outlives the
    // attachment it was opened on.
    void TearDown() override { tr.reset(); }

    void exec(const QString &sql, const QVariantList &args = {})
    {
        db::Query q(*tr, sql);
        for (int i = 0; i < args.size(); ++i)
            q.setParam(i, args[i]);
        q.exec();
    }

    QTemporaryDir dir;
    db::ConnectParams params;
    db::Database database;
    std::unique_ptr<db::Transaction> tr;
};
