#include "pages/sqltemplate.h"

#include "platform/db/sqltext.h"

namespace {

const QString kSort = QStringLiteral("?sort");

// Length of the run of decimal digits at `from`.
qsizetype digitsAt(const QString &text, qsizetype from)
{
    qsizetype j = from;
    while (j < text.size() && text[j] >= u'0' && text[j] <= u'9')
        ++j;
    return j - from;
}

}  // namespace

QString TemplateFromLayout(const QString &layoutSql)
{
    QString text = layoutSql;
    text.remove(QStringLiteral("/*"));
    text.remove(QStringLiteral("*/"));
    return text;
}

QString FillTemplate(const QString &sqlTemplate, const QStringList &macros, const QString &orderBy)
{
    QString out;
    out.reserve(sqlTemplate.size());
    bool sortDone = false;
    qsizetype i = 0;
    while (i < sqlTemplate.size()) {
        if (const qsizetype end = db::skipLexeme(sqlTemplate, i); end > i) {
            out += QStringView(sqlTemplate).mid(i, end - i);
            i = end;
            continue;
        }
        if (sqlTemplate[i] == u'?') {
            if (!sortDone && QStringView(sqlTemplate).mid(i).startsWith(kSort, Qt::CaseInsensitive)) {
                out += orderBy;
                i += kSort.size();
                sortDone = true;
                continue;
            }
            if (const qsizetype digits = digitsAt(sqlTemplate, i + 1); digits > 0) {
                bool ok = false;
                const int n = QStringView(sqlTemplate).mid(i + 1, digits).toInt(&ok);
                if (ok && n >= 1 && n <= macros.size()) {
                    out += macros[n - 1];
                    i += 1 + digits;
                    continue;
                }
            }
        }
        out += sqlTemplate[i];
        ++i;
    }
    return out;
}
