#pragma once

// A delete that the database refuses because another row still refers to
// the row, told in the operator's words: «Вид топлива «ДТ» нельзя удалить:
// его использует резервуар 2 АЗС «Северная»», with the engine's own text
// beneath. Every foreign key of the schema has its text here, and nowhere
// else: the row deleted is described by its table, the row that still
// needs it by the key, each with a small query whose values are bound.

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

namespace db {
class Error;
class Transaction;
}  // namespace db

// The operator's sentence for a row of the key's referenced table, key value
// `key`, that a row of the key's table still refers to; read in `tr`, so
// that rows the transaction wrote itself count. Empty for a foreign key the
// catalogue does not know.
QString DeleteRefusalText(db::Transaction &tr, const QString &constraint, const QVariant &key);

// For a failure that is a foreign key's refusal: the sentence, a blank line
// and the engine's text. Nothing for any other failure.
std::optional<QString> DeleteRefusalMessage(db::Transaction &tr, const db::Error &error);

// Runs a delete in `tr`; a foreign key's refusal comes out as an Exception
// carrying DeleteRefusalMessage, anything else as it was thrown.
void RunDelete(db::Transaction &tr, const std::function<void()> &remove);

// The foreign keys the catalogue has texts for.
QStringList DeleteRefusalConstraints();
