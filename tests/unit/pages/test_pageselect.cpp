// The page's selects built from its template and sorts: the order of each
// sorting field, the plan that holds the engine to a sort's index (made
// from the engine's own plan of the select over a database made from the
// schema) in its own macro, and the group walk of a lookup sort. The
// statements are read as text and run: the rows come as plain SQL orders
// them, and the engine sorts nothing where an index is named.

#include "pages/pageselect.h"
#include "platform/base/exception.h"
#include "tests/unit/pages/journaldbtest.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// The journal with a lookup joined, as the journal pages read it.
const QString kTemplate = QStringLiteral(R"(select t."TransId" from "CardTransaction" t
left join "Azs" a on a."AzsId" = t."AzsId"
where 1=1 @wh @plan order by @sort)");

const QString kPeriod = QStringLiteral(R"( and t."Date" >= :f and t."Date" < :t)");

TPageSorts JournalSorts()
{
    TPageSorts s;
    s.Key = QStringLiteral(R"(t."TransId")");
    s.Expressions = {
        {QStringLiteral("Date"), {QStringLiteral(R"(t."Date")")}},
        {QStringLiteral("AzsName"),
         {QStringLiteral(R"(upper(a."Name"))"), QStringLiteral(R"(t."AzsId")"), QStringLiteral(R"(t."Date")")}},
        // The index holds the key after the volume: no key after it.
        {QStringLiteral("Volume"), {QStringLiteral(R"(t."Volume")"), QStringLiteral(R"(t."TransId")")}},
    };
    s.Groups.insert(QStringLiteral("AzsName"),
                    {QStringLiteral(R"(select "AzsId", upper("Name") from "Azs")"), QStringLiteral(R"(t."AzsId")"),
                     QStringLiteral("IX_CardTransaction_AzsDate"), QStringLiteral("IX_CardTransaction_AzsDateDesc")});
    s.Keyed.insert(QStringLiteral("Volume"),
                   {QStringLiteral("IX_CardTransaction_VolumeId"), QStringLiteral("IX_CardTransaction_VolumeIdDesc")});
    return s;
}

class PageSelectTest : public JournalDbTest {
protected:
    QString Plan(const QString &sql)
    {
        db::Query q(*tr, sql);
        return q.plan();
    }

    QList<qint64> Keys(const QString &sql, QVariantHash params)
    {
        db::Query q(*tr, sql);
        for (auto it = params.cbegin(); it != params.cend(); ++it) q.setParam(it.key(), it.value());
        q.open();
        QList<qint64> keys;
        while (q.next()) keys << q.record().value(0).toLongLong();
        return keys;
    }

    const QVariantHash periodParams{{QStringLiteral("f"), QDateTime(QDate(2024, 1, 1), QTime(10, 0))},
                                    {QStringLiteral("t"), QDateTime(QDate(2024, 1, 2), QTime(4, 0))}};
};

TEST_F(PageSelectTest, EachFieldSortsByItsTermsThenTheKey)
{
    const TPageSelectBuilder selects(kTemplate, JournalSorts(), db::DataSet::FetchMode::OnDemand);
    const struct {
        const char *field;
        bool descending;
        const char *orderBy;
    } cases[] = {
        {"Date", false, R"(t."Date" ASC, t."TransId" ASC)"},
        {"Date", true, R"(t."Date" DESC, t."TransId" DESC)"},
        {"AzsName", false, R"(upper(a."Name") ASC, t."AzsId" ASC, t."Date" ASC, t."TransId" ASC)"},
        {"Volume", true, R"(t."Volume" DESC, t."TransId" DESC)"},
        {"Money", false, R"("Money" ASC, t."TransId" ASC)"},
    };
    for (const auto &c : cases) {
        const QString field = QString::fromLatin1(c.field);
        EXPECT_EQ(selects.OrderBy(field, c.descending), QString::fromUtf8(c.orderBy)) << c.field;
        // Not a keyed sort: the select is the template with the filter and the order, the plan left to the engine.
        if (field == QLatin1String("Volume")) continue;
        const TPageSelect select = selects.Select(*tr, {{QStringLiteral("wh"), kPeriod}}, field, c.descending);
        EXPECT_EQ(select.Plan, QString()) << c.field;
        EXPECT_EQ(select.Text(), QString(kTemplate)
                                     .replace(QStringLiteral("@wh"), kPeriod)
                                     .replace(QStringLiteral("@plan"), QString())
                                     .replace(QStringLiteral("@sort"), QString::fromUtf8(c.orderBy)))
            << c.field;
    }
    // No sort yet: the template as it stands.
    EXPECT_TRUE(selects.Select(*tr, {{QStringLiteral("wh"), QString()}}, {}, false)
                    .Text()
                    .endsWith(QStringLiteral("where 1=1   order by ")));
}

// A keyed sort's plan goes into @plan, between the filter and the order, and
// holds the engine to the index: it sorts nothing and the rows come as the
// plain order gives them.
TEST_F(PageSelectTest, AKeyedSortReadsThroughItsIndex)
{
    const TPageSelectBuilder selects(kTemplate, JournalSorts(), db::DataSet::FetchMode::OnDemand);
    for (const bool withPeriod : {false, true}) {
        const QString where = withPeriod ? kPeriod : QString();
        const QVariantHash params = withPeriod ? periodParams : QVariantHash();
        for (const bool descending : {false, true}) {
            const QString what = QStringLiteral("%1%2").arg(descending ? QStringLiteral("desc") : QStringLiteral("asc"),
                                                            withPeriod ? QStringLiteral(" period") : QString());
            const TPageSelect select =
                selects.Select(*tr, {{QStringLiteral("wh"), where}}, QStringLiteral("Volume"), descending);
            const QString sql = select.Text();
            if (!select.Plan.isEmpty()) {
                EXPECT_TRUE(select.Plan.startsWith(QStringLiteral("PLAN "))) << qPrintable(select.Plan);
                EXPECT_TRUE(sql.contains(where + u' ' + select.Plan + QStringLiteral(" order by ")))
                    << qPrintable(what) << "\n"
                    << qPrintable(sql);
            }
            const QString plan = Plan(sql);
            EXPECT_FALSE(plan.contains(QStringLiteral("SORT"))) << qPrintable(what) << "\n" << qPrintable(plan);
            const QString index = descending ? QStringLiteral("IX_CardTransaction_VolumeIdDesc")
                                             : QStringLiteral("IX_CardTransaction_VolumeId");
            EXPECT_TRUE(plan.contains(QStringLiteral("T ORDER ") + index)) << qPrintable(what) << "\n"
                                                                           << qPrintable(plan);
            const QString dir = descending ? QStringLiteral("desc") : QStringLiteral("asc");
            const QString plain =
                QStringLiteral(
                    R"(select t."TransId" from "CardTransaction" t where 1=1 %1 order by t."Volume" %2, t."TransId" %2)")
                    .arg(where, dir);
            const QList<qint64> expected = Keys(plain, params);
            ASSERT_GT(expected.size(), 100) << qPrintable(what);
            EXPECT_EQ(Keys(sql, params), expected) << qPrintable(what);
        }
    }
}

// A lookup sort on a page read on demand walks the lookup's keys in the
// lookup's order and reads each key's rows through the journal's index:
// the walk gives every row once, in the plain select's order.
TEST_F(PageSelectTest, ALookupSortWalksItsKeysInOrder)
{
    // A station without rows and one named so that it comes first.
    exec(R"(insert into "Azs" ("AzsId", "Name") values (7, 'Aaa'))");
    const TPageSelectBuilder selects(kTemplate, JournalSorts(), db::DataSet::FetchMode::OnDemand);
    for (const bool descending : {false, true}) {
        const QString what = descending ? QStringLiteral("desc") : QStringLiteral("asc");
        const db::DataSet::GroupedSelect grouped =
            selects.Grouped(*tr, {{QStringLiteral("wh"), kPeriod}}, QStringLiteral("AzsName"), descending);
        ASSERT_FALSE(grouped.isEmpty()) << qPrintable(what);
        for (const QString &rows : {grouped.rows, grouped.nullRows}) {
            EXPECT_FALSE(Plan(rows).contains(QStringLiteral("SORT"))) << qPrintable(rows);
            EXPECT_TRUE(rows.contains(kPeriod)) << qPrintable(rows);
        }
        QList<qint64> walked;
        db::Query groups(*tr, grouped.groups);
        groups.open();
        while (groups.next()) {
            const QVariant key = groups.record().value(0);
            QVariantHash params = periodParams;
            if (key.isNull()) {
                walked << Keys(grouped.nullRows, params);
            } else {
                params.insert(QStringLiteral("GROUP_KEY"), key);
                walked << Keys(grouped.rows, params);
            }
        }
        const QString plain =
            QString(kTemplate)
                .replace(QStringLiteral("@wh"), kPeriod)
                .replace(QStringLiteral("@plan"), QString())
                .replace(QStringLiteral("@sort"), selects.OrderBy(QStringLiteral("AzsName"), descending));
        const QList<qint64> expected = Keys(plain, periodParams);
        ASSERT_GT(expected.size(), 100);
        EXPECT_EQ(walked, expected) << qPrintable(what);
    }
    // Read at once, or not a lookup's sort: no walk.
    const TPageSelectBuilder all(kTemplate, JournalSorts(), db::DataSet::FetchMode::All);
    EXPECT_TRUE(all.Grouped(*tr, {{QStringLiteral("wh"), kPeriod}}, QStringLiteral("AzsName"), false).isEmpty());
    EXPECT_TRUE(selects.Grouped(*tr, {{QStringLiteral("wh"), kPeriod}}, QStringLiteral("Date"), false).isEmpty());
}

// A template that has no place for the plan its sorts need is an error, not
// a select the engine sorts whole.
TEST_F(PageSelectTest, AnIndexSortNeedsThePlansPlace)
{
    QString withoutPlan = kTemplate;
    withoutPlan.remove(QStringLiteral("@plan"));
    const TPageSelectBuilder selects(withoutPlan, JournalSorts(), db::DataSet::FetchMode::OnDemand);
    EXPECT_THROW(selects.Select(*tr, {{QStringLiteral("wh"), kPeriod}}, QStringLiteral("Volume"), false), Exception);
    EXPECT_THROW(selects.Grouped(*tr, {{QStringLiteral("wh"), kPeriod}}, QStringLiteral("AzsName"), false), Exception);
    // Sorts without an index read as before.
    EXPECT_NO_THROW(Keys(selects.Select(*tr, {{QStringLiteral("wh"), kPeriod}}, QStringLiteral("Date"), false).Text(),
                         periodParams));
}

}  // namespace
