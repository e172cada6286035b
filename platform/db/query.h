#pragma once

#include "platform/db/error.h"
#include "platform/db/record.h"

#include <QHash>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <memory>

namespace db {

class Transaction;

// One SQL statement run in a transaction.
//
// Parameters are named in the text (:Name, ?Name, :"OLD_Id") and bound by
// name without regard to case; a name may occur several times. An unbound
// parameter is NULL, and so is empty text. Values: QString, int, qint64,
// double, Decimal, bool, QDate, QDateTime, QTime, QByteArray (BLOB); the
// server converts them to the parameter's type.
//
// Macros (@name) are filled with SQL the program generates before the
// statement is prepared.
//
//   db::Query q(tr, R"(select "Name" from "Azs" where "AzsId" = :id)");
//   q.setParam("id", 17);
//   q.open();
//   while (q.next()) names << q.record().asString("Name");
//
// A query must not outlive its transaction.
class Query {
public:
    explicit Query(Transaction &tr, const QString &sql = {});
    ~Query();
    Query(const Query &) = delete;
    Query &operator=(const Query &) = delete;

    Transaction &transaction() const { return *tr_; }
    const QString &sql() const { return sql_; }
    void setMacro(const QString &name, const QString &sqlText);

    void setParam(const QString &name, const QVariant &value);
    void setParam(int index, const QVariant &value);  // 0-based position, also for a plain "?"
    void clearParams();
    // Names of the parameters in order of their places (after macros).
    QStringList paramNames();
    bool hasParam(const QString &name);

    // Runs the statement. A select opens its cursor and reads the first row;
    // an executable procedure or a RETURNING clause gives its output row.
    // hasRow() tells whether a row came.
    void exec();
    // Opens the cursor of a select; next() reads row after row.
    void open();
    bool next();
    void close();
    bool isOpen() const;
    bool hasRow() const { return hasRow_; }

    // Columns of the result, known once the statement is prepared.
    const Fields &fields();
    const Record &record() const { return record_; }
    const QVariant &value(const QString &name) const { return record_.value(name); }
    const QVariant &value(int index) const { return record_.value(index); }

    // Rows changed by the last insert, update or delete.
    int rowsAffected() const { return rowsAffected_; }

    void prepare();
    // The engine's plan for the statement (prepared when needed), as
    // `set plan` shows it: which indexes it reads and whether it sorts.
    QString plan();

private:
    struct Impl;
    void unprepare();
    // The parameters' values in the order of their places.
    QVector<QVariant> inputValues() const;

    Transaction *tr_;
    QString sql_;
    QHash<QString, QString> macros_;
    QHash<QString, QVariant> params_;  // by nameKey
    QHash<int, QVariant> positional_;  // by place
    std::unique_ptr<Impl> impl_;
    Record record_;
    bool hasRow_ = false;
    int rowsAffected_ = 0;
};

// Runs `execute procedure "Name"(?, ?, ...)` with the values in order and
// returns its output row (empty Record when it has none).
Record executeProcedure(Transaction &tr, const QString &procedure, const QVariantList &args = {});

// The next value of a generator (unquoted name, as GEN_Id): gen_id(name, step).
qint64 genId(Transaction &tr, const QString &generator, int step = 1);

// All rows of a select, for small lists.
QVector<Record> selectAll(Transaction &tr, const QString &sql, const QVariantHash &params = {});

}  // namespace db
