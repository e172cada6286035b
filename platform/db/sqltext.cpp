/*
 * Lexical helpers for SQL text that must tell code apart from string literals, quoted names and
 * comments. skipLexeme measures one such lexeme. scan walks a statement with it, copying lexemes
 * through and offering each code character to a callback; rewriteParams, expandMacros and
 * macroNames supply those callbacks. withoutOrderBy walks the text itself because it also counts
 * parentheses. The quoting helpers double the quote character so the result reads as one literal
 * or name.
 */
#include "platform/db/sqltext.h"

#include "platform/db/error.h"

#include <functional>

namespace db {

namespace {

bool isNameStart(QChar c) { return c.isLetter() || c == u'_'; }

bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; }

// Walks a statement, copying literals, quoted names and comments through and
// handing every other character to `onCode`, which returns how many
// characters it consumed (0: copy the character as it is).
QString scan(const QString &sql, const std::function<qsizetype(qsizetype, QString &)> &onCode)
{
    QString out;
    out.reserve(sql.size());
    qsizetype i = 0;
    while (i < sql.size()) {
        // A lexeme is tried first, so a ':' or '@' inside 'a:b' or inside a comment never reaches
        // onCode.
        if (const qsizetype end = skipLexeme(sql, i); end > i) {
            out += QStringView(sql).mid(i, end - i);
            i = end;
        } else if (const qsizetype used = onCode(i, out); used > 0) {
            i += used;
        } else {
            out += sql[i];
            ++i;
        }
    }
    return out;
}

// Length of the plain name starting at `from` (0 when none starts there).
qsizetype nameLength(const QString &sql, qsizetype from)
{
    // A name starts with a letter or '_' and goes on with letters, digits, '_' or '$'. In "id2$ =
    // 1", a name starting at the 'i' has length 4.
    if (from >= sql.size() || !isNameStart(sql[from])) return 0;
    qsizetype j = from + 1;
    while (j < sql.size() && isNameChar(sql[j])) ++j;
    return j - from;
}

}  // namespace

qsizetype skipLexeme(const QString &sql, qsizetype from, Lexeme *kind)
{
    // from must lie inside the text, since sql[from] is read unchecked. Where no lexeme starts,
    // end stays at from, which callers read as no lexeme.
    const qsizetype n = sql.size();
    const QChar c = sql[from];
    qsizetype end = from;
    Lexeme k = Lexeme::None;
    if (c == u'\'' || c == u'"') {
        k = Lexeme::Quoted;
        end = from + 1;
        while (end < n) {
            // A doubled quote belongs to the text. For 'it''s' the loop steps over the pair and
            // stops after the last quote, giving length 7.
            if (sql[end] == c) {
                if (end + 1 < n && sql[end + 1] == c) {
                    end += 2;
                    continue;
                }
                ++end;
                break;
            }
            ++end;
        }
    } else if (c == u'-' && from + 1 < n && sql[from + 1] == u'-') {
        k = Lexeme::Comment;
        // A line comment ends before its newline, so the newline is then handled as code.
        end = sql.indexOf(u'\n', from);
        end = end < 0 ? n : end;
    } else if (c == u'/' && from + 1 < n && sql[from + 1] == u'*') {
        k = Lexeme::Comment;
        end = sql.indexOf(QStringLiteral("*/"), from + 2);
        end = end < 0 ? n : end + 2;
    }
    if (kind) *kind = k;
    return end;
}

ParsedSql rewriteParams(const QString &sql)
{
    ParsedSql result;
    result.sql = scan(sql, [&](qsizetype i, QString &out) -> qsizetype {
        const QChar c = sql[i];
        if (c != u':' && c != u'?') return 0;
        // :"My Name" yields the parameter My Name with its case kept. Without a closing quote, the
        // ':' is copied as text.
        if (c == u':' && i + 1 < sql.size() && sql[i + 1] == u'"') {
            const qsizetype close = sql.indexOf(u'"', i + 2);
            if (close < 0) return 0;
            result.params << sql.mid(i + 2, close - i - 2);
            out += u'?';
            return close + 1 - i;
        }
        const qsizetype len = nameLength(sql, i + 1);
        // A bare '?' becomes an unnamed parameter with an empty name. A ':' with no name after it,
        // as in "::", is left as text.
        if (len == 0) {
            if (c == u':') return 0;
            result.params << QString();
            out += u'?';
            return 1;
        }
        // For "where a = :id" the output is "where a = ?", params gets "id", and 3 characters are
        // consumed.
        result.params << sql.mid(i + 1, len);
        out += u'?';
        return len + 1;
    });
    return result;
}

QString expandMacros(const QString &sql, const QHash<QString, QString> &macros)
{
    QHash<QString, QString> byKey;
    // Keys go through nameKey, so @Foo in the text and FOO in macros find each other.
    for (auto it = macros.begin(); it != macros.end(); ++it) byKey.insert(nameKey(it.key()), it.value());
    return scan(sql, [&](qsizetype i, QString &out) -> qsizetype {
        if (sql[i] != u'@') return 0;
        const qsizetype len = nameLength(sql, i + 1);
        if (len == 0) return 0;
        const QString name = sql.mid(i + 1, len);
        const auto it = byKey.constFind(nameKey(name));
        if (it == byKey.constEnd()) throw Error(QStringLiteral("Macro @%1 has no value").arg(name));
        // The macro text is appended as it is and not scanned again, so an @name inside it stays
        // literal.
        out += it.value();
        return len + 1;
    });
}

QStringList macroNames(const QString &sql)
{
    QStringList names;
    scan(sql, [&](qsizetype i, QString &) -> qsizetype {
        if (sql[i] != u'@') return 0;
        const qsizetype len = nameLength(sql, i + 1);
        if (len > 0) {
            const QString key = nameKey(sql.mid(i + 1, len));
            if (!names.contains(key)) names << key;
        }
        // Returning 0 lets scan copy every character. Only the collected names matter; the rebuilt
        // text is dropped.
        return 0;
    });
    return names;
}

QString quoteIdentifier(const QString &name)
{
    QString s = name;
    s.replace(u'"', QStringLiteral("\"\""));
    // my"col becomes "my""col", and it's becomes 'it''s' below.
    return u'"' + s + u'"';
}

QString quoteLiteral(const QString &text)
{
    QString s = text;
    s.replace(u'\'', QStringLiteral("''"));
    return u'\'' + s + u'\'';
}

QString withoutOrderBy(const QString &sql)
{
    int depth = 0;
    qsizetype found = -1;
    for (qsizetype i = 0; i < sql.size();) {
        // Lexemes are skipped first, so parentheses and the word order inside literals or comments
        // are never counted.
        if (const qsizetype end = skipLexeme(sql, i); end > i) {
            i = end;
            continue;
        }
        const QChar c = sql[i];
        if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            --depth;
        } else if (depth == 0 && (c == u'o' || c == u'O') && (i == 0 || !sql[i - 1].isLetterOrNumber()) &&
                   sql.mid(i, 5).compare(QLatin1String("order"), Qt::CaseInsensitive) == 0) {
            // Every match at depth 0 overwrites found, so the last top-level clause is cut. For
            // "select a from (select b from t order by b) order by a" the result is "select a from
            // (select b from t order by b)".
            qsizetype j = i + 5;
            // order must be followed by whitespace and then by, which must end at a word boundary,
            // so "orders" and "order byx" do not match.
            if (j < sql.size() && sql[j].isSpace()) {
                while (j < sql.size() && sql[j].isSpace()) ++j;
                if (sql.mid(j, 2).compare(QLatin1String("by"), Qt::CaseInsensitive) == 0 &&
                    (j + 2 == sql.size() || !sql[j + 2].isLetterOrNumber()))
                    found = i;
            }
        }
        ++i;
    }
    return found < 0 ? sql : sql.left(found).trimmed();
}

}  // namespace db
