/*
 * Finds and builds the benchmarks' kept journal database: a path beside the running program,
 * connection parameters that name only that file, and a one-time build that seeds the dictionaries
 * and the journal rows in one transaction before the finished file is moved into place.
 */
#include "tests/support/benchdatabase.h"

#include "core/schema/schema.h"
#include "platform/db/transaction.h"
#include "tests/support/journal.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>

namespace testsupport {

QString besideProgram(const QString &fileName)
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(fileName);
}

db::ConnectParams embeddedAt(const QString &path)
{
    db::ConnectParams p;
    p.dbname = path;
    return p;
}

void makeJournalDatabaseOnce(const QString &path, int rows)
{
    if (QFile::exists(path)) return;
    std::printf("making %s with %d card transactions (once)...\n", qPrintable(path), rows);
    std::fflush(stdout);
    const QString building = path + QStringLiteral(".part");
    // A part file left by a run that was broken off is removed, so the build always starts from an
    // empty file.
    QFile::remove(building);
    QElapsedTimer timer;
    timer.start();
    schema::CreateDatabase(building, QStringLiteral("SYSDBA"), {}, db::CreateOptions{8192, false});
    {
        db::Database database;
        database.attach(embeddedAt(building));
        db::Transaction tr(database);
        seedJournalDictionaries(tr);
        constexpr int kPart = 100000;
        // Rows go in parts of 100000, each numbered from `first`: 250000 rows become 100000 from
        // 0, 100000 from 100000, then 50000 from 200000.
        for (int first = 0; first < rows; first += kPart) seedJournal(tr, std::min(kPart, rows - first), first);
        tr.commit();
    }
    QFile::rename(building, path);
    std::printf("made in %.1f s\n", timer.elapsed() / 1000.0);
}

}  // namespace testsupport
