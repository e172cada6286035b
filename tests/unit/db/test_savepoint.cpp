#include "dbfixture.h"

#include "platform/db/callfaults.h"
#include "platform/db/query.h"
#include "platform/db/savepoint.h"

using namespace db;

namespace {

QStringList names(Transaction &tr)
{
    QStringList out;
    for (const Record &r : selectAll(tr, R"(select "Name" from "Azs" order by "AzsId")")) out << r.asString("Name");
    return out;
}

void put(Transaction &tr, int id, const char *name)
{
    executeProcedure(tr, "Azs_IU", {id, QString::fromUtf8(name), QString()});
}

// Stops the fault switch whatever the test's end.
struct Disarm {
    ~Disarm() { callfaults::disarm(); }
};

}  // namespace

TEST_F(DbTest, SavepointUndoesOnlyTheWorkSinceItsMark)
{
    Transaction tr(database);
    put(tr, 1, "outer");
    {
        Savepoint part(tr);
        put(tr, 2, "part");
        part.rollback();
        EXPECT_FALSE(part.isOpen());
    }
    {
        Savepoint part(tr);
        put(tr, 3, "kept");
        part.release();
    }
    {
        // Gone without a word, as when a statement throws: undone.
        Savepoint part(tr);
        put(tr, 4, "thrown");
        Savepoint inner(tr);  // a mark inside a mark has a name of its own
        EXPECT_NE(inner.name(), part.name());
        put(tr, 5, "inner");
    }
    tr.commit();
    Transaction check(database);
    EXPECT_EQ(names(check), (QStringList{"outer", "kept"}));
}

TEST_F(DbTest, SavepointStartsItsTransactionAndForgetsAnEndedOne)
{
    Transaction tr(database);
    Savepoint part(tr);
    EXPECT_TRUE(tr.isActive());
    put(tr, 1, "committed");
    tr.commit();
    EXPECT_FALSE(part.isOpen());
    part.rollback();  // nothing to undo: the transaction it marked has ended
    Transaction check(database);
    EXPECT_EQ(names(check), QStringList{"committed"});
}

// A part of three statements between its mark and its release, each call
// failing in turn: the enclosing transaction then commits its own row and
// the part whole or not at all.
TEST_F(DbTest, SavepointKeepsAPartWholeWhicheverCallFails)
{
    // One run: the enclosing row, then the part; `at` 0 only counts.
    const auto run = [&](qint64 at, callfaults::Kind kind) {
        {
            Transaction clean(database);
            Query(clean, R"(delete from "Azs")").exec();
            clean.commit();
        }
        Transaction tr(database);
        put(tr, 1, "outer");
        Disarm disarm;
        callfaults::arm(at, kind);
        bool failed = false;
        try {
            Savepoint part(tr);
            put(tr, 2, "a");
            put(tr, 3, "b");
            put(tr, 4, "c");
            part.release();
        } catch (const Error &) {
            failed = true;
        }
        const qint64 counted = callfaults::counted();
        // A statement's release failing in its destructor fails nothing.
        if (failed) {
            EXPECT_TRUE(callfaults::struck());
        }
        callfaults::disarm();
        tr.commit();
        Transaction check(database);
        const QStringList stored = names(check);
        EXPECT_TRUE(stored == (QStringList{"outer"}) || stored == (QStringList{"outer", "a", "b", "c"}))
            << stored.join(u',').toStdString();
        if (!failed) {
            EXPECT_EQ(stored.size(), 4);
        }
        return counted;
    };
    const qint64 calls = run(0, callfaults::Kind::LostConnection);
    EXPECT_GE(calls, 5);  // the mark, three statements, the release
    for (const auto kind : {callfaults::Kind::LostConnection, callfaults::Kind::Cancelled})
        for (qint64 at = 1; at <= calls; ++at) {
            SCOPED_TRACE(testing::Message() << "kind " << int(kind) << " call " << at);
            run(at, kind);
        }
}

TEST_F(DbTest, PartThatCouldNotBeUndoneRefusesTheCommit)
{
    Transaction tr(database);
    put(tr, 1, "outer");
    Disarm disarm;
    {
        Savepoint part(tr);
        put(tr, 2, "half");
        callfaults::arm(1, callfaults::Kind::Cancelled);  // the undo itself fails
    }
    EXPECT_TRUE(callfaults::struck());
    callfaults::disarm();
    EXPECT_TRUE(tr.commitRefused());
    try {
        tr.commit();
        FAIL() << "committed a part that should have been undone";
    } catch (const Error &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Изменения не сохранены"))) << e.message().toStdString();
    }
    EXPECT_THROW(tr.commitRetaining(), Error);
    tr.rollback();
    EXPECT_FALSE(tr.commitRefused());
    put(tr, 3, "after");
    tr.commit();
    Transaction check(database);
    EXPECT_EQ(names(check), QStringList{"after"});
}
