#pragma once

// One set of journals over the page framework's headless fixture: two
// stations with three tanks, card transactions of every operation kind
// (and ones whose organization, nozzle, tank, fuel or kind is missing),
// issues and receipts entered by hand and made from cards, and measured
// tank readings, around today so that the pages' default filters see them.

#include "tests/gui/pages/pagesfixture.h"

#include <QDateTime>

class JournalsTest : public PagesTest {
protected:
    void SetUp() override;

    // Today at the given time.
    static QDateTime Today(int h, int m, int s = 0) { return QDateTime(QDate::currentDate(), QTime(h, m, s)); }
    static QString DayStart() { return QDate::currentDate().toString(Qt::ISODate); }
    static QString NextDayStart() { return QDate::currentDate().addDays(1).toString(Qt::ISODate); }
    // A card transaction; NULL for an id of 0. Returns its key.
    int AddTransaction(const QDateTime &at, int operId, int orgId, int pumpId, int tankId, int fuelId,
                       double volume, double price);
    int AddSale(const QDateTime &at, int tankId, double volume, int cardTransId = 0,
                const QString &client = QStringLiteral("Иванов"));
    int AddIncome(const QDateTime &at, int tankId, double volume, int cardTransId = 0,
                  const QString &supplier = QStringLiteral("Нафтосбыт"));
    void AddReading(const QDateTime &at, int tankId, double level, double volume, double temperature = 15.5,
                    double density = 0.7412, double water = 0);
    // A value of a select that counts or sums over today's rows.
    double TodaySql(const QString &sql);

    int cardSaleTrans = 0, cardIncomeTrans = 0;
};
