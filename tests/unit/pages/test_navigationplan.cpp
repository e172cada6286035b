// The plan clause a page gives the engine when it would sort a journal that
// an index reads in order: made from the engine's own plan of a sorted
// select over a database made from the schema, it is accepted, sorts
// nothing, reads the journal through the index (beside the period's own
// index when asked to keep the filter's), and the rows come as plain SQL
// orders them.

#include "pages/navigationplan.h"
#include "tests/unit/pages/journaldbtest.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

class NavigationPlanTest : public JournalDbTest {
protected:
    // The journal with a lookup joined, as the pages read it: where, plan, order.
    static QString Select(const QString &where, const QString &plan, const QString &order)
    {
        return QStringLiteral(R"(select t."TransId" from "CardTransaction" t
left join "Azs" a on a."AzsId" = t."AzsId"
where 1 = 1 %1 %2 order by %3)")
            .arg(where, plan, order);
    }

    QString Plan(const QString &sql)
    {
        db::Query q(*tr, sql);
        return q.plan();
    }

    QList<qint64> Keys(const QString &sql, const QVariantHash &params)
    {
        db::Query q(*tr, sql);
        for (auto it = params.cbegin(); it != params.cend(); ++it) q.setParam(it.key(), it.value());
        q.open();
        QList<qint64> keys;
        while (q.next()) keys << q.record().value(0).toLongLong();
        return keys;
    }
};

TEST_F(NavigationPlanTest, ASortedJournalIsReadThroughTheIndexInOrder)
{
    const QString period = QStringLiteral(R"(and t."Date" >= :f and t."Date" < :t)");
    const QVariantHash periodParams{{QStringLiteral("f"), QDateTime(QDate(2024, 1, 1), QTime(10, 0))},
                                    {QStringLiteral("t"), QDateTime(QDate(2024, 1, 2), QTime(4, 0))}};
    for (const bool withPeriod : {false, true}) {
        const QString where = withPeriod ? period : QString();
        const QVariantHash params = withPeriod ? periodParams : QVariantHash();
        for (const QString &dir : {QStringLiteral("asc"), QStringLiteral("desc")}) {
            const QString index = QStringLiteral("IX_CardTransaction_VolumeId") +
                                  (dir == QLatin1String("asc") ? QString() : QStringLiteral("Desc"));
            const QString order = QStringLiteral(R"(t."Volume" %1, t."TransId" %1)").arg(dir);
            // An order no index gives: the engine sorts, as it may with the index's too.
            const QString sorted =
                Plan(Select(where, {}, QStringLiteral(R"(t."Volume" + 0 %1, t."TransId" %1)").arg(dir)));
            ASSERT_TRUE(sorted.contains(QStringLiteral("SORT"))) << qPrintable(sorted);
            const QList<qint64> expected = Keys(Select(where, {}, order), params);
            ASSERT_GT(expected.size(), 100);
            for (const bool keepFilter : {false, true}) {
                const QString clause = NavigationPlanClause(sorted, index, keepFilter);
                const QString what = QStringLiteral("%1 %2%3%4")
                                         .arg(index, dir, withPeriod ? QStringLiteral(" period") : QString(),
                                              keepFilter ? QStringLiteral(" keeping the filter") : QString());
                ASSERT_FALSE(clause.isEmpty()) << qPrintable(what) << "\n" << qPrintable(sorted);
                const QString sql = Select(where, clause, order);
                const QString plan = Plan(sql);
                EXPECT_FALSE(plan.contains(QStringLiteral("SORT"))) << qPrintable(what) << "\n" << qPrintable(plan);
                const QString expectedAccess =
                    withPeriod && keepFilter ? QStringLiteral(R"(\bT ORDER %1 INDEX \(IX_CardTransaction_DateId\))")
                                             : QStringLiteral(R"(\bT ORDER %1(?! INDEX)\b)");
                EXPECT_TRUE(plan.contains(QRegularExpression(expectedAccess.arg(index)))) << qPrintable(what) << "\n"
                                                                                          << qPrintable(plan);
                EXPECT_EQ(Keys(sql, params), expected) << qPrintable(what);
            }
        }
    }
}

// What the engine reads so already, or cannot be rewritten, is left alone.
TEST_F(NavigationPlanTest, NothingToRewrite)
{
    const QString index = QStringLiteral("IX_CardTransaction_VolumeId");
    const QString navigated = Plan(Select({}, {}, QStringLiteral(R"(t."Volume", t."TransId")")));
    ASSERT_TRUE(navigated.contains(QStringLiteral("T ORDER IX_CardTransaction_VolumeId"))) << qPrintable(navigated);
    const struct {
        const char *name;
        QString plan;
        bool keepFilter;
    } cases[] = {
        {"navigated", navigated, false},
        {"navigated, the filter kept", navigated, true},
        {"navigated beside the filter's index, the filter kept",
         QStringLiteral("PLAN JOIN (T ORDER IX_CardTransaction_VolumeId INDEX (IX_CardTransaction_DateId), A INDEX "
                        "(PK_Azs))"),
         true},
        {"subqueries", QStringLiteral("PLAN (C INDEX (PK_Card))\nPLAN SORT (JOIN (T NATURAL, A INDEX (PK_Azs)))"),
         true},
        {"no journal", QStringLiteral("PLAN SORT (A NATURAL)"), true},
    };
    for (const auto &c : cases) EXPECT_EQ(NavigationPlanClause(c.plan, index, c.keepFilter), QString()) << c.name;
}

}  // namespace
