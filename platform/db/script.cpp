/*
 * Splits a Firebird SQL script into statements and runs them. splitScript walks the text lexeme by
 * lexeme with skipLexeme, so a terminator inside a quoted lexeme or a comment never ends a
 * statement. Its finish step either adopts the terminator a SET TERM names or keeps a non-empty
 * statement with its first line. runScript handles COMMIT, ROLLBACK and the listed SET forms
 * itself, runs every other statement through executeStatement, and commits after each one that is
 * not a data statement. createDatabase creates the file, runs the script in it, then detaches.
 */
#include "platform/db/script.h"

#include "platform/db/fbapi.h"
#include "platform/db/sqltext.h"
#include "platform/db/transaction.h"
#include "platform/text/cp1251.h"

#include <QRegularExpression>

namespace db {

namespace {

// The statement without its comments, for telling what it is.
QString stripComments(const QString &sql)
{
    QString out;
    for (qsizetype i = 0; i < sql.size();) {
        Lexeme kind;
        const qsizetype end = skipLexeme(sql, i, &kind);
        if (kind == Lexeme::Comment) {
            out += u' ';
            i = end;
        } else if (kind == Lexeme::Quoted) {
            // A quoted lexeme is copied whole, so a comment marker inside a string is kept as
            // text.
            out += QStringView(sql).mid(i, end - i);
            i = end;
        } else {
            out += sql[i++];
        }
    }
    return out.trimmed();
}

QString firstWord(const QString &code)
{
    static const QRegularExpression word(QStringLiteral("^\\s*(\\w+)"));
    const auto m = word.match(code);
    // Upper-cased so runScript's word lists match any case; empty when the code does not begin
    // with a word.
    return m.hasMatch() ? m.captured(1).toUpper() : QString();
}

QString secondWord(const QString &code)
{
    static const QRegularExpression word(QStringLiteral("^\\s*\\w+\\s+(\\w+)"));
    const auto m = word.match(code);
    // For "SET NAMES WIN1251" this gives "NAMES".
    return m.hasMatch() ? m.captured(1).toUpper() : QString();
}

}  // namespace

QVector<ScriptStatement> splitScript(const QString &script)
{
    // Matched against the whole statement with comments stripped: "set term ^" makes "^" the
    // terminator, and nothing may follow it.
    static const QRegularExpression setTerm(QStringLiteral("^SET\\s+TERM\\s+(\\S+)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    QVector<ScriptStatement> result;
    QString term = QStringLiteral(";");
    QString current;
    int line = 1;
    int startLine = 0;
    const qsizetype n = script.size();
    auto finish = [&] {
        const QString code = stripComments(current);
        if (const auto m = setTerm.match(code); m.hasMatch())
            term = m.captured(1);
        else if (!code.isEmpty())
            result.push_back({current.trimmed(), startLine});
        current.clear();
        // A start line of 0 means the next statement has not begun, so take() skips the whitespace
        // and comments before it.
        startLine = 0;
    };
    // Comments before a statement's first word are not part of it.
    auto take = [&](qsizetype from, qsizetype to, bool comment) {
        for (qsizetype k = from; k < to; ++k) {
            const QChar c = script[k];
            if (startLine == 0 && (comment || c.isSpace())) {
                // Skipped text still advances the line count, so startLine stays right.
                if (c == u'\n') ++line;
                continue;
            }
            if (startLine == 0) startLine = line;
            if (c == u'\n') ++line;
            current += c;
        }
    };
    qsizetype i = 0;
    while (i < n) {
        Lexeme kind;
        qsizetype j = skipLexeme(script, i, &kind);
        if (kind == Lexeme::None) {
            // The terminator is only looked for outside comments and quotes; otherwise a single
            // character is taken.
            if (QStringView(script).mid(i).startsWith(term)) {
                i += term.size();  // before finish(), which may change the terminator
                finish();
                continue;
            }
            j = i + 1;
        }
        take(i, j, kind == Lexeme::Comment);
        i = j;
    }
    // A last statement with no terminator is still kept.
    finish();
    return result;
}

void executeStatement(Transaction &tr, const ScriptStatement &statement)
{
    try {
        Firebird::IAttachment *att = tr.database().handle();
        Firebird::ITransaction *tra = tr.handle();
        fb::call(tr.database(), [&] {
            fb::Status st;
            const QByteArray text = cp1251::fromUnicode(statement.sql);
            att->execute(&st, tra, unsigned(text.size()), text.constData(), 3, nullptr, nullptr, nullptr, nullptr);
        });
    } catch (const Error &e) {
        // The statement's first line, at most 120 characters, names it in the message.
        const QString head = stripComments(statement.sql).section(u'\n', 0, 0).left(120);
        // The original codes go with the new text, so callers can still test them.
        throw Error(QStringLiteral("Строка сценария %1: %2\n%3").arg(statement.line).arg(e.message(), head), e.codes());
    }
}

void runScript(Database &db, const QString &script, const StopRequest &stop)
{
    static const QStringList ignoredSets = {
        QStringLiteral("SQL"),  QStringLiteral("NAMES"),    QStringLiteral("AUTODDL"), QStringLiteral("ECHO"),
        QStringLiteral("BAIL"), QStringLiteral("LIST"),     QStringLiteral("STATS"),   QStringLiteral("COUNT"),
        QStringLiteral("PLAN"), QStringLiteral("WARNINGS"), QStringLiteral("HEADING"), QStringLiteral("BLOB"),
    };
    static const QStringList dataWords = {
        QStringLiteral("INSERT"), QStringLiteral("UPDATE"),  QStringLiteral("DELETE"), QStringLiteral("MERGE"),
        QStringLiteral("SELECT"), QStringLiteral("EXECUTE"), QStringLiteral("WITH"),
    };
    Transaction tr(db, TransactionParams{});
    for (const ScriptStatement &s : splitScript(script)) {
        // Rolling back here drops the data statements run since the last commit.
        if (stop && stop()) {
            tr.rollback();
            throw Cancelled();
        }
        const QString code = stripComments(s.sql);
        const QString word = firstWord(code);
        if (word == u"COMMIT") {
            tr.commit();
            continue;
        }
        if (word == u"ROLLBACK") {
            tr.rollback();
            continue;
        }
        if (word == u"SET" && ignoredSets.contains(secondWord(code))) continue;
        executeStatement(tr, s);
        // "CREATE TABLE" is committed at once, while an INSERT waits for the next definition, a
        // COMMIT, or the end.
        if (!dataWords.contains(word)) tr.commit();  // later statements must see the definition
    }
    tr.commit();
}

void createDatabase(const ConnectParams &params, const QString &script, const CreateOptions &options,
                    const StopRequest &stop)
{
    Database db;
    db.create(params, options);
    runScript(db, script, stop);
    db.detach();
}

}  // namespace db
