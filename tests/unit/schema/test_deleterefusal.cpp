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

// The statements of the cases below are written for the n-th row that
// needs the deleted one, {n} standing for n from 0: the rows after the
// first take the next keys and come after it in the order the text picks
// its row by.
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
                             values (901 + {n}, '2024-05-03 09:0{n}', 0, '%1', %2))")
        .arg(QLatin1String(QByteArray(column) == "CardId" ? "2002" : "1001"), v.join(QStringLiteral(", ")));
}

QString sale(const char *column, int key)
{
    const QStringList v = values(
        {{"CardTransId", "null"}, {"AzsId", "1"}, {"TankId", "4"}, {"OrgId", "6"}, {"AutoId", "null"}, {"FuelId", "3"}},
        {"CardTransId", "AzsId", "TankId", "OrgId", "AutoId", "FuelId"}, column, key);
    return QStringLiteral(R"(insert into "FuelSale" ("Id", "CardTransId", "AzsId", "TankId", "OrgId", "AutoId",
                             "FuelId", "Date", "Client", "Volume")
                             values (1001 + {n}, %1, '2024-05-04 12:0{n}', 'Кузнецов', 40.5))")
        .arg(v.join(QStringLiteral(", ")));
}

// A receipt takes its station and fuel from its tank: one at the station or
// of the fuel deleted, moved off it once the receipt is in.
QStringList receipt(const char *column, int key)
{
    const QString insert = QStringLiteral(R"(insert into "FuelIncome" ("Id", "CardTransId", "TankId", "OrgId", "Date",
                                             "Doc", "DocDate", "Supplier", "Volume")
                                             values (1001 + {n}, %1, '2024-05-05 08:0{n}', 'ТТН-7', '2024-05-05',
                                                     'Нефтебаза', 5000))");
    const QByteArray c(column);
    if (c == "AzsId" || c == "FuelId") {
        const bool azs = c == "AzsId";
        return {QStringLiteral(R"(insert into "Tank" ("TankId", "TankNo", "AzsId", "FuelId", "TotalHeight",
                                  "TotalVolume", "MinLevel") values (402 + {n}, 7 + {n}, %1, %2, 3000, 20000, 100))")
                    .arg(azs ? key : 1)
                    .arg(azs ? 3 : key),
                insert.arg(QStringLiteral("null, 402 + {n}, 6")),
                QStringLiteral(R"(update "Tank" set "%1" = %2 where "TankId" = 402 + {n})")
                    .arg(QLatin1String(column))
                    .arg(azs ? 1 : 3)};
    }
    const QStringList v = values({{"CardTransId", "null"}, {"TankId", "4"}, {"OrgId", "6"}},
                                 {"CardTransId", "TankId", "OrgId"}, column, key);
    return {insert.arg(v.join(QStringLiteral(", ")))};
}

// A fuel or an organization of its own for each row that needs the
// deleted one, where the key of those rows is the pair.
const char *const kFuelPerRow =
    R"(insert into "Fuel" ("FuelId", "FuelNo", "FuelName") values (310 + {n}, 310 + {n}, 'Б-9{n}'))";
const char *const kOrgPerRow = R"(insert into "Organization" ("OrgId", "Name") values (610 + {n}, 'ОАО Берёза {n}'))";

struct Case {
    QString constraint;
    QString deleted;  // the table of the row deleted
    QStringList users;
    // What follows the deleted row's name when one row needs it, and when
    // three do.
    QString one, three;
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
             values (201 + {n}, 100, '0030{n}', 'Т-30{n}', '10001', 3 + {n}, 3))"},
         "на неё ссылается терминал «Т-300»",
         "на неё ссылаются терминал «Т-300» и ещё 2 записи"},
        {"FK_Tank_Azs",
         "Azs",
         {R"(insert into "Tank" ("TankId", "TankNo", "AzsId", "FuelId", "TotalHeight", "TotalVolume", "MinLevel")
             values (401 + {n}, 5 + {n}, 100, 3, 3000, 20000, 100))"},
         "на неё ссылается резервуар 5 («А-92»)",
         "на неё ссылаются резервуар 5 («А-92») и ещё 2 записи"},
        {"FK_Tank_Terminal",
         "Terminal",
         {R"(insert into "Tank" ("TankId", "TankNo", "AzsId", "TerminalId", "FuelId", "TotalHeight", "TotalVolume",
             "MinLevel") values (401 + {n}, 5 + {n}, 1, 200, 3, 3000, 20000, 100))"},
         "на него ссылается резервуар 5 АЗС «Северная»",
         "на него ссылаются резервуар 5 АЗС «Северная» и ещё 2 записи"},
        {"FK_Tank_Fuel",
         "Fuel",
         {R"(insert into "Tank" ("TankId", "TankNo", "AzsId", "FuelId", "TotalHeight", "TotalVolume", "MinLevel")
             values (401 + {n}, 2 + {n}, 1, 300, 3000, 20000, 100))"},
         "на него ссылается резервуар 2 АЗС «Северная»",
         "на него ссылаются резервуар 2 АЗС «Северная» и ещё 2 записи"},
        // The table is one whatever the number of its rows.
        {"FK_TankCalibration_Tank",
         "Tank",
         {R"(insert into "TankCalibration" ("TankId", "Level", "Volume") values (400, 10 * {n}, 100 * {n}))"},
         "на него ссылается градуировочная таблица",
         "на него ссылается градуировочная таблица"},
        {"FK_Pump_Terminal",
         "Terminal",
         {R"(insert into "Pump" ("PumpId", "TerminalId", "PumpNo", "NozzleNo", "TankId")
             values (501 + {n}, 200, 4 + {n}, 1, 4))"},
         "на него ссылается пистолет 1 ТРК 4",
         "на него ссылаются пистолет 1 ТРК 4 и ещё 2 записи"},
        {"FK_Pump_Tank",
         "Tank",
         {R"(insert into "Pump" ("PumpId", "TerminalId", "PumpNo", "NozzleNo", "TankId")
             values (501 + {n}, 2, 4 + {n}, 1, 400))"},
         "на него ссылается пистолет 1 ТРК 4 терминала «Т-1»",
         "на него ссылаются пистолет 1 ТРК 4 терминала «Т-1» и ещё 2 записи"},
        {"FK_Card_Organization",
         "Organization",
         {R"(insert into "Card" ("CardId", "CardNo", "Owner", "OrgId") values (701 + {n}, '300{n}', 'Сидоров', 600))"},
         "на неё ссылается карта № 3000 (Сидоров)",
         "на неё ссылаются карта № 3000 (Сидоров) и ещё 2 записи"},
        {"FK_CardLimits_Card",
         "Card",
         {R"(insert into "CardLimits" ("LimitId", "CardId", "LimitTypeId") values (1101 + {n}, 700, 1))"},
         "на неё ссылается лимит карты",
         "на неё ссылаются лимит карты и ещё 2 записи"},
        {"FK_CardLimits_Fuel",
         "Fuel",
         {R"(insert into "CardLimits" ("LimitId", "CardId", "LimitTypeId", "FuelId") values (1101 + {n}, 7, 1, 300))"},
         "на него ссылается лимит карты № 1001",
         "на него ссылаются лимит карты № 1001 и ещё 2 записи"},
        // The list is one whatever the number of its terminals.
        {"FK_CardTerminals_Card",
         "Card",
         {R"(insert into "Terminal" ("TerminalId", "AzsId", "SerialNo", "Name", "Pid", "NetAdr", "Flags")
             values (210 + {n}, 1, '0021{n}', 'Т-21{n}', '10001', 10 + {n}, 3))",
          R"(insert into "CardTerminals" ("CardId", "TerminalId") values (700, 210 + {n}))"},
         "на неё ссылается список терминалов карты (терминал «Т-210»)",
         "на неё ссылается список терминалов карты (терминал «Т-210»)"},
        {"FK_CardTerminals_Terminal",
         "Terminal",
         {R"(insert into "Card" ("CardId", "CardNo", "Owner", "OrgId") values (710 + {n}, '500{n}', 'Орлов', 6))",
          R"(insert into "CardTerminals" ("CardId", "TerminalId") values (710 + {n}, 200))"},
         "на него ссылается список терминалов карты № 5000",
         "на него ссылаются список терминалов карты № 5000 и ещё 2 записи"},
        {"FK_CardTransaction_Terminal",
         "Terminal",
         {transaction("TerminalId", 200)},
         "на него ссылается " + trans(),
         "на него ссылаются " + trans() + " и ещё 2 записи"},
        {"FK_CardTransaction_Azs",
         "Azs",
         {transaction("AzsId", 100)},
         "на неё ссылается " + trans(),
         "на неё ссылаются " + trans() + " и ещё 2 записи"},
        {"FK_CardTransaction_Card",
         "Card",
         {transaction("CardId", 700)},
         "на неё ссылается " + trans("2002"),
         "на неё ссылаются " + trans("2002") + " и ещё 2 записи"},
        {"FK_CardTransaction_Org",
         "Organization",
         {transaction("OrgId", 600)},
         "на неё ссылается " + trans(),
         "на неё ссылаются " + trans() + " и ещё 2 записи"},
        {"FK_CardTransaction_Fuel",
         "Fuel",
         {transaction("FuelId", 300)},
         "на него ссылается " + trans(),
         "на него ссылаются " + trans() + " и ещё 2 записи"},
        {"FK_CardTransaction_Pump",
         "Pump",
         {transaction("PumpId", 500)},
         "на него ссылается " + trans(),
         "на него ссылаются " + trans() + " и ещё 2 записи"},
        {"FK_CardTransaction_Tank",
         "Tank",
         {transaction("TankId", 400)},
         "на него ссылается " + trans(),
         "на него ссылаются " + trans() + " и ещё 2 записи"},
        {"FK_FuelSale_CardTransaction",
         "CardTransaction",
         {sale("CardTransId", 900)},
         "на неё ссылается " + tankSale,
         "на неё ссылаются " + tankSale + " и ещё 2 записи"},
        {"FK_FuelSale_Azs",
         "Azs",
         {sale("AzsId", 100)},
         "на неё ссылается " + tankSale,
         "на неё ссылаются " + tankSale + " и ещё 2 записи"},
        {"FK_FuelSale_Tank",
         "Tank",
         {sale("TankId", 400)},
         "на него ссылается " + tankSale,
         "на него ссылаются " + tankSale + " и ещё 2 записи"},
        {"FK_FuelSale_Organization",
         "Organization",
         {sale("OrgId", 600)},
         "на неё ссылается " + tankSale,
         "на неё ссылаются " + tankSale + " и ещё 2 записи"},
        {"FK_FuelSale_Auto",
         "Auto",
         {sale("AutoId", 800)},
         "на него ссылается " + tankSale,
         "на него ссылаются " + tankSale + " и ещё 2 записи"},
        {"FK_FuelSale_Fuel",
         "Fuel",
         {sale("FuelId", 300)},
         "на него ссылается " + tankSale,
         "на него ссылаются " + tankSale + " и ещё 2 записи"},
        {"FK_FuelIncome_CardTransaction", "CardTransaction", receipt("CardTransId", 900),
         "на неё ссылается " + tankReceipt, "на неё ссылаются " + tankReceipt + " и ещё 2 записи"},
        {"FK_FuelIncome_Azs", "Azs", receipt("AzsId", 100), "на неё ссылается " + tankReceipt,
         "на неё ссылаются " + tankReceipt + " и ещё 2 записи"},
        {"FK_FuelIncome_Tank", "Tank", receipt("TankId", 400), "на него ссылается " + tankReceipt,
         "на него ссылаются " + tankReceipt + " и ещё 2 записи"},
        {"FK_FuelIncome_Organization", "Organization", receipt("OrgId", 600), "на неё ссылается " + tankReceipt,
         "на неё ссылаются " + tankReceipt + " и ещё 2 записи"},
        {"FK_FuelIncome_Fuel", "Fuel", receipt("FuelId", 300), "на него ссылается " + tankReceipt,
         "на него ссылаются " + tankReceipt + " и ещё 2 записи"},
        {"FK_FuelPriceByOrg_Organization",
         "Organization",
         {kFuelPerRow, R"(insert into "FuelPriceByOrg" ("OrgId", "FuelId", "Price") values (600, 310 + {n}, 31.5))"},
         "на неё ссылается цена топлива «Б-90»",
         "на неё ссылаются цена топлива «Б-90» и ещё 2 записи"},
        {"FK_FuelPriceByOrg_Fuel",
         "Fuel",
         {kOrgPerRow, R"(insert into "FuelPriceByOrg" ("OrgId", "FuelId", "Price") values (610 + {n}, 300, 50))"},
         "на него ссылается цена для организации «ОАО Берёза 0»",
         "на него ссылаются цена для организации «ОАО Берёза 0» и ещё 2 записи"},
        {"FK_FuelStorage_Organization",
         "Organization",
         {kFuelPerRow, R"(insert into "FuelStorage" ("OrgId", "FuelId", "Volume") values (600, 310 + {n}, 1200))"},
         "на неё ссылается остаток на хранении 1200 л топлива «Б-90»",
         "на неё ссылаются остаток на хранении 1200 л топлива «Б-90» и ещё 2 записи"},
        {"FK_FuelStorage_Fuel",
         "Fuel",
         {kOrgPerRow, R"(insert into "FuelStorage" ("OrgId", "FuelId", "Volume") values (610 + {n}, 300, 300.25))"},
         "на него ссылается остаток на хранении 300,25 л организации «ОАО Берёза 0»",
         "на него ссылаются остаток на хранении 300,25 л организации «ОАО Берёза 0» и ещё 2 записи"},
        {"FK_FuelStorageInv_Organization",
         "Organization",
         {R"(insert into "FuelStorageInv" ("InvId", "Date", "OrgId", "FuelId", "Volume")
             values (1201 + {n}, '2024-05-06 10:0{n}', 600, 3, 10))"},
         "на неё ссылается инвентаризация топлива на хранении от 06.05.2024",
         "на неё ссылаются инвентаризация топлива на хранении от 06.05.2024 и ещё 2 записи"},
        {"FK_FuelStorageInv_Fuel",
         "Fuel",
         {R"(insert into "FuelStorageInv" ("InvId", "Date", "OrgId", "FuelId", "Volume")
             values (1201 + {n}, '2024-05-06 10:0{n}', 6, 300, 10))"},
         "на него ссылается инвентаризация топлива на хранении от 06.05.2024",
         "на него ссылаются инвентаризация топлива на хранении от 06.05.2024 и ещё 2 записи"},
        {"FK_FuelStorageMove_OrgFrom",
         "Organization",
         {R"(insert into "FuelStorageMove" ("MoveId", "Date", "OrgFromId", "OrgToId", "FuelId", "Volume")
             values (1201 + {n}, '2024-05-07 10:0{n}', 600, 6, 3, 10))"},
         "на неё ссылается перемещение топлива на хранении от 07.05.2024",
         "на неё ссылаются перемещение топлива на хранении от 07.05.2024 и ещё 2 записи"},
        {"FK_FuelStorageMove_OrgTo",
         "Organization",
         {R"(insert into "FuelStorageMove" ("MoveId", "Date", "OrgFromId", "OrgToId", "FuelId", "Volume")
             values (1201 + {n}, '2024-05-07 10:0{n}', 6, 600, 3, 10))"},
         "на неё ссылается перемещение топлива на хранении от 07.05.2024",
         "на неё ссылаются перемещение топлива на хранении от 07.05.2024 и ещё 2 записи"},
        {"FK_FuelStorageMove_Fuel",
         "Fuel",
         {R"(insert into "FuelStorageMove" ("MoveId", "Date", "OrgFromId", "OrgToId", "FuelId", "Volume")
             values (1201 + {n}, '2024-05-07 10:0{n}', 6, 6, 300, 10))"},
         "на него ссылается перемещение топлива на хранении от 07.05.2024",
         "на него ссылаются перемещение топлива на хранении от 07.05.2024 и ещё 2 записи"},
    };
}

// One row and three rows that need the deleted one.
constexpr int kHolderCounts[] = {1, 3};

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

    // The case's rows that need the deleted one, `holders` of them.
    void addUsers(const Case &c, int holders)
    {
        for (int n = 0; n < holders; ++n)
            for (const QString &sql : c.users) exec(QString(sql).replace(QLatin1String("{n}"), QString::number(n)));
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

// For each key, with one row and with three rows that need the deleted
// one: the sentence names the row deleted and the first row that needs
// it, the others counted. A key that refuses the delete gives that text,
// the engine's beneath; one that cascades or clears lets the delete
// through.
TEST_F(DeleteRefusal, SaysWhatStillUsesTheRow)
{
    const QMap<QString, QString> declared = declaredKeys();
    int refused = 0;
    for (const Case &c : cases()) {
        for (const int holders : kHolderCounts) {
            SCOPED_TRACE(c.constraint.toStdString() + " with " + std::to_string(holders));
            ASSERT_TRUE(kDeleted.contains(c.deleted));
            const Deleted &deleted = kDeleted[c.deleted];
            exec(QString::fromUtf8(deleted.insert));
            addUsers(c, holders);
            const QString expected = QString::fromUtf8(deleted.name) + QStringLiteral(" нельзя удалить: ") +
                                     (holders == 1 ? c.one : c.three);
            EXPECT_EQ(DeleteRefusalText(*tr, c.constraint, deleted.key), expected);
            const QString rule = declared.value(c.constraint);
            if (rule == u"RESTRICT" || rule == u"NO ACTION") {
                if (holders == 1) ++refused;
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
    }
    // The cascading and clearing keys are the few the schema says so of.
    EXPECT_EQ(refused, int(cases().size()) - 11);
}

// The count after the first row takes the noun's form for its number;
// other failures pass unchanged.
TEST_F(DeleteRefusal, CountsTheOtherUsersAndLeavesOtherFailuresAlone)
{
    exec(QString::fromUtf8(kDeleted["Fuel"].insert));
    const struct {
        int tanks;
        const char *rest;
    } counts[] = {{2, "и ещё 1 запись"},
                  {5, "и ещё 4 записи"},
                  {6, "и ещё 5 записей"},
                  {12, "и ещё 11 записей"},
                  {22, "и ещё 21 запись"}};
    int tanks = 0;
    for (const auto &c : counts) {
        for (; tanks < c.tanks; ++tanks)
            exec(QStringLiteral(R"(insert into "Tank" ("TankId", "TankNo", "AzsId", "FuelId", "TotalHeight",
                                   "TotalVolume", "MinLevel") values (:id, :no, 1, 300, 3000, 20000, 100))"),
                 {{"id", 401 + tanks}, {"no", 2 + tanks}});
        EXPECT_EQ(DeleteRefusalText(*tr, QStringLiteral("FK_Tank_Fuel"), 300),
                  QStringLiteral("Вид топлива «ДТ» нельзя удалить: на него ссылаются резервуар 2 АЗС «Северная» ") +
                      QString::fromUtf8(c.rest));
    }
    try {
        RunDelete(*tr, [&] { deleteRow(QStringLiteral("Fuel")); });
        ADD_FAILURE() << "the delete went through";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral(
            "Вид топлива «ДТ» нельзя удалить: на него ссылаются резервуар 2 АЗС «Северная» и ещё 21 запись\n\n")))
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
    // (cascade, key that holds the child) -> the parent's message with
    // one and with three rows holding the child.
    const QMap<QPair<QString, QString>, QStringList> expected{
        {{"FK_Pump_Terminal", "FK_CardTransaction_Pump"},
         {"Терминал «Т-1» АЗС «Северная» нельзя удалить: на его пистолет 2 ТРК 3 ссылается транзакция по карте "
          "№ 1001 от 03.05.2024",
          "Терминал «Т-1» АЗС «Северная» нельзя удалить: на его пистолет 2 ТРК 3 ссылаются транзакция по карте "
          "№ 1001 от 03.05.2024 и ещё 2 записи"}},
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
            for (int i = 0; i < 2; ++i) {
                const int holders = kHolderCounts[i];
                SCOPED_TRACE(holders);
                exec(QString::fromUtf8(kDeleted[child].insert));
                addUsers(*c, holders);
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
                    EXPECT_EQ(e.message().split(QStringLiteral("\n\n")).value(0), expected.value(pair).value(i));
                    EXPECT_TRUE(e.message().contains(key)) << e.message().toStdString();
                }
                // Not knowing what was asked for, the held row is named.
                EXPECT_EQ(DeleteRefusalText(*tr, key, kDeleted[child].key), QString::fromUtf8(kDeleted[child].name) +
                                                                                QStringLiteral(" нельзя удалить: ") +
                                                                                (holders == 1 ? c->one : c->three));
                tr->rollback();
            }
            ++checked;
        }
    }
    EXPECT_EQ(checked, expected.size());
}

}  // namespace
