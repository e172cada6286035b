/*
 * Selecting everything first makes insert or del replace the whole text.
 */
#include "tests/support/typing.h"

#include <QLineEdit>

void TypeAsOperator(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    edit->selectAll();
    if (text.isEmpty())
        edit->del();
    else
        edit->insert(text);
}
