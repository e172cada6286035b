// The journal's footers read from the day totals must be what the
// transactions themselves sum to, for any period the filter can give.

#include "core/daymerge.h"
#include "core/schema/schema.h"
#include "pages/transactiontotals.h"
#include "tests/support/journal.h"
#include "tests/support/schemadbtest.h"

#include <gtest/gtest.h>

namespace {

// Turns an ISO text with milliseconds into a time; an empty text gives an invalid time, which both
// plainSums and ReadTransactionTotals take as an open end of the period.
QDateTime At(const char *text) { return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs); }

struct Period {
    const char *name;
    const char *from;  // empty: open
    const char *to;    // the last instant taken in, as the filter gives it
};

class TransactionTotalsTest : public SchemaDbTest {
protected:
    void SetUp() override
    {
        SchemaDbTest::SetUp();
        testsupport::seedJournalDictionaries(*tr);
        // One a minute from 2024-01-01 00:00 to 2024-01-04 11:19.
        testsupport::seedJournal(*tr, 5000);
        // A day's rows changed and taken away after they were stored.
        exec(R"(update "CardTransaction" set "Volume" = "Volume" + 1000 where "Date" = '2024-01-02 10:15')");
        // The update and the delete come after the rows were seeded, so stored day totals that do
        // not follow later changes would no longer match the transactions.
        exec(R"(delete from "CardTransaction" where "Date" between '2024-01-03 05:00' and '2024-01-03 06:00')");
        // Commits the seeded and changed rows while keeping tr open for the queries of the test.
        tr->commitRetaining();
    }

    // The reference sums, read straight from the transactions with both ends inclusive, as the
    // filter gives them; an invalid end adds no condition, so "up to a day's end" gives 1 = 1 and
    // "Date" <= :t.
    TTransactionTotals plainSums(const QDateTime &from, const QDateTime &to)
    {
        QString where = QStringLiteral("1 = 1");
        QVariantHash params;
        if (from.isValid()) {
            where += QStringLiteral(R"( and "Date" >= :f)");
            params[QStringLiteral("f")] = from;
        }
        if (to.isValid()) {
            where += QStringLiteral(R"( and "Date" <= :t)");
            params[QStringLiteral("t")] = to;
        }
        const QString from_ = QStringLiteral(R"( from "CardTransaction" where )") + where;
        TTransactionTotals sums;
        sums.Count = scalar(QStringLiteral("select count(*)") + from_, params).toLongLong();
        // A sum over no rows is null, and a null QVariant reads as 0, so "ends before it begins"
        // and "before the first row" expect a count of 0 and sums of 0.
        sums.Volume = scalar(QStringLiteral(R"(select sum("Volume"))") + from_, params).toDouble();
        sums.Money = scalar(QStringLiteral(R"(select sum("Money"))") + from_, params).toDouble();
        return sums;
    }

    void expectAllPeriodsAgree()
    {
        // The periods mix open ends, midnights and bounds inside a day, plus a reversed period and
        // one before any row, so that both whole days and partial days are read.
        const Period periods[] = {
            {"everything", "", ""},
            {"from a midnight", "2024-01-02T00:00:00.000", ""},
            {"from within a day", "2024-01-02T10:15:00.000", ""},
            {"up to a day's end", "", "2024-01-02T23:59:59.999"},
            {"up to within a day", "", "2024-01-02T12:30:59.999"},
            {"whole days", "2024-01-02T00:00:00.000", "2024-01-03T23:59:59.999"},
            {"part days around a whole one", "2024-01-01T10:15:00.000", "2024-01-03T12:30:59.999"},
            {"within one day", "2024-01-02T10:15:00.000", "2024-01-02T12:30:59.999"},
            {"two part days side by side", "2024-01-02T10:15:00.000", "2024-01-03T12:30:59.999"},
            {"the first minute of a day", "2024-01-02T00:00:00.000", "2024-01-02T00:00:59.999"},
            {"the last minute of a day", "2024-01-02T23:59:00.000", "2024-01-02T23:59:59.999"},
            {"ends before it begins", "2024-01-03T00:00:00.000", "2024-01-02T23:59:59.999"},
            {"before the first row", "2023-12-01T00:00:00.000", "2023-12-31T23:59:59.999"},
        };
        for (const Period &p : periods) {
            const QDateTime from = At(p.from), to = At(p.to);
            const TTransactionTotals expected = plainSums(from, to);
            const TTransactionTotals read = ReadTransactionTotals(*tr, from, to);
            EXPECT_EQ(read.Count, expected.Count) << p.name;
            // Sums of doubles added in a different order can differ in their last bits, hence a
            // tolerance rather than equality.
            EXPECT_NEAR(read.Volume, expected.Volume, 1e-6) << p.name;
            EXPECT_NEAR(read.Money, expected.Money, 1e-6) << p.name;
        }
    }
};

TEST_F(TransactionTotalsTest, PeriodsAgreeWithTheTransactionsBeforeAndAfterTheDaysAreFolded)
{
    // Over 5000 day rows before merging means the first pass reads unmerged rows; after merging at
    // most 4 remain, one for each day the seeded minutes cover, and the same periods must still
    // agree.
    ASSERT_GT(count(QStringLiteral(R"("CardTransactionDay")")), 5000);
    expectAllPeriodsAgree();
    MergeTransactionDays(database);
    // Commits the merge so that the second pass reads the folded rows.
    tr->commitRetaining();
    ASSERT_LE(count(QStringLiteral(R"("CardTransactionDay")")), 4);
    expectAllPeriodsAgree();
}

}  // namespace
