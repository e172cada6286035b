#pragma once

// One set of journals over the page framework's headless fixture: two
// stations with three tanks, card transactions of every operation kind
// (and ones whose organization, nozzle, tank, fuel or kind is missing),
// issues and receipts entered by hand and made from cards, and measured
// tank readings, around today so that the pages' default filters see them.

#include "platform/grid/datasetmodel.h"
#include "tests/gui/pages/pagesfixture.h"

#include <QDateTime>

#include <memory>

class JournalsTest : public PagesTest {
protected:
    void SetUp() override;

    // Today at the given time.
    static QDateTime Today(int h, int m, int s = 0) { return QDateTime(QDate::currentDate(), QTime(h, m, s)); }
    static QString DayStart() { return QDate::currentDate().toString(Qt::ISODate); }
    static QString NextDayStart() { return QDate::currentDate().addDays(1).toString(Qt::ISODate); }
    // A card transaction; NULL for an id of 0. Returns its key.
    int AddTransaction(const QDateTime &at, int operId, int orgId, int pumpId, int tankId, int fuelId, double volume,
                       double price);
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

// One journal page opened over the journals, wide enough for its columns.
template <class Page, int Width = 1300, int Height = 400>
class JournalPageTest : public JournalsTest {
protected:
    void SetUp() override
    {
        JournalsTest::SetUp();
        page = std::make_unique<Page>(nullptr);
        page->resize(Width, Height);
        page->Reload(false);
    }
    void TearDown() override
    {
        page.reset();
        JournalsTest::TearDown();
    }
    grid::DataSetModel &M() { return *page->Model(); }
    int Col(const char *field) { return M().columnOf(QString::fromLatin1(field)); }
    // The row made from a card transaction (0: a row entered by hand); -1 for none.
    int RowOf(int cardTransId)
    {
        auto &ds = page->DataSet();
        for (int r = 0; r < ds.rowCount(); ++r)
            if (ds.row(r).asInteger(QStringLiteral("CardTransId")) == cardTransId) return r;
        return -1;
    }
    std::unique_ptr<Page> page;
};
