#include "tests/support/testdatabase.h"

namespace testdb {

QString Server()
{
    return qEnvironmentVariable("FUELCARDS_TEST_SERVER").trimmed();
}

db::ConnectParams Location(const QString &path)
{
    db::ConnectParams params;
    const QString server = Server();
    if (server.isEmpty()) {
        params.dbname = path;
    } else {
        params.dbname = server + QLatin1Char(':') + path;
        params.password = qEnvironmentVariable("FUELCARDS_TEST_PASSWORD");
    }
    return params;
}

}  // namespace testdb
