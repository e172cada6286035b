#include "core/schema/schema.h"

#include "platform/base/exception.h"
#include "platform/db/script.h"

#include <QFile>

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
        script += u'\n';
    }
    return script;
}

void CreateDatabase(const QString &path, const QString &user, const QString &password,
                    const db::CreateOptions &options)
{
    db::ConnectParams params;
    params.dbname = path;
    params.user = user;
    params.password = password;
    db::createDatabase(params, SchemaScript(), options);
}

}  // namespace schema
