#include "tests/support/schemadbtest.h"

#include "core/dbutils.h"
#include "core/widgets/listfillers.h"

#include "platform/db/query.h"

#include <QComboBox>

namespace {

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
        for (const char *client : {"Сидоров", "O'Brien", "сидоров", "Сидоров"})
            execArgs(R"(insert into "FuelSale" ("Id", "AzsId", "TankId", "OrgId", "Date", "Client", "FuelId", "Volume")
                    values (gen_id(GEN_FuelOper_Id, 1), 17, 22, 21, current_timestamp, ?, 20, 10))",
                 {QString::fromUtf8(client)});
    }

    static QStringList texts(const QComboBox &c)
    {
        QStringList t;
        for (int i = 0; i < c.count(); ++i)
            t << c.itemText(i);
        return t;
    }

    // Names of the stations that a filter selects.
    QStringList filtered(const TSqlFilter &f, const QString &from = QStringLiteral(R"("Azs" a)"))
    {
        db::Query q(*tr, QStringLiteral(R"(select a."Name" from %1 where 1=1 @wh order by a."AzsId")").arg(from));
        q.setMacro("wh", f.Text());
        f.Bind(q);
        q.open();
        QStringList names;
        while (q.next())
            names << q.record().asString("Name");
        return names;
    }
};

}  // namespace

TEST_F(ListTest, FillComboBoxKeepsKeysInStatementOrder)
{
    QComboBox combo;
    FillComboBox(*tr, &combo, kStations, 0, 1, true);
    EXPECT_EQ(texts(combo), QStringList({"-все-", "Восток", "Запад", "юг"}));
    EXPECT_EQ(combo.currentIndex(), 0);
    EXPECT_EQ(combo.itemData(0).toInt(), 0);
    EXPECT_EQ(combo.itemData(1).toInt(), 18);
    EXPECT_EQ(combo.itemData(3).toInt(), 17);

    // A second fill replaces the entries; without AddAll nothing is chosen.
    FillComboBox(*tr, &combo, QStringLiteral(R"(select "FuelName" from "Fuel")"), 0, 0, false);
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
    const auto count = [this](const QString &sql, const TSqlFilter &filter) {
        db::Query q(*tr, sql + filter.Text());
        filter.Bind(q);
        q.open();
        return q.next() ? q.record().value(0).toInt() : -1;
    };
    QComboBox combo;
    FillComboBox(*tr, &combo, kStations, 0, 1, true);
    TSqlFilter all;
    EXPECT_FALSE(AddComboCondition(all, QStringLiteral(R"(a."AzsId")"), &combo));
    EXPECT_TRUE(all.IsEmpty());
    combo.setCurrentIndex(3);
    TSqlFilter one;
    EXPECT_TRUE(AddComboCondition(one, QStringLiteral(R"(a."AzsId")"), &combo));
    EXPECT_FALSE(one.Text().contains(QStringLiteral("17")));
    EXPECT_EQ(count(QStringLiteral(R"(select count(*) from "Azs" a where 1=1)"), one), 1);

    FillComboBox(*tr, &combo, QStringLiteral(R"(select distinct "Client" from "FuelSale" order by 1)"), 0, 0, true);
    combo.setCurrentIndex(combo.findText("O'Brien"));
    TSqlFilter client;
    EXPECT_TRUE(AddComboCondition(client, QStringLiteral(R"(s."Client")"), &combo));
    EXPECT_FALSE(client.Text().contains(QStringLiteral("Brien")));
    EXPECT_EQ(count(QStringLiteral(R"(select count(*) from "FuelSale" s where 1=1)"), client), 1);
    QComboBox empty;
    TSqlFilter none;
    EXPECT_FALSE(AddComboCondition(none, QStringLiteral(R"(s."Client")"), &empty));
}

TEST_F(ListTest, FillItemsLeavesTheTextAndFillClientsListsDistinctNames)
{
    QComboBox box;
    box.setEditable(true);
    box.setEditText(QStringLiteral("введено"));
    int changed = 0;
    QObject::connect(&box, &QComboBox::currentTextChanged, [&] { ++changed; });
    FillItems(*tr, &box, kStations, 0, 1, true);
    EXPECT_EQ(texts(box), QStringList({"-все-", "Восток", "Запад", "юг"}));
    EXPECT_EQ(box.itemData(2).toInt(), 19);
    EXPECT_EQ(box.currentText(), QStringLiteral("введено"));
    EXPECT_EQ(box.currentIndex(), -1);
    EXPECT_EQ(changed, 0);

    FillClients(*tr, &box);
    EXPECT_EQ(texts(box).size(), 3);  // "Сидоров" twice in the journal, once here
    EXPECT_EQ(texts(box).first(), QStringLiteral("O'Brien"));
    EXPECT_EQ(box.currentText(), QStringLiteral("введено"));
    FillSuppliers(*tr, &box);
    EXPECT_EQ(box.count(), 0);
}

TEST_F(ListTest, FilterBindsOperatorTextInsteadOfWritingIt)
{
    TSqlFilter f;
    EXPECT_FALSE(f.AddLike(R"(a."Name")", QStringLiteral("   ")));
    EXPECT_TRUE(f.IsEmpty());
    EXPECT_EQ(filtered(f), QStringList({"юг", "Восток", "Запад"}));

    // Case-insensitive, whole value unless the text holds wildcards.
    EXPECT_TRUE(f.AddLike(R"(a."Name")", QStringLiteral("  ЮГ ")));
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
        TSqlFilter g;
        g.AddLike(R"(a."Name")", QString::fromUtf8(attack));
        EXPECT_FALSE(g.Text().contains(QString::fromUtf8(attack).toUpper())) << attack;
        EXPECT_EQ(filtered(g), QStringList()) << attack;
    }
}

TEST_F(ListTest, FilterOnListEntriesAndPeriods)
{
    QComboBox stations;
    FillComboBox(*tr, &stations, kStations, 0, 1, true);
    TSqlFilter f;
    EXPECT_FALSE(f.AddListEntry(R"(a."AzsId")", ChosenListEntry(&stations)));  // "-все-"
    stations.setCurrentIndex(2);                              // Запад, key 19
    EXPECT_TRUE(f.AddListEntry(R"(a."AzsId")", ChosenListEntry(&stations)));
    EXPECT_EQ(filtered(f), QStringList({"Запад"}));

    // An entry without a key is compared as bound text.
    QComboBox clients;
    FillComboBox(*tr, &clients, QStringLiteral(R"(select distinct "Client" from "FuelSale" order by 1)"), 0, 0, true);
    clients.setCurrentIndex(clients.findText("O'Brien"));
    TSqlFilter byClient;
    byClient.AddListEntry(R"(s."Client")", ChosenListEntry(&clients));
    byClient.AddPeriod(R"(s."Date")", true, QDateTime::currentDateTime().addDays(-1), true,
                       QDateTime::currentDateTime().addDays(1));
    EXPECT_EQ(filtered(byClient, R"("Azs" a join "FuelSale" s on s."AzsId" = a."AzsId")"), QStringList({"юг"}));
    TSqlFilter past;
    past.AddListEntry(R"(s."Client")", ChosenListEntry(&clients));
    past.AddPeriod(R"(s."Date")", false, {}, true, QDateTime::currentDateTime().addDays(-1));
    EXPECT_EQ(filtered(past, R"("Azs" a join "FuelSale" s on s."AzsId" = a."AzsId")"), QStringList());
}
