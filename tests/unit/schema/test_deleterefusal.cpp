// A delete refused because another row still needs the row: the
// operator's text for every foreign key of the schema, against the keys the
// database itself declares.

#include "schemafixture.h"

#include "core/deleterefusal.h"
#include "platform/base/exception.h"

#include <QMap>
#include <QSet>

#include <optional>

namespace {

// The station every case starts from: one row of each table, each with a
// key of its own (the dictionaries share one key range).
const char *const kBase[] = {
    R"(insert into "Azs" ("AzsId", "Name") values (1, 'Северная'))",
    R"(insert into "Terminal" ("TerminalId", "AzsId", "SerialNo", "Name", "Pid", "NetAdr", "Flags")
       values (2, 1, '00001', 'Т-1', '10001', 1, 3))",
    R"(insert into "Fuel" ("FuelId", "FuelNo", "FuelName") values (3, 92, 'А-92'))",
    R"(insert into "Tank" ("TankId", "TankNo", "AzsId", "TerminalId", "FuelId", "TotalHeight", "TotalVolume",
       "MinLevel") values (4, 1, 1, 2, 3, 3000, 20000, 100))",
    R"(insert into "Pump" ("PumpId", "TerminalId", "PumpNo", "NozzleNo", "TankId") values (5, 2, 1, 1, 4))",
    R"(insert into "Organization" ("OrgId", "Name") values (6, 'ООО Ромашка'))",
    R"(insert into "Card" ("CardId", "CardNo", "Owner", "OrgId") values (7, '1001', 'Иванов', 6))",
    R"(insert into "Auto" ("AutoId", "Number") values (8, 'А123ВС'))",
    R"(insert into "CardTransaction" ("TransId", "Date", "OperId", "CardId", "CardNo")
       values (9, '2024-05-01 10:00', 0, 7, '1001'))",
};

// The rows deleted, each with its key and what it is called; the rows that
// need them take the next keys of the same range.
struct Deleted {
    int key;
    const char *insert;
    const char *name;
};
const QMap<QString, Deleted> kDeleted{
    {"Azs", {100, R"(insert into "Azs" ("AzsId", "Name") values (100, 'Южная'))", "АЗС «Южная»"}},
    {"Terminal",
     {200,
      R"(insert into "Terminal" ("TerminalId", "AzsId", "SerialNo", "Name", "Pid", "NetAdr", "Flags")
         values (200, 1, '00200', 'Т-200', '10001', 2, 3))",
      "Терминал «Т-200» АЗС «Северная»"}},
    {"Fuel",
     {300, R"(insert into "Fuel" ("FuelId", "FuelNo", "FuelName") values (300, 300, 'ДТ'))", "Вид топлива «ДТ»"}},
    {"Tank",
     {400,
      R"(insert into "Tank" ("TankId", "TankNo", "AzsId", "TerminalId", "FuelId", "TotalHeight", "TotalVolume",
         "MinLevel") values (400, 2, 1, 2, 3, 3000, 20000, 100))",
      "Резервуар 2 АЗС «Северная»"}},
    {"Pump",
     {500, R"(insert into "Pump" ("PumpId", "TerminalId", "PumpNo", "NozzleNo", "TankId") values (500, 2, 3, 2, 4))",
      "Пистолет 2 ТРК 3 терминала «Т-1»"}},
    {"Organization",
     {600, R"(insert into "Organization" ("OrgId", "Name") values (600, 'ИП Сидоров'))", "Организацию «ИП Сидоров»"}},
    {"Card",
     {700, R"(insert into "Card" ("CardId", "CardNo", "Owner", "OrgId") values (700, '2002', 'Петров', 6))",
      "Карту № 2002 (Петров)"}},
    {"Auto", {800, R"(insert into "Auto" ("AutoId", "Number") values (800, 'В456ОР'))", "Автомобиль «В456ОР»"}},
    {"CardTransaction",
     {900,
      R"(insert into "CardTransaction" ("TransId", "Date", "OperId", "CardId", "CardNo")
         values (900, '2024-05-02 11:00', 0, 7, '1001'))",
      "Транзакцию по карте № 1001 от 02.05.2024"}},
};

const QMap<QString, QString> kKeyColumn{
    {"Azs", "AzsId"},   {"Terminal", "TerminalId"}, {"Fuel", "FuelId"}, {"Tank", "TankId"},
    {"Pump", "PumpId"}, {"Organization", "OrgId"},  {"Card", "CardId"}, {"CardTransaction", "TransId"},
    {"Auto", "AutoId"},
};

// A row's columns: the station's rows, the one under test replaced.
QStringList values(const QMap<QString, QString> &base, const QStringList &order, const char *column, int key)
{
    QMap<QString, QString> v = base;
    v[QLatin1String(column)] = QString::number(key);
    QStringList out;
    for (const QString &c : order) out << v.value(c);
    return out;
}

QString transaction(const char *column, int key)
{
    const QStringList v = values({{"TerminalId", "null"},
                                  {"AzsId", "null"},
                                  {"CardId", "7"},
                                  {"OrgId", "null"},
                                  {"FuelId", "null"},
                                  {"PumpId", "null"},
                                  {"TankId", "null"}},
                                 {"TerminalId", "AzsId", "CardId", "OrgId", "FuelId", "PumpId", "TankId"}, column, key);
    return QStringLiteral(
               R"(insert into "CardTransaction" ("TransId", "Date", "OperId", "CardNo", "TerminalId", "AzsId",
                             "CardId", "OrgId", "FuelId", "PumpId", "TankId")
                             values (901, '2024-05-03 09:00', 0, '%1', %2))")
        .arg(QLatin1String(QByteArray(column) == "CardId" ? "2002" : "1001"), v.join(QStringLiteral(", ")));
}

QString sale(const char *column, int key)
{
    const QStringList v = values(
        {{"CardTransId", "null"}, {"AzsId", "1"}, {"TankId", "4"}, {"OrgId", "6"}, {"AutoId", "null"}, {"FuelId", "3"}},
        {"CardTransId", "AzsId", "TankId", "OrgId", "AutoId", "FuelId"}, column, key);
    return QStringLiteral(R"(insert into "FuelSale" ("Id", "CardTransId", "AzsId", "TankId", "OrgId", "AutoId",
                             "FuelId", "Date", "Client", "Volume")
                             values (1001, %1, '2024-05-04 12:00', 'Кузнецов', 40.5))")
        .arg(v.join(QStringLiteral(", ")));
}

// A receipt takes its station and fuel from its tank: one at the station or
// of the fuel deleted, moved off it once the receipt is in.
QStringList receipt(const char *column, int key)
{
    const QString insert = QStringLiteral(R"(insert into "FuelIncome" ("Id", "CardTransId", "TankId", "OrgId", "Date",
                                             "Doc", "DocDate", "Supplier", "Volume")
                                             values (1001, %1, '2024-05-05 08:00', 'ТТН-7', '2024-05-05',
                                                     'Нефтебаза', 5000))");
    const QByteArray c(column);
    if (c == "AzsId" || c == "FuelId") {
        const bool azs = c == "AzsId";
        return {QStringLiteral(R"(insert into "Tank" ("TankId", "TankNo", "AzsId", "FuelId", "TotalHeight",
                                  "TotalVolume", "MinLevel") values (402, 7, %1, %2, 3000, 20000, 100))")
                    .arg(azs ? key : 1)
                    .arg(azs ? 3 : key),
                insert.arg(QStringLiteral("null, 402, 6")),
                QStringLiteral(R"(update "Tank" set "%1" = %2 where "TankId" = 402)")
                    .arg(QLatin1String(column))
                    .arg(azs ? 1 : 3)};
    }
    const QStringList v = values({{"CardTransId", "null"}, {"TankId", "4"}, {"OrgId", "6"}},
                                 {"CardTransId", "TankId", "OrgId"}, column, key);
    return {insert.arg(v.join(QStringLiteral(", ")))};
}

struct Case {
    QString constraint;
    QString deleted;  // the table of the row deleted
    QStringList users;
    QString text;  // what follows the deleted row's name
};

QList<Case> cases()
{
    const QString tankSale = QStringLiteral("отпуск топлива 40,5 л от 04.05.2024 (Кузнецов)");
    const QString tankReceipt = QStringLiteral("приход топлива 5000 л от 05.05.2024 по документу «ТТН-7»");
    const auto trans = [](const char *cardNo = "1001") {
        return QStringLiteral("транзакция по карте № %1 от 03.05.2024").arg(QLatin1String(cardNo));
    };
    return {
        {"FK_Terminal_Azs",
         "Azs",
         {R"(insert into "Terminal" ("TerminalId", "AzsId", "SerialNo", "Name", "Pid", "NetAdr", "Flags")
             values (201, 100, '00201', 'Т-201', '10001', 3, 3))"},
         "её использует терминал «Т-201»"},
        {"FK_Tank_Azs",
         "Azs",
         {R"(insert into "Tank" ("TankId", "TankNo", "AzsId", "FuelId", "TotalHeight", "TotalVolume", "MinLevel")
             values (401, 5, 100, 3, 3000, 20000, 100))"},
         "её использует резервуар 5 («А-92»)"},
        {"FK_Tank_Terminal",
         "Terminal",
         {R"(insert into "Tank" ("TankId", "TankNo", "AzsId", "TerminalId", "FuelId", "TotalHeight", "TotalVolume",
             "MinLevel") values (401, 5, 1, 200, 3, 3000, 20000, 100))"},
         "его использует резервуар 5 АЗС «Северная»"},
        {"FK_Tank_Fuel",
         "Fuel",
         {R"(insert into "Tank" ("TankId", "TankNo", "AzsId", "FuelId", "TotalHeight", "TotalVolume", "MinLevel")
             values (401, 2, 1, 300, 3000, 20000, 100))"},
         "его использует резервуар 2 АЗС «Северная»"},
        {"FK_TankCalibration_Tank",
         "Tank",
         {R"(insert into "TankCalibration" ("TankId", "Level", "Volume") values (400, 0, 0))",
          R"(insert into "TankCalibration" ("TankId", "Level", "Volume") values (400, 10, 100))"},
         "его использует градуировочная таблица"},
        {"FK_Pump_Terminal",
         "Terminal",
         {R"(insert into "Pump" ("PumpId", "TerminalId", "PumpNo", "NozzleNo", "TankId") values (501, 200, 4, 1, 4))"},
         "его использует пистолет 1 ТРК 4"},
        {"FK_Pump_Tank",
         "Tank",
         {R"(insert into "Pump" ("PumpId", "TerminalId", "PumpNo", "NozzleNo", "TankId") values (501, 2, 4, 1, 400))"},
         "его использует пистолет 1 ТРК 4 терминала «Т-1»"},
        {"FK_Card_Organization",
         "Organization",
         {R"(insert into "Card" ("CardId", "CardNo", "Owner", "OrgId") values (701, '3003', 'Сидоров', 600))"},
         "её использует карта № 3003 (Сидоров)"},
        {"FK_CardLimits_Card",
         "Card",
         {R"(insert into "CardLimits" ("LimitId", "CardId", "LimitTypeId") values (1101, 700, 1))"},
         "её использует лимит карты"},
        {"FK_CardLimits_Fuel",
         "Fuel",
         {R"(insert into "CardLimits" ("LimitId", "CardId", "LimitTypeId", "FuelId") values (1101, 7, 1, 300))"},
         "его использует лимит карты № 1001"},
        {"FK_CardTerminals_Card",
         "Card",
         {R"(insert into "CardTerminals" ("CardId", "TerminalId") values (700, 2))"},
         "её использует список терминалов карты (терминал «Т-1»)"},
        {"FK_CardTerminals_Terminal",
         "Terminal",
         {R"(insert into "CardTerminals" ("CardId", "TerminalId") values (7, 200))"},
         "его использует список терминалов карты № 1001"},
        {"FK_CardTransaction_Terminal", "Terminal", {transaction("TerminalId", 200)}, "его использует " + trans()},
        {"FK_CardTransaction_Azs", "Azs", {transaction("AzsId", 100)}, "её использует " + trans()},
        {"FK_CardTransaction_Card", "Card", {transaction("CardId", 700)}, "её использует " + trans("2002")},
        {"FK_CardTransaction_Org", "Organization", {transaction("OrgId", 600)}, "её использует " + trans()},
        {"FK_CardTransaction_Fuel", "Fuel", {transaction("FuelId", 300)}, "его использует " + trans()},
        {"FK_CardTransaction_Pump", "Pump", {transaction("PumpId", 500)}, "его использует " + trans()},
        {"FK_CardTransaction_Tank", "Tank", {transaction("TankId", 400)}, "его использует " + trans()},
        {"FK_FuelSale_CardTransaction", "CardTransaction", {sale("CardTransId", 900)}, "её использует " + tankSale},
        {"FK_FuelSale_Azs", "Azs", {sale("AzsId", 100)}, "её использует " + tankSale},
        {"FK_FuelSale_Tank", "Tank", {sale("TankId", 400)}, "его использует " + tankSale},
        {"FK_FuelSale_Organization", "Organization", {sale("OrgId", 600)}, "её использует " + tankSale},
        {"FK_FuelSale_Auto", "Auto", {sale("AutoId", 800)}, "его использует " + tankSale},
        {"FK_FuelSale_Fuel", "Fuel", {sale("FuelId", 300)}, "его использует " + tankSale},
        {"FK_FuelIncome_CardTransaction", "CardTransaction", receipt("CardTransId", 900),
         "её использует " + tankReceipt},
        {"FK_FuelIncome_Azs", "Azs", receipt("AzsId", 100), "её использует " + tankReceipt},
        {"FK_FuelIncome_Tank", "Tank", receipt("TankId", 400), "его использует " + tankReceipt},
        {"FK_FuelIncome_Organization", "Organization", receipt("OrgId", 600), "её использует " + tankReceipt},
        {"FK_FuelIncome_Fuel", "Fuel", receipt("FuelId", 300), "его использует " + tankReceipt},
        {"FK_FuelPriceByOrg_Organization",
         "Organization",
         {R"(insert into "FuelPriceByOrg" ("OrgId", "FuelId", "Price") values (600, 3, 31.5))"},
         "её использует цена топлива «А-92»"},
        {"FK_FuelPriceByOrg_Fuel",
         "Fuel",
         {R"(insert into "FuelPriceByOrg" ("OrgId", "FuelId", "Price") values (6, 300, 50))"},
         "его использует цена для организации «ООО Ромашка»"},
        {"FK_FuelStorage_Organization",
         "Organization",
         {R"(insert into "FuelStorage" ("OrgId", "FuelId", "Volume") values (600, 3, 1200))"},
         "её использует остаток на хранении: 1200 л топлива «А-92»"},
        {"FK_FuelStorage_Fuel",
         "Fuel",
         {R"(insert into "FuelStorage" ("OrgId", "FuelId", "Volume") values (6, 300, 300.25))"},
         "его использует остаток на хранении: 300,25 л организации «ООО Ромашка»"},
        {"FK_FuelStorageInv_Organization",
         "Organization",
         {R"(insert into "FuelStorageInv" ("InvId", "Date", "OrgId", "FuelId", "Volume")
             values (1201, '2024-05-06 10:00', 600, 3, 10))"},
         "её использует инвентаризация топлива на хранении от 06.05.2024"},
        {"FK_FuelStorageInv_Fuel",
         "Fuel",
         {R"(insert into "FuelStorageInv" ("InvId", "Date", "OrgId", "FuelId", "Volume")
             values (1201, '2024-05-06 10:00', 6, 300, 10))"},
         "его использует инвентаризация топлива на хранении от 06.05.2024"},
        {"FK_FuelStorageMove_OrgFrom",
         "Organization",
         {R"(insert into "FuelStorageMove" ("MoveId", "Date", "OrgFromId", "OrgToId", "FuelId", "Volume")
             values (1201, '2024-05-07 10:00', 600, 6, 3, 10))"},
         "её использует перемещение топлива на хранении от 07.05.2024"},
        {"FK_FuelStorageMove_OrgTo",
         "Organization",
         {R"(insert into "FuelStorageMove" ("MoveId", "Date", "OrgFromId", "OrgToId", "FuelId", "Volume")
             values (1201, '2024-05-07 10:00', 6, 600, 3, 10))"},
         "её использует перемещение топлива на хранении от 07.05.2024"},
        {"FK_FuelStorageMove_Fuel",
         "Fuel",
         {R"(insert into "FuelStorageMove" ("MoveId", "Date", "OrgFromId", "OrgToId", "FuelId", "Volume")
             values (1201, '2024-05-07 10:00', 6, 6, 300, 10))"},
         "его использует перемещение топлива на хранении от 07.05.2024"},
    };
}

class DeleteRefusal : public SchemaProcedureTest {
protected:
    void SetUp() override
    {
        SchemaProcedureTest::SetUp();
        for (const char *sql : kBase) exec(QString::fromUtf8(sql));
        tr->commit();
    }

    // The schema's foreign keys with their delete rule, as the database
    // declares them.
    QMap<QString, QString> declaredKeys()
    {
        QMap<QString, QString> keys;
        for (const db::Record &r :
             db::selectAll(*tr, QStringLiteral(R"(select trim(c.rdb$constraint_name), trim(r.rdb$delete_rule)
                                                  from rdb$relation_constraints c
                                                  join rdb$ref_constraints r on r.rdb$constraint_name = c.rdb$constraint_name
                                                  where c.rdb$constraint_type = 'FOREIGN KEY')")))
            keys.insert(r.value(0).toString(), r.value(1).toString());
        return keys;
    }

    void deleteRow(const QString &table)
    {
        exec(QStringLiteral(R"(delete from "%1" where "%2" = :key)").arg(table, kKeyColumn.value(table)),
             {{"key", kDeleted[table].key}});
    }
};

// Every foreign key the database declares has its case here and its text
// in the catalogue: a key added without one fails.
TEST_F(DeleteRefusal, EveryForeignKeyOfTheSchemaHasItsText)
{
    const QMap<QString, QString> declared = declaredKeys();
    ASSERT_FALSE(declared.isEmpty());
    QSet<QString> covered;
    for (const Case &c : cases()) covered.insert(c.constraint);
    const QStringList catalogue = DeleteRefusalConstraints();
    for (const QString &key : declared.keys()) {
        EXPECT_TRUE(catalogue.contains(key)) << "no text for " << key.toStdString();
        EXPECT_TRUE(covered.contains(key)) << "no case for " << key.toStdString();
    }
    for (const QString &key : catalogue) EXPECT_TRUE(declared.contains(key)) << "no such key " << key.toStdString();
    ASSERT_EQ(covered.size(), int(cases().size())) << "one case per key";
}

// For each key: the text names the row deleted and the row that still
// needs it. A key that refuses the delete gives that text, the engine's
// beneath; one that cascades or clears lets the delete through.
TEST_F(DeleteRefusal, SaysWhatStillUsesTheRow)
{
    const QMap<QString, QString> declared = declaredKeys();
    int refused = 0;
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.constraint.toStdString());
        ASSERT_TRUE(kDeleted.contains(c.deleted));
        const Deleted &deleted = kDeleted[c.deleted];
        exec(QString::fromUtf8(deleted.insert));
        for (const QString &sql : c.users) exec(sql);
        const QString expected = QString::fromUtf8(deleted.name) + QStringLiteral(" нельзя удалить: ") + c.text;
        EXPECT_EQ(DeleteRefusalText(*tr, c.constraint, deleted.key), expected);
        const QString rule = declared.value(c.constraint);
        if (rule == u"RESTRICT" || rule == u"NO ACTION") {
            ++refused;
            try {
                RunDelete(*tr, [&] { deleteRow(c.deleted); });
                ADD_FAILURE() << "the delete went through";
            } catch (const Exception &e) {
                const QStringList parts = e.message().split(QStringLiteral("\n\n"));
                ASSERT_GE(parts.size(), 2) << e.message().toStdString();
                EXPECT_EQ(parts[0], expected);
                EXPECT_TRUE(parts[1].contains(c.constraint)) << parts[1].toStdString();
            }
            // The refused row is still there, and the transaction goes on.
            EXPECT_EQ(count(QStringLiteral(R"("%1" where "%2" = :key)").arg(c.deleted, kKeyColumn.value(c.deleted)),
                            {{"key", deleted.key}}),
                      1);
        } else {
            EXPECT_NO_THROW(RunDelete(*tr, [&] { deleteRow(c.deleted); })) << rule.toStdString();
        }
        tr->rollback();
    }
    // The cascading and clearing keys are the few the schema says so of.
    EXPECT_EQ(refused, int(cases().size()) - 11);
}

// More rows than one are counted; other failures pass unchanged.
TEST_F(DeleteRefusal, CountsTheOtherUsersAndLeavesOtherFailuresAlone)
{
    exec(QString::fromUtf8(kDeleted["Fuel"].insert));
    for (int i = 0; i < 3; ++i)
        exec(QStringLiteral(R"(insert into "Tank" ("TankId", "TankNo", "AzsId", "FuelId", "TotalHeight", "TotalVolume",
                               "MinLevel") values (:id, :no, 1, 300, 3000, 20000, 100))"),
             {{"id", 401 + i}, {"no", 2 + i}});
    try {
        RunDelete(*tr, [&] { deleteRow(QStringLiteral("Fuel")); });
        ADD_FAILURE() << "the delete went through";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral(
            "Вид топлива «ДТ» нельзя удалить: его использует резервуар 2 АЗС «Северная» и ещё 2 записи\n\n")))
            << e.message().toStdString();
    }
    try {
        RunDelete(*tr, [&] { exec(QStringLiteral(R"(delete from "NoSuchTable")")); });
        ADD_FAILURE() << "no failure";
    } catch (const Exception &e) {
        EXPECT_FALSE(e.message().contains(QStringLiteral("нельзя удалить"))) << e.message().toStdString();
    }
}

// The keys that delete a row's children with it are the schema's own.
TEST_F(DeleteRefusal, TheCascadesAreTheSchemas)
{
    QStringList declared;
    const QMap<QString, QString> keys = declaredKeys();
    for (auto it = keys.cbegin(); it != keys.cend(); ++it)
        if (it.value() == u"CASCADE") declared << it.key();
    QStringList known = DeleteCascadeConstraints();
    declared.sort();
    known.sort();
    EXPECT_EQ(known, declared);
}

// Every row a cascade deletes with its parent that another key holds: the
// parent's delete is refused, and the message names the parent the
// operator asked to delete first, then the part of it that is held and
// what holds it. Read from the schema: a new cascade or key needs its case.
TEST_F(DeleteRefusal, ARowHeldThroughACascadeIsNamedFirst)
{
    // (cascade, key that holds the child) -> the parent's message.
    const QMap<QPair<QString, QString>, QString> expected{
        {{"FK_Pump_Terminal", "FK_CardTransaction_Pump"},
         "Терминал «Т-1» АЗС «Северная» нельзя удалить: его пистолет 2 ТРК 3 использует транзакция по карте № 1001 "
         "от 03.05.2024"},
    };
    // Each cascade with its child's table and column and its parent's
    // table, and each key that refuses the delete of a row of the child's
    // table.
    const QVector<db::Record> cascades = db::selectAll(*tr, QStringLiteral(R"(
        select trim(c.rdb$constraint_name), trim(c.rdb$relation_name), trim(s.rdb$field_name), trim(p.rdb$relation_name)
        from rdb$relation_constraints c
        join rdb$ref_constraints r on r.rdb$constraint_name = c.rdb$constraint_name
        join rdb$relation_constraints p on p.rdb$constraint_name = r.rdb$const_name_uq
        join rdb$index_segments s on s.rdb$index_name = c.rdb$index_name
        where r.rdb$delete_rule = 'CASCADE')"));
    ASSERT_FALSE(cascades.isEmpty());
    int checked = 0;
    for (const db::Record &cascade : cascades) {
        const QString child = cascade.value(1).toString(), column = cascade.value(2).toString(),
                      parent = cascade.value(3).toString();
        for (const db::Record &holder : db::selectAll(*tr, QStringLiteral(R"(
                 select trim(c.rdb$constraint_name) from rdb$relation_constraints c
                 join rdb$ref_constraints r on r.rdb$constraint_name = c.rdb$constraint_name
                 join rdb$relation_constraints p on p.rdb$constraint_name = r.rdb$const_name_uq
                 where trim(p.rdb$relation_name) = :child and r.rdb$delete_rule in ('RESTRICT', 'NO ACTION'))"),
                                                      {{"child", child}})) {
            const QString key = holder.value(0).toString();
            const QPair<QString, QString> pair{cascade.value(0).toString(), key};
            SCOPED_TRACE((pair.first + u' ' + key).toStdString());
            ASSERT_TRUE(expected.contains(pair)) << "no case";
            // The child held as that key's own case holds it.
            std::optional<Case> c;
            for (const Case &each : cases())
                if (each.constraint == key) c = each;
            ASSERT_TRUE(c);
            ASSERT_EQ(c->deleted, child);
            exec(QString::fromUtf8(kDeleted[child].insert));
            for (const QString &sql : c->users) exec(sql);
            const QVariant parentKey = db::selectAll(*tr,
                                                     QStringLiteral(R"(select "%1" from "%2" where "%3" = :key)")
                                                         .arg(column, child, kKeyColumn.value(child)),
                                                     {{"key", kDeleted[child].key}})
                                           .value(0)
                                           .value(0);
            ASSERT_FALSE(parentKey.isNull());
            const DeletedRow asked{parent, parentKey};
            try {
                RunDelete(
                    *tr,
                    [&] {
                        exec(QStringLiteral(R"(delete from "%1" where "%2" = :key)")
                                 .arg(parent, kKeyColumn.value(parent)),
                             {{"key", parentKey}});
                    },
                    asked);
                ADD_FAILURE() << "the delete went through";
            } catch (const Exception &e) {
                EXPECT_EQ(e.message().split(QStringLiteral("\n\n")).value(0), expected.value(pair));
                EXPECT_TRUE(e.message().contains(key)) << e.message().toStdString();
            }
            // Not knowing what was asked for, the held row is named.
            EXPECT_EQ(DeleteRefusalText(*tr, key, kDeleted[child].key),
                      QString::fromUtf8(kDeleted[child].name) + QStringLiteral(" нельзя удалить: ") + c->text);
            tr->rollback();
            ++checked;
        }
    }
    EXPECT_EQ(checked, expected.size());
}

// The row a delete statement removes, for each form the program writes.
TEST(DeletedRow, ReadFromTheStatement)
{
    const QVariantHash row{{"TerminalId", 2}, {"Id", 7}, {"AutoId", 8}, {"OrgId", 6}, {"TankId", 4}};
    const auto field = [&row](const QString &name) {
        for (auto it = row.cbegin(); it != row.cend(); ++it)
            if (it.key().compare(name, Qt::CaseInsensitive) == 0) return it.value();
        return QVariant();
    };
    struct {
        const char *sql;
        const char *table;
        int key;
    } cases[] = {
        {R"(delete from "Terminal" where "TerminalId" = :OLD_TerminalId)", "Terminal", 2},
        {"DELETE FROM\r\n \"Card\"\r\nWHERE\r\n  \"CardId\" = :\"OLD_Id\"", "Card", 7},
        {R"(DELETE FROM "Organization" WHERE "OrgId" = :"OLD_OrgId")", "Organization", 6},
        {R"(execute procedure "Auto_DEL"(:"OLD_AutoId"))", "Auto", 8},
        {R"(execute procedure "FuelSale_DEL"(:"OLD_Id"))", "FuelSale", 7},
        {R"(execute procedure "Tank_DEL"(:OLD_TankId))", "Tank", 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sql);
        const std::optional<DeletedRow> deleted = DeletedRowOf(QString::fromUtf8(c.sql), field);
        ASSERT_TRUE(deleted);
        EXPECT_EQ(deleted->table, QString::fromUtf8(c.table));
        EXPECT_EQ(deleted->key.toInt(), c.key);
    }
    for (const char *other : {R"(delete from "Card" where "CardId" > 5)", R"(update "Card" set "Owner" = null)", ""})
        EXPECT_FALSE(DeletedRowOf(QString::fromUtf8(other), field)) << other;
}

}  // namespace
