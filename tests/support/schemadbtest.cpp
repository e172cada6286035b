/*
 * Gives each test a fresh schema database in its own temporary folder and one transaction, made in
 * SetUp and released in TearDown. Every helper runs its statement in that one transaction, so rows
 * a test writes are seen by its later reads.
 */
#include "tests/support/schemadbtest.h"

#include "tests/support/testdatabase.h"

void SchemaDbTest::SetUp()
{
    // Stops the test before any path inside a folder that could not be made is used.
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("schema.fdb"));
    params = testdb::Location(file);
    CreateSchemaDatabase(database, file);
    tr = std::make_unique<db::Transaction>(database);
}

void SchemaDbTest::TearDown()
{
    // The transaction is released before the database is detached.
    tr.reset();
    database.detach();
}

void SchemaDbTest::execArgs(const QString &sql, const QVariantList &args)
{
    db::Query q(*tr, sql);
    // Positional values are bound by index from 0, in list order.
    for (int i = 0; i < args.size(); ++i) q.setParam(i, args[i]);
    q.exec();
}

void SchemaDbTest::exec(const QString &sql, const QVariantHash &params)
{
    db::Query q(*tr, sql);
    for (auto it = params.begin(); it != params.end(); ++it) q.setParam(it.key(), it.value());
    q.exec();
}

QVariant SchemaDbTest::scalar(const QString &sql, const QVariantHash &params)
{
    const auto rows = db::selectAll(*tr, sql, params);
    // Without a row the value is invalid, and toInt() of it gives 0.
    return rows.isEmpty() ? QVariant() : rows.first().value(0);
}

int SchemaDbTest::count(const QString &from, const QVariantHash &params)
{
    // The text is appended as is, so it may carry a condition, e.g. "\"TankState\" where ...".
    return scalar(QStringLiteral("select count(*) from ") + from, params).toInt();
}

db::Record SchemaDbTest::call(const QString &procedure, const QVariantList &args)
{
    return db::executeProcedure(*tr, procedure, args);
}

int SchemaDbTest::nextId(const char *generator) { return int(db::genId(*tr, QString::fromLatin1(generator))); }
