#include "pages/UfmPageTank_Filter.h"
#include "pages/UfrPageTank.h"
#include "core/schema/schema.h"
#include "platform/db/script.h"
#include "platform/grid/datasetmodel.h"
#include "platform/grid/displayformat.h"
#include "platform/grid/grid.h"
#include "tests/gui/journals/journalsfixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QRegularExpression>

namespace {

class TankPage : public JournalsTest {
protected:
    void TearDown() override
    {
        page.reset();
        JournalsTest::TearDown();
    }
    // The page over today alone.
    void OpenToday()
    {
        page = std::make_unique<TfrPageTank>(nullptr);
        page->resize(1300, 600);
        auto *filter = static_cast<TfmPageTankFilter *>(page->Filter());
        filter->eDateFrom->setDate(QDate::currentDate());
        filter->eDateTo->setDate(QDate::currentDate());
        filter->btnApplyClick();
    }
    grid::DataSetModel &M() { return *page->Model(); }
    // The text of a tank's parameter row (0: the header row) in a field.
    QString Cell(int tankNpp, int paramIdx, const char *field)
    {
        grid::MemTable &mem = page->Mem();
        for (int r = 0; r < mem.rowCount(); ++r) {
            const db::Record &rec = mem.row(r);
            const QVariant p = rec.value(QStringLiteral("ParamIdx"));
            if (rec.asInteger(QStringLiteral("npp")) == tankNpp && (p.isNull() ? 0 : p.toInt()) == paramIdx)
                return rec.asString(QString::fromLatin1(field));
        }
        ADD_FAILURE() << "no row " << tankNpp << "/" << paramIdx;
        return {};
    }
    // A number as the page writes it.
    static QString N(double v, int digits = 0)
    {
        return grid::formatFloat(digits ? QStringLiteral(",0.") + QString(digits, u'0') : QStringLiteral(",0"), v);
    }
    // A tank's book balance at a moment by plain SQL over the journals:
    // receipts less issues before it ("<") or at or before it ("<=").
    double BookAt(int tankId, const QString &op, const QString &moment)
    {
        return Value(
                   QStringLiteral(
                       R"(select (select coalesce(sum("Volume"), 0) from "FuelIncome" where "TankId" = %1 and "Date" %2 '%3')
            - (select coalesce(sum("Volume"), 0) from "FuelSale" where "TankId" = %1 and "Date" %2 '%3') from rdb$database)")
                       .arg(tankId)
                       .arg(op, moment))
            .toDouble();
    }
    // The measured volume in force at a moment, by plain SQL.
    double RealAt(int tankId, const QString &op, const QString &moment)
    {
        return Value(QStringLiteral(R"(select first 1 "Volume" from "TankState" where "TankId" = %1 and "Kind" = 'real'
            and "Measured" = 1 and "Date" %2 '%3' order by "Date" desc, "TankStateId" desc)")
                         .arg(tankId)
                         .arg(op, moment))
            .toDouble();
    }
    // The text of a parameter row of the tank with that key.
    QString CellOfTank(int tankId, int paramIdx, const char *field)
    {
        grid::MemTable &mem = page->Mem();
        for (int r = 0; r < mem.rowCount(); ++r) {
            const db::Record &rec = mem.row(r);
            const QVariant p = rec.value(QStringLiteral("ParamIdx"));
            if (rec.asInteger(QStringLiteral("TankId")) == tankId && (p.isNull() ? 0 : p.toInt()) == paramIdx)
                return rec.asString(QString::fromLatin1(field));
        }
        ADD_FAILURE() << "no row of tank " << tankId << "/" << paramIdx;
        return {};
    }
    double Moved(const char *table, int tankId)
    {
        return TodaySql(QStringLiteral(R"(select coalesce(sum("Volume"), 0) from "%1" where "TankId" = %2
            and "Date" >= $today and "Date" < $tomorrow)")
                            .arg(QString::fromLatin1(table))
                            .arg(tankId));
    }
    std::unique_ptr<TfrPageTank> page;
};

TEST(TankGauge, PercentRoundsHalvesToEvenWithinBounds)
{
    const struct {
        double volume, total;
        int percent;
    } cases[] = {{1250, 10000, 12},   {1350, 10000, 14}, {1251, 10000, 13}, {1348.5, 10000, 13}, {500, 10000, 5},
                 {12000, 10000, 100}, {-50, 10000, 0},   {100, 0, 100},     {100, -5, 100},      {0, 10000, 0}};
    for (const auto &c : cases) EXPECT_EQ(GaugePercent(c.volume, c.total), c.percent) << c.volume << "/" << c.total;
}

// Per tank: the states at the start and end, today's issues and receipts
// (one at 00:00:00, one at 23:59:30) against plain SQL sums, the
// differences, and the deficit or overflow beyond a litre.
TEST_F(TankPage, BalanceOfEachTank)
{
    OpenToday();
    ASSERT_EQ(page->Mem().rowCount(), 3 * 7);
    const QString dayStart = DayStart();
    const QString dayEnd = DayStart() + QStringLiteral(" 23:59:59.999");
    const int tanks[] = {31, 32, 33};  // by station name, then tank number
    for (int i = 0; i < 3; ++i) {
        const int npp = i + 1, tank = tanks[i];
        EXPECT_EQ(Cell(npp, 0, "TankName"), QString::number(tank - 30));
        const double sale = Moved("FuelSale", tank), income = Moved("FuelIncome", tank);
        const double bookBegin = BookAt(tank, QStringLiteral("<"), dayStart);
        const double bookEnd = BookAt(tank, QStringLiteral("<="), dayEnd);
        EXPECT_EQ(Cell(npp, 2, "Sale"), N(sale)) << tank;
        EXPECT_EQ(Cell(npp, 2, "Income"), N(income)) << tank;
        EXPECT_EQ(Cell(npp, 2, "BeginBook"), N(bookBegin)) << tank;
        EXPECT_EQ(Cell(npp, 2, "EndBook"), N(bookEnd)) << tank;
        // The book moves by exactly what was issued and received.
        EXPECT_DOUBLE_EQ(bookEnd - bookBegin, income - sale) << tank;
        EXPECT_EQ(Cell(npp, 2, "DBook"), N(bookEnd - bookBegin)) << tank;
    }
    // Tank 1: 100 before the day, +1900.25 at 00:00:00, -751.25 at 23:59:30.
    EXPECT_EQ(Cell(1, 2, "BeginBook"), N(100));
    EXPECT_EQ(Cell(1, 2, "Income"), N(1900.25));
    EXPECT_EQ(Cell(1, 2, "Sale"), N(751.25));
    // Measured: 90 at the start, 1250 at the end; a litre over the book is noise.
    EXPECT_EQ(Cell(1, 2, "BeginReal"), N(90));
    EXPECT_EQ(Cell(1, 2, "DReal"), N(1160));
    EXPECT_EQ(Cell(1, 6, "EndReal"), N(10000 - 1250));
    EXPECT_EQ(Cell(1, 2, "Overflow"), QString());
    EXPECT_EQ(Cell(1, 2, "Deficit"), QString());
    EXPECT_EQ(Cell(1, 3, "EndReal"), N(15.5, 1));
    EXPECT_EQ(Cell(1, 4, "EndReal"), N(0.7412, 4));
    EXPECT_EQ(Cell(1, 5, "EndReal"), N(3));
    // Tank 2 has no measured start: zeros, density and water empty.
    EXPECT_EQ(Cell(2, 1, "BeginReal"), N(0));
    EXPECT_EQ(Cell(2, 3, "BeginReal"), N(0, 1));
    EXPECT_EQ(Cell(2, 4, "BeginReal"), QString());
    EXPECT_EQ(Cell(2, 5, "BeginReal"), QString());
    // 1.5 over: an overflow of 2; tank 3 three short: a deficit of 3.
    EXPECT_EQ(Cell(2, 2, "Overflow"), N(2));
    EXPECT_EQ(Cell(3, 2, "Deficit"), N(3));
    EXPECT_EQ(Cell(3, 2, "Overflow"), QString());
    Shot(*page, QStringLiteral("page_tank"));
}

// The gauge follows the measured end volume (12.5 % shows 12, 13.5 %
// shows 14), or the book one with the page file's progress = 1; the alarm
// compares the minimum level with the end levels of the columns shown.
TEST_F(TankPage, GaugesAndAlarms)
{
    WritePageFile(QStringLiteral("frPageTank"), QStringLiteral("[EndBook]\nvisible=0\n"));
    OpenToday();
    ASSERT_EQ(page->Gauges().size(), 3);
    EXPECT_FALSE(page->GaugeFromBook());
    const int percents[] = {12, 14, 5};
    const bool alarms[] = {false, false, true};  // tank 3's level 50 is under its minimum of 100
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(page->Gauges()[i].Percent, percents[i]) << i;
        EXPECT_EQ(page->Gauges()[i].Alarm, alarms[i]) << i;
    }
    Shot(*page, QStringLiteral("page_tank_gauges"));
    page.reset();

    WritePageFile(QStringLiteral("frPageTank"), QStringLiteral("[custom]\nprogress=1\n"));
    OpenToday();
    EXPECT_TRUE(page->GaugeFromBook());
    EXPECT_EQ(page->Gauges()[0].Percent, 12);  // 1249 of 10000
    EXPECT_EQ(page->Gauges()[1].Percent, 13);  // 1348.5 of 10000
    // With the book end column shown its level counts too.
    for (int i = 0; i < 3; ++i) {
        const double bookLevel =
            Value(QStringLiteral(R"(select "TankLevelByVolume"(%1, %2) from rdb$database)")
                      .arg(31 + i)
                      .arg(BookAt(31 + i, QStringLiteral("<="), DayStart() + QStringLiteral(" 23:59:59"))))
                .toDouble();
        EXPECT_EQ(page->Gauges()[i].Alarm, alarms[i] || 100 > bookLevel) << i;
    }
}

// Neighbouring tanks differ in background; captions grey, the deficit
// column red, header and volume rows bold, water rows red and bold.
TEST_F(TankPage, Colours)
{
    OpenToday();
    const auto style = [&](int row, const char *field, int role) {
        return M().data(M().index(row, M().columnOf(QString::fromLatin1(field))), role);
    };
    const QColor window = QApplication::palette().color(QPalette::Base);
    EXPECT_EQ(style(0, "AzsName", Qt::BackgroundRole).value<QBrush>().color(), window);
    EXPECT_EQ(style(6, "EndReal", Qt::BackgroundRole).value<QBrush>().color(), window);
    EXPECT_EQ(style(7, "AzsName", Qt::BackgroundRole).value<QBrush>().color(), QColor(230, 243, 255));
    EXPECT_EQ(style(14, "AzsName", Qt::BackgroundRole).value<QBrush>().color(), window);
    EXPECT_TRUE(style(0, "EndReal", Qt::FontRole).value<QFont>().bold());                                // header
    EXPECT_EQ(style(1, "FuelName", Qt::ForegroundRole).value<QBrush>().color(), QColor(128, 128, 128));  // caption
    EXPECT_TRUE(style(2, "EndReal", Qt::FontRole).value<QFont>().bold());                                // volume
    EXPECT_FALSE(style(1, "EndReal", Qt::FontRole).value<QFont>().bold());                               // level
    EXPECT_EQ(style(1, "Deficit", Qt::ForegroundRole).value<QBrush>().color(), QColor(255, 0, 0));
    EXPECT_EQ(style(6, "EndReal", Qt::ForegroundRole).value<QBrush>().color(), QColor(255, 0, 0));  // water
    EXPECT_TRUE(style(6, "EndReal", Qt::FontRole).value<QFont>().bold());
}

// The default period runs from the first of the month to the end of today:
// a movement in today's last minute counts.
TEST_F(TankPage, DefaultPeriodEndsAtTheLastInstantOfToday)
{
    page = std::make_unique<TfrPageTank>(nullptr);
    auto *filter = static_cast<TfmPageTankFilter *>(page->Filter());
    const QDate today = QDate::currentDate();
    EXPECT_EQ(filter->PeriodBegin(), QDateTime(QDate(today.year(), today.month(), 1), QTime(0, 0)));
    EXPECT_EQ(filter->PeriodEnd(), QDateTime(today, QTime(23, 59, 59, 999)));
    page->Reload(false);
    const double sale =
        Value(QStringLiteral(R"(select sum("Volume") from "FuelSale" where "TankId" = 31 and "Date" >= '%1'
        and "Date" < '%2')")
                  .arg(QDate(today.year(), today.month(), 1).toString(Qt::ISODate), NextDayStart()))
            .toDouble();
    EXPECT_EQ(Cell(1, 2, "Sale"), N(sale));
    EXPECT_EQ(sale, 751.25);
}

// A title click sorts by that column: tanks by number, descending on the
// second click.
TEST_F(TankPage, SortsByTheClickedColumn)
{
    OpenToday();
    const int tankColumn = M().columnOf(QStringLiteral("TankName"));
    page->gridTitleBtnClick(tankColumn);
    EXPECT_EQ(Cell(1, 0, "TankName"), QStringLiteral("1"));
    page->gridTitleBtnClick(tankColumn);
    EXPECT_EQ(Cell(1, 0, "TankName"), QStringLiteral("3"));
    EXPECT_EQ(Cell(3, 0, "TankName"), QStringLiteral("1"));
}

// Many tanks, each with movements before and in the period (a late one
// among them) and readings: every tank's states and sums as plain SQL gives
// them.
TEST_F(TankPage, EveryTankOfManyAgainstPlainSql)
{
    constexpr int kTanks = 150;
    for (int i = 0; i < kTanks; ++i) {
        const int tank = 1000 + i;
        Exec(QStringLiteral(
                 R"(insert into "Tank" ("TankId", "TankNo", "AzsId", "FuelId", "TotalHeight", "TotalVolume", "MinLevel")
            values (:id, :no, 1, 21, 3000, 20000, 0))"),
             {{"id", tank}, {"no", 10 + i}});
        AddIncome(Today(0, 0).addDays(-3), tank, 5000 + i);
        AddSale(Today(8, i % 60), tank, 10 + i % 13);
        AddIncome(Today(12, 0), tank, 100 + i % 7);
        AddSale(Today(0, 0).addDays(-2), tank, 1 + i % 5);  // entered after the ones of today
        AddReading(Today(0, 0).addSecs(-60), tank, 1000, 4900 + i);
        AddReading(Today(20, 0), tank, 1000, 4950 + i);
    }
    OpenToday();
    ASSERT_EQ(page->Mem().rowCount(), (3 + kTanks) * 7);
    const QString dayStart = DayStart();
    const QString dayEnd = DayStart() + QStringLiteral(" 23:59:59.999");
    for (int i = 0; i < kTanks; ++i) {
        const int tank = 1000 + i;
        SCOPED_TRACE(tank);
        EXPECT_EQ(CellOfTank(tank, 2, "BeginBook"), N(BookAt(tank, QStringLiteral("<"), dayStart)));
        EXPECT_EQ(CellOfTank(tank, 2, "EndBook"), N(BookAt(tank, QStringLiteral("<="), dayEnd)));
        EXPECT_EQ(CellOfTank(tank, 2, "Sale"), N(Moved("FuelSale", tank)));
        EXPECT_EQ(CellOfTank(tank, 2, "Income"), N(Moved("FuelIncome", tank)));
        EXPECT_EQ(CellOfTank(tank, 2, "BeginReal"), N(RealAt(tank, QStringLiteral("<"), dayStart)));
        EXPECT_EQ(CellOfTank(tank, 2, "EndReal"), N(RealAt(tank, QStringLiteral("<="), dayEnd)));
    }
    Shot(*page, QStringLiteral("page_tank_many"));
}

// A database error during the rebuild is reported and leaves a table the
// grid still shows; the next rebuild is whole again.
TEST_F(TankPage, DatabaseErrorLeavesTheGridUsable)
{
    OpenToday();
    const QString failing = QStringLiteral(
        R"(alter procedure "TankStateHistoryByDate"("Moment" timestamp, "Tank" integer, "Kind" varchar(10))
        returns ("TankId" integer, "TankStateId" integer, "Volume" double precision, "Level" double precision)
        as begin exception "E_Data" 'сбой'; end)");
    // The schema's own body, back again.
    const QString sound =
        schema::SchemaStatement(QStringLiteral("TankStateHistoryByDate"))
            .sql.replace(QRegularExpression(QStringLiteral("^\\s*create ")), QStringLiteral("alter "));
    trSelect().commit();
    db::runScript(database_, QStringLiteral("set term ^ ;\n") + failing + QStringLiteral("^\nset term ; ^\n"));
    EXPECT_ANY_THROW(page->Reload(true));
    EXPECT_TRUE(page->Mem().isOpen());
    EXPECT_EQ(M().rowCount(), page->Mem().rowCount());
    EXPECT_EQ(page->Gauges().size() * 7, page->Mem().rowCount());
    page->Grid()->viewport()->repaint();
    trSelect().commit();
    db::runScript(database_, QStringLiteral("set term ^ ;\n") + sound + QStringLiteral("^\nset term ; ^\n"));
    page->Reload(true);
    EXPECT_EQ(page->Mem().rowCount(), 21);
    EXPECT_EQ(page->Gauges()[1].Percent, 14);
}

}  // namespace

namespace {

// The gauge is drawn in the tank's column wherever the page file puts it,
// never in the place the layout gave that column.
TEST_F(TankPage, GaugeFollowsTheTankColumnWhereverThePageFilePutsIt)
{
    WritePageFile(QStringLiteral("frPageTank"), QStringLiteral("[TankName]\nindex=8\n"));
    OpenToday();
    page->show();
    Settle();
    const int tankColumn = M().columnOf(QStringLiteral("TankName"));
    ASSERT_EQ(tankColumn, 8);
    const QImage shot = page->Grid()->viewport()->grab().toImage();
    const auto barPixels = [&](int column) {
        const QRect cell = page->Grid()->visualRect(M().index(1, column));  // tank 1's level row
        int count = 0;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x) count += shot.pixelColor(x, y) == QColor(0, 128, 192);
        return count;
    };
    EXPECT_GT(barPixels(tankColumn), 0);
    for (int column = 0; column < M().columnCount(); ++column) {
        if (column != tankColumn) {
            EXPECT_EQ(barPixels(column), 0) << column;
        }
    }
    Shot(*page, QStringLiteral("page_tank_moved_gauge"));
}

}  // namespace
