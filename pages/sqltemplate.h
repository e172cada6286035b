#pragma once

#include <QString>
#include <QStringList>

// A page's select template. Layouts keep their where and order clauses,
// with the placeholders, inside a comment, so that the layout's statement
// runs as it stands; the template is that statement without the comment
// signs. Placeholders: ?1 to ?n, each replaced by the filter's macro n, and
// ?sort, replaced by the order expression.

// The statement with every "/*" and "*/" removed.
QString TemplateFromLayout(const QString &layoutSql);

// Fills the template in one pass over its own text: every ?n with n from 1
// to the number of macros becomes macro n - 1, and the first ?sort becomes
// `orderBy` (later ones stay). What is put in is never scanned again, so a
// placeholder-like text inside a macro or the order expression stays as it
// is; placeholders inside string literals are left alone too. A ?n beyond
// the macros stays in the text.
QString FillTemplate(const QString &sqlTemplate, const QStringList &macros, const QString &orderBy);
