// The createdb tool that scripts/run calls when the data folder has no
// database: it builds a working file and never touches an existing one.

#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/db/transaction.h"
#include "tests/support/runtool.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

ToolResult runCreatedb(const QString &path) { return runTool(QStringLiteral(CREATEDB), {path}); }

// A refusal: the tool's own exit with a failure status, not a crash.
bool refused(const ToolResult &r) { return r.exitCode > 0; }

TEST(CreatedbTool, CreatesTheSchemaAndLeavesAnExistingFileAlone)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("db.fdb"));
    const ToolResult made = runCreatedb(path);
    ASSERT_TRUE(made.ok()) << made.describe();
    {
        db::Database database;
        db::ConnectParams params;
        params.dbname = path;
        database.attach(params);
        db::Transaction tr(database);
        const auto rows = db::selectAll(tr, QStringLiteral(R"(select "Name" from "Organization" where "OrgId" = 0)"));
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0].asString("Name"), QStringLiteral("<без организации>"));
        EXPECT_EQ(db::selectAll(tr, QStringLiteral(R"(select * from "User")")).size(), 0);
    }
    const qint64 size = QFileInfo(path).size();
    const QDateTime modified = QFileInfo(path).lastModified();
    const ToolResult again = runCreatedb(path);
    EXPECT_TRUE(refused(again)) << again.describe();
    EXPECT_EQ(QFileInfo(path).size(), size);
    EXPECT_EQ(QFileInfo(path).lastModified(), modified);

    const ToolResult nowhere = runCreatedb(dir.filePath(QStringLiteral("missing/folder/db.fdb")));
    EXPECT_TRUE(refused(nowhere)) << nowhere.describe();
}

}  // namespace
