/*
 * Turns a database refusal to delete a row, because other rows still refer to it, into a Russian
 * sentence. The sentence names the row and the first row that holds it. RunDelete runs the delete.
 * On a db::Error, DeleteRefusalMessage recognises a foreign-key refusal by the engine's code or a
 * constraint name in the message, and reads the constraint and key value from the message text.
 * DeleteRefusalText then describes both rows through one-row queries, using four tables:
 * kReferences for the referring rows, kSubjects for the held row, and kCascades with kParts for a
 * child that the asked delete took along. Templates are filled by fill, and the technical message
 * is always appended.
 */
#include "core/deleterefusal.h"

#include "platform/base/exception.h"
#include "platform/db/error.h"
#include "platform/db/query.h"
#include "platform/db/transaction.h"
#include "platform/text/plural.h"

#include <QDateTime>
#include <QRegularExpression>

namespace {

// The engine's code of a foreign key's refusal.
constexpr long kForeignKey = 335544466;

// A row of a table that others refer to, in the accusative ("… нельзя
// удалить"), and its gender, which chooses the pronouns that stand for it
// ("на него", "на его пистолет").
struct Subject {
    const char *table;
    const char *sql;  // one row for :key
    // A template for fill: %n takes the query's n-th column, and a bracketed part drops when one
    // of its columns is empty.
    const char *text;
    // True picks the pronouns "неё"/"её", false picks "него"/"его".
    bool feminine;
};

// The rows a foreign key's table refers with, in the nominative, as the
// subject of "ссылается": the first of them by `sql` (rows whose `column`
// holds :key; {column} in it stands for the column), and whether more of
// them are counted.
struct Reference {
    const char *constraint;
    // nullptr makes referencedTable read the table from the last part of the constraint's name.
    const char *referenced;
    const char *table;
    // Replaces {column} in sql and names the column that the count query filters on.
    const char *column;
    const char *sql;
    const char *text;
    // When false, no count query runs and the sentence names only the first referring row.
    bool counted = true;
};

// %n is the query's n-th column; a part in brackets goes when one of its
// columns is empty.
const Subject kSubjects[] = {
    {"Azs", R"(select "Name" from "Azs" where "AzsId" = :key)", "АЗС «%1»", true},
    {"Terminal",
     R"(select t."Name", a."Name" from "Terminal" t left join "Azs" a on a."AzsId" = t."AzsId"
        where t."TerminalId" = :key)",
     "Терминал «%1»[ АЗС «%2»]", false},
    {"Fuel", R"(select "FuelName" from "Fuel" where "FuelId" = :key)", "Вид топлива «%1»", false},
    {"Tank",
     R"(select t."TankNo", a."Name" from "Tank" t left join "Azs" a on a."AzsId" = t."AzsId" where t."TankId" = :key)",
     "Резервуар %1[ АЗС «%2»]", false},
    {"Pump",
     R"(select p."NozzleNo", p."PumpNo", t."Name" from "Pump" p left join "Terminal" t on t."TerminalId" = p."TerminalId"
        where p."PumpId" = :key)",
     "Пистолет %1 ТРК %2[ терминала «%3»]", false},
    {"Organization", R"(select "Name" from "Organization" where "OrgId" = :key)", "Организацию «%1»", true},
    {"Card", R"(select "CardNo", "Owner" from "Card" where "CardId" = :key)", "Карту № %1[ (%2)]", true},
    {"CardTransaction", R"(select "CardNo", "Date" from "CardTransaction" where "TransId" = :key)",
     "Транзакцию[ по карте № %1] от %2", true},
    {"Auto", R"(select "Number" from "Auto" where "AutoId" = :key)", "Автомобиль «%1»", false},
};

// The journals' rows, the same for every key of the journal: {column} is
// the key's column.
const char *const kTransactionSql =
    R"(select first 1 "CardNo", "Date" from "CardTransaction" where "{column}" = :key order by "Date")";
const char *const kTransactionText = "транзакция[ по карте № %1] от %2";
const char *const kSaleSql =
    R"(select first 1 "Volume", "Date", "Client" from "FuelSale" where "{column}" = :key order by "Date")";
// The volume goes through valueText, so 12.50 reads "12,5" and 40.00 reads "40".
const char *const kSaleText = "отпуск топлива %1 л от %2[ (%3)]";
const char *const kReceiptSql =
    R"(select first 1 "Volume", "Date", "Doc" from "FuelIncome" where "{column}" = :key order by "Date")";
const char *const kReceiptText = "приход топлива %1 л от %2[ по документу «%3»]";
const char *const kInventorySql =
    R"(select first 1 "Date" from "FuelStorageInv" where "{column}" = :key order by "Date")";
const char *const kInventoryText = "инвентаризация топлива на хранении от %1";
const char *const kMoveSql = R"(select first 1 "Date" from "FuelStorageMove" where "{column}" = :key order by "Date")";
const char *const kMoveText = "перемещение топлива на хранении от %1";

// The keys that delete a row's children with it ("on delete cascade").
const char *const kCascades[] = {
    "FK_TankCalibration_Tank",
    "FK_Pump_Terminal",
    "FK_CardLimits_Card",
    "FK_CardLimits_Fuel",
    "FK_CardTerminals_Card",
    "FK_CardTerminals_Terminal",
    "FK_FuelPriceByOrg_Organization",
    "FK_FuelPriceByOrg_Fuel",
};

// A child that a cascade deletes with its parent and that other rows still
// refer to, named as its parent's part, in the accusative after "на" ("на
// его пистолет 1 ТРК 2 ссылается …"): one row for :key, its own key.
struct Part {
    const char *table;
    const char *sql;
    const char *text;
};
// Only pumps are named as parts. A cascaded child without an entry here leaves the plain pronoun
// after "на".
const Part kParts[] = {
    {"Pump", R"(select "NozzleNo", "PumpNo" from "Pump" where "PumpId" = :key)", "пистолет %1 ТРК %2"},
};

// The referenced table of each key is read from the key's name below
// (FK_<table>_<referenced>), except where the name says it otherwise.
const Reference kReferences[] = {
    {"FK_Terminal_Azs", "Azs", "Terminal", "AzsId",
     R"(select first 1 "Name" from "Terminal" where "AzsId" = :key order by "Name")", "терминал «%1»"},
    {"FK_Tank_Azs", "Azs", "Tank", "AzsId",
     R"(select first 1 t."TankNo", f."FuelName" from "Tank" t left join "Fuel" f on f."FuelId" = t."FuelId"
        where t."AzsId" = :key order by t."TankNo")",
     "резервуар %1[ («%2»)]"},
    {"FK_Tank_Terminal", "Terminal", "Tank", "TerminalId",
     R"(select first 1 t."TankNo", a."Name" from "Tank" t left join "Azs" a on a."AzsId" = t."AzsId"
        where t."TerminalId" = :key order by t."TankNo")",
     "резервуар %1[ АЗС «%2»]"},
    {"FK_Tank_Fuel", "Fuel", "Tank", "FuelId",
     R"(select first 1 t."TankNo", a."Name" from "Tank" t left join "Azs" a on a."AzsId" = t."AzsId"
        where t."FuelId" = :key order by a."Name", t."TankNo")",
     "резервуар %1[ АЗС «%2»]"},
    {"FK_TankCalibration_Tank", "Tank", "TankCalibration", "TankId",
     R"(select first 1 1 from "TankCalibration" where "TankId" = :key)", "градуировочная таблица", false},
    {"FK_Pump_Terminal", "Terminal", "Pump", "TerminalId",
     R"(select first 1 "NozzleNo", "PumpNo" from "Pump" where "TerminalId" = :key order by "PumpNo", "NozzleNo")",
     "пистолет %1 ТРК %2"},
    {"FK_Pump_Tank", "Tank", "Pump", "TankId",
     R"(select first 1 p."NozzleNo", p."PumpNo", t."Name" from "Pump" p
        left join "Terminal" t on t."TerminalId" = p."TerminalId"
        where p."TankId" = :key order by t."Name", p."PumpNo", p."NozzleNo")",
     "пистолет %1 ТРК %2[ терминала «%3»]"},
    {"FK_Card_Organization", "Organization", "Card", "OrgId",
     R"(select first 1 "CardNo", "Owner" from "Card" where "OrgId" = :key order by "CardNo")", "карта № %1[ (%2)]"},
    {"FK_CardLimits_Card", "Card", "CardLimits", "CardId",
     R"(select first 1 1 from "CardLimits" where "CardId" = :key)", "лимит карты"},
    {"FK_CardLimits_Fuel", "Fuel", "CardLimits", "FuelId",
     R"(select first 1 c."CardNo" from "CardLimits" l left join "Card" c on c."CardId" = l."CardId"
        where l."FuelId" = :key order by c."CardNo")",
     "лимит карты[ № %1]"},
    {"FK_CardTerminals_Card", "Card", "CardTerminals", "CardId",
     R"(select first 1 t."Name" from "CardTerminals" ct left join "Terminal" t on t."TerminalId" = ct."TerminalId"
        where ct."CardId" = :key order by t."Name")",
     "список терминалов карты[ (терминал «%1»)]", false},
    {"FK_CardTerminals_Terminal", "Terminal", "CardTerminals", "TerminalId",
     R"(select first 1 c."CardNo" from "CardTerminals" ct left join "Card" c on c."CardId" = ct."CardId"
        where ct."TerminalId" = :key order by c."CardNo")",
     "список терминалов карты[ № %1]"},
    {"FK_CardTransaction_Terminal", nullptr, "CardTransaction", "TerminalId", kTransactionSql, kTransactionText},
    {"FK_CardTransaction_Azs", nullptr, "CardTransaction", "AzsId", kTransactionSql, kTransactionText},
    {"FK_CardTransaction_Card", nullptr, "CardTransaction", "CardId", kTransactionSql, kTransactionText},
    {"FK_CardTransaction_Org", nullptr, "CardTransaction", "OrgId", kTransactionSql, kTransactionText},
    {"FK_CardTransaction_Fuel", nullptr, "CardTransaction", "FuelId", kTransactionSql, kTransactionText},
    {"FK_CardTransaction_Pump", nullptr, "CardTransaction", "PumpId", kTransactionSql, kTransactionText},
    {"FK_CardTransaction_Tank", nullptr, "CardTransaction", "TankId", kTransactionSql, kTransactionText},
    {"FK_FuelSale_CardTransaction", nullptr, "FuelSale", "CardTransId", kSaleSql, kSaleText},
    {"FK_FuelSale_Azs", nullptr, "FuelSale", "AzsId", kSaleSql, kSaleText},
    {"FK_FuelSale_Tank", nullptr, "FuelSale", "TankId", kSaleSql, kSaleText},
    {"FK_FuelSale_Organization", nullptr, "FuelSale", "OrgId", kSaleSql, kSaleText},
    {"FK_FuelSale_Auto", nullptr, "FuelSale", "AutoId", kSaleSql, kSaleText},
    {"FK_FuelSale_Fuel", nullptr, "FuelSale", "FuelId", kSaleSql, kSaleText},
    {"FK_FuelIncome_CardTransaction", nullptr, "FuelIncome", "CardTransId", kReceiptSql, kReceiptText},
    {"FK_FuelIncome_Azs", nullptr, "FuelIncome", "AzsId", kReceiptSql, kReceiptText},
    {"FK_FuelIncome_Tank", nullptr, "FuelIncome", "TankId", kReceiptSql, kReceiptText},
    {"FK_FuelIncome_Organization", nullptr, "FuelIncome", "OrgId", kReceiptSql, kReceiptText},
    {"FK_FuelIncome_Fuel", nullptr, "FuelIncome", "FuelId", kReceiptSql, kReceiptText},
    {"FK_FuelPriceByOrg_Organization", "Organization", "FuelPriceByOrg", "OrgId",
     R"(select first 1 f."FuelName" from "FuelPriceByOrg" p left join "Fuel" f on f."FuelId" = p."FuelId"
        where p."OrgId" = :key order by f."FuelName")",
     "цена топлива[ «%1»]"},
    {"FK_FuelPriceByOrg_Fuel", "Fuel", "FuelPriceByOrg", "FuelId",
     R"(select first 1 o."Name" from "FuelPriceByOrg" p left join "Organization" o on o."OrgId" = p."OrgId"
        where p."FuelId" = :key order by o."Name")",
     "цена для организации[ «%1»]"},
    {"FK_FuelStorage_Organization", "Organization", "FuelStorage", "OrgId",
     R"(select first 1 s."Volume", f."FuelName" from "FuelStorage" s left join "Fuel" f on f."FuelId" = s."FuelId"
        where s."OrgId" = :key order by f."FuelName")",
     "остаток на хранении %1 л[ топлива «%2»]"},
    {"FK_FuelStorage_Fuel", "Fuel", "FuelStorage", "FuelId",
     R"(select first 1 s."Volume", o."Name" from "FuelStorage" s left join "Organization" o on o."OrgId" = s."OrgId"
        where s."FuelId" = :key order by o."Name")",
     "остаток на хранении %1 л[ организации «%2»]"},
    {"FK_FuelStorageInv_Organization", nullptr, "FuelStorageInv", "OrgId", kInventorySql, kInventoryText},
    {"FK_FuelStorageInv_Fuel", nullptr, "FuelStorageInv", "FuelId", kInventorySql, kInventoryText},
    {"FK_FuelStorageMove_OrgFrom", nullptr, "FuelStorageMove", "OrgFromId", kMoveSql, kMoveText},
    {"FK_FuelStorageMove_OrgTo", nullptr, "FuelStorageMove", "OrgToId", kMoveSql, kMoveText},
    {"FK_FuelStorageMove_Fuel", nullptr, "FuelStorageMove", "FuelId", kMoveSql, kMoveText},
};

// The table a key refers to: named in the entry, else the last part of
// the key's name, where "Org" and "OrgFrom"/"OrgTo" stand for the
// organizations.
QString referencedTable(const Reference &r)
{
    if (r.referenced) return QString::fromUtf8(r.referenced);
    // Examples: FK_FuelSale_Auto gives "Auto"; FK_CardTransaction_Org and
    // FK_FuelStorageMove_OrgFrom give "Org" and "OrgFrom", which the next line maps to
    // "Organization".
    const QString last = QString::fromUtf8(r.constraint).section(QLatin1Char('_'), -1);
    if (last.startsWith(QLatin1String("Org")) && last != QLatin1String("Organization"))
        return QStringLiteral("Organization");
    return last;
}

const Reference *findReference(const QString &constraint)
{
    // Linear scan over the table. nullptr for a constraint it lacks, which DeleteRefusalText
    // answers with an empty text.
    for (const Reference &r : kReferences)
        if (constraint == QLatin1String(r.constraint)) return &r;
    return nullptr;
}

const Subject *findSubject(const QString &table)
{
    for (const Subject &s : kSubjects)
        if (table == QLatin1String(s.table)) return &s;
    return nullptr;
}

QString valueText(const QVariant &v)
{
    // A null column gives empty text, which fill counts as missing and uses to drop a bracketed
    // part.
    if (v.isNull()) return {};
    switch (v.metaType().id()) {
    // Dates and timestamps show as day.month.year, with the time of day dropped.
    case QMetaType::QDateTime: return v.toDateTime().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::QDate: return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::Double:
    case QMetaType::Float: {
        // Two decimals, then trailing zeros and a bare point go: 12.50 becomes "12.5" and then
        // "12,5", and 40.00 becomes "40." and then "40".
        QString text = QString::number(v.toDouble(), 'f', 2);
        while (text.endsWith(QLatin1Char('0'))) text.chop(1);
        if (text.endsWith(QLatin1Char('.'))) text.chop(1);
        return text.replace(QLatin1Char('.'), QLatin1Char(','));
    }
    // Any other type shows as trimmed text, so a blank string also counts as missing.
    default: return v.toString().trimmed();
    }
}

// The template with the row's columns put in; nothing when there is no row.
QString fill(const QString &templ, const QVector<db::Record> &rows)
{
    // Only the first row is used. Callers treat the empty result as "row not read".
    if (rows.isEmpty()) return {};
    const db::Record &row = rows.front();
    // Replaces each %n (one digit, counted from 1) with column n-1's text. An index outside the
    // row gives empty text, and any empty value sets *missing when a flag is given.
    const auto put = [&](QString text, bool *missing) {
        static const QRegularExpression arg(QStringLiteral(R"(%(\d))"));
        QString out;
        qsizetype from = 0;
        for (auto it = arg.globalMatch(text); it.hasNext();) {
            const auto m = it.next();
            const int i = m.captured(1).toInt() - 1;
            const QString value = i >= 0 && i < row.count() ? valueText(row.value(i)) : QString();
            if (value.isEmpty() && missing) *missing = true;
            out += text.mid(from, m.capturedStart() - from) + value;
            from = m.capturedEnd();
        }
        return out + text.mid(from);
    };
    // Brackets do not nest: a part runs to the first "]". Example: "Терминал «%1»[ АЗС «%2»]" with
    // a null station name keeps only "Терминал «…»".
    static const QRegularExpression optional(QStringLiteral(R"(\[([^\]]*)\])"));
    QString out;
    qsizetype from = 0;
    for (auto it = optional.globalMatch(templ); it.hasNext();) {
        const auto m = it.next();
        out += templ.mid(from, m.capturedStart() - from);
        bool missing = false;
        const QString part = put(m.captured(1), &missing);
        if (!missing) out += part;
        from = m.capturedEnd();
    }
    // The text outside brackets is filled with no missing flag, so an empty column there just
    // leaves a gap.
    return put(out + templ.mid(from), nullptr);
}

const Part *findPart(const QString &table)
{
    for (const Part &p : kParts)
        if (table == QLatin1String(p.table)) return &p;
    return nullptr;
}

// Whether deleting a row of `parent` deletes rows of `child` with it,
// through one cascade or a chain of them.
bool cascadesTo(const QString &parent, const QString &child, int depth = 0)
{
    // A chain cannot be longer than the number of cascades, which bounds the recursion even if the
    // keys formed a cycle.
    if (depth > int(std::size(kCascades))) return false;
    for (const char *name : kCascades) {
        const Reference *r = findReference(QLatin1String(name));
        // Only cascades whose referenced side is parent are followed. For example,
        // FK_Pump_Terminal makes cascadesTo("Terminal", "Pump") true.
        if (!r || referencedTable(*r) != parent) continue;
        const QString table = QString::fromUtf8(r->table);
        if (table == child || cascadesTo(table, child, depth + 1)) return true;
    }
    return false;
}

QVariant keyValue(const QString &text)
{
    bool ok = false;
    // The key comes from the message text. Digits become a number to match integer key columns
    // (e.g. "42" becomes 42); anything else stays text.
    const qlonglong n = text.toLongLong(&ok);
    return ok ? QVariant(n) : QVariant(text);
}

}  // namespace

QStringList DeleteRefusalConstraints()
{
    QStringList names;
    // Every constraint kReferences can describe, in table order.
    for (const Reference &r : kReferences) names << QString::fromUtf8(r.constraint);
    return names;
}

QStringList DeleteCascadeConstraints()
{
    QStringList names;
    // Every constraint kCascades lists as deleting children with their parent.
    for (const char *name : kCascades) names << QString::fromUtf8(name);
    return names;
}

QString DeleteRefusalText(db::Transaction &tr, const QString &constraint, const QVariant &key,
                          const std::optional<DeletedRow> &asked)
{
    const Reference *reference = findReference(constraint);
    // A constraint without an entry gives empty text, for which DeleteRefusalMessage writes its
    // generic sentence.
    if (!reference) return {};
    const QVariantHash params{{QStringLiteral("key"), key}};
    // The row held: the one asked for, or a part of it that its delete took
    // along (a terminal's pump).
    const QString held = referencedTable(*reference);
    // A part applies only when the asked row lies in another table whose delete cascades to the
    // held table, and that table has a Part entry. Example: deleting a terminal refused by
    // FK_CardTransaction_Pump holds "Pump", so the terminal becomes the subject and its pump
    // becomes the part.
    const Part *part = asked && asked->table != held && cascadesTo(asked->table, held) ? findPart(held) : nullptr;
    const Subject *subject = findSubject(part ? asked->table : held);
    // With a part, the subject is read by the asked row's key, and the message's key stays for the
    // part and the holders.
    const QVariantHash subjectParams = part ? QVariantHash{{QStringLiteral("key"), asked->key}} : params;
    QString what = subject ? fill(QString::fromUtf8(subject->text),
                                  db::selectAll(tr, QString::fromUtf8(subject->sql), subjectParams))
                           : QString();
    // "Запись", which stands for a row not found, is feminine.
    const bool feminine = !subject || what.isEmpty() || subject->feminine;
    if (what.isEmpty()) what = QStringLiteral("Запись");
    // What the holders refer to, after "на": the row itself ("на него"),
    // or its part ("на его пистолет 1 ТРК 1").
    QString target = feminine ? QStringLiteral("неё") : QStringLiteral("него");
    if (part) {
        const QString named =
            fill(QString::fromUtf8(part->text), db::selectAll(tr, QString::fromUtf8(part->sql), params));
        // When the part's row is not read, the plain pronoun stays.
        if (!named.isEmpty()) target = (feminine ? QStringLiteral("её ") : QStringLiteral("его ")) + named;
    }
    const QString sql =
        QString::fromUtf8(reference->sql).replace(QLatin1String("{column}"), QLatin1String(reference->column));
    QString holders = fill(QString::fromUtf8(reference->text), db::selectAll(tr, sql, params));
    // With no referring row read, a generic clause stands where the named holder would be.
    if (holders.isEmpty())
        return QStringLiteral("%1 нельзя удалить: на %2 ещё ссылаются другие данные").arg(what, target);
    qint64 more = 0;
    if (reference->counted) {
        const QVector<db::Record> count =
            db::selectAll(tr,
                          QStringLiteral(R"(select count(*) from "%1" where "%2" = :key)")
                              .arg(QString::fromUtf8(reference->table), QString::fromUtf8(reference->column)),
                          params);
        // more counts the holders besides the one named: a count of 3 gives 2, and an empty result
        // gives 0.
        more = count.isEmpty() ? 0 : count.front().value(0).toLongLong() - 1;
    }
    // With a single holder, the verb stays singular: "ссылается".
    if (more <= 0) return QStringLiteral("%1 нельзя удалить: на %2 ссылается %3").arg(what, target, holders);
    // The first holder and the count of the others are the verb's subject
    // together: the verb is plural.
    return QStringLiteral("%1 нельзя удалить: на %2 ссылаются %3 и ещё %4")
        .arg(what, target, holders,
             plural::russianCount(more, QStringLiteral("запись"), QStringLiteral("записи"), QStringLiteral("записей")));
}

std::optional<QString> DeleteRefusalMessage(db::Transaction &tr, const db::Error &error,
                                            const std::optional<DeletedRow> &asked)
{
    // Captures the constraint's name from between the quotes after "FOREIGN KEY constraint", in
    // any letter case.
    static const QRegularExpression constraint(QStringLiteral(R"re(FOREIGN KEY constraint "([^"]+)")re"),
                                               QRegularExpression::CaseInsensitiveOption);
    // Captures the value after the column's name, without its quotes. For example, ("TerminalId" =
    // 7) gives "7" and ("CardNo" = 'A1') gives "A1".
    static const QRegularExpression key(QStringLiteral(R"re(Problematic key value is \("[^"]+" = '?([^')]*)'?\))re"));
    const QString technical = error.message();
    const auto named = constraint.match(technical);
    // Neither the code nor a named constraint: not a refusal, so nullopt tells RunDelete to
    // rethrow. The code alone still yields the generic sentence.
    if (!error.hasCode(kForeignKey) && !named.hasMatch()) return std::nullopt;
    QString text;
    const auto value = key.match(technical);
    if (named.hasMatch() && value.hasMatch()) {
        try {
            // The lookups run in the delete's own transaction. A failing lookup or an unknown
            // constraint leaves text empty.
            text = DeleteRefusalText(tr, named.captured(1), keyValue(value.captured(1)), asked);
        } catch (const std::exception &) {
            // Telling what uses the row is a courtesy: the refusal stands
            // without it.
        }
    }
    if (text.isEmpty()) text = QStringLiteral("Запись нельзя удалить: на неё ещё ссылаются другие данные");
    // The technical message always follows after a blank line.
    return text + QStringLiteral("\n\n") + technical;
}

void RunDelete(db::Transaction &tr, const std::function<void()> &remove, const std::optional<DeletedRow> &asked)
{
    try {
        // remove performs the delete. Exceptions other than db::Error pass through untouched.
        remove();
    } catch (const db::Error &e) {
        // A recognised refusal is rethrown as an Exception carrying the sentence. Any other
        // database error is rethrown unchanged.
        if (const auto message = DeleteRefusalMessage(tr, e, asked)) throw Exception(*message);
        throw;
    }
}
