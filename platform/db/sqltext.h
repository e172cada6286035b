#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace db {

// A statement with its named parameters rewritten to positional "?".
struct ParsedSql {
    QString sql;         // the text the server receives
    QStringList params;  // name of each "?" in order; "" for a plain "?"
};

// Finds the named parameters :Name, ?Name and :"Quoted Name" (the quoted
// form keeps its case and may hold any character but '"') and replaces
// each by "?". A name may occur several times. String literals, quoted
// identifiers and comments are copied untouched.
ParsedSql rewriteParams(const QString &sql);

// Replaces every macro @name (letters, digits, "_") outside literals and
// comments by its text from `macros` (names without regard to case). A
// macro without a value is an error. Macro texts are SQL that the program
// generates itself; operator input goes into parameters, never into macros.
QString expandMacros(const QString &sql, const QHash<QString, QString> &macros);

// The names of the macros in a statement, upper-cased, in order of first use.
QStringList macroNames(const QString &sql);

// The string literal, quoted name or comment that starts at `from`: where
// it ends (one past its last character, the text's end when unclosed) and
// what it is. A literal's doubled quote stays inside it.
enum class Lexeme { None, Quoted, Comment };
qsizetype skipLexeme(const QString &sql, qsizetype from, Lexeme *kind = nullptr);

// The statement without its last top-level "order by" clause (the one that
// orders the whole result, not one inside parentheses, literals or
// comments), for wrapping a select in an aggregate. Text after the clause
// (rows, for update) goes with it.
QString withoutOrderBy(const QString &sql);

// Key for lookups of parameter and macro names without regard to case.
inline QString nameKey(const QString &name) { return name.toUpper(); }

// Doubles every '"' and encloses in '"': a name that is safe in statement text.
QString quoteIdentifier(const QString &name);
// Doubles every apostrophe and encloses in apostrophes.
QString quoteLiteral(const QString &text);

}  // namespace db
