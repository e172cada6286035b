#pragma once

#include "pages/journalfilter.h"

#include <functional>

namespace db {
class Transaction;
}

// The filter of the fuel issue and receipt journals: card, organization,
// station, the other party (driver or supplier), fuel and today's period.
class TfmFuelJournalFilter : public TfmJournalFilter {
    Q_OBJECT
public:
    struct Party {
        QString label;    // "Водитель:"
        QString caption;  // "Водитель"
        std::function<void(db::Transaction &, QComboBox *)> fill;
        QString table, column;  // where the journal keeps the party's name
    };
    TfmFuelJournalFilter(QWidget *owner, Party party);

    QComboBox *cbParty = nullptr;

protected:
    void BuildConditions() override;
    void ClearControls() override;
    void LoadLists() override;
    void showEvent(QShowEvent *event) override;

private:
    Party party_;
};
