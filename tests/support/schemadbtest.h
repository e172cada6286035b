#pragma once

#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/db/transaction.h"
#include "tests/support/qtprint.h"

#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include <memory>

// A fresh database made from the program's schema in a temporary folder,
// attached as `database`, with one transaction `tr` to fill and read it.
class SchemaDbTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Statements in `tr`, with named (":name") or positional ("?") values.
    void exec(const QString &sql, const QVariantHash &params = {});
    void execArgs(const QString &sql, const QVariantList &args = {});
    // The first column of the first row (invalid without a row).
    QVariant scalar(const QString &sql, const QVariantHash &params = {});
    // Rows of "select count(*) from <From>".
    int count(const QString &from, const QVariantHash &params = {});
    db::Record call(const QString &procedure, const QVariantList &args = {});
    int nextId(const char *generator = "GEN_Id");

    QTemporaryDir dir;
    db::ConnectParams params;
    db::Database database;
    std::unique_ptr<db::Transaction> tr;
};
