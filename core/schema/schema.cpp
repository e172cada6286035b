/*
 * Builds the database schema as one SQL script from five resource files under ":/schema/", joined
 * in the fixed order of kFiles. It can also find the single statement that creates a named object,
 * and it creates a new database from the whole script. readResource reads each file, and
 * SchemaScript joins them. SchemaStatement splits the joined script only once per process and
 * scans it, and CreateDatabase passes the script to db::createDatabase.
 */
#include "core/schema/schema.h"

#include "platform/base/exception.h"
#include "platform/db/script.h"

#include <QFile>
#include <QRegularExpression>

namespace schema {

namespace {

// Each file sees what the ones before it define.
constexpr const char *kFiles[] = {
    "tables.sql", "triggers.sql", "procedures.sql", "exchange.sql", "seed.sql",
};

QString readResource(const QString &name)
{
    QFile file(QStringLiteral(":/schema/") + name);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Schema file %1 is missing from the program").arg(name));
    return QString::fromUtf8(file.readAll());
}

}  // namespace

QString SchemaScript()
{
    QString script;
    for (const char *name : kFiles) {
        script += readResource(QString::fromLatin1(name));
        // The newline keeps a file's last line from running into the next file's first line when a
        // file lacks a final newline.
        script += u'\n';
    }
    return script;
}

db::ScriptStatement SchemaStatement(const QString &name)
{
    static const QRegularExpression definition(
        QStringLiteral(R"(^create\s+(?:unique\s+)?(?:(?:asc|ascending|desc|descending)\s+)?)"
                       R"((?:table|index|trigger|procedure|function|exception|generator|sequence|view)\s+)"
                       R"(("[^"]+"|\w+))"),
        QRegularExpression::CaseInsensitiveOption);
    // A static is initialised on the first call only, so later calls reuse these statements; if
    // SchemaScript throws, the next call tries again.
    static const QVector<db::ScriptStatement> statements = db::splitScript(SchemaScript());
    for (const db::ScriptStatement &s : statements) {
        const auto m = definition.match(s.sql);
        if (!m.hasMatch()) continue;
        QString defined = m.captured(1);
        // Quoted names are compared without their quotes, and unquoted names exactly as written:
        // create index ix_a matches "ix_a" but not "IX_A".
        if (defined.startsWith(u'"')) defined = defined.mid(1, defined.size() - 2);
        if (defined == name) return s;
    }
    throw Exception(QStringLiteral("The schema defines no %1").arg(name));
}

void CreateDatabase(const QString &path, const QString &user, const QString &password, const db::CreateOptions &options)
{
    db::ConnectParams params;
    params.dbname = path;
    params.user = user;
    params.password = password;
    db::createDatabase(params, SchemaScript(), options);
}

}  // namespace schema
