/*
 * Compares a database with the schema script and reports what it lacks. scriptObjects parses the
 * script once into the expected tables, columns, other objects and seed rows. presentNames lists
 * each kind's user objects from the system tables in one read-only snapshot. MissingSchemaObjects
 * checks each expected item against those lists, queries the seed rows one by one, and turns each
 * gap into a Russian text through describe. Objects that upgrades make, and the optional columns,
 * are left out there; MissingOptionalColumns checks those columns directly.
 */
#include "core/schema/schema.h"

#include "platform/db/columninfo.h"
#include "platform/db/query.h"
#include "platform/db/transaction.h"

#include <QRegularExpression>
#include <QSet>

namespace schema {

namespace {

// Row has no list in presentNames; each seed row is looked up by its own query.
enum class Kind { Table, Column, Index, Trigger, Procedure, Function, Generator, Exception, View, Row };

// One thing the schema script makes: an object, a table's column, or a row
// of the seed (by its first column's value).
struct Expected {
    Kind kind;
    QString name;    // as the system tables hold it
    QString owner;   // the table of a column or a row
    QString column;  // the key column of a row
    QString value;   // the key value of a row, as the script writes it
};

QString withoutComments(const QString &sql)
{
    static const QRegularExpression comments(QStringLiteral(R"(/\*.*?\*/|--[^\n]*)"),
                                             QRegularExpression::DotMatchesEverythingOption);
    return QString(sql).remove(comments);
}

// Quoted names as written, unquoted ones in capitals.
QString storedName(const QString &written)
{
    // "TankState" gives TankState and ix_a gives IX_A, which is how each is stored and so how each
    // is compared.
    return written.startsWith(u'"') ? written.mid(1, written.size() - 2) : written.toUpper();
}

QVector<Expected> scriptObjects()
{
    static const QRegularExpression definition(
        QStringLiteral(R"(^\s*create\s+(?:unique\s+)?(?:(?:asc|ascending|desc|descending)\s+)?)"
                       R"((table|index|trigger|procedure|function|exception|generator|sequence|view)\s+)"
                       R"(("[^"]+"|\w+))"),
        QRegularExpression::CaseInsensitiveOption);
    // MultilineOption lets ^ match at each line start. Only a line that opens with a quoted name
    // followed by a word, such as "Volume" double precision, counts as a column.
    static const QRegularExpression column(QStringLiteral(R"re(^\s*"([^"]+)"\s+\w)re"),
                                           QRegularExpression::MultilineOption);
    // Only an insert whose first listed column is quoted and whose first value is an integer
    // followed by a comma is taken. For example, insert into "Fuel" ("Id", "Name") values (-1,
    // 'x') gives owner Fuel, column Id, value -1. A single-value or string-keyed insert is not
    // checked.
    static const QRegularExpression row(
        QStringLiteral(R"re(^\s*insert\s+into\s+"([^"]+)"\s*\(\s*"([^"]+)"[^)]*\)\s*values\s*\(\s*(-?\d+)\s*,)re"),
        QRegularExpression::CaseInsensitiveOption);
    // "sequence" and "generator" share one system table, so both map to Generator.
    static const QHash<QString, Kind> kinds = {
        {QStringLiteral("table"), Kind::Table},         {QStringLiteral("index"), Kind::Index},
        {QStringLiteral("trigger"), Kind::Trigger},     {QStringLiteral("procedure"), Kind::Procedure},
        {QStringLiteral("function"), Kind::Function},   {QStringLiteral("exception"), Kind::Exception},
        {QStringLiteral("generator"), Kind::Generator}, {QStringLiteral("sequence"), Kind::Generator},
        {QStringLiteral("view"), Kind::View},
    };
    QVector<Expected> out;
    for (const db::ScriptStatement &s : db::splitScript(SchemaScript())) {
        const QString sql = withoutComments(s.sql);
        // An insert that matches becomes one Row and nothing else.
        if (const auto m = row.match(sql); m.hasMatch()) {
            out.push_back({Kind::Row, {}, m.captured(1), m.captured(2), m.captured(3)});
            continue;
        }
        const auto m = definition.match(sql);
        if (!m.hasMatch()) continue;
        // The regex alternatives are exactly this hash's keys, so the lookup always finds one.
        const Kind kind = kinds.value(m.captured(1).toLower());
        const QString name = storedName(m.captured(2));
        out.push_back({kind, name, {}, {}, {}});
        if (kind != Kind::Table) continue;
        // The columns: one per line, each line opening with its quoted name.
        const qsizetype open = sql.indexOf(u'(', m.capturedEnd());
        // The search starts just after the first "(" following the table name and runs to the end
        // of the statement. If there is no "(", indexOf gives -1 and the whole statement is
        // searched.
        for (auto it = column.globalMatch(sql.mid(open + 1)); it.hasNext();)
            out.push_back({Kind::Column, it.next().captured(1), name, {}, {}});
    }
    return out;
}

QString describe(const Expected &e)
{
    switch (e.kind) {
    case Kind::Table: return QStringLiteral("таблица \"%1\"").arg(e.name);
    case Kind::Column: return QStringLiteral("поле \"%1\".\"%2\"").arg(e.owner, e.name);
    case Kind::Index: return QStringLiteral("индекс \"%1\"").arg(e.name);
    case Kind::Trigger: return QStringLiteral("триггер \"%1\"").arg(e.name);
    case Kind::Procedure: return QStringLiteral("процедура \"%1\"").arg(e.name);
    case Kind::Function: return QStringLiteral("функция \"%1\"").arg(e.name);
    case Kind::Generator: return QStringLiteral("генератор %1").arg(e.name);
    case Kind::Exception: return QStringLiteral("исключение %1").arg(e.name);
    case Kind::View: return QStringLiteral("представление \"%1\"").arg(e.name);
    // For example: строка "Fuel" с "Id" = -1.
    case Kind::Row: return QStringLiteral("строка \"%1\" с \"%2\" = %3").arg(e.owner, e.column, e.value);
    }
    // This line is reached only by a value outside the enumerators.
    return e.name;
}

// The names the database holds, per kind; a column as table + "." + name.
QHash<Kind, QSet<QString>> presentNames(db::Transaction &tr)
{
    // Each query keeps user objects only (system flag 0 or null) and trims the padding from stored
    // names. Views are told from tables by rdb$view_blr. Columns come back as TABLE.FIELD, the
    // same form as the key built in MissingSchemaObjects.
    const std::pair<Kind, const char *> lists[] = {
        {Kind::Table,
         "select trim(rdb$relation_name) from rdb$relations "
         "where coalesce(rdb$system_flag, 0) = 0 and rdb$view_blr is null"},
        {Kind::View,
         "select trim(rdb$relation_name) from rdb$relations "
         "where coalesce(rdb$system_flag, 0) = 0 and rdb$view_blr is not null"},
        {Kind::Column,
         "select trim(rdb$relation_name) || '.' || trim(rdb$field_name) from rdb$relation_fields "
         "where coalesce(rdb$system_flag, 0) = 0"},
        {Kind::Index, "select trim(rdb$index_name) from rdb$indices where coalesce(rdb$system_flag, 0) = 0"},
        {Kind::Trigger, "select trim(rdb$trigger_name) from rdb$triggers where coalesce(rdb$system_flag, 0) = 0"},
        {Kind::Procedure, "select trim(rdb$procedure_name) from rdb$procedures where coalesce(rdb$system_flag, 0) = 0"},
        {Kind::Function, "select trim(rdb$function_name) from rdb$functions where coalesce(rdb$system_flag, 0) = 0"},
        {Kind::Generator, "select trim(rdb$generator_name) from rdb$generators where coalesce(rdb$system_flag, 0) = 0"},
        {Kind::Exception, "select trim(rdb$exception_name) from rdb$exceptions where coalesce(rdb$system_flag, 0) = 0"},
    };
    QHash<Kind, QSet<QString>> out;
    // A kind whose query returns no rows gets no entry; the lookup in MissingSchemaObjects treats
    // that as an empty list.
    for (const auto &[kind, sql] : lists)
        for (const db::Record &r : db::selectAll(tr, QString::fromLatin1(sql))) out[kind].insert(r.value(0).toString());
    return out;
}

// A column an upgrade adds that the program works without, and what it
// loses without it.
struct OptionalColumn {
    const char *table;
    const char *column;
    // Russian UTF-8 text that completes the warning; table and column are decoded as Latin-1.
    const char *without;
};

// Every entry here is also skipped by MissingSchemaObjects, so a missing optional column is
// reported only once.
constexpr OptionalColumn kOptionalColumns[] = {
    {"Terminal", "CutLists",
     "обрыв записи списка карт или автомобилей в терминал не будет замечен после перезапуска программы "
     "и на других рабочих местах"},
};

}  // namespace

QStringList MissingOptionalColumns(db::Database &database)
{
    // One read-only snapshot serves every check and is committed after the loop.
    db::Transaction tr(database, db::TransactionParams::readOnlySnapshot());
    QStringList texts;
    for (const OptionalColumn &c : kOptionalColumns) {
        const QString table = QString::fromLatin1(c.table), column = QString::fromLatin1(c.column);
        if (db::columnExists(tr, table, column)) continue;
        // The text names the column, says what the program loses without it, and lists the rights
        // that let an upgrade add it.
        texts << QStringLiteral(
                     "В базе данных нет поля \"%1\".\"%2\": обновление базы данных не смогло его добавить. "
                     "Программа работает без него: %3.\n\n"
                     "Чтобы поле было добавлено, запустите программу один раз от имени пользователя, которому "
                     "разрешено изменять структуру базы данных (владелец базы данных, SYSDBA, роль RDB$ADMIN "
                     "или право ALTER ANY TABLE).")
                     .arg(table, column, QString::fromUtf8(c.without));
    }
    tr.commit();
    return texts;
}

QStringList MissingSchemaObjects(db::Database &database, bool withUpgrades)
{
    // The script is parsed on the first call only and reused by later calls.
    static const QVector<Expected> expected = scriptObjects();
    QSet<QString> upgraded;
    // UpgradeMadeObjects gives columns as table.column and the generator in capitals, matching the
    // keys built below.
    if (!withUpgrades)
        for (const QString &name : UpgradeMadeObjects()) upgraded.insert(name);
    // Told by MissingOptionalColumns: the program goes on without them.
    for (const OptionalColumn &c : kOptionalColumns)
        upgraded.insert(QString::fromLatin1(c.table) + u'.' + QString::fromLatin1(c.column));

    db::Transaction tr(database, db::TransactionParams::readOnlySnapshot());
    const QHash<Kind, QSet<QString>> present = presentNames(tr);
    const auto has = [&present](Kind kind, const QString &name) {
        const auto names = present.constFind(kind);
        return names != present.cend() && names->contains(name);
    };
    QStringList missing;
    for (const Expected &e : expected) {
        // For example, a column gives the key "Terminal.CutLists"; other kinds are keyed by their
        // name.
        const QString key = e.kind == Kind::Column ? e.owner + u'.' + e.name : e.name;
        if (e.kind == Kind::Row) {
            // Rows of a missing table are skipped, and so are rows of a table an upgrade makes.
            if (!has(Kind::Table, e.owner) || upgraded.contains(e.owner)) continue;  // the table itself is reported
            // Table and column are spliced in quoted; the key value is bound as a parameter,
            // converted from its written text.
            db::Query q(tr, QStringLiteral(R"(select 1 from "%1" where "%2" = :value)").arg(e.owner, e.column));
            q.setParam(QStringLiteral("value"), e.value.toLongLong());
            q.exec();
            if (!q.hasRow()) missing << describe(e);
            continue;
        }
        // When the table itself comes from an upgrade, its columns are skipped as well.
        if (upgraded.contains(key) || (e.kind == Kind::Column && upgraded.contains(e.owner))) continue;
        if (e.kind == Kind::Column && !has(Kind::Table, e.owner)) continue;  // the table itself is reported
        // For example, a script index IX_A absent from rdb$indices adds индекс "IX_A".
        if (!has(e.kind, key)) missing << describe(e);
    }
    // The texts follow the script's order because expected keeps it.
    return missing;
}

}  // namespace schema
