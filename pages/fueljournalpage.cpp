#include "pages/fueljournalpage.h"

#include "core/user.h"

#include <QAction>

TfrFuelJournalPage::TfrFuelJournalPage(QWidget *owner, TPageLayout layout, QHash<QString, QString> orderBy,
                                       QString reportName)
    : TfrPageCustom(owner, std::move(layout)), orderBy_(std::move(orderBy)), reportName_(std::move(reportName))
{
}

QString TfrFuelJournalPage::GetOrderBy(const grid::Column &Column, const QString &Dir)
{
    const auto it = orderBy_.constFind(Column.field);
    if (it == orderBy_.constEnd())
        return TfrPageCustom::GetOrderBy(Column, Dir);
    // The key last, so equal values keep one order from read to read.
    return *it + Dir + QStringLiteral(R"(, t."Id")") + Dir;
}

void TfrFuelJournalPage::PrepareDataSet()
{
    TfrPageCustom::PrepareDataSet();
    FReportName = reportName_;
    FReportFile = reportName_ + QStringLiteral(".fr3");
}

void TfrFuelJournalPage::UpdateActions()
{
    TfrPageCustom::UpdateActions();
    const bool mayRegister = CurrentUser && CurrentUser->HasRight(rightFuelJournals);
    const bool byHand =
        dataset.isOpen() && dataset.currentRow() >= 0 && dataset.record().asInteger(QStringLiteral("CardTransId")) == 0;
    acAdd()->setEnabled(acAdd()->isEnabled() && mayRegister);
    acEdit()->setEnabled(acEdit()->isEnabled() && mayRegister);
    acDel()->setEnabled(acDel()->isEnabled() && mayRegister && byHand);
}
