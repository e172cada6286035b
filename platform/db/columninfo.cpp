/*
 * Reports how many characters a text column holds and whether a table has a given column. The
 * length comes either from a statement's result metadata or from a query on the system tables run
 * on the caller's transaction; any other column type yields 0.
 */
#include "platform/db/columninfo.h"

#include "platform/db/fbapi.h"
#include "platform/db/query.h"

namespace db {

int textLength(const Field &field)
{
    // The low bit of the type code only marks a column that admits null, so it is cleared before
    // the type is compared.
    const unsigned type = field.type & ~1u;
    if (type != SQL_TEXT && type != SQL_VARYING) return 0;
    return int(field.length);
}

int columnTextLength(Transaction &tr, const QString &table, const QString &column)
{
    Query q(tr, QStringLiteral(R"(select f.RDB$FIELD_TYPE, f.RDB$CHARACTER_LENGTH, f.RDB$FIELD_LENGTH
from RDB$RELATION_FIELDS rf join RDB$FIELDS f on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE
where rf.RDB$RELATION_NAME = :tbl and rf.RDB$FIELD_NAME = :col)"));
    q.setParam(QStringLiteral("tbl"), table);
    q.setParam(QStringLiteral("col"), column);
    q.exec();
    if (!q.hasRow()) return 0;
    // CHAR is 14 and VARCHAR 37 in the engine's own numbering.
    const int type = q.value(0).toInt();
    if (type != 14 && type != 37) return 0;
    // The declared character length comes first; when it is null, the byte length is used instead.
    return q.value(1).isNull() ? q.value(2).toInt() : q.value(1).toInt();
}

bool columnExists(Transaction &tr, const QString &table, const QString &column)
{
    Query q(tr, QStringLiteral(R"(select 1 from RDB$RELATION_FIELDS
where RDB$RELATION_NAME = :tbl and RDB$FIELD_NAME = :col)"));
    q.setParam(QStringLiteral("tbl"), table);
    q.setParam(QStringLiteral("col"), column);
    q.exec();
    return q.hasRow();
}

}  // namespace db
