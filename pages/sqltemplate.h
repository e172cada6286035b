#pragma once

#include <QString>

// A page's select template. Layouts keep their where and order clauses,
// with the macros, inside a comment, so that the layout's statement runs as
// it stands; the template is that statement without the comment signs. The
// macros are the database layer's (@wh, @sort, ...: db::expandMacros), the
// same the reports use, filled in one pass over the template alone.

// The statement with every "/*" and "*/" removed.
QString TemplateFromLayout(const QString &layoutSql);
