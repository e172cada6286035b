/*
 * Strips comment markers from a layout's statement, leaving a macro template.
 */
#include "pages/sqltemplate.h"

QString TemplateFromLayout(const QString &layoutSql)
{
    QString text = layoutSql;
    text.remove(QStringLiteral("/*"));
    text.remove(QStringLiteral("*/"));
    return text;
}
