#pragma once

// A delete that the database refuses because another row still refers to
// the row, told in the operator's words: «Вид топлива «ДТ» нельзя удалить:
// на него ссылается резервуар 2 АЗС «Северная»» (with more than one row
// «на него ссылаются резервуар 2 АЗС «Северная» и ещё 2 записи»), with the
// engine's own text beneath. Every foreign key of the schema has its text
// here, and nowhere else: the row deleted is described by its table, the
// row that still needs it by the key, each with a small query whose values
// are bound.

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

namespace db {
class Error;
class Transaction;
}  // namespace db

// The row the operator asked to delete: its table and key, handed over by
// the code that runs the delete, which knows them; never read back from
// the delete statement, whose condition may name another column.
struct DeletedRow {
    QString table;
    QVariant key;
};

// The operator's sentence for a row of the key's referenced table, key value
// `key`, that a row of the key's table still refers to; read in `tr`, so
// that rows the transaction wrote itself count. Empty for a foreign key the
// catalogue does not know. When the operator asked to delete another row
// (`asked`), whose delete took the held row with it through the keys that
// delete a row's children, the sentence names the row asked for first and
// the held row as its part: «Терминал «Т-1» нельзя удалить: на его
// пистолет 1 ТРК 1 ссылается транзакция …».
QString DeleteRefusalText(db::Transaction &tr, const QString &constraint, const QVariant &key,
                          const std::optional<DeletedRow> &asked = std::nullopt);

// For a failure that is a foreign key's refusal: the sentence, a blank line
// and the engine's text. Nothing for any other failure.
std::optional<QString> DeleteRefusalMessage(db::Transaction &tr, const db::Error &error,
                                            const std::optional<DeletedRow> &asked = std::nullopt);

// Runs a delete in `tr` of the row `asked` (when known); a foreign key's
// refusal comes out as an Exception carrying DeleteRefusalMessage, anything
// else as it was thrown.
void RunDelete(db::Transaction &tr, const std::function<void()> &remove,
               const std::optional<DeletedRow> &asked = std::nullopt);

// The foreign keys the catalogue has texts for.
QStringList DeleteRefusalConstraints();

// The foreign keys that delete a row's children with it, as the catalogue
// knows them; a test holds them to the schema's.
QStringList DeleteCascadeConstraints();
