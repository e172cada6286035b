/*
 * Connects tests to Firebird databases, either as local files or on the server named by
 * FUELCARDS_TEST_SERVER. It also offers small SQL helpers, each running in a transaction of its
 * own that it commits. A schema database is either created directly or copied from a template made
 * once per process. The remaining helpers seed stations, read stored numbers, forbid schema
 * changes or repeat the upgrade.
 */
#include "tests/support/testdatabase.h"

#include "core/schema/schema.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/db/script.h"
#include "platform/db/transaction.h"

#include <QFile>
#include <QTemporaryDir>

namespace testdb {

QString Server() { return qEnvironmentVariable("FUELCARDS_TEST_SERVER").trimmed(); }

db::ConnectParams Location(const QString &path)
{
    db::ConnectParams params;
    const QString server = Server();
    if (server.isEmpty()) {
        params.dbname = path;
    } else {
        // With a server, the name becomes "server:path" and the password comes from
        // FUELCARDS_TEST_PASSWORD; the user keeps the ConnectParams default.
        params.dbname = server + QLatin1Char(':') + path;
        params.password = qEnvironmentVariable("FUELCARDS_TEST_PASSWORD");
    }
    return params;
}

}  // namespace testdb

void CreateSchemaDatabase(db::Database &database, const QString &path)
{
    const db::ConnectParams params = testdb::Location(path);
    schema::CreateDatabase(params.dbname, params.user, params.password, db::CreateOptions{8192, false});
    database.attach(params);
}

bool PlaceSchemaDatabase(const QString &path)
{
    // Made at the first call and removed at the program's end.
    static const QTemporaryDir templateDir;
    // These are function-local statics: the template is created once, always as a local file, and
    // its directory outlives every later copy.
    static const QString templatePath = [] {
        const QString file = templateDir.filePath(QStringLiteral("template.fdb"));
        schema::CreateDatabase(file, QStringLiteral("SYSDBA"), QString(), db::CreateOptions{8192, false});
        return file;
    }();
    // QFile::copy does not overwrite, so path must not exist yet.
    if (!QFile::copy(templatePath, path)) return false;
    // The copy keeps the template's read-only bits only if it had any.
    return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

void ExecSql(db::Database &database, const QString &sql, const QVariantHash &params)
{
    db::Transaction tr(database);
    db::Query q(tr, sql);
    for (auto it = params.cbegin(); it != params.cend(); ++it) q.setParam(it.key(), it.value());
    q.exec();
    q.close();
    tr.commit();
}

QVariant ScalarSql(db::Database &database, const QString &sql, const QVariantHash &params)
{
    db::Transaction tr(database);
    const QVector<db::Record> rows = db::selectAll(tr, sql, params);
    tr.commit();
    // No row gives an invalid QVariant; otherwise the result is the first column of the first row.
    return rows.isEmpty() ? QVariant() : rows.first().value(0);
}

void RefuseSchemaChanges(db::Database &database)
{
    // The exception must exist before the trigger that raises it; afterwards every DDL statement
    // fails.
    for (const char *sql : {R"(create exception "NoDdlRight" 'no permission for the change of metadata')",
                            R"(create trigger "NoDdl" before any ddl statement as
                               begin
                                 exception "NoDdlRight";
                               end)"})
        ExecSql(database, QString::fromUtf8(sql));
}

// end is exclusive: first = 2 and end = 5 insert stations 2, 3 and 4.
void SeedStations(db::Database &database, int first, int end)
{
    // The block's variables (:i) are not parameters.
    db::runScript(database, QStringLiteral(R"(
set term ^ ;
execute block as
  declare i integer = %1;
begin
  while (i < %2) do
  begin
    insert into "Azs" ("AzsId", "Name") values (:i, 'Станция ' || :i);
    i = i + 1;
  end
end^
set term ; ^
)")
                                .arg(first)
                                .arg(end));
}

QList<qint64> StoredTransNumbers(db::Database &database, int terminalId)
{
    db::Transaction tr(database);
    QList<qint64> numbers;
    for (const db::Record &r :
         db::selectAll(tr, QStringLiteral(R"(select "TerminalTransNo" from "CardTransaction" where "TerminalId" = :id
                               order by "TerminalTransNo")"),
                       {{QStringLiteral("id"), terminalId}}))
        numbers << r.value(0).toLongLong();
    tr.commit();
    return numbers;
}

QStringList UpgradeOverStarts(db::Database &database)
{
    QStringList warnings;
    // Runs the upgrade up to three times, stopping at the first run without warnings; the last
    // run's warnings are returned.
    for (int start = 0; start < 3; ++start) {
        warnings = schema::UpgradeDatabase(database);
        if (warnings.isEmpty()) break;
    }
    return warnings;
}
