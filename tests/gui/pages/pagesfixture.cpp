/*
 * Builds the per-test world the pages run in and acts as the main window's services. SetUp makes a
 * fresh data folder with a database placed from the schema, attaches to it, and opens the shared
 * select and update transactions. It then registers the fixture and a user, and TearDown undoes
 * these steps in reverse. The helpers run each statement or read in a short transaction of its
 * own, write page and desktop files as cp1251, and turn the event loop.
 */
#include "tests/gui/pages/pagesfixture.h"

#include "core/user.h"
#include "platform/db/query.h"
#include "platform/text/cp1251.h"
#include "tests/support/testdatabase.h"
#include "tests/support/typing.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QWidget>

void PagesTest::SetUp()
{
    dir_ = std::make_unique<TestDataDir>();
    data_ = dir_->path();
    const QString file = data_ + QStringLiteral("db.fdb");
    // ASSERT_TRUE returns from SetUp on failure, so no attach is tried over a missing file.
    ASSERT_TRUE(PlaceSchemaDatabase(file));
    db::ConnectParams p;
    p.dbname = file;
    database_.attach(p);
    // Both transactions exist before the fixture is registered as the services, so trSelect and
    // trUpdate never dereference an empty pointer.
    select_ = std::make_unique<db::Transaction>(database_);
    update_ = std::make_unique<db::Transaction>(database_);
    // Keys of new rows stay clear of the ids the tests give their rows.
    Exec(QStringLiteral("set generator GEN_Id to 1000"));
    SetMainServices(this);
    // Every right.
    CurrentUser = std::make_unique<TUser>(QStringLiteral("Администратор"), 0x3F);
}

void PagesTest::TearDown()
{
    // The services and user go first, then the transactions, then the connection they were opened
    // on, and the folder last, once nothing holds the database file.
    SetMainServices(nullptr);
    CurrentUser.reset();
    select_.reset();
    update_.reset();
    database_.detach();
    dir_.reset();
}

QString PagesTest::PerspectiveFile(const QString &fileName) const
{
    return data_ + QStringLiteral("perspectives/RU/default/") + fileName;
}

void PagesTest::Exec(const QString &sql, const QVariantHash &params)
{
    // The statement is committed at once, so later reads in other transactions see its rows.
    db::Transaction tr(database_);
    db::Query q(tr, sql);
    // Each hash key names a :placeholder in the statement.
    for (auto it = params.begin(); it != params.end(); ++it) q.setParam(it.key(), it.value());
    q.exec();
    tr.commit();
}

QVariant PagesTest::Value(const QString &sql)
{
    db::Transaction tr(database_);
    db::Query q(tr, sql);
    q.open();
    // Only the first column of the first row is returned. An empty result gives an invalid
    // QVariant, whose toInt is 0.
    const QVariant v = q.next() ? q.record().value(0) : QVariant();
    q.close();
    tr.commit();
    return v;
}

void PagesTest::AddFuel(int id, int no, const QString &name)
{
    Exec(QStringLiteral(R"(insert into "Fuel" ("FuelId", "FuelNo", "FuelName") values (:id, :no, :name))"),
         {{"id", id}, {"no", no}, {"name", name}});
}

void PagesTest::WritePageFile(const QString &name, const QString &text)
{
    const QString path = PerspectiveFile(name + QStringLiteral(".ini"));
    // Creates perspectives/RU/default under the data folder on first use.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Truncate drops any earlier content of the file.
    f.write(cp1251::fromUnicode(text));
}

void PagesTest::WriteDesktop(const QString &text)
{
    QFile f(DesktopPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(cp1251::fromUnicode(text));
}

void PagesTest::Shot(QWidget &w, const QString &name)
{
    QDir().mkpath(QStringLiteral(ARTEFACT_DIR));
    EXPECT_TRUE(w.grab().save(QStringLiteral(ARTEFACT_DIR "/") + name + QStringLiteral(".png")));
}

void PagesTest::Type(QLineEdit *edit, const QString &text) { TypeAsOperator(edit, text); }

void PagesTest::Settle()
{
    // Five rounds of at most 20 ms each also handle events posted by earlier rounds, and end after
    // about 100 ms at most.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}
