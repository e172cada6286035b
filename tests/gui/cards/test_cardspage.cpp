/*
 * Checks the cards page's grid against the fixture: the columns for each fuel, the remaining and
 * taken volumes, row colours, the number box, the filter, the print and export variables, the
 * delete questions and the footers. ExpectedRest and Taken work the volumes out from the fixture's
 * own rows, and each test pins only a few specific figures. Tests that change the fuels call
 * RebuildFuelColumns. The delete-question test that rewrites the page file recreates the page for
 * each case so the new file is read, and the test that empties the file writes it before the page
 * is first made.
 */
#include "tests/gui/cards/cardsfixture.h"

#include "core/card.h"
#include "pages/UfmPageCard_Filter.h"
#include "pages/pageoutput.h"
#include "platform/grid/datasetmodel.h"
#include "platform/db/script.h"
#include "platform/grid/footerrow.h"
#include "platform/grid/grid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QDir>
#include <QFontMetrics>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>

namespace {

using CardsPageTest = CardsTest;

// The remaining volume by the card rules, worked out here from the
// fixture's own rows: nothing for a blocked card or from the first instant
// of its expiry day; else the smallest rest of the fuel's limits valid
// today, nothing when one of them is 0.01 or less.
double ExpectedRest(const CardsTest::CardRow &card, const QVector<CardsTest::LimitRow> &limits,
                    const QVector<CardsTest::TransRow> &trans, int fuel)
{
    const QDate today = QDate::currentDate();
    // An invalid expiry also gives nothing, and so does the expiry day itself: with the card
    // expiring today, today >= expire holds.
    if (card.enabled == 0 || !card.expire.isValid() || today >= card.expire) return 0;
    // Sums the card's transactions of this fuel dated in [from, to); the end is exclusive, so
    // used(today, today + 1 day) covers today alone.
    const auto used = [&](const QDate &from, const QDate &to) {
        double sum = 0;
        for (const CardsTest::TransRow &t : trans)
            if (t.card == card.id && t.fuel == fuel && t.date.date() >= from && t.date.date() < to) sum += t.volume;
        return sum;
    };
    // any marks that a limit was seen; with no limit for the fuel the rest stays 0.
    bool any = false;
    double best = 0;
    for (const CardsTest::LimitRow &l : limits) {
        if (l.card != card.id || l.fuel != fuel) continue;
        double r = 0;
        // A limit outside its dates, or of a kind other than 0, 1, 2, 6 or 7, leaves r at 0, and
        // the check below then makes the whole rest 0.
        if (today >= l.from && today <= l.to) {
            // These kinds count at their full volume, with no transactions subtracted.
            if (l.kind == 0 || l.kind == 1 || l.kind == 7)
                r = l.volume;
            else if (l.kind == 2)
                r = l.volume - used(today, today.addDays(1));
            else if (l.kind == 6)  // the fixture's monthly limits start on the month's first day
                r = l.volume - used(l.from, l.from.addMonths(1));
        }
        // A single limit at 0.01 or less ends the search with 0: limits resting 50 and 0.005 give
        // 0, not 50.
        if (r <= 0.01) return 0;
        // Otherwise the smallest rest wins: rests of 80 and 50 give 50.
        best = any ? qMin(best, r) : r;
        any = true;
    }
    return best;
}

// Sums today's transactions of the card and fuel; the QVariant stays null when there are none,
// matching an empty cell, and becomes a double at the first one.
QVariant Taken(const CardsTest::CardRow &card, const QVector<CardsTest::TransRow> &trans, int fuel)
{
    const QDate today = QDate::currentDate();
    QVariant sum;
    for (const CardsTest::TransRow &t : trans)
        if (t.card == card.id && t.fuel == fuel && t.date.date() == today) sum = sum.toDouble() + t.volume;
    return sum;
}

TEST_F(CardsPageTest, FuelColumnsFollowTheLayoutColumnsInFuelNumberOrder)
{
    TfrPageCard &page = Page();
    QStringList fields, titles;
    for (const grid::Column &c : page.Model()->columns()) {
        fields << c.field;
        titles << c.title;
    }
    // The five card columns come first, then a remaining column per fuel, then a taken column per
    // fuel, numbered by the fuels' order and not by their ids.
    EXPECT_EQ(fields,
              QStringList({"Enabled", "CardNo", "OrgName", "Owner", "Description", "lim1", "lim2", "out1", "out2"}));
    EXPECT_EQ(titles.mid(5),
              QStringList({"Остаток, л|А-92", "Остаток, л|ДТ", "Заправлено, л|А-92", "Заправлено, л|ДТ"}));
    EXPECT_EQ(page.FuelNames(), QStringList({"А-92", "ДТ"}));
    // The page registers itself as the global CardsPage.
    EXPECT_EQ(CardsPage, &page);

    // A third fuel: the columns follow, and the page is read again.
    AddFuel(13, 3, QStringLiteral("Газ"));
    page.RebuildFuelColumns();
    fields.clear();
    for (const grid::Column &c : page.Model()->columns()) fields << c.field;
    EXPECT_EQ(fields.mid(5), QStringList({"lim1", "lim2", "lim3", "out1", "out2", "out3"}));
    EXPECT_EQ(page.DataSet().rowCount(), cards_.size());
}

TEST_F(CardsPageTest, RemainingAndTakenVolumesFollowTheCardRules)
{
    TfrPageCard &page = Page();
    ASSERT_EQ(page.DataSet().rowCount(), cards_.size());
    // Sums of the expected rests and takes for each fuel, to compare with the footers.
    double limSum[2] = {0, 0}, outSum[2] = {0, 0};
    for (const CardRow &card : cards_) {
        const int row = RowOf(card.no);
        ASSERT_GE(row, 0) << card.no.toStdString();
        const db::Record &r = page.DataSet().row(row);
        // n follows the fuel order, so fuel A's figures sit in lim1 and out1 and fuel B's in lim2
        // and out2.
        int n = 0;
        for (const int fuel : {kFuelA, kFuelB}) {
            const double rest = ExpectedRest(card, limits_, trans_, fuel);
            const QVariant taken = Taken(card, trans_, fuel);
            SCOPED_TRACE(QStringLiteral("card %1 fuel %2").arg(card.no).arg(fuel).toStdString());
            EXPECT_NEAR(r.asDouble(QStringLiteral("lim%1").arg(n + 1)), rest, 1e-6);
            // A null take must show as a null cell, not as 0.
            EXPECT_EQ(r.isNull(QStringLiteral("out%1").arg(n + 1)), taken.isNull());
            EXPECT_NEAR(r.asDouble(QStringLiteral("out%1").arg(n + 1)), taken.toDouble(), 1e-6);
            limSum[n] += rest;
            outSum[n] += taken.toDouble();
            ++n;
        }
    }
    // The fixture reaches every rule: a daily and a monthly rest below the
    // limit, an exhausted limit, an order, and cards left with nothing.
    const db::Record &daily = page.DataSet().row(RowOf(QStringLiteral("00000000000B")));
    // Card B's daily rest of fuel A and monthly rest of fuel B are pinned, so a fixture change
    // that loses these cases fails here.
    EXPECT_NEAR(daily.asDouble(QStringLiteral("lim1")), 70, 1e-6);
    EXPECT_NEAR(daily.asDouble(QStringLiteral("lim2")), 380, 1e-6);
    EXPECT_NEAR(page.DataSet().row(RowOf(QStringLiteral("00000000000C"))).asDouble(QStringLiteral("lim2")), 0, 1e-9);
    // Footers sum the columns; an empty "out" cell shows nothing.
    grid::DataSetModel *m = page.Model();
    EXPECT_NEAR(m->footerValue(m->columnOf(QStringLiteral("lim1"))).toDouble(), limSum[0], 1e-3);
    EXPECT_NEAR(m->footerValue(m->columnOf(QStringLiteral("lim2"))).toDouble(), limSum[1], 1e-3);
    EXPECT_NEAR(m->footerValue(m->columnOf(QStringLiteral("out1"))).toDouble(), outSum[0], 1e-3);
    EXPECT_NEAR(m->footerValue(m->columnOf(QStringLiteral("out2"))).toDouble(), outSum[1], 1e-3);
    // Card D has no transaction of fuel A today, so its cell shows nothing.
    EXPECT_EQ(Cell(RowOf(QStringLiteral("00000000000D")), QStringLiteral("out1")), QString());
    // The count footer shows the fixture's eight cards.
    EXPECT_EQ(m->footerText(m->columnOf(QStringLiteral("CardNo"))), QStringLiteral("Записей:  8"));
    EXPECT_EQ(m->footerText(m->columnOf(QStringLiteral("Owner"))), QStringLiteral("Итого:"));

    // A wider period takes in the older transactions.
    auto *filter = static_cast<TfmPageCardFilter *>(page.Filter());
    // Untick the start date: B's fuel-B take rises to 170, while its rest stays at 70, since rests
    // depend on today and the limits, not on the period.
    filter->cbDateFrom->setChecked(false);
    filter->btnApplyClick();
    EXPECT_NEAR(page.DataSet().row(RowOf(QStringLiteral("00000000000B"))).asDouble(QStringLiteral("out2")), 170, 1e-6);
    EXPECT_NEAR(page.DataSet().row(RowOf(QStringLiteral("00000000000B"))).asDouble(QStringLiteral("lim1")), 70, 1e-6);
    page.Grid()->resizeColumnsToContents();
    Shot(page, QStringLiteral("cards_page"));
}

TEST_F(CardsPageTest, BlockedExpiredAndUndatedCardsAreRed)
{
    TfrPageCard &page = Page();
    grid::DataSetModel *m = page.Model();
    // Cards D to 10 are expected red (blocked, expired or undated) and the others not; a card
    // column and a fuel column are both checked because the colour covers the whole row.
    const QMap<QString, bool> red = {{"00000000000A", false}, {"00000000000B", false},     {"00000000000C", false},
                                     {"00000000000D", true},  {"00000000000E", true},      {"00000000000F", true},
                                     {"000000000010", true},  {"00-00-00-00-00-11", false}};
    for (auto it = red.begin(); it != red.end(); ++it) {
        const int row = RowOf(it.key());
        ASSERT_GE(row, 0);
        for (const QString &field : {QStringLiteral("CardNo"), QStringLiteral("lim2")}) {
            const QColor bg = m->data(m->index(row, m->columnOf(field)), Qt::BackgroundRole).value<QColor>();
            EXPECT_EQ(bg == QColor(0xFF, 0x71, 0x71), it.value()) << it.key().toStdString();
        }
    }
    // The expiry day itself: the card rules disable the card from its first
    // instant, and the row agrees.
    const db::Record &expiring = page.DataSet().row(RowOf(QStringLiteral("00000000000F")));
    // RowIsRed judges at the given moment: card F expires today, so midnight today is red and the
    // last second of yesterday is not.
    EXPECT_TRUE(TfrPageCard::RowIsRed(expiring, QDateTime(QDate::currentDate(), QTime(0, 0))));
    EXPECT_FALSE(TfrPageCard::RowIsRed(expiring, QDateTime(QDate::currentDate().addDays(-1), QTime(23, 59, 59))));
    // A TCard built at the same moment agrees that the card is disabled.
    TCard card(expiring, trSelect(), QDateTime(QDate::currentDate(), QTime(0, 0)));
    EXPECT_FALSE(card.Enabled);
}

TEST_F(CardsPageTest, NumberBoxTakesAFullGroupedNumber)
{
    TfrPageCard &page = Page();
    auto *filter = static_cast<TfmPageCardFilter *>(page.Filter());
    // A number with dashes is kept whole as typed.
    Type(filter->eCardNo, QStringLiteral("00-00-00-00-00-11"));
    EXPECT_EQ(filter->eCardNo->text(), QStringLiteral("00-00-00-00-00-11"));
    // The card table's 20 characters go in; a longer number is refused
    // whole, with a word, instead of being cut to a number that is no card's.
    Type(filter->eCardNo, QStringLiteral("0000-0000-0000-00112"));
    EXPECT_EQ(filter->eCardNo->text(), QStringLiteral("0000-0000-0000-00112"));
    dialogs_.messages.clear();
    // Twenty-two characters: the box keeps its previous text and one message names the field.
    Type(filter->eCardNo, QStringLiteral("0000-0000-0000-0011-22"));
    Settle();
    EXPECT_EQ(filter->eCardNo->text(), QStringLiteral("0000-0000-0000-00112"));
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_TRUE(dialogs_.messages[0].text.contains(QStringLiteral("«Номер карты»")))
        << dialogs_.messages[0].text.toStdString();
    Type(filter->eCardNo, QStringLiteral("00-00-00-00-00-11"));
    filter->btnApplyClick();
    // Applying the grouped number leaves exactly card 11.
    ASSERT_EQ(page.DataSet().rowCount(), 1);
    EXPECT_EQ(page.DataSet().row(0).asString(QStringLiteral("CardNo")), QStringLiteral("00-00-00-00-00-11"));
}

TEST_F(CardsPageTest, FilterChoosesCardsAndThePeriodOnlyLimitsTheSums)
{
    TfrPageCard &page = Page();
    auto *filter = static_cast<TfmPageCardFilter *>(page.Filter());
    // The filter is shown only for the screenshot and hidden at the end.
    filter->show();
    Settle();
    Shot(*filter, QStringLiteral("cards_filter"));
    struct Case {
        int status;
        int terminal;  // entry of the terminal list
        QStringList cards;
    };
    // Status 2 leaves only card D, and status 1 with the first terminal entry leaves only A; 0 and
    // 0 leave every card, which an empty list compares by count.
    const QVector<Case> cases = {
        {2, 0, {"00000000000D"}},
        {1, 1, {"00000000000A"}},  // the one card with a limit for a fuel of that terminal
        {0, 0, {}},
    };
    for (const Case &c : cases) {
        filter->cbEnabled->setCurrentIndex(c.status);
        filter->cbTerm->setCurrentIndex(c.terminal);
        filter->btnApplyClick();
        QStringList shown;
        for (int i = 0; i < page.DataSet().rowCount(); ++i)
            shown << page.DataSet().row(i).asString(QStringLiteral("CardNo"));
        if (c.cards.isEmpty())
            EXPECT_EQ(shown.size(), cards_.size());
        else
            EXPECT_EQ(shown, c.cards);
    }
    filter->hide();
}

TEST_F(CardsPageTest, PrintVariablesAndWorkbookParametersNameTheFuels)
{
    TfrPageCard &page = Page();
    // Nine more fuels, numbered 3 to 11, make eleven in all.
    for (int i = 3; i <= 11; ++i) AddFuel(60 + i, i, QStringLiteral("Топливо %1").arg(i));
    page.RebuildFuelColumns();
    TPageOutput printed, exported;
    // The hooks catch the page's output instead of printing or exporting, and they are emptied
    // again afterwards.
    Links.PrintPage = [&](const TPageOutput &out) { printed = out; };
    Links.ExportPage = [&](const TPageOutput &out) { exported = out; };
    page.PrintReport();
    page.ExportToExcel();
    Links.PrintPage = {};
    Links.ExportPage = {};

    EXPECT_EQ(printed.DataSetName, QStringLiteral("tbl_card"));
    EXPECT_TRUE(printed.TemplateFile.endsWith(QStringLiteral("cards.fr3")));
    ASSERT_TRUE(printed.Variable);
    // fuelN names fuel N from 1 to 11; a number outside that range, 0 included, gives "?", and a
    // missing or non-numeric suffix gives an empty string.
    const QVector<QPair<QString, QString>> vars = {
        {"fuelCount", "11"},
        {"fuel1", "А-92"},
        {"fuel2", "ДТ"},
        {"fuel9", "Топливо 9"},
        {"fuel10", "Топливо 10"},
        {"fuel11", "Топливо 11"},
        {"fuel12", "?"},
        {"fuel0", "?"},
        {"fuel", ""},
        {"fuelX", ""},
        {"fuel-1", ""},
        {"filter", page.lblFilter()->text()},
        // The grid's titles over the fuels, from the page file.
        {"fieldEnabledFuelPrefix", "Остаток, л"},
        {"fieldSaledFuelPrefix", "Заправлено, л"},
    };
    for (const auto &[name, value] : vars) EXPECT_EQ(printed.Variable(name).toString(), value) << name.toStdString();
    // A remaining and a taken column for each of the eleven fuels.
    EXPECT_EQ(printed.RepeatStems, QStringList({"lim", "out", "fuel"}));
    EXPECT_EQ(printed.RepeatCount, 11);

    EXPECT_TRUE(exported.TemplateFile.endsWith(QStringLiteral("cards.xls")));
    QStringList names;
    QHash<QString, QString> values;
    for (const auto &[name, value] : exported.Parameters) {
        names << name;
        values[name] = value.toString();
    }
    // The export parameters list only fuel0 to fuel10, even with eleven fuels, and fuel0 is a
    // single space.
    EXPECT_EQ(names,
              QStringList({"now", "filter", "fuel0", "fuel1", "fuel2", "fuel3", "fuel4", "fuel5", "fuel6", "fuel7",
                           "fuel8", "fuel9", "fuel10", "fieldEnabledFuelPrefix", "fieldSaledFuelPrefix"}));
    EXPECT_EQ(values["fuel0"], QStringLiteral(" "));
    EXPECT_EQ(values["fuel1"], QStringLiteral("А-92"));
    EXPECT_EQ(values["fuel10"], QStringLiteral("Топливо 10"));
}

TEST_F(CardsPageTest, DeleteAsksThePageFilesQuestionWithNumberAndOwner)
{
    TfrPageCard &page = Page();
    ASSERT_TRUE(page.DataSet().locate(QStringLiteral("CardNo"), QStringLiteral("000000000010")));
    // Answering No records the question and keeps the card; Yes then deletes it and its row leaves
    // the page.
    dialogs_.answers.push_back(QMessageBox::No);
    page.acDelExecute();
    ASSERT_FALSE(dialogs_.messages.empty());
    EXPECT_EQ(dialogs_.messages.back().text, QStringLiteral("Удалить карту 000000000010 (Владелец 107)?"));
    EXPECT_EQ(CountOf(QStringLiteral(R"(select count(*) from "Card" where "CardId" = 107)")), 1);
    dialogs_.answers.push_back(QMessageBox::Yes);
    page.acDelExecute();
    EXPECT_EQ(CountOf(QStringLiteral(R"(select count(*) from "Card" where "CardId" = 107)")), 0);
    EXPECT_EQ(RowOf(QStringLiteral("000000000010")), -1);
}

// A card without an owner is asked about without the owner's empty
// brackets; the page file's question otherwise as it stands.
TEST_F(CardsPageTest, DeleteQuestionOfACardWithoutOwner)
{
    // Card 101 gets a null owner and card 102 one of spaces only; both are asked about as cards
    // without an owner.
    Exec(QStringLiteral(R"(update "Card" set "Owner" = null where "CardId" = 101)"));
    Exec(QStringLiteral(R"(update "Card" set "Owner" = '  ' where "CardId" = 102)"));
    const struct {
        const char *format;
        const char *cardNo;
        const char *question;
    } cases[] = {
        {"Удалить карту %s (владелец: %s)?", "00000000000A", "Удалить карту 00000000000A?"},
        {"Удалить карту %s (владелец: %s)?", "00000000000B", "Удалить карту 00000000000B?"},
        {"Удалить карту %s (владелец: %s)?", "000000000010", "Удалить карту 000000000010 (владелец: Владелец 107)?"},
        {"Удалить карту %s (%s)?", "00000000000A", "Удалить карту 00000000000A?"},
        {"Удалить карту %s, владелец %s?", "00000000000A", "Удалить карту 00000000000A, владелец ?"},
        {"(%s) удалить? (%s)", "00000000000A", "(00000000000A) удалить?"},
        {"Удалить карту %s?", "00000000000A", "Удалить карту 00000000000A?"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.format);
        SCOPED_TRACE(c.cardNo);
        WritePageFile(QStringLiteral("frPageCard"),
                      QStringLiteral("[custom]\r\ncardDeleteConfirm=") + QString::fromUtf8(c.format));
        // The page is made again for each case so that it reads the rewritten page file.
        page_.reset();
        TfrPageCard &page = Page();
        ASSERT_TRUE(page.DataSet().locate(QStringLiteral("CardNo"), QString::fromUtf8(c.cardNo)));
        dialogs_.answers.push_back(QMessageBox::No);
        page.acDelExecute();
        ASSERT_FALSE(dialogs_.messages.empty());
        EXPECT_EQ(dialogs_.messages.back().text, QString::fromUtf8(c.question));
    }
    // Every question was answered No, so all three cards remain.
    EXPECT_EQ(CountOf(QStringLiteral(R"(select count(*) from "Card" where "CardId" in (101, 102, 107))")), 3);
}

TEST_F(CardsPageTest, WithoutPageFileKeysTitlesAndQuestionAreQuestionMarks)
{
    WritePageFile(QStringLiteral("frPageCard"), QString());
    TfrPageCard &page = Page();
    EXPECT_EQ(page.Model()->column(page.Model()->columnOf(QStringLiteral("lim1"))).title, QStringLiteral("???|А-92"));
    EXPECT_EQ(page.Model()->column(page.Model()->columnOf(QStringLiteral("out2"))).title, QStringLiteral("???|ДТ"));
    dialogs_.answers.push_back(QMessageBox::No);
    page.acDelExecute();
    ASSERT_FALSE(dialogs_.messages.empty());
    EXPECT_EQ(dialogs_.messages.back().text, QStringLiteral("???"));
}

// 40 215 cards and more than twenty million litres taken of a fuel (a
// fuel's column has room for an unlimited card's million, not for its
// sum's eight digits): each footer shows its figure whole at the page's
// default column widths, in a smaller font where the column is too narrow
// for the row's own, as the font measures it.
TEST_F(CardsPageTest, FootersShowTheirFiguresWholeAtDefaultWidths)
{
    // A script: the block's variable (:i) is no parameter.
    db::runScript(database_, QStringLiteral(R"(
        set term ^ ;
        execute block as
        declare i integer = 0;
        begin
          while (i < 40215 - %1) do begin
            insert into "Card" ("CardId", "CardNo", "Owner", "OrgId", "Enabled", "OperId")
              values (100000 + :i, '55' || lpad(:i, 10, '0'), 'Владелец ' || :i, %2, 1, 0);
            i = i + 1;
          end
        end^
        set term ; ^
        )")
                                 .arg(cards_.size())
                                 .arg(kOrg));
    // The script adds cards until there are 40215 with positive ids, the fixture's included.
    ASSERT_EQ(CountOf(QStringLiteral(R"(select count(*) from "Card" where "CardId" > 0)")), 40215);
    // A single transaction of over twenty million litres of fuel A, dated now.
    Exec(QStringLiteral(R"(insert into "CardTransaction" ("TransId", "Date", "OperId", "CardId", "FuelId", "Volume")
                           values (900, current_timestamp, 0, 100001, %1, 20183455.5))")
             .arg(kFuelA));
    TfrPageCard &page = Page();
    // Narrower than the columns: none widens to fill the window.
    page.resize(750, 400);
    auto *filter = static_cast<TfmPageCardFilter *>(page.Filter());
    // The start date is unticked so the whole period is summed.
    filter->cbDateFrom->setChecked(false);
    filter->btnApplyClick();
    grid::Grid *grid = page.Grid();
    auto *footer = grid->findChild<grid::FooterRow *>();
    ASSERT_TRUE(footer);
    grid::DataSetModel *m = page.Model();
    const QString count = m->footerText(m->columnOf(QStringLiteral("CardNo")));
    // Only the digits are compared, because the count's grouping depends on the locale.
    EXPECT_EQ(QString(count).remove(QRegularExpression(QStringLiteral("\\D"))), QStringLiteral("40215"))
        << count.toStdString();
    EXPECT_NEAR(m->footerValue(m->columnOf(QStringLiteral("out1"))).toDouble(),
                Value(QStringLiteral(R"(select sum("Volume") from "CardTransaction" where "FuelId" = %1)").arg(kFuelA))
                    .toDouble(),
                1e-3);
    int shrunk = 0, shown = 0;
    for (int c = 0; c < m->columnCount(); ++c) {
        const QString text = m->footerText(c);
        if (text.isEmpty() || grid->isColumnHidden(c)) continue;
        SCOPED_TRACE(text.toStdString());
        // No column was widened: each keeps its layout width.
        EXPECT_EQ(grid->columnWidth(c), m->column(c).width);
        // cellFont chooses the font for the text within the column's room; the text must fit, and
        // the font may shrink to no less than 70% of the footer's size, with 0.01 allowed for
        // rounding.
        const int room = grid::FooterRow::textRoom(grid->columnWidth(c));
        const QFont font = footer->cellFont(text, room);
        EXPECT_LE(QFontMetrics(font).horizontalAdvance(text), room) << "column " << c << " " << grid->columnWidth(c);
        EXPECT_GE(font.pointSizeF(), footer->font().pointSizeF() * 0.7 - 0.01);
        if (font.pointSizeF() < footer->font().pointSizeF()) ++shrunk;
        ++shown;
    }
    // At least four footer cells carry text.
    EXPECT_GE(shown, 4);
    // The count and the twenty million do not fit the row's own font.
    EXPECT_GE(shrunk, 2);
    QDir().mkpath(QStringLiteral(ARTEFACT_DIR));
    // The footer's picture is saved per locale for inspection.
    footer->grab().save(QStringLiteral(ARTEFACT_DIR "/cards_footer_%1.png").arg(QLocale().name()));
}

}  // namespace
