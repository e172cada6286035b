/*
 * Sets up the shared fuel journal filter for receipts, passing it supplier captions, the supplier
 * list filler and the names FuelIncome and Supplier.
 */
#include "pages/UfmPageIncome_Filter.h"

#include "core/widgets/listfillers.h"

#include <QComboBox>

TfmPageIncomeFilter::TfmPageIncomeFilter(QWidget *owner)
    : TfmFuelJournalFilter(owner, {QStringLiteral("Поставщик:"), QStringLiteral("Поставщик"), FillSuppliers,
                                   QStringLiteral("FuelIncome"), QStringLiteral("Supplier")})
{
    setObjectName(QStringLiteral("fmPageIncomeFilter"));
    // The party combo box takes the name that the header's cbSupplier accessor returns.
    cbParty->setObjectName(QStringLiteral("cbSupplier"));
}
