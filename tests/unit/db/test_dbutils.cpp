/*
 * Checks the helpers that fill combo boxes from a select, and the filter builders that turn an
 * operator's choices into SQL text plus bound values, on the schema database. SetUp writes three
 * stations whose order by key differs from their order by upper-cased name, and one tank at
 * station 17. It also writes four sales there whose clients repeat, differ only in case or hold an
 * apostrophe. Filter tests put each condition's text into a macro of a select and then bind its
 * values on that same query.
 */
#include "tests/support/schemadbtest.h"

#include "core/dbutils.h"
#include "core/widgets/listfillers.h"

#include "platform/db/query.h"

#include <QComboBox>

namespace {

// Sorted on upper(Name), 'юг' comes after 'Восток' and 'Запад', though by key it comes first; the
// tests tell the two orders apart.
const QString kStations = QStringLiteral(R"(select "AzsId", "Name" from "Azs" order by upper("Name"))");

class ListTest : public SchemaDbTest {
protected:
    void SetUp() override
    {
        SchemaDbTest::SetUp();
        exec(R"(insert into "Azs" ("AzsId", "Name") values (17, 'юг'))");
        exec(R"(insert into "Azs" ("AzsId", "Name") values (18, 'Восток'))");
        exec(R"(insert into "Azs" ("AzsId", "Name") values (19, 'Запад'))");
        exec(R"(insert into "Fuel" ("FuelId", "FuelNo", "FuelName") values (20, 92, 'А-92'))");
        exec(R"(insert into "Organization" ("OrgId", "Name") values (21, 'Орг'))");
        exec(R"(insert into "Tank" ("TankId", "TankNo", "AzsId", "FuelId", "TotalHeight", "TotalVolume", "MinLevel")
                values (22, 1, 17, 20, 2000, 10000, 100))");
        // All four sales are stamped now at station 17. Any period around now therefore selects
        // 'юг', and any period ending yesterday selects nothing.
        for (const char *client : {"Сидоров", "O'Brien", "сидоров", "Сидоров"})
            execArgs(R"(insert into "FuelSale" ("Id", "AzsId", "TankId", "OrgId", "Date", "Client", "FuelId", "Volume")
                    values (gen_id(GEN_FuelOper_Id, 1), 17, 22, 21, current_timestamp, ?, 20, 10))",
                     {QString::fromUtf8(client)});
    }

    static QStringList texts(const QComboBox &c)
    {
        QStringList t;
        for (int i = 0; i < c.count(); ++i) t << c.itemText(i);
        return t;
    }

    // Names of the stations that a filter selects.
    QStringList filtered(const TSqlConditions &f, const QString &from = QStringLiteral(R"("Azs" a)"))
    {
        // The condition text replaces @wh after a constant true test. An empty filter therefore
        // keeps every station, listed by key: 'юг', 'Восток', 'Запад'.
        db::Query q(*tr, QStringLiteral(R"(select a."Name" from %1 where 1=1 @wh order by a."AzsId")").arg(from));
        q.setMacro("wh", f.Text());
        f.Bind(q);
        q.open();
        QStringList names;
        while (q.next()) names << q.record().asString("Name");
        return names;
    }
};

}  // namespace

TEST_F(ListTest, FillComboBoxKeepsKeysInStatementOrder)
{
    QComboBox combo;
    // The arguments are the key column, the text column and whether to add '-все-'. That entry
    // carries key 0 and is chosen; the others keep their key from column 0, in statement order.
    FillComboBox(*tr, &combo, kStations, 0, 1, true);
    EXPECT_EQ(texts(combo), QStringList({"-все-", "Восток", "Запад", "юг"}));
    EXPECT_EQ(combo.currentIndex(), 0);
    EXPECT_EQ(combo.itemData(0).toInt(), 0);
    EXPECT_EQ(combo.itemData(1).toInt(), 18);
    EXPECT_EQ(combo.itemData(3).toInt(), 17);

    // A second fill replaces the entries; without AddAll nothing is chosen.
    FillComboBox(*tr, &combo, QStringLiteral(R"(select "FuelName" from "Fuel")"), 0, 0, false);
    // With key and text from the same column, no item data is stored, and without the extra entry
    // nothing is selected.
    EXPECT_EQ(texts(combo), QStringList({"А-92"}));
    EXPECT_FALSE(combo.itemData(0).isValid());
    EXPECT_EQ(combo.currentIndex(), -1);

    FillComboBox(*tr, &combo, QStringLiteral(R"(select "AzsId", "Name" from "Azs" where 1=0)"), 0, 1, true);
    EXPECT_EQ(texts(combo), QStringList({"-все-"}));
    EXPECT_EQ(combo.currentIndex(), 0);
}

// The chosen entry reaches the statement as a bound value: its key, or for
// a list without keys its text, apostrophes and all.
TEST_F(ListTest, AddComboConditionBindsTheChosenEntry)
{
    // Returns the first column of the first row, or -1 when there is none.
    const auto count = [this](const QString &sql, const TSqlConditions &filter) {
        db::Query q(*tr, sql + filter.Text());
        filter.Bind(q);
        q.open();
        return q.next() ? q.record().value(0).toInt() : -1;
    };
    QComboBox combo;
    FillComboBox(*tr, &combo, kStations, 0, 1, true);
    TSqlConditions all;
    // With '-все-' chosen, no condition is added and the call returns false.
    EXPECT_FALSE(AddComboCondition(all, QStringLiteral(R"(a."AzsId")"), &combo));
    EXPECT_TRUE(all.IsEmpty());
    combo.setCurrentIndex(3);
    TSqlConditions one;
    EXPECT_TRUE(AddComboCondition(one, QStringLiteral(R"(a."AzsId")"), &combo));
    // Index 3 is 'юг', key 17, which must reach the query bound, not written into the condition.
    EXPECT_FALSE(one.Text().contains(QStringLiteral("17")));
    EXPECT_EQ(count(QStringLiteral(R"(select count(*) from "Azs" a where 1=1)"), one), 1);

    FillComboBox(*tr, &combo, QStringLiteral(R"(select distinct "Client" from "FuelSale" order by 1)"), 0, 0, true);
    combo.setCurrentIndex(combo.findText("O'Brien"));
    TSqlConditions client;
    // This list has no keys, so the chosen client's text is bound. The apostrophe in O'Brien would
    // break a condition that wrote the text in.
    EXPECT_TRUE(AddComboCondition(client, QStringLiteral(R"(s."Client")"), &combo));
    EXPECT_FALSE(client.Text().contains(QStringLiteral("Brien")));
    EXPECT_EQ(count(QStringLiteral(R"(select count(*) from "FuelSale" s where 1=1)"), client), 1);
    QComboBox empty;
    TSqlConditions none;
    // An empty box has no chosen entry and adds nothing.
    EXPECT_FALSE(AddComboCondition(none, QStringLiteral(R"(s."Client")"), &empty));
}

TEST_F(ListTest, FillItemsLeavesTheTextAndFillClientsListsDistinctNames)
{
    QComboBox box;
    box.setEditable(true);
    box.setEditText(QStringLiteral("введено"));
    int changed = 0;
    QObject::connect(&box, &QComboBox::currentTextChanged, [&] { ++changed; });
    // Entries are replaced, but the typed text stays, no item becomes selected and
    // currentTextChanged is not emitted.
    FillItems(*tr, &box, kStations, 0, 1, true);
    EXPECT_EQ(texts(box), QStringList({"-все-", "Восток", "Запад", "юг"}));
    EXPECT_EQ(box.itemData(2).toInt(), 19);
    EXPECT_EQ(box.currentText(), QStringLiteral("введено"));
    EXPECT_EQ(box.currentIndex(), -1);
    EXPECT_EQ(changed, 0);

    FillClients(*tr, &box);
    EXPECT_EQ(texts(box).size(), 3);  // "Сидоров" twice in the journal, once here
    // Distinct names keep 'сидоров' apart from 'Сидоров', giving three, with O'Brien first.
    EXPECT_EQ(texts(box).first(), QStringLiteral("O'Brien"));
    EXPECT_EQ(box.currentText(), QStringLiteral("введено"));
    FillSuppliers(*tr, &box);
    // FillSuppliers finds nothing here and leaves the box with no entries, though it held clients
    // before.
    EXPECT_EQ(box.count(), 0);
}

TEST_F(ListTest, FilterBindsOperatorTextInsteadOfWritingIt)
{
    TSqlConditions f;
    // Text that is blank after trimming adds no condition and returns false.
    EXPECT_FALSE(f.AddLike(R"(a."Name")", QStringLiteral("   ")));
    EXPECT_TRUE(f.IsEmpty());
    EXPECT_EQ(filtered(f), QStringList({"юг", "Восток", "Запад"}));

    // Case-insensitive, whole value unless the text holds wildcards.
    EXPECT_TRUE(f.AddLike(R"(a."Name")", QStringLiteral("  ЮГ ")));
    // Surrounding spaces are dropped, and 'ЮГ' matches 'юг' as the whole value.
    EXPECT_EQ(filtered(f), QStringList({"юг"}));
    f.Clear();
    f.AddLike(R"(a."Name")", QStringLiteral("за%"));
    EXPECT_EQ(filtered(f), QStringList({"Запад"}));

    // Text longer than the column matches nothing; it does not fail.
    f.Clear();
    f.AddLike(R"(a."Name")", QString(300, u'Я'));
    EXPECT_EQ(filtered(f), QStringList());

    // Text that would change a statement written into it matches nothing.
    for (const char *attack : {"' or ''='", "x' or 1=1 --", "?1", "@wh", ":flt1"}) {
        TSqlConditions g;
        g.AddLike(R"(a."Name")", QString::fromUtf8(attack));
        // Each string must be absent from the condition, looked for in upper case. Bound as a
        // plain value, it matches no station.
        EXPECT_FALSE(g.Text().contains(QString::fromUtf8(attack).toUpper())) << attack;
        EXPECT_EQ(filtered(g), QStringList()) << attack;
    }
}

TEST_F(ListTest, FilterOnListEntriesAndPeriods)
{
    QComboBox stations;
    FillComboBox(*tr, &stations, kStations, 0, 1, true);
    TSqlConditions f;
    // ChosenListEntry of the '-все-' entry adds no condition.
    EXPECT_FALSE(f.AddListEntry(R"(a."AzsId")", ChosenListEntry(&stations)));  // "-все-"
    stations.setCurrentIndex(2);                                               // Запад, key 19
    EXPECT_TRUE(f.AddListEntry(R"(a."AzsId")", ChosenListEntry(&stations)));
    EXPECT_EQ(filtered(f), QStringList({"Запад"}));

    // An entry without a key is compared as bound text.
    QComboBox clients;
    FillComboBox(*tr, &clients, QStringLiteral(R"(select distinct "Client" from "FuelSale" order by 1)"), 0, 0, true);
    clients.setCurrentIndex(clients.findText("O'Brien"));
    TSqlConditions byClient;
    byClient.AddListEntry(R"(s."Client")", ChosenListEntry(&clients));
    // The flag before each bound switches that bound on. Here both are used, a day either side of
    // now, which holds every sale.
    byClient.AddPeriod(R"(s."Date")", true, QDateTime::currentDateTime().addDays(-1), true,
                       QDateTime::currentDateTime().addDays(1));
    EXPECT_EQ(filtered(byClient, R"("Azs" a join "FuelSale" s on s."AzsId" = a."AzsId")"), QStringList({"юг"}));
    TSqlConditions past;
    past.AddListEntry(R"(s."Client")", ChosenListEntry(&clients));
    past.AddPeriod(R"(s."Date")", false, {}, true, QDateTime::currentDateTime().addDays(-1));
    // With only an end, a day ago, and every sale newer, nothing matches.
    EXPECT_EQ(filtered(past, R"("Azs" a join "FuelSale" s on s."AzsId" = a."AzsId")"), QStringList());
}

namespace {

// A filter value is a plain value: copied and compared by what it holds.
TEST(FilterValue, CopiedAndComparedByItsConditions)
{
    TFilterValue a;
    EXPECT_TRUE(a.IsEmpty());
    // Blank text and a period with neither bound add nothing, so the value stays empty.
    EXPECT_FALSE(a.AddLike(QStringLiteral("Owner"), QStringLiteral("   "), QStringLiteral("Владелец")));
    EXPECT_FALSE(a.AddPeriod(QStringLiteral("Date"), std::nullopt, std::nullopt, QStringLiteral("Период")));
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_TRUE(a.AddLike(QStringLiteral("Owner"), QStringLiteral("O'Brien"), QStringLiteral("Владелец")));
    EXPECT_TRUE(a.AddEquals(QStringLiteral("Azs"), 2, QStringLiteral("АЗС"), QStringLiteral("Южная")));
    // Copies compare equal. One more condition on a copy makes it differ while the original stays
    // as it was.
    const TFilterValue b = a;
    EXPECT_EQ(a, b);
    TFilterValue c = a;
    c.AddDayPeriod(QStringLiteral("Date"), QDate(2026, 3, 1), std::nullopt, QStringLiteral("Период"));
    EXPECT_NE(a, c);
    // OnlyOn holds when every condition is on one of the named fields; c's Date condition makes it
    // false.
    EXPECT_TRUE(a.OnlyOn({QStringLiteral("Owner"), QStringLiteral("Azs")}));
    EXPECT_FALSE(c.OnlyOn({QStringLiteral("Owner"), QStringLiteral("Azs")}));
    ASSERT_NE(c.Find(QStringLiteral("Azs")), nullptr);
    EXPECT_EQ(ShownValue(*c.Find(QStringLiteral("Azs"))), QStringLiteral("Южная"));
    // A day period with only a start is shown as ' с ' followed by the day as dd.MM.yyyy.
    EXPECT_EQ(ShownValue(*c.Find(QStringLiteral("Date"))), QStringLiteral(" с 01.03.2026"));
    EXPECT_EQ(c.Find(QStringLiteral("Fuel")), nullptr);
    EXPECT_EQ(FilterLineHtml(TFilterValue()), QStringLiteral("   <b>Фильтр не установлен</b>"));
    TFilterValue markup;
    markup.AddLike(QStringLiteral("Owner"), QStringLiteral("<b>x</b> & ?1"), QStringLiteral("Владелец"));
    // The HTML line escapes the operator's text, so markup shows literally, while the plain line
    // keeps it as typed.
    EXPECT_EQ(FilterLineHtml(markup), QStringLiteral("  <b>Владелец: </b>&lt;b&gt;x&lt;/b&gt; &amp; ?1 "));
    EXPECT_EQ(FilterLineText(markup), QStringLiteral("Владелец: <b>x</b> & ?1"));
}

// Each condition kind on the SQL its select maps the field to, the
// operator's values bound: the stations selected against the plain ones.
TEST_F(ListTest, FilterValueWrittenOnTheMapping)
{
    // This station's name holds an apostrophe, a positional marker and a macro name, to show
    // operator text is never read as SQL.
    exec(R"(insert into "Azs" ("AzsId", "Name") values (23, 'O''Brien ?1 @wh'))");
    // Each field maps to an SQL expression, or to a whole condition of its own with ? for the
    // value, and optionally to a macro other than wh. Sold and SoldDay go into sold.
    const TFilterMapping mapping = {
        {QStringLiteral("Name"), {QStringLiteral(R"(a."Name")")}},
        {QStringLiteral("Id"), {QStringLiteral(R"(a."AzsId")")}},
        {QStringLiteral("Tank"),
         {{}, QStringLiteral(R"(exists (select 1 from "Tank" t where t."AzsId" = a."AzsId" and t."TankId" = ?))")}},
        {QStringLiteral("Sold"), {QStringLiteral(R"(s."Date")"), {}, QStringLiteral("sold")}},
        {QStringLiteral("SoldDay"), {QStringLiteral(R"(s."Date")"), {}, QStringLiteral("sold")}},
    };
    const QDate today = QDate::currentDate();
    const auto build = [](const std::function<void(TFilterValue &)> &add) {
        TFilterValue v;
        add(v);
        return v;
    };
    // With sales: the stations that sold under the conditions.
    const struct {
        const char *name;
        TFilterValue value;
        QStringList expected;
        bool sales = false;
    } cases[] = {
        {"nothing", {}, {"юг", "Восток", "Запад", "O'Brien ?1 @wh"}},
        {"like, quotes and macros as text",
         build([](TFilterValue &v) { v.AddLike("Name", "o'brien ?1 @WH", "Название"); }),
         {"O'Brien ?1 @wh"}},
        {"like with the operator's wildcard",
         build([](TFilterValue &v) { v.AddLike("Name", "%а%", "Название"); }),
         {"Запад"}},
        {"equals", build([](TFilterValue &v) { v.AddEquals("Id", 18, "АЗС", "Восток"); }), {"Восток"}},
        {"a condition of the mapping's own",
         build([](TFilterValue &v) { v.AddEquals("Tank", 22, "Резервуар", "1"); }),
         {"юг"}},
        {"a period in another macro",
         build([&](TFilterValue &v) {
             // From midnight to the last millisecond of today, the period takes in the sales
             // stamped now. The whole-day cases show an end of yesterday excludes them, while
             // today to today includes them.
             v.AddPeriod("Sold", QDateTime(today, QTime(0, 0)), QDateTime(today, QTime(23, 59, 59, 999)), "Период");
         }),
         {"юг"},
         true},
        {"whole days",
         build([&](TFilterValue &v) { v.AddDayPeriod("SoldDay", std::nullopt, today.addDays(-1), "Период"); }),
         {},
         true},
        {"whole days to today",
         build([&](TFilterValue &v) { v.AddDayPeriod("SoldDay", today, today, "Период"); }),
         {"юг"},
         true},
    };
    // Both macros come back for every value, even an empty one, so each select can name both. The
    // sales select puts @sold first and the plain one puts it last, and both work.
    for (const auto &c : cases) {
        const TFilterMacros sql = BuildFilterMacros(c.value, mapping);
        ASSERT_EQ(sql.Macros.size(), 2) << c.name;
        db::Query q(*tr,
                    c.sales ? QStringLiteral(R"(select distinct a."AzsId", a."Name" from "FuelSale" s
                                       join "Azs" a on a."AzsId" = s."AzsId" where 1=1 @sold @wh order by 1)")
                            : QStringLiteral(R"(select a."Name" from "Azs" a where 1=1 @wh @sold order by a."AzsId")"));
        q.setMacro("wh", sql.Macros.value(QStringLiteral("wh")));
        q.setMacro("sold", sql.Macros.value(QStringLiteral("sold")));
        // Values are bound only after both macros are set, on the statement's final text.
        sql.Bind(q);
        q.open();
        QStringList names;
        while (q.next()) names << q.record().asString("Name");
        QStringList expected;
        for (const QString &e : c.expected) expected << e;
        EXPECT_EQ(names, expected) << c.name;
    }
    // A condition on a field the select does not map is an error, never dropped.
    TFilterValue unknown;
    unknown.AddLike(QStringLiteral("Owner"), QStringLiteral("x"), QStringLiteral("Владелец"));
    EXPECT_THROW(BuildFilterMacros(unknown, mapping), Exception);
}

}  // namespace
