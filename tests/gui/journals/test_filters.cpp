/*
 * Checks the journal pages' filter dialogs against plain SQL over a larger data set.
 * FilteredJournals adds cards carrying awkward texts and 260 generated iterations of rows for
 * today. Plain reads one value of a select with bound parameters, and each Case pairs what an
 * operator does in a dialog with the matching where clause. RunCases applies every case on a page
 * with two fetch block sizes and compares row counts and footers with the SQL. Further tests check
 * that boxes keep their choices between openings, that Clear then Apply lists the whole period,
 * that the filter line escapes typed text, and that an uncomputable footer is marked.
 */
#include "pages/UfmPageCard_Filter.h"
#include "pages/UfmPageTank_Filter.h"
#include "pages/UfmPageTrans_Filter.h"
#include "pages/UfrPageCard.h"
#include "pages/UfrPageIncome.h"
#include "pages/UfrPageSale.h"
#include "pages/UfrPageTank.h"
#include "pages/UfrPageTransaction.h"
#include "pages/fueljournalfilter.h"
#include "platform/db/query.h"
#include "platform/db/script.h"
#include "platform/grid/datasetmodel.h"
#include "tests/gui/journals/journalsfixture.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>

#include <functional>
#include <tuple>

namespace {

// Owners, descriptions, drivers and suppliers as an operator may type them.
const QString kLong = QString(300, u'Ж');
// The list holds a quote, a text shaped like a positional parameter, both LIKE wildcards, markup,
// a leading @ and a 300-character run. Each one is used both as a filter value and as text shown
// in the filter line.
const QStringList kHostile = {QStringLiteral("O'Brien"),
                              QStringLiteral("?1"),
                              QStringLiteral("%"),
                              QStringLiteral("_"),
                              QStringLiteral("<b>x</b>"),
                              QStringLiteral("@wh"),
                              kLong};

// More rows of today than one read block: cards with hostile owners and
// descriptions, transactions over every card, station, terminal, fuel and
// organization, and issues and receipts with hostile drivers and suppliers,
// some made from the card transactions.
class FilteredJournals : public JournalsTest {
protected:
    // 260 iterations at five-minute steps from midnight end at 21:35, all inside today, and 260
    // exceeds the larger fetch block of 100. Each iteration adds one transaction, one issue and
    // one receipt.
    static constexpr int kRows = 260;

    void SetUp() override
    {
        JournalsTest::SetUp();
        // Cards 1006 to 1008 take these owner and description pairs. Their numbers begin with 8,
        // which the number-pattern cases match.
        const char *cards[][2] = {{"O'Brien", "<b>x</b>"}, {"?1", "50%_off"}, {"@wh", "_"}};
        for (int i = 0; i < 3; ++i)
            Exec(QStringLiteral(R"(insert into "Card" ("CardId", "CardNo", "Owner", "OrgId", "Description")
                 values (:id, :no, :owner, 51, :descr))"),
                 {{"id", 1006 + i},
                  {"no", QStringLiteral("80000000000%1").arg(i)},
                  {"owner", QString::fromUtf8(cards[i][0])},
                  {"descr", QString::fromUtf8(cards[i][1])}});
        // set term changes the terminator so the semicolons inside the block do not end the
        // statement, and %1 becomes kRows. For iteration i the volume is mod(i, 37) + 0.25, so i =
        // 40 gives 3.25, and cards 1001 to 1008 are cycled. An issue links to its transaction when
        // i mod 4 is 0 and a receipt when i mod 4 is 1. The issue station 1 + mod(i, 3) / 2 uses
        // integer division and is 2 only for tank 33.
        db::runScript(database_, QStringLiteral(R"(
set term ^ ;
execute block as
  declare i integer = 0;
  declare v double precision;
  declare stamp timestamp;
  declare ct integer;
begin
  while (i < %1) do
  begin
    v = mod(i, 37) + 0.25;
    stamp = dateadd(i * 5 minute to cast(current_date as timestamp));
    ct = gen_id(GEN_CardTrans_Id, 1);
    insert into "CardTransaction" ("TransId", "Date", "OperId", "TerminalId", "AzsId", "CardId", "OrgId", "FuelId",
        "PumpId", "TankId", "CurLimit", "Volume", "CurRest", "Price", "Money")
      values (:ct, :stamp, 0, 11 + mod(:i, 2), 1 + mod(:i, 2), 1001 + mod(:i, 8), 51 + mod(:i, 2), 21 + mod(:i, 3),
        41 + mod(:i, 3), 31 + mod(:i, 3), 500, :v, 500 - :v, 25.5, :v * 25.5);
    insert into "FuelSale" ("Id", "CardTransId", "AzsId", "TankId", "OrgId", "Date", "Client", "FuelId", "Price",
        "Volume", "AutoId")
      values (gen_id(GEN_FuelOper_Id, 1), iif(mod(:i, 4) = 0, :ct, null), 1 + mod(:i, 3) / 2, 31 + mod(:i, 3),
        51 + mod(:i, 2), :stamp,
        decode(mod(:i, 5), 0, 'O''Brien', 1, '?1', 2, '<b>x</b>', 3, '50%_off', 'Петров'), 21 + mod(:i, 3), 25.5,
        :v, 61);
    insert into "FuelIncome" ("Id", "CardTransId", "TankId", "OrgId", "Date", "Doc", "DocDate", "Supplier", "Volume")
      values (gen_id(GEN_FuelOper_Id, 1), iif(mod(:i, 4) = 1, :ct, null), 31 + mod(:i, 3), 51 + mod(:i, 2), :stamp,
        'ТТН', current_date, decode(mod(:i, 4), 0, 'O''Brien', 1, '@wh', 2, '_', 'Нафтосбыт'), :v);
    i = i + 1;
  end
end^
set term ; ^
)")
                                     .arg(kRows));
        // Commit-retaining the read transaction lets later selects through it see the generated
        // rows.
        trSelect().commitRetaining();
    }

    // One value of a select over today's rows, the values bound.
    double Plain(const QString &sql, const QVariantHash &params)
    {
        // Uses a transaction of its own, committed after the read, and returns 0 when the select
        // yields no row. $today and $tomorrow become quoted ISO dates, and each hash entry is
        // bound by its name.
        db::Transaction tr(database_);
        db::Query q(tr, QString(sql)
                            .replace(QStringLiteral("$today"), u'\'' + DayStart() + u'\'')
                            .replace(QStringLiteral("$tomorrow"), u'\'' + NextDayStart() + u'\''));
        for (auto it = params.begin(); it != params.end(); ++it) q.setParam(it.key(), it.value());
        q.open();
        const double v = q.next() ? q.record().value(0).toDouble() : 0;
        tr.commit();
        return v;
    }
};

// One condition kind (or several): what the operator does in the dialog,
// and the same choice in plain SQL over the page's table t and card c.
template <class Filter>
struct Case {
    const char *name;
    // Applied to the dialog after Clear and before Apply.
    std::function<void(Filter &)> choose;
    QString where;  // after "and"; 1=1 for none
    // Bound by name in Plain; only the cases AddHostile builds carry parameters.
    QVariantHash params = {};
};

// Picks the entry whose text matches exactly. ASSERT_GE returns only from this function, so a
// missing entry fails the test while the caller goes on with the box unchanged.
void Choose(QComboBox *box, const char *text)
{
    const int i = box->findText(QString::fromUtf8(text));
    ASSERT_GE(i, 0) << text;
    box->setCurrentIndex(i);
}

// Runs the cases on a page: for each, the rows listed and every footer
// against plain SQL, with reading blocks bigger and smaller than the rows.
class Filters : public FilteredJournals {
protected:
    // For each block size, a fresh page is built, its filter shown so the lists load, and the data
    // set given the block. Each case is then cleared, chosen and applied. Sums use coalesce, so a
    // case matching no rows expects a footer of 0. Block 2 means the footers are checked while
    // most rows are still unread.
    template <class Page, class Filter>
    void RunCases(const std::vector<Case<Filter>> &cases, const QString &from, const QStringList &sums,
                  const QString &shot)
    {
        for (const int block : {100, 2}) {
            Page page(nullptr);
            page.resize(1300, 400);
            auto *filter = static_cast<Filter *>(page.Filter());
            filter->show();  // loads the lists
            page.Reload(false);
            page.DataSet().setFetchBlock(block);
            for (const Case<Filter> &c : cases) {
                SCOPED_TRACE(std::string(c.name) + ", block " + std::to_string(block));
                filter->btnClearClick();  // today, no other condition
                c.choose(*filter);
                filter->btnApplyClick();
                // For example, the station case on transactions gives kTransFrom, then where
                // t."Date" >= $today and t."Date" < $tomorrow and t."AzsId" = 2.
                const QString where =
                    from + QStringLiteral(" where t.\"Date\" >= $today and t.\"Date\" < $tomorrow and ") + c.where;
                const int count = int(Plain(QStringLiteral("select count(*) ") + where, c.params));
                grid::DataSetModel &m = *page.Model();
                for (const QString &field : sums) {
                    const int column = m.columnOf(field);
                    ASSERT_GE(column, 0) << field.toStdString();
                    EXPECT_NEAR(
                        m.footerValue(column).toDouble(),
                        Plain(QStringLiteral("select coalesce(sum(t.\"%1\"), 0) ").arg(field) + where, c.params), 1e-6)
                        << field.toStdString();
                    // A footer showing the missing marker fails here even if its value happens to
                    // compare equal.
                    EXPECT_NE(m.footerText(column), grid::DataSetModel::kFooterMissing);
                }
                // The row count is compared only when the Date column's footer is of the Count
                // kind.
                if (const int dateColumn = m.columnOf(QStringLiteral("Date"));
                    m.column(dateColumn).footerKind == grid::FooterKind::Count) {
                    EXPECT_EQ(m.footerValue(dateColumn).toInt(), count);
                }
                // Rows are counted only after fetchAll, because with a small block the data set
                // may hold only the rows read so far.
                page.DataSet().fetchAll();
                EXPECT_EQ(page.DataSet().rowCount(), count);
                EXPECT_TRUE(m.footerError().isEmpty()) << m.footerError().toStdString();
            }
            // One screenshot per page, taken after the small-block pass, with the dialog still
            // showing the last case.
            if (block == 2) {
                Settle();
                Shot(*filter, shot);
            }
            filter->hide();
        }
        // Any status-line message during the whole run fails the test.
        EXPECT_TRUE(statusMessages_.isEmpty()) << statusMessages_.join(u'\n').toStdString();
    }

    // The hostile texts as cases on one text box of the dialog.
    template <class Filter>
    static void AddHostile(std::vector<Case<Filter>> &cases, QComboBox *Filter::*box, const QString &column)
    {
        // Case keeps only a const char*, so the names live in heap strings owned by a static
        // vector. Their addresses stay fixed as the vector grows, and the vector outlasts every
        // test. Only the first 12 characters are used, so the 300-character text yields a short
        // name.
        static std::vector<std::unique_ptr<std::string>> names;
        for (const QString &text : kHostile) {
            names.push_back(std::make_unique<std::string>(column.toStdString() + " " + text.left(12).toStdString()));
            // upper on both sides makes the expected rows ignore case. The cast lets the bound
            // text reach 300 characters. Under LIKE, % matches every non-null value and _ matches
            // any single character.
            cases.push_back({names.back()->c_str(),
                             [box, text](Filter &f) { (f.*box)->setEditText(text); },
                             QStringLiteral("upper(%1) like upper(cast(:text as varchar(8191)))").arg(column),
                             {{"text", text}}});
        }
    }
};

// Transactions reach their card directly through CardId.
const QString kTransFrom = QStringLiteral(R"(from "CardTransaction" t left join "Card" c on c."CardId" = t."CardId")");
// Starts at the alias t, so callers put from and the table in front. A journal row reaches its
// card only through its card transaction, and rows with a NULL CardTransId keep NULL card columns
// through the left joins.
const QString kFuelFrom = QStringLiteral(R"(t left join "CardTransaction" ct on ct."TransId" = t."CardTransId"
    left join "Card" c on c."CardId" = ct."CardId")");

// Every condition kind of the card transactions filter, alone and
// combined; a card condition keeps the footers right also when they come
// from the database.
TEST_F(Filters, TransactionsRowsAndFootersAgreeWithPlainSql)
{
    using F = TfmPageTransFilter;
    // Typed organization names are expected to resolve to their ids. List index 1 is expected to
    // be the first terminal by case-insensitive name, with index 0 being the first entry that
    // Clear restores.
    std::vector<Case<F>> cases = {
        {"period only", [](F &) {}, "1=1"},
        {"card number", [](F &f) { f.eCardNo->setText(QStringLiteral("7000000000002")); },
         R"(c."CardNo" = '7000000000002')"},
        {"card number pattern", [](F &f) { f.eCardNo->setText(QStringLiteral("8%")); }, R"(c."CardNo" like '8%')"},
        {"description", [](F &f) { f.cbDescription->setEditText(QStringLiteral("машина 3")); },
         R"(c."Description" = 'Машина 3')"},
        {"organization", [](F &f) { f.cbOrg->setEditText(QStringLiteral("ЧП Василек")); }, R"(t."OrgId" = 52)"},
        {"station", [](F &f) { Choose(f.cbAzs, "АЗС Южная"); }, R"(t."AzsId" = 2)"},
        {"terminal", [](F &f) { f.cbTerm->setCurrentIndex(1); },
         R"(t."TerminalId" = (select first 1 "TerminalId" from "Terminal" order by upper("Name")))"},
        {"fuel", [](F &f) { Choose(f.cbFuel, "А-95"); }, R"(t."FuelId" = 22)"},
        {"owner, station and fuel",
         [](F &f) {
             // % in the owner box matches every card that has an owner, so only the station and
             // fuel conditions narrow the rows further.
             f.cbOwner->setEditText(QStringLiteral("%"));
             Choose(f.cbAzs, "АЗС Северная");
             Choose(f.cbFuel, "А-92");
         },
         R"(c."Owner" is not null and t."AzsId" = 1 and t."FuelId" = 21)"},
    };
    // AddHostile adds one case per text, seven for each box.
    AddHostile<F>(cases, &F::cbOwner, QStringLiteral(R"(c."Owner")"));
    AddHostile<F>(cases, &F::cbDescription, QStringLiteral(R"(c."Description")"));
    RunCases<TfrPageTransaction, F>(cases, kTransFrom, {QStringLiteral("Volume"), QStringLiteral("Money")},
                                    QStringLiteral("filter_transactions_dialog"));
}

TEST_F(Filters, IssuesRowsAndFootersAgreeWithPlainSql)
{
    using F = TfmFuelJournalFilter;
    std::vector<Case<F>> cases = {
        {"period only", [](F &) {}, "1=1"},
        {"card number", [](F &f) { f.eCardNo->setText(QStringLiteral("7000000000001")); },
         R"(c."CardNo" = '7000000000001')"},
        {"organization", [](F &f) { f.cbOrg->setEditText(QStringLiteral("ООО Ромашка")); }, R"(t."OrgId" = 51)"},
        {"station", [](F &f) { Choose(f.cbAzs, "АЗС Южная"); }, R"(t."AzsId" = 2)"},
        {"fuel", [](F &f) { Choose(f.cbFuel, "ДТ"); }, R"(t."FuelId" = 23)"},
        {"card owner and fuel",
         [](F &f) {
             f.cbOwner->setEditText(QStringLiteral("%"));
             Choose(f.cbFuel, "А-95");
         },
         R"(c."Owner" is not null and t."FuelId" = 22)"},
    };
    // On the issues page the party box is matched against the issue's own Client column.
    AddHostile<F>(cases, &F::cbParty, QStringLiteral(R"(t."Client")"));
    AddHostile<F>(cases, &F::cbOwner, QStringLiteral(R"(c."Owner")"));
    RunCases<TfrPageSale, F>(cases, QStringLiteral(R"(from "FuelSale" )") + kFuelFrom,
                             {QStringLiteral("Volume"), QStringLiteral("Money")}, QStringLiteral("filter_sale_dialog"));
}

TEST_F(Filters, ReceiptsRowsAndFootersAgreeWithPlainSql)
{
    using F = TfmFuelJournalFilter;
    // The expected station condition goes through the receipt's tank, since receipts carry no
    // station.
    std::vector<Case<F>> cases = {
        {"period only", [](F &) {}, "1=1"},
        {"description", [](F &f) { f.cbDescription->setEditText(QStringLiteral("машина%")); },
         R"(c."Description" like 'Машина%')"},
        {"organization", [](F &f) { f.cbOrg->setEditText(QStringLiteral("ЧП Василек")); }, R"(t."OrgId" = 52)"},
        {"station", [](F &f) { Choose(f.cbAzs, "АЗС Северная"); },
         R"(t."TankId" in (select "TankId" from "Tank" where "AzsId" = 1))"},
        {"supplier and fuel",
         [](F &f) {
             f.cbParty->setEditText(QStringLiteral("нафто%"));
             Choose(f.cbFuel, "А-92");
         },
         R"(t."Supplier" like 'Нафто%' and t."FuelId" = 21)"},
    };
    AddHostile<F>(cases, &F::cbParty, QStringLiteral(R"(t."Supplier")"));
    RunCases<TfrPageIncome, F>(cases, QStringLiteral(R"(from "FuelIncome" )") + kFuelFrom, {QStringLiteral("Volume")},
                               QStringLiteral("filter_income_dialog"));
}

// Every condition of the cards filter: the cards listed and their count
// against plain SQL; the period only bounds the taken volumes.
TEST_F(Filters, CardsListedAgreeWithPlainSql)
{
    // Cards 1003 and 1007 are blocked before the cases, so the active and blocked cases each list
    // only part of the cards.
    Exec(QStringLiteral(R"(update "Card" set "Enabled" = 0 where "CardId" in (1003, 1007))"));
    // Terminal 1 serves fuels 21 and 22, terminal 2 fuel 23: a card has a
    // limit for a terminal when it may use it and is limited in its fuel.
    for (const auto &[card, terminal, fuel] :
         {std::tuple{1002, 11, 21}, {1006, 11, 22}, {1003, 12, 23}, {1004, 12, 23}, {1005, 12, 22}}) {
        Exec(QStringLiteral(R"(insert into "CardTerminals" ("CardId", "TerminalId") values (:c, :t))"),
             {{"c", card}, {"t", terminal}});
        // LimitId reuses the card id, giving each card one limit. Card 1005 is allowed terminal 12
        // but limited in fuel 22, which per the comment above that terminal does not serve. So the
        // first terminal is expected to list 1002 and 1006, and the second terminal with the
        // active filter only 1004, because 1003 is blocked.
        Exec(QStringLiteral(R"(insert into "CardLimits" ("LimitId", "CardId", "LimitTypeId", "FuelId")
             values (:c, :c, 0, :f))"),
             {{"c", card}, {"f", fuel}});
    }
    // Makes the new terminals and limits visible to later selects through the read transaction.
    trSelect().commitRetaining();
    using F = TfmPageCardFilter;
    std::vector<Case<F>> cases = {
        {"none", [](F &) {}, "1=1"},
        {"active", [](F &f) { f.cbEnabled->setCurrentIndex(1); }, R"(c."Enabled" = 1)"},
        {"blocked", [](F &f) { f.cbEnabled->setCurrentIndex(2); }, R"(c."Enabled" = 0)"},
        {"number", [](F &f) { f.eCardNo->setText(QStringLiteral("8%")); }, R"(c."CardNo" like '8%')"},
        {"organization", [](F &f) { f.cbOrg->setEditText(QStringLiteral("чп василек")); }, R"(c."OrgId" = 52)"},
        {"description", [](F &f) { f.cbDescription->setEditText(QStringLiteral("машина%")); },
         R"(c."Description" like 'Машина%')"},
        {"terminal with a limit", [](F &f) { f.cbTerm->setCurrentIndex(1); }, R"(c."CardId" in (1002, 1006))"},
        {"terminal, active",
         [](F &f) {
             f.cbTerm->setCurrentIndex(2);
             f.cbEnabled->setCurrentIndex(1);
         },
         R"(c."CardId" = 1004)"},
    };
    AddHostile<F>(cases, &F::cbOwner, QStringLiteral(R"(c."Owner")"));
    TfrPageCard page(nullptr);
    auto *f = static_cast<F *>(page.Filter());
    f->show();
    for (const Case<F> &c : cases) {
        SCOPED_TRACE(c.name);
        f->btnClearClick();
        c.choose(*f);
        f->btnApplyClick();
        // The base condition is CardId > 0 with no period, since on this page the period only
        // bounds the taken volumes.
        const int count = int(
            Plain(QStringLiteral(R"(select count(*) from "Card" c where c."CardId" > 0 and )") + c.where, c.params));
        page.DataSet().fetchAll();
        EXPECT_EQ(page.DataSet().rowCount(), count);
        const int cardNo = page.Model()->columnOf(QStringLiteral("CardNo"));
        // The card number column's footer is expected to count the listed cards.
        EXPECT_EQ(page.Model()->footerValue(cardNo).toInt(), count);
    }
    f->hide();
    EXPECT_TRUE(statusMessages_.isEmpty()) << statusMessages_.join(u'\n').toStdString();
}

// Every box's state as the operator sees it: list entries, texts, ticks
// and dates, by the box's place in the dialog.
QStringList FilterState(const TfmFilter &f)
{
    // Follows findChildren order, so two states compare only for the same dialog. Line edits
    // inside combo boxes or spin boxes, which include the date edits, are reported through their
    // parents, and read-only edits are skipped.
    QStringList state;
    for (const QWidget *w : f.findChildren<QWidget *>()) {
        if (const auto *combo = qobject_cast<const QComboBox *>(w))
            state << QStringLiteral("list %1: %2").arg(combo->currentIndex()).arg(combo->currentText());
        else if (const auto *check = qobject_cast<const QCheckBox *>(w))
            state << QStringLiteral("tick %1").arg(check->isChecked());
        else if (const auto *date = qobject_cast<const QDateTimeEdit *>(w))
            state << QStringLiteral("date ") + date->dateTime().toString(Qt::ISODate);
        else if (const auto *edit = qobject_cast<const QLineEdit *>(w);
                 edit && !edit->isReadOnly() && !qobject_cast<const QComboBox *>(edit->parent()) &&
                 !qobject_cast<const QAbstractSpinBox *>(edit->parent()))
            state << QStringLiteral("text ") + edit->text();
    }
    return state;
}

// Something other than the default in every box: the last entry of each
// list, a text in each text box, every tick turned, the dates moved.
void ChooseEverywhere(TfmFilter &f)
{
    // An editable list with at most one entry gets a single letter as its text instead of the last
    // entry.
    for (QWidget *w : f.findChildren<QWidget *>()) {
        if (auto *combo = qobject_cast<QComboBox *>(w)) {
            if (combo->isEditable())
                combo->setEditText(combo->count() > 1 ? combo->itemText(combo->count() - 1) : QStringLiteral("Ж"));
            else
                combo->setCurrentIndex(combo->count() - 1);
        } else if (auto *check = qobject_cast<QCheckBox *>(w)) {
            check->setChecked(!check->isChecked());
        } else if (auto *date = qobject_cast<QDateTimeEdit *>(w)) {
            date->setDateTime(date->dateTime().addDays(-3));
        }
    }
    // A second pass over standalone text boxes only; the edits owned by lists and spin boxes were
    // set through their parents above.
    for (QLineEdit *edit : f.findChildren<QLineEdit *>())
        if (!edit->isReadOnly() && !qobject_cast<QComboBox *>(edit->parent()) &&
            !qobject_cast<QAbstractSpinBox *>(edit->parent()))
            edit->setText(QStringLiteral("7"));
}

// Every filter keeps every box's choice between its openings: the lists
// filled again at an opening (new terminals, owners) keep what was chosen.
TEST_F(Filters, EveryBoxKeepsItsChoiceBetweenOpenings)
{
    // Each dialog is opened, changed everywhere, closed, then reopened twice, and at each
    // reopening it must show exactly the recorded state. The ASSERT stops a dialog with no boxes
    // from passing on an empty comparison.
    const auto check = [](TfmFilter &f, const char *name) {
        SCOPED_TRACE(name);
        f.show();  // the lists loaded
        ChooseEverywhere(f);
        const QStringList chosen = FilterState(f);
        ASSERT_FALSE(chosen.isEmpty());
        f.hide();
        for (int opening = 2; opening <= 3; ++opening) {
            f.show();
            EXPECT_EQ(FilterState(f), chosen) << "opening " << opening;
            f.hide();
        }
    };
    {
        // Each page sits in its own scope so it is destroyed before the next one is built.
        TfrPageCard page(nullptr);
        check(*page.Filter(), "cards");
    }
    {
        TfrPageTransaction page(nullptr);
        check(*page.Filter(), "card transactions");
    }
    {
        TfrPageSale page(nullptr);
        check(*page.Filter(), "issues");
    }
    {
        TfrPageIncome page(nullptr);
        check(*page.Filter(), "receipts");
    }
    {
        TfrPageTank page(nullptr);
        check(*page.Filter(), "tanks");
    }
    EXPECT_TRUE(statusMessages_.isEmpty()) << statusMessages_.join(u'\n').toStdString();
}

// The cards filter's terminal survives a reopening of the dialog and a
// change of another box: Apply lists the terminal's cards of that status.
TEST_F(Filters, CardsFilterKeepsItsTerminalAcrossOpenings)
{
    // Terminal 2 serves fuel 23: cards 1003 and 1004 have a limit for it.
    for (const auto &[card, terminal, fuel] : {std::tuple{1002, 11, 21}, {1003, 12, 23}, {1004, 12, 23}}) {
        Exec(QStringLiteral(R"(insert into "CardTerminals" ("CardId", "TerminalId") values (:c, :t))"),
             {{"c", card}, {"t", terminal}});
        Exec(QStringLiteral(R"(insert into "CardLimits" ("LimitId", "CardId", "LimitTypeId", "FuelId")
             values (:c, :c, 0, :f))"),
             {{"c", card}, {"f", fuel}});
    }
    // Only card 1003 is blocked, so of the two cards limited on terminal 12 only 1004 stays
    // active.
    Exec(QStringLiteral(R"(update "Card" set "Enabled" = 0 where "CardId" = 1003)"));
    trSelect().commitRetaining();
    TfrPageCard page(nullptr);
    auto *f = static_cast<TfmPageCardFilter *>(page.Filter());
    f->show();
    // Index 0 is the first entry, so a real terminal must be found after it.
    const int terminal = f->cbTerm->findData(12);
    ASSERT_GT(terminal, 0);
    f->cbTerm->setCurrentIndex(terminal);
    f->btnApplyClick();
    f->hide();
    page.DataSet().fetchAll();
    // Cards 1003 and 1004 both have a limit on terminal 12, and no status condition is set yet.
    EXPECT_EQ(page.DataSet().rowCount(), 2);

    // A terminal added meanwhile shows at the next opening.
    Exec(QStringLiteral(R"(insert into "Terminal" ("TerminalId", "AzsId", "SerialNo", "Name", "Pid", "NetAdr", "Flags")
                         values (19, 1, '1019', 'Аааа новый', 'P9', 9, 0))"));
    // Makes terminal 19 visible when the list is loaded again at the next opening.
    trSelect().commitRetaining();
    f->show();
    EXPECT_GE(f->cbTerm->findData(19), 0);
    // The choice must still be terminal 12 by its data, not by its position, which the added entry
    // can shift.
    EXPECT_EQ(f->cbTerm->currentData().toInt(), 12);
    f->cbEnabled->setCurrentIndex(1);  // active only
    f->btnApplyClick();
    f->hide();
    page.DataSet().fetchAll();
    const int count = int(Plain(
        QStringLiteral(R"(select count(*) from "Card" c where c."CardId" in (1003, 1004) and c."Enabled" = 1)"), {}));
    EXPECT_EQ(count, 1);
    EXPECT_EQ(page.DataSet().rowCount(), count);
    // The remaining row is expected to be card 1004, the active one.
    EXPECT_EQ(page.DataSet().row(0).asInteger(QStringLiteral("id")), 1004);
    EXPECT_TRUE(statusMessages_.isEmpty()) << statusMessages_.join(u'\n').toStdString();
}

// Clear empties every text box and puts every list on its first entry,
// "-все-", also once the suggestion lists are filled; Apply then lists
// every row of the period.
TEST_F(Filters, ClearThenApplyListsEveryRowOfThePeriod)
{
    const QString todayTrans =
        QStringLiteral(R"(select count(*) from "CardTransaction" where "Date" >= $today and "Date" < $tomorrow)");
    {
        TfrPageTransaction page(nullptr);
        auto *f = static_cast<TfmPageTransFilter *>(page.Filter());
        f->show();
        f->eCardNo->setText(QStringLiteral("1"));
        // Index 1 is taken in every box so that each one leaves its first entry before Clear.
        f->cbOwner->setCurrentIndex(1);
        f->cbDescription->setCurrentIndex(1);
        f->cbOrg->setCurrentIndex(1);
        f->cbAzs->setCurrentIndex(1);
        f->cbTerm->setCurrentIndex(1);
        f->cbFuel->setCurrentIndex(1);
        f->btnClearClick();
        // Text boxes must be empty and fixed lists back on index 0 after Clear.
        for (QComboBox *box : {f->cbOwner, f->cbDescription, f->cbOrg})
            EXPECT_TRUE(box->currentText().isEmpty()) << box->objectName().toStdString();
        for (QComboBox *box : {f->cbAzs, f->cbTerm, f->cbFuel}) EXPECT_EQ(box->currentIndex(), 0);
        f->btnApplyClick();
        page.DataSet().fetchAll();
        EXPECT_EQ(page.DataSet().rowCount(), int(Plain(todayTrans, {})));
        // A single condition left means the period alone.
        ASSERT_EQ(f->Conditions().size(), 1);  // the period alone
        Shot(*f, QStringLiteral("filter_transactions_cleared"));
    }
    // Both pages use TfmFuelJournalFilter and are reached through the TfrPageCustom base.
    for (const bool sale : {true, false}) {
        std::unique_ptr<TfrPageCustom> page;
        if (sale)
            page = std::make_unique<TfrPageSale>(nullptr);
        else
            page = std::make_unique<TfrPageIncome>(nullptr);
        auto *f = static_cast<TfmFuelJournalFilter *>(page->Filter());
        f->show();
        for (QComboBox *box : {f->cbOwner, f->cbDescription, f->cbOrg, f->cbParty, f->cbAzs, f->cbFuel}) {
            // More than one entry shows that the lists were filled at show, so index 1 is a real
            // choice.
            ASSERT_GT(box->count(), 1) << box->objectName().toStdString();
            box->setCurrentIndex(1);
        }
        f->btnClearClick();
        for (QComboBox *box : {f->cbOwner, f->cbDescription, f->cbOrg, f->cbParty})
            EXPECT_TRUE(box->currentText().isEmpty());
        f->btnApplyClick();
        page->DataSet().fetchAll();
        EXPECT_EQ(page->DataSet().rowCount(),
                  int(Plain(QStringLiteral(R"(select count(*) from "%1" where "Date" >= $today and "Date" < $tomorrow)")
                                .arg(sale ? QStringLiteral("FuelSale") : QStringLiteral("FuelIncome")),
                            {})));
        EXPECT_EQ(f->Conditions().size(), 1);
    }
    {
        TfrPageCard page(nullptr);
        auto *f = static_cast<TfmPageCardFilter *>(page.Filter());
        f->show();
        for (QComboBox *box : {f->cbEnabled, f->cbOrg, f->cbOwner, f->cbDescription, f->cbTerm})
            box->setCurrentIndex(1);
        f->eCardNo->setText(QStringLiteral("7%"));
        f->btnClearClick();
        for (QComboBox *box : {f->cbOrg, f->cbOwner, f->cbDescription}) EXPECT_TRUE(box->currentText().isEmpty());
        EXPECT_EQ(f->cbEnabled->currentIndex(), 0);
        EXPECT_EQ(f->cbTerm->currentIndex(), 0);
        f->btnApplyClick();
        page.DataSet().fetchAll();
        EXPECT_EQ(page.DataSet().rowCount(),
                  int(Plain(QStringLiteral(R"(select count(*) from "Card" where "CardId" > 0)"), {})));
        Shot(*f, QStringLiteral("filter_cards_dialog"));
    }
    {
        TfrPageTank page(nullptr);
        auto *f = static_cast<TfmPageTankFilter *>(page.Filter());
        f->show();
        f->cbAzs->setCurrentIndex(1);
        f->cbFuel->setCurrentIndex(1);
        f->btnClearClick();
        EXPECT_EQ(f->cbAzs->currentIndex(), 0);
        EXPECT_EQ(f->cbFuel->currentIndex(), 0);
        f->btnApplyClick();
        // The tanks page is counted by its gauges, and every tank is expected because the page has
        // no default narrowing.
        EXPECT_EQ(int(page.Gauges().size()), int(Plain(QStringLiteral(R"(select count(*) from "Tank")"), {})));
        Shot(*f, QStringLiteral("filter_tank_dialog"));
    }
    EXPECT_TRUE(statusMessages_.isEmpty()) << statusMessages_.join(u'\n').toStdString();
}

// The filter line is drawn from the value: every typed text escaped, as
// typed; the tank page's period in dates alone.
TEST_F(Filters, FilterLineShowsTypedTextsEscaped)
{
    TfrPageTransaction page(nullptr);
    auto *f = static_cast<TfmPageTransFilter *>(page.Filter());
    f->show();
    for (const QString &text : kHostile) {
        f->cbOwner->setEditText(text);
        f->btnApplyClick();
        // Each text must appear HTML-escaped after the bold owner label; for example, the markup
        // text shows with &lt; and &gt; in place of its angle brackets.
        EXPECT_TRUE(page.lblFilter()->text().contains(QStringLiteral("<b>Владелец: </b>") + text.toHtmlEscaped()))
            << page.lblFilter()->text().toStdString();
    }
    // Several of the texts together in one owner value, for the page screenshot.
    f->cbOwner->setEditText(QStringLiteral("<b>x</b> O'Brien ?1 @wh"));
    f->btnApplyClick();
    f->hide();
    page.resize(1000, 300);
    page.show();
    Settle();
    Shot(page, QStringLiteral("page_transactions_typed_owner"));

    TfrPageTank tank(nullptr);
    auto *t = static_cast<TfmPageTankFilter *>(tank.Filter());
    t->eDateFrom->setDate(QDate(2026, 3, 1));
    t->eDateTo->setDate(QDate(2026, 3, 31));
    t->btnApplyClick();
    // The tanks period is expected as two day.month.year dates with no time part.
    EXPECT_EQ(tank.lblFilter()->text(), QStringLiteral("  <b>Период: </b> с 01.03.2026 по 31.03.2026 "));
}

// A footer that cannot be computed shows the marker and the status line
// says why; it is never a blank taken for nothing.
TEST_F(Filters, AFooterThatCannotBeComputedIsMarked)
{
    TfrPageTransaction page(nullptr);
    page.Reload(false);
    // Block 2 with more of today's rows than that leaves rows unread after Apply.
    page.DataSet().setFetchBlock(2);
    auto *f = static_cast<TfmPageTransFilter *>(page.Filter());
    f->cbOwner->setEditText(QStringLiteral("%"));
    f->btnApplyClick();  // not the day totals: the footers come from the rows
    // The test needs unread rows before it replaces the footers' aggregate select.
    ASSERT_TRUE(page.DataSet().canFetchMore());
    // The footers' aggregate over a table that is gone.
    page.DataSet().setAggregateSelectSql(QStringLiteral(R"(select t."Volume", t."Money" from "NoSuchTable" t)"));
    page.Model()->updateFooters();
    const int volume = page.Model()->columnOf(QStringLiteral("Volume"));
    EXPECT_EQ(page.Model()->footerText(volume), grid::DataSetModel::kFooterMissing);
    EXPECT_FALSE(page.Model()->footerError().isEmpty());
    // Exactly one status message, with a fixed prefix followed by the reason.
    ASSERT_EQ(statusMessages_.size(), 1);
    EXPECT_TRUE(statusMessages_[0].startsWith(QStringLiteral("Итоги не подсчитаны: ")))
        << statusMessages_[0].toStdString();
    // Read again under a sound select, the figures are back.
    f->btnApplyClick();
    EXPECT_TRUE(page.Model()->footerError().isEmpty());
    EXPECT_NE(page.Model()->footerText(volume), grid::DataSetModel::kFooterMissing);
}

}  // namespace
