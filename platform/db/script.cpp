#include "platform/db/script.h"

#include "platform/db/fbapi.h"
#include "platform/db/transaction.h"
#include "platform/text/cp1251.h"

#include <QRegularExpression>

namespace db {

namespace {

// The statement without its comments, for telling what it is.
QString stripComments(const QString &sql)
{
    QString out;
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = sql[i];
        if (c == u'\'' || c == u'"') {
            qsizetype j = i + 1;
            while (j < n) {
                if (sql[j] == c) {
                    if (j + 1 < n && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                ++j;
            }
            out += QStringView(sql).mid(i, j - i);
            i = j;
        } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            const qsizetype j = sql.indexOf(u'\n', i);
            i = j < 0 ? n : j;
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            const qsizetype j = sql.indexOf(QStringLiteral("*/"), i + 2);
            i = j < 0 ? n : j + 2;
            out += u' ';
        } else {
            out += c;
            ++i;
        }
    }
    return out.trimmed();
}

QString firstWord(const QString &code)
{
    static const QRegularExpression word(QStringLiteral("^\\s*(\\w+)"));
    const auto m = word.match(code);
    return m.hasMatch() ? m.captured(1).toUpper() : QString();
}

QString secondWord(const QString &code)
{
    static const QRegularExpression word(QStringLiteral("^\\s*\\w+\\s+(\\w+)"));
    const auto m = word.match(code);
    return m.hasMatch() ? m.captured(1).toUpper() : QString();
}

}  // namespace

QVector<ScriptStatement> splitScript(const QString &script)
{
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
        startLine = 0;
    };
    // Comments before a statement's first word are not part of it.
    auto take = [&](qsizetype from, qsizetype to, bool comment) {
        for (qsizetype k = from; k < to; ++k) {
            const QChar c = script[k];
            if (startLine == 0 && (comment || c.isSpace())) {
                if (c == u'\n')
                    ++line;
                continue;
            }
            if (startLine == 0)
                startLine = line;
            if (c == u'\n')
                ++line;
            current += c;
        }
    };
    qsizetype i = 0;
    while (i < n) {
        const QChar c = script[i];
        qsizetype j = i + 1;
        bool comment = false;
        if (c == u'\'' || c == u'"') {
            while (j < n) {
                if (script[j] == c) {
                    if (j + 1 < n && script[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                ++j;
            }
        } else if (c == u'-' && i + 1 < n && script[i + 1] == u'-') {
            j = script.indexOf(u'\n', i);
            j = j < 0 ? n : j;
            comment = true;
        } else if (c == u'/' && i + 1 < n && script[i + 1] == u'*') {
            j = script.indexOf(QStringLiteral("*/"), i + 2);
            j = j < 0 ? n : j + 2;
            comment = true;
        } else if (QStringView(script).mid(i).startsWith(term)) {
            i += term.size();  // before finish(), which may change the terminator
            finish();
            continue;
        }
        take(i, j, comment);
        i = j;
    }
    finish();
    return result;
}

void runScript(Database &db, const QString &script)
{
    static const QStringList ignoredSets = {
        QStringLiteral("SQL"),   QStringLiteral("NAMES"), QStringLiteral("AUTODDL"), QStringLiteral("ECHO"),
        QStringLiteral("BAIL"),  QStringLiteral("LIST"),  QStringLiteral("STATS"),   QStringLiteral("COUNT"),
        QStringLiteral("PLAN"),  QStringLiteral("WARNINGS"), QStringLiteral("HEADING"), QStringLiteral("BLOB"),
    };
    static const QStringList dataWords = {
        QStringLiteral("INSERT"), QStringLiteral("UPDATE"), QStringLiteral("DELETE"), QStringLiteral("MERGE"),
        QStringLiteral("SELECT"), QStringLiteral("EXECUTE"), QStringLiteral("WITH"),
    };
    Transaction tr(db, TransactionParams{});
    for (const ScriptStatement &s : splitScript(script)) {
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
        if (word == u"SET" && ignoredSets.contains(secondWord(code)))
            continue;
        try {
            Firebird::IAttachment *att = db.handle();
            Firebird::ITransaction *tra = tr.handle();
            fb::guarded([&] {
                fb::Status st;
                const QByteArray text = cp1251::fromUnicode(s.sql);
                att->execute(&st, tra, unsigned(text.size()), text.constData(), 3, nullptr, nullptr, nullptr, nullptr);
            });
        } catch (const Error &e) {
            const QString head = code.section(u'\n', 0, 0).left(120);
            throw Error(QStringLiteral("Script line %1: %2\n%3").arg(s.line).arg(e.message(), head), e.codes());
        }
        if (!dataWords.contains(word))
            tr.commit();  // later statements must see the definition
    }
    tr.commit();
}

void createDatabase(const ConnectParams &params, const QString &script, const CreateOptions &options)
{
    Database db;
    db.create(params, options);
    runScript(db, script);
    db.detach();
}

}  // namespace db
