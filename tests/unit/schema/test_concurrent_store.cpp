// Two programs storing what they read from the same terminal at once (two
// workstations on one server, or one exchange overlapping another): every
// record ends up stored exactly once, whatever the interleaving.

#include "schemafixture.h"

#include "platform/db/database.h"

#include <latch>
#include <thread>

namespace {

class ConcurrentStoreTest : public SchemaProcedureTest {
protected:
    static constexpr int kBatch = 20;
    // Bounds only a writer that never gets through; each retry waits for
    // the other writer's batch to end first.
    static constexpr int kMaxAttempts = 200;

    void SetUp() override
    {
        SchemaProcedureTest::SetUp();
        const int azs = addAzs();
        record.terminalId = addTerminal(azs);
        record.fuelId = addFuel(95, 30.5);
        record.tankId = addTank(azs, record.terminalId.toInt(), record.fuelId.toInt());
        record.pumpId = addPump(record.terminalId.toInt(), record.tankId.toInt());
        record.cardNo = QStringLiteral("01-02-03-04-05-06");
        tr->commit();
    }

    struct Writer {
        Writer(int first, int last) : first(first), last(last) {}
        int first, last;
        int conflicts = 0;
        QString error;
    };

    // Stores the records numbered first..last in batches, each batch in a
    // database transaction of its own on an attachment of its own, as an
    // exchange saves them. A batch that runs into the other writer's lock is
    // rolled back and stored again, as the next exchange reads it again.
    void Store(Writer &w, std::latch &start)
    {
        try {
            db::Database database;
            database.attach(params);
            start.arrive_and_wait();
            for (int from = w.first; from <= w.last; from += kBatch) {
                for (int attempt = 1;; ++attempt) {
                    db::Transaction batch(database);
                    try {
                        for (int no = from; no <= std::min(from + kBatch - 1, w.last); ++no)
                            db::executeProcedure(batch, QStringLiteral("Terminal_Add_Transaction"),
                                                 Numbered(no).args());
                        batch.commit();
                        break;
                    } catch (const db::Error &e) {
                        if (!e.isLockConflict() || attempt == kMaxAttempts) throw;
                        ++w.conflicts;
                    }
                }
            }
        } catch (const std::exception &e) {
            w.error = QString::fromLocal8Bit(e.what());
        }
    }

    // The record a terminal gives under this number: the same whichever
    // writer reads it.
    CardTrans Numbered(int no) const
    {
        CardTrans t = record;
        t.transNo = no;
        t.volume = 10 + no % 7;
        t.begin = QDateTime(QDate(2024, 5, 1), QTime(0, 0)).addSecs(60 * no);
        t.end = t.begin.addSecs(45);
        return t;
    }

    CardTrans record;
};

TEST_F(ConcurrentStoreTest, OverlappingBatchesOfTwoWritersStoreEveryRecordOnce)
{
    Writer a(1, 120), b(61, 180);
    std::latch start(2);
    std::thread ta([&] { Store(a, start); });
    std::thread tb([&] { Store(b, start); });
    ta.join();
    tb.join();
    ASSERT_TRUE(a.error.isEmpty()) << a.error.toStdString();
    ASSERT_TRUE(b.error.isEmpty()) << b.error.toStdString();
    RecordProperty("conflicts", a.conflicts + b.conflicts);

    // Every number once, with its own volume; and the rows that hang on a
    // stored record (two tank readings, one issue) once each.
    QMap<int, int> times;
    QMap<int, double> volumes;
    for (const db::Record &r : db::selectAll(
             *tr,
             QStringLiteral(R"(select "TerminalTransNo", "Volume" from "CardTransaction" where "TerminalId" = :t)"),
             {{"t", record.terminalId}})) {
        ++times[r.asInteger("TerminalTransNo")];
        volumes[r.asInteger("TerminalTransNo")] = r.asDouble("Volume");
    }
    for (int no = 1; no <= 180; ++no) {
        EXPECT_EQ(times.value(no), 1) << "record " << no;
        EXPECT_DOUBLE_EQ(volumes.value(no), Numbered(no).volume) << "record " << no;
    }
    EXPECT_EQ(times.size(), 180);
    EXPECT_EQ(count(QStringLiteral(R"("TankState" where "TerminalId" = :t)"), {{"t", record.terminalId}}), 360);
    EXPECT_EQ(count(QStringLiteral(R"("FuelSale")")), 180);
}

}  // namespace
