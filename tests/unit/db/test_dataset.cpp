#include "dbfixture.h"

#include "platform/db/aftercommit.h"
#include "platform/db/callfaults.h"
#include "platform/db/dataset.h"
#include "platform/db/query.h"

using namespace db;

namespace {

// A station list written through its procedures, as the settings window's
// data sets do.
class DataSetTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        for (int id : {5, 6}) executeProcedure(setup, "Azs_IU", {id, QStringLiteral("Станция %1").arg(id), QString()});
        setup.commit();
        ds.setUpdateTransaction(&update);
        ds.setSelectSql(R"(select "AzsId", "Name", "Owner" from "Azs" order by "AzsId")");
        ds.setInsertSql(R"(execute procedure "Azs_IU"(:"AzsId", :"Name", :"Owner"))");
        ds.setUpdateSql(
            R"(update "Azs" set "AzsId" = :"AzsId", "Name" = :"Name", "Owner" = :"Owner" where "AzsId" = :"OLD_AzsId")");
        ds.setDeleteSql(R"(execute procedure "Azs_DEL"(:"OLD_AzsId"))");
        ds.setRefreshSql(R"(select "AzsId", "Name", "Owner" from "Azs" where "AzsId" = :"AzsId")");
        ds.setGenerator("GEN_Id", "AzsId");
        ds.setRequired("Name");
        ds.open();
    }

    QStringList stored()
    {
        Transaction tr(database);
        QStringList names;
        for (const Record &r : selectAll(tr, R"(select "AzsId", "Name", "Owner" from "Azs" order by "AzsId")"))
            names << QStringLiteral("%1 %2 %3").arg(r.asInteger("AzsId")).arg(r.asString("Name"), r.asString("Owner"));
        return names;
    }

    Transaction setup{database};
    Transaction read{database};
    Transaction update{database};
    DataSet ds{read};
};

}  // namespace

TEST_F(DataSetTest, InsertTakesKeyFromGeneratorAndChecksRequiredFields)
{
    ASSERT_EQ(ds.rowCount(), 2);
    ds.append();
    EXPECT_EQ(ds.state(), DataSet::State::Insert);
    EXPECT_TRUE(ds.value("AzsId").isNull());
    ds.setValue("Owner", QStringLiteral(""));
    EXPECT_THROW(ds.post(), Exception);  // "Name" required
    EXPECT_EQ(ds.state(), DataSet::State::Insert);
    ds.setValue("name", QStringLiteral("Новая"));
    ds.post();
    update.commit();
    EXPECT_EQ(ds.state(), DataSet::State::Browse);
    ASSERT_EQ(ds.rowCount(), 3);
    EXPECT_EQ(ds.currentRow(), 2);
    const int key = ds.record().asInteger("AzsId");
    EXPECT_GT(key, 0);
    EXPECT_TRUE(stored().contains(QStringLiteral("%1 Новая ").arg(key)));
    // The key was taken before the post: the generator has moved past it.
    Transaction tr(database);
    EXPECT_GT(genId(tr, "GEN_Id"), key);
}

TEST_F(DataSetTest, EditBindsOldKeyAndCancelRestores)
{
    ASSERT_TRUE(ds.locate("azsid", 6));
    ds.edit();
    ds.setValue("Name", QStringLiteral("Изменена"));
    ds.cancel();
    EXPECT_EQ(ds.record().asString("Name"), QStringLiteral("Станция 6"));

    ds.edit();
    ds.setValue("AzsId", 60);  // the key itself changes: the row is found by its old key
    ds.setValue("Owner", QStringLiteral("Иванов"));
    EXPECT_EQ(ds.oldValue("AzsId").toInt(), 6);
    ds.post();
    update.commit();
    EXPECT_EQ(stored(), QStringList({"5 Станция 5 ", "60 Станция 6 Иванов"}));
}

TEST_F(DataSetTest, DeleteRefreshAndLocate)
{
    EXPECT_TRUE(ds.locate("Name", QStringLiteral("станция 5")));  // without regard to case
    EXPECT_EQ(ds.currentRow(), 0);
    EXPECT_TRUE(ds.locate("Name", QStringLiteral("СТАНЦИЯ"), true));
    EXPECT_FALSE(ds.locate("Name", QStringLiteral("Нет")));
    EXPECT_THROW(ds.locate("Nope", 1), Error);

    ds.remove();
    update.commit();
    EXPECT_EQ(ds.rowCount(), 1);
    EXPECT_EQ(stored(), QStringList({"6 Станция 6 "}));

    // Another writer changes the row; refresh reads it again.
    Transaction other(database);
    Query q(other, R"(update "Azs" set "Owner" = 'Петров' where "AzsId" = 6)");
    q.exec();
    other.commit();
    ASSERT_TRUE(ds.locate("AzsId", 6));
    ds.refresh();
    EXPECT_EQ(ds.record().asString("Owner"), QStringLiteral("Петров"));
    // A row gone from the database leaves the data set on refresh.
    executeProcedure(other, "Azs_DEL", {6});
    other.commit();
    ds.refresh();
    EXPECT_EQ(ds.rowCount(), 0);
    EXPECT_EQ(ds.currentRow(), -1);
}

// A record editor reloads from the current record while it follows a
// removal: deleting the last rows, the current row always names a held row.
TEST_F(DataSetTest, ObserversOfARemovalSeeAHeldCurrentRow)
{
    struct Watcher : DataSetObserver {
        QStringList seen;
        void dataSetChanged(DataSet &d, const DataSetChange &change) override
        {
            if (change.kind != DataSetChange::Kind::RowRemoved) return;
            EXPECT_LT(d.currentRow(), d.rowCount());
            seen << (d.currentRow() >= 0 ? d.record().asString("Name") : QStringLiteral("-"));
        }
    } watcher;
    ds.addObserver(&watcher);
    ASSERT_TRUE(ds.locate("AzsId", 6));
    ds.remove();
    ds.remove();
    ds.removeObserver(&watcher);
    EXPECT_EQ(watcher.seen, QStringList({QStringLiteral("Станция 5"), QStringLiteral("-")}));
    EXPECT_EQ(ds.currentRow(), -1);
}

TEST_F(DataSetTest, KeyOnInsertAndAutoCommit)
{
    ds.setGenerator("GEN_Id", "AzsId", DataSet::KeyMoment::OnInsert);
    ds.setAutoCommit(true);
    ds.append();
    const QVariant key = ds.value("AzsId");
    ASSERT_FALSE(key.isNull());  // known as soon as the row is started
    ds.setValue("Name", QStringLiteral("Сразу"));
    ds.post();
    EXPECT_EQ(ds.record().value("AzsId"), key);
    EXPECT_TRUE(update.isActive());  // a retaining commit keeps it going
    // Committed: another attachment sees the row at once.
    Database other;
    other.attach(params);
    Transaction tr(other);
    Query q(tr, R"(select "Name" from "Azs" where "AzsId" = :id)");
    q.setParam("id", key);
    q.exec();
    ASSERT_TRUE(q.hasRow());
    EXPECT_EQ(q.record().asString("Name"), QStringLiteral("Сразу"));
}

TEST_F(DataSetTest, ReopenShowsOthersWorkAndKeepsTheCurrentRow)
{
    ASSERT_TRUE(ds.locate("AzsId", 6));
    executeProcedure(setup, "Azs_IU", {1, QStringLiteral("Первая"), QString()});
    setup.commit();
    read.commit();  // a read-committed reader sees it anyway; a fresh start proves nothing is cached
    ds.reopen();
    EXPECT_EQ(ds.rowCount(), 3);
    EXPECT_EQ(ds.record().asInteger("AzsId"), 6);
    EXPECT_EQ(ds.currentRow(), 2);
}

TEST_F(DataSetTest, FailedPostKeepsTheEditAndStateRules)
{
    ds.edit();
    ds.setValue("Name", QStringLiteral("Очень длинное название станции, больше тридцати"));
    EXPECT_THROW(ds.post(), Error);  // the server refuses the long text
    EXPECT_EQ(ds.state(), DataSet::State::Edit);
    EXPECT_THROW(ds.next(), Error);  // no moving away from unposted changes
    ds.cancel();
    EXPECT_THROW(ds.setValue("Name", QStringLiteral("x")), Error);  // not in Edit
    EXPECT_TRUE(ds.next());
    EXPECT_FALSE(ds.next());
}

// A post that commits its own write, failing at any one of its calls: a
// failure up to the commit leaves nothing stored, not even for a later
// commit of the same transaction, and the row still to be saved; a failure
// after it (reading the row back) says that the row stands.
TEST_F(DataSetTest, ACommittingPostIsWholeOrSaysItStoodAtEveryCall)
{
    ds.setAutoCommit(true);
    const auto countOf = [&](const QString &name) {
        Transaction tr(database);
        return selectAll(tr, R"(select 1 from "Azs" where "Name" = :n)", {{QStringLiteral("n"), name}}).size();
    };
    int afterCommit = 0;
    for (const auto kind : {callfaults::Kind::LostConnection, callfaults::Kind::Cancelled}) {
        // Call after call until the post has no call left to fail.
        for (qint64 at = 1; at < 100; ++at) {
            SCOPED_TRACE("fault at call " + std::to_string(at));
            const QString name = QStringLiteral("Станция %1-%2").arg(int(kind)).arg(at);
            ds.append();
            ds.setValue("Name", name);
            callfaults::arm(at, kind);
            bool stood = false, failed = false;
            try {
                ds.post();
            } catch (const AfterCommitError &e) {
                stood = true;
                EXPECT_TRUE(e.shownText().startsWith(QStringLiteral("Запись сохранена, но")))
                    << e.shownText().toStdString();
            } catch (const Error &) {
                failed = true;
            }
            const bool struck = callfaults::struck();
            callfaults::disarm();
            update.commit();
            if (!struck) {
                EXPECT_FALSE(stood || failed);
                EXPECT_EQ(countOf(name), 1);
                EXPECT_GT(at, 3);
                break;
            }
            // A call whose failure nothing needs (freeing a statement) may
            // fail unseen: the row is stored as if it had not.
            EXPECT_EQ(countOf(name), failed ? 0 : 1);
            EXPECT_EQ(ds.state(), failed ? DataSet::State::Insert : DataSet::State::Browse);
            if (failed) {
                // Saved again, it is stored once.
                ds.post();
                EXPECT_EQ(countOf(name), 1);
            }
            afterCommit += stood ? 1 : 0;
        }
    }
    EXPECT_GT(afterCommit, 0);
}
