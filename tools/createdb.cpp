// createdb <path>: creates a database file with the program's schema.
// The user and password come from ISC_USER and ISC_PASSWORD (the embedded
// engine needs no password); default user SYSDBA.

#include "core/schema/schema.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2 || args[1].startsWith(u'-')) {
        std::fprintf(stderr, "usage: createdb <path>\n");
        return 2;
    }
    const QString path = args[1];
    if (QFileInfo::exists(path)) {
        std::fprintf(stderr, "createdb: %s already exists\n", qPrintable(path));
        return 1;
    }
    const QString user = qEnvironmentVariable("ISC_USER", QStringLiteral("SYSDBA"));
    const QString password = qEnvironmentVariable("ISC_PASSWORD");
    int status = 0;
    try {
        schema::CreateDatabase(path, user, password);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "createdb: %s\n", e.what());
        status = 1;
    }
    try {
        db::shutdownClient();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "createdb: %s\n", e.what());
        status = 1;
    }
    return status;
}
