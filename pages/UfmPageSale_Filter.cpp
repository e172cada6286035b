/*
 * Sets up the shared fuel journal filter for issues, passing it driver captions, the client list
 * filler and the names FuelSale and Client.
 */
#include "pages/UfmPageSale_Filter.h"

#include "core/widgets/listfillers.h"

#include <QComboBox>

TfmPageSaleFilter::TfmPageSaleFilter(QWidget *owner)
    : TfmFuelJournalFilter(owner, {QStringLiteral("Водитель:"), QStringLiteral("Водитель"), FillClients,
                                   QStringLiteral("FuelSale"), QStringLiteral("Client")})
{
    setObjectName(QStringLiteral("fmPageSaleFilter"));
    // The party combo box takes the name that the header's cbClient accessor returns.
    cbParty->setObjectName(QStringLiteral("cbClient"));
}
