// A database made by an earlier build (no day totals, the journal's old
// time index, no text sort indexes on the fuel journals) is brought up to
// date on start-up with transactions already stored; a database that is up
// to date is left untouched.

#include "schemafixture.h"

#include "core/schema/schema.h"
#include "platform/db/script.h"
#include "tests/support/daytotals.h"
#include "tests/support/journal.h"
#include "tests/support/testdatabase.h"

#include <functional>
#include <latch>
#include <thread>

namespace {

class UpgradeTest : public SchemaProcedureTest {
protected:
    void seed()
    {
        testsupport::seedJournalDictionaries(*tr);
        testsupport::seedJournal(*tr, 2000);
        tr->commit();
    }

    void makeEarlierBuild() { daytotals::MakeEarlierBuild(database); }

    // Another workstation of the new build created the totals table and
    // its trigger, and went no further.
    void createTotalsWithoutTheirStart()
    {
        db::Transaction ddl(database);
        for (const char *name : {"CardTransactionDay", "IX_CardTransactionDay_Day", "CardTransaction_Day"}) {
            db::executeStatement(ddl, schema::SchemaStatement(QString::fromLatin1(name)));
            ddl.commit();
        }
    }

    // Transactions stored on days the journal has and on new ones.
    void storeMore()
    {
        testsupport::seedJournal(*tr, 500, 2000);
        exec(QStringLiteral(R"(insert into "CardTransaction" ("Date", "OperId", "CardId", "Volume", "Money")
                               values ('2024-06-01 12:00', 0, 1001, 40.5, 1032.75))"));
        exec(QStringLiteral(R"(update "CardTransaction" set "Volume" = "Volume" + 1 where "TransId" = 3)"));
        exec(QStringLiteral(R"(delete from "CardTransaction" where "TransId" = 4)"));
        tr->commit();
    }

    bool defined(const char *systemTable, const char *column, const char *name)
    {
        return ScalarSql(database,
                         QStringLiteral("select count(*) from %1 where %2 = :name")
                             .arg(QString::fromLatin1(systemTable), QString::fromLatin1(column)),
                         {{"name", QString::fromLatin1(name)}})
                   .toInt() == 1;
    }

    void expectUpToDate()
    {
        for (const char *index :
             {"IX_CardTransaction_DateId", "IX_CardTransaction_DateIdDesc", "IX_CardTransactionDay_Day",
              "IX_FuelSale_ClientId", "IX_FuelSale_ClientIdDesc", "IX_FuelIncome_DocId", "IX_FuelIncome_DocIdDesc",
              "IX_FuelIncome_SupplierId", "IX_FuelIncome_SupplierIdDesc"})
            EXPECT_TRUE(defined("rdb$indices", "rdb$index_name", index)) << index;
        // Nothing the schema check asks for is missing after the upgrade.
        EXPECT_EQ(schema::MissingSchemaObjects(database, true), QStringList());
        EXPECT_EQ(schema::MissingOptionalColumns(database), QStringList());
        EXPECT_FALSE(defined("rdb$indices", "rdb$index_name", "IX_CardTransaction_Date"));
        EXPECT_TRUE(defined("rdb$relations", "rdb$relation_name", "CardTransactionDay"));
        EXPECT_TRUE(defined("rdb$triggers", "rdb$trigger_name", "CardTransaction_Day"));
        EXPECT_TRUE(defined("rdb$procedures", "rdb$procedure_name", "CardTransactionDay_Merge"));
        EXPECT_EQ(daytotals::Differences(database), QStringList());
        EXPECT_LE(daytotals::MostRowsOfADay(database), 1);
    }

    // Records this attachment has inserted, updated or deleted so far, the
    // system tables' included.
    qint64 writes()
    {
        return ScalarSql(database, QStringLiteral(R"(
            select r.mon$record_inserts + r.mon$record_updates + r.mon$record_deletes
              from mon$attachments a join mon$record_stats r on r.mon$stat_id = a.mon$stat_id
             where a.mon$attachment_id = current_connection)"))
            .toLongLong();
    }

    void expectUpgradeDoesNothing()
    {
        const qint64 before = writes();
        ASSERT_GT(before, 0) << "the statistics miss this attachment's own work";
        EXPECT_EQ(schema::UpgradeDatabase(database), QStringList());
        EXPECT_EQ(writes(), before);
    }
};

class UpgradeFrom;

struct EarlierDatabase {
    const char *name;
    std::function<void(UpgradeFrom &)> make;
};

void PrintTo(const EarlierDatabase &d, std::ostream *os) { *os << d.name; }

class UpgradeFrom : public UpgradeTest, public ::testing::WithParamInterface<EarlierDatabase> {
public:
    using UpgradeTest::createTotalsWithoutTheirStart;
    using UpgradeTest::makeEarlierBuild;
    using UpgradeTest::storeMore;

    void addOldIndex()
    {
        ExecSql(database, QStringLiteral(R"(create index "IX_CardTransaction_Date" on "CardTransaction" ("Date"))"));
    }
};

TEST_P(UpgradeFrom, GetsExactTotalsAndTheTimeIndexesOnce)
{
    seed();
    GetParam().make(*this);
    EXPECT_EQ(schema::UpgradeDatabase(database), QStringList());
    expectUpToDate();

    expectUpgradeDoesNothing();
    expectUpToDate();

    // From now on the trigger keeps them.
    storeMore();
    EXPECT_EQ(daytotals::Differences(database), QStringList());
}

// Two workstations of the new build start on the same database at once:
// whatever one of them could not do, the totals count every transaction
// once, and the next start finishes the work.
TEST_P(UpgradeFrom, TwoWorkstationsAtOnceCountEveryTransactionOnce)
{
    seed();
    GetParam().make(*this);
    std::latch start(2);
    QStringList warnings[2];
    QString errors[2];
    const auto upgrade = [&](int n) {
        try {
            db::Database own;
            own.attach(params);
            start.arrive_and_wait();
            warnings[n] = schema::UpgradeDatabase(own);
        } catch (const std::exception &e) {
            errors[n] = QString::fromUtf8(e.what());
        }
    };
    std::thread first(upgrade, 0), second(upgrade, 1);
    first.join();
    second.join();
    EXPECT_EQ(errors[0] + errors[1], QString());
    EXPECT_EQ(schema::UpgradeDatabase(database), QStringList()) << qPrintable((warnings[0] + warnings[1]).join(u'\n'));
    expectUpToDate();
}

INSTANTIATE_TEST_SUITE_P(
    Schema, UpgradeFrom,
    ::testing::Values(EarlierDatabase{"EarlierBuild",
                                      [](UpgradeFrom &u) {
                                          u.makeEarlierBuild();
                                          u.storeMore();
                                      }},
                      // Transactions stored after the trigger came: in the day rows and
                      // in the journal, counted once.
                      EarlierDatabase{"StoppedAfterTheTrigger",
                                      [](UpgradeFrom &u) {
                                          u.makeEarlierBuild();
                                          u.storeMore();
                                          u.createTotalsWithoutTheirStart();
                                          u.storeMore();
                                      }},
                      // Both time indexes in place but the old one still there.
                      EarlierDatabase{"OldIndexLeftOver", [](UpgradeFrom &u) { u.addOldIndex(); }}),
    [](const ::testing::TestParamInfo<EarlierDatabase> &info) { return std::string(info.param.name); });

TEST_F(UpgradeTest, AFreshDatabaseNeedsNoUpgrade)
{
    addAzs();  // work of this attachment that the statistics must show
    tr->commit();
    expectUpgradeDoesNothing();
    expectUpToDate();
}

}  // namespace
