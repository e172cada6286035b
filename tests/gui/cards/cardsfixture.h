#pragma once

// The cards page, the card window and the limit editor over a real embedded
// database with a small fixture: two fuels, one organization, a terminal,
// cards with limits of every kind and card transactions across the period.

#include "pages/UfrPageCard.h"
#include "tests/gui/pages/pagesfixture.h"

#include <QDate>
#include <QDateTime>
#include <QVector>

#include <memory>

class CardsTest : public PagesTest {
protected:
    void SetUp() override;
    void TearDown() override;
    void RefreshPages() override;

public:
    struct CardRow {
        int id;
        QString no;
        int enabled;
        QDate expire;  // invalid: none
    };
    struct LimitRow {
        int card, kind, fuel;
        double volume;
        QDate from, to;
    };
    struct TransRow {
        int card, fuel;
        QDateTime date;
        double volume;
    };

protected:
    static constexpr int kFuelA = 11, kFuelB = 12, kOrg = 5, kTerminal = 31;

    // The fixture's rows, as the tests compute their expectations from them.
    QVector<CardRow> cards_;
    QVector<LimitRow> limits_;
    QVector<TransRow> trans_;

    // The page made and shown (its first reload done).
    TfrPageCard &Page();
    // The row of the page showing the card, -1.
    int RowOf(const QString &cardNo);
    QString Cell(int row, const QString &field);
    int CountOf(const QString &sql) { return Value(sql).toInt(); }

    std::unique_ptr<TfrPageCard> page_;
};
