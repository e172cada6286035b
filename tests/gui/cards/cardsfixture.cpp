/*
 * Prepares the card page GUI tests on top of PagesTest. It writes a page settings file and adds
 * two fuels, an organization, a station, a terminal and a tank. It then adds eight cards with
 * limits and transactions dated relative to today, so expiry and period cases hold on any run day.
 * Page builds the TfrPageCard lazily on first use. RowOf and Cell read from that page's data set
 * and grid model, and RefreshPages reloads it after database changes. TearDown frees the card info
 * window and the page before the base tear-down.
 */
#include "tests/gui/cards/cardsfixture.h"

#include "platform/grid/datasetmodel.h"
#include "shell/UfmCardInfo.h"

void CardsTest::SetUp()
{
    PagesTest::SetUp();
    // The ShowCard link is pointed at TfmCardInfo::ShowCard for these tests and cleared again in
    // TearDown.
    Links.ShowCard = &TfmCardInfo::ShowCard;
    WritePageFile(
        QStringLiteral("frPageCard"),
        QStringLiteral("[custom]\r\nfieldEnabledFuelPrefix=Остаток, л\r\nfieldSaledFuelPrefix=Заправлено, л\r\n"
                       "cardDeleteConfirm=Удалить карту %s (%s)?\r\n"));
    // Fuel numbers, not keys, give the columns' order.
    AddFuel(kFuelB, 2, QStringLiteral("ДТ"));
    AddFuel(kFuelA, 1, QStringLiteral("А-92"));
    Exec(QStringLiteral(R"(insert into "Organization" ("OrgId", "Name") values (5, 'Альфа'))"));
    Exec(QStringLiteral(R"(insert into "Azs" ("AzsId", "Name") values (1, 'АЗС Северная'))"));
    Exec(QStringLiteral(R"(insert into "Terminal" ("TerminalId", "AzsId", "SerialNo", "Name", "Pid", "NetAdr", "Flags")
                           values (31, 1, '1', 'ТРК 1', '10002', 1, 1))"));
    // Tank 41 belongs to station 1 and terminal 31, the rows inserted just above.
    Exec(QStringLiteral(R"(insert into "Tank" ("TankId", "TankNo", "AzsId", "TerminalId", "FuelId", "TotalHeight",
                           "TotalVolume", "MinLevel") values (41, 1, 1, 31, 11, 3000, 50000, 100))"));

    const QDate today = QDate::currentDate();
    // monthStart, the first day of the current month, starts card 102's fuel B limit. Its
    // transaction 40 days back therefore always lies before that start, since no month is longer
    // than 31 days.
    const QDate year = today.addYears(1), monthStart(today.year(), today.month(), 1);
    // Each row is id, number, enabled flag and expiry date. Card 105 expired yesterday, and card
    // 107's empty date is stored as NULL below.
    cards_ = {
        {101, QStringLiteral("00000000000A"), 1, year},  // unlimited A, order B
        {102, QStringLiteral("00000000000B"), 1, year},  // daily A, monthly B
        {103, QStringLiteral("00000000000C"), 1, year},  // per fill A; B exhausted by one limit
        {104, QStringLiteral("00000000000D"), 0, year},  // blocked
        {105, QStringLiteral("00000000000E"), 1, today.addDays(-1)},
        {106, QStringLiteral("00000000000F"), 1, today},      // its expiry day
        {107, QStringLiteral("000000000010"), 1, {}},         // no expiry
        {108, QStringLiteral("00-00-00-00-00-11"), 1, year},  // grouped; its limit ended yesterday
    };
    // Each row is card, limit type, fuel, volume, start and end. Card 108's only limit ended
    // yesterday, and 999999.99 is the volume given with limit type 0.
    limits_ = {
        {101, 0, kFuelA, 999999.99, today.addDays(-10), year},
        {101, 1, kFuelB, 300, today.addDays(-10), year},
        {102, 2, kFuelA, 100, today.addDays(-10), year},
        {102, 6, kFuelB, 500, monthStart, year},
        {103, 7, kFuelA, 50, today.addDays(-10), year},
        {103, 1, kFuelB, 0.005, today.addDays(-10), year},
        {103, 0, kFuelB, 999999.99, today.addDays(-10), year},
        {104, 0, kFuelA, 999999.99, today.addDays(-10), year},
        {105, 0, kFuelA, 999999.99, today.addDays(-10), year},
        {106, 0, kFuelA, 999999.99, today.addDays(-10), year},
        {107, 0, kFuelA, 999999.99, today.addDays(-10), year},
        {108, 2, kFuelA, 80, today.addDays(-10), today.addDays(-1)},
    };
    // Five seconds past midnight, so today's transactions are in the past at almost any run time,
    // and the day offsets below keep whole days.
    const QDateTime morning(today, QTime(0, 0, 5));
    trans_ = {
        {102, kFuelA, morning, 30},     {102, kFuelA, morning.addDays(-1), 20},
        {102, kFuelB, morning, 120},    {102, kFuelB, morning.addDays(-40), 50},
        {101, kFuelA, morning, 1234.5}, {101, kFuelA, morning.addDays(-3), 7},
        {103, kFuelB, morning, 10},     {104, kFuelA, morning.addDays(-2), 5},
    };
    // Owner and description are built from the id; for example, card 103 gets "Владелец 103" and
    // "Автомобиль 3". An invalid expiry is written as NULL.
    for (const CardRow &c : cards_)
        Exec(QStringLiteral(
                 R"(insert into "Card" ("CardId", "CardNo", "Owner", "OrgId", "Enabled", "Expire", "Description",
                               "OperId") values (:id, :no, :owner, 5, :enabled, :expire, :descr, 0))"),
             {{"id", c.id},
              {"no", c.no},
              {"owner", QStringLiteral("Владелец %1").arg(c.id)},
              {"enabled", c.enabled},
              {"expire", c.expire.isValid() ? QVariant(c.expire) : QVariant()},
              {"descr", QStringLiteral("Автомобиль %1").arg(c.id - 100)}});
    // The counters are pre-incremented, so limit ids run from 501 and transaction ids from 701.
    // Every limit gets the same past LastSaleDate.
    int limitId = 500;
    for (const LimitRow &l : limits_)
        Exec(QStringLiteral(
                 R"(insert into "CardLimits" ("LimitId", "CardId", "LimitTypeId", "FromDate", "ToDate", "FuelId",
                               "OrderVolume", "LastSaleDate") values (:id, :card, :kind, :f, :t, :fuel, :v, '01.01.2000'))"),
             {{"id", ++limitId},
              {"card", l.card},
              {"kind", l.kind},
              {"f", l.from},
              {"t", l.to},
              {"fuel", l.fuel},
              {"v", l.volume}});
    int transId = 700;
    for (const TransRow &t : trans_)
        Exec(QStringLiteral(R"(insert into "CardTransaction" ("TransId", "Date", "OperId", "CardId", "FuelId", "Volume")
                               values (:id, :d, 0, :card, :fuel, :v))"),
             {{"id", ++transId}, {"d", t.date}, {"card", t.card}, {"fuel", t.fuel}, {"v", t.volume}});
    // Only card 101 is tied to a terminal.
    Exec(QStringLiteral(R"(insert into "CardTerminals" ("CardId", "TerminalId") values (101, 31))"));
}

void CardsTest::TearDown()
{
    delete fmCardInfo;
    page_.reset();
    Links.ShowCard = {};
    PagesTest::TearDown();
}

void CardsTest::RefreshPages()
{
    // An active read transaction is rolled back before the reload, so the page's next queries
    // start a new one.
    if (trSelect().isActive()) trSelect().rollback();
    if (CardsPage) CardsPage->Reload(true);
}

TfrPageCard &CardsTest::Page()
{
    // The page is built on the first call only; later calls return the same page until TearDown
    // resets page_.
    if (!page_) {
        page_ = std::make_unique<TfrPageCard>(nullptr);
        page_->resize(1100, 420);
        page_->SetPageVisible(true);
        page_->Reload(false);
        Settle();
    }
    return *page_;
}

int CardsTest::RowOf(const QString &cardNo)
{
    db::DataSet &ds = Page().DataSet();
    // Linear search on the CardNo field of the page's data set; it returns -1 when no row has that
    // number.
    for (int i = 0; i < ds.rowCount(); ++i)
        if (ds.row(i).asString(QStringLiteral("CardNo")) == cardNo) return i;
    return -1;
}

QString CardsTest::Cell(int row, const QString &field)
{
    grid::DataSetModel *m = Page().Model();
    // Reads through the grid model instead of the data set, so the text is what the grid displays.
    // columnOf maps the field name to its column.
    return m->data(m->index(row, m->columnOf(field))).toString();
}
