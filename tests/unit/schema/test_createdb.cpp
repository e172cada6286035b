// The createdb tool that scripts/run calls when the data folder has no
// database: it builds a working file and never touches an existing one.

#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/db/transaction.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

int runCreatedb(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral(CREATEDB), {path});
    if (!p.waitForFinished(120000)) return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

TEST(CreatedbTool, CreatesTheSchemaAndLeavesAnExistingFileAlone)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("db.fdb"));
    ASSERT_EQ(runCreatedb(path), 0);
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
    EXPECT_NE(runCreatedb(path), 0);
    EXPECT_EQ(QFileInfo(path).size(), size);
    EXPECT_EQ(QFileInfo(path).lastModified(), modified);

    EXPECT_NE(runCreatedb(dir.filePath(QStringLiteral("missing/folder/db.fdb"))), 0);
}

}  // namespace
