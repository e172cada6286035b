#pragma once

#include "pages/UfrPageCustom.h"

#include <QDateTime>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TCard;

// The fuel cards: registration columns, then per fuel the volume the card
// may still take ("lim" + r, from its limits) and the volume it took in the
// filter's period ("out" + r, summed by the select). Blocked and expired
// cards are red. Add and edit open the card window; a card presented at the
// reader becomes the current row.
class TfrPageCard : public TfrPageCustom {
    Q_OBJECT
public:
    explicit TfrPageCard(QWidget *owner);
    ~TfrPageCard() override;
    static TPageLayout Layout();

    // The per-fuel columns and the select follow the present fuel list; the
    // page is read again.
    void RebuildFuelColumns();
    // Card-read listener: the card's row becomes current; a card hidden by
    // the number condition clears the filter first. Handled stays as it is.
    void LocateCard(const QString &CardNo, bool &Handled);

    void acAddExecute() override;
    void acEditExecute() override;
    void acDelExecute() override;

    const QStringList &FuelNames() const { return FFuelNames; }
    // Whether the row is painted red: blocked, or expired from the first
    // instant of its expiry day (as the card rules treat it), or no expiry.
    static bool RowIsRed(const db::Record &Row, const QDateTime &Now);

protected:
    void PrepareDataSet() override;
    void PrepareExcelReport(TPageOutput &Output) override;
    void PreparePrintReport(TPageOutput &Output) override;
    QVariant ReportGetValue(const QString &VarName) override;

private:
    // Follows the opening and closing of the page's rows.
    struct RowsObserver : db::DataSetObserver {
        explicit RowsObserver(TfrPageCard &page) : page(page) {}
        void dataSetChanged(db::DataSet &dataSet, const db::DataSetChange &change) override;
        TfrPageCard &page;
    };
    void rowsReset();
    void datasetCalcFields();
    void datasetAfterClose();
    TCard &CardAt(int Row);
    void openFuels();

    std::vector<std::unique_ptr<TCard>> FCards;  // by row; empty where none was made yet
    QStringList FFuelNames;
    QString FDeleteConfirmFmt;
    QString FLimitTitle;
    QString FSoldTitle;
    db::DataSet FFuels;  // "FuelId", "FuelNo", "FuelName" by "FuelNo"
    RowsObserver FRowsObserver{*this};
};

// The cards page from its first reload on; nullptr while it was never shown
// or is switched off.
extern TfrPageCard *CardsPage;
