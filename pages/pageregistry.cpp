/*
 * Holds the page-class registry as a function-local static, made on first use, and fills it with
 * each data page's maker under its registered name.
 */
#include "pages/pageregistry.h"

#include "pages/UfrPageCard.h"
#include "pages/UfrPageIncome.h"
#include "pages/UfrPageSale.h"
#include "pages/UfrPageTank.h"
#include "pages/UfrPageTransaction.h"

QHash<QString, TPageClass> &PageClasses()
{
    static QHash<QString, TPageClass> classes;
    return classes;
}

void RegisterDataPages()
{
    // Each data page enters here under the name the main window registers it by.
    PageClasses().insert(QStringLiteral("frPageCard"), PageClassOf<TfrPageCard>());
    // insert replaces a class already entered under the same name, so calling it twice still
    // leaves one class per name.
    PageClasses().insert(QStringLiteral("frPageTransactions"), PageClassOf<TfrPageTransaction>());
    PageClasses().insert(QStringLiteral("frPageSale"), PageClassOf<TfrPageSale>());
    PageClasses().insert(QStringLiteral("frPageIncome"), PageClassOf<TfrPageIncome>());
    PageClasses().insert(QStringLiteral("frPageTank"), PageClassOf<TfrPageTank>());
}
