#include "pages/pageregistry.h"

#include "pages/UfrPageCard.h"

QHash<QString, TPageClass> &PageClasses()
{
    static QHash<QString, TPageClass> classes;
    return classes;
}

void RegisterDataPages()
{
    // Each data page enters here under the name the main window registers it by.
    PageClasses().insert(QStringLiteral("frPageCard"), PageClassOf<TfrPageCard>());
}
