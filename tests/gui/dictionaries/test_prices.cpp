/*
 * Drives the organization-by-fuel price pivot view through its handlers against a seeded database.
 * SetUp stores two fuels, three organizations and two own prices. The helpers read the pivot model
 * back as text and pick cells, answering the edit dialog through handlers queued ahead of it. A
 * cell is chosen by setting the model's current row, then calling gridCellClick with a column,
 * before gridDblClick opens the editor. Results are checked both in the grid and by direct SQL on
 * "FuelPriceByOrg" and "Fuel".
 */
#include "core/user.h"
#include "dictionaries/UfmTblFuelPriceByOrg.h"
#include "dictionaries/UfmTblFuelbyOrgEdit.h"
#include "platform/db/transaction.h"
#include "platform/grid/datasetmodel.h"
#include "platform/grid/dbeditors.h"
#include "platform/grid/grid.h"
#include "tests/gui/pages/pagesfixture.h"

namespace {

class Prices : public PagesTest {
protected:
    void SetUp() override
    {
        PagesTest::SetUp();
        AddFuel(1, 10, QStringLiteral("А-95"));
        AddFuel(2, 20, QStringLiteral("ДТ"));
        // Only fuel 1 gets a default price here; the first expected row shows 30.00 for it and
        // 0.00 for fuel 2.
        Exec(QStringLiteral(R"(update "Fuel" set "Price" = 30 where "FuelId" = 1)"));
        // Organization -1 is expected to stay out of the pivot: the shown rows are only the
        // default row, альфа and Бета, with альфа first despite its lower-case letter.
        for (const auto &[id, name] : {std::pair{5, "Бета"}, {6, "альфа"}, {-1, "Архив"}})
            Exec(QStringLiteral(R"(insert into "Organization" ("OrgId", "Name") values (:id, :n))"),
                 {{"id", id}, {"n", QString::fromUtf8(name)}});
        Exec(QStringLiteral(R"(insert into "FuelPriceByOrg" values (5, 1, 28))"));
        // An own price on the hidden organization -1, so its 99 must never turn up in a shown
        // cell.
        Exec(QStringLiteral(R"(insert into "FuelPriceByOrg" values (-1, 2, 99))"));
    }
    // The pivot as text, a row per line: name and cells as the grid shows them.
    static QStringList Shown(TfmTblFuelPriceByOrg &v)
    {
        QStringList rows;
        grid::DataSetModel *m = v.PivotModel();
        for (int r = 0; r < m->rowCount(); ++r) {
            QStringList cells;
            // Column 0 is skipped, so each line reads name|А-95|ДТ, with an empty cell where there
            // is no own price.
            for (int c = 1; c < m->columnCount(); ++c) cells << m->data(m->index(r, c)).toString();
            rows << cells.join(QLatin1Char('|'));
        }
        return rows;
    }
    // A double click on a cell, the dialog typing Price.
    void EditCell(TfmTblFuelPriceByOrg &v, int row, int column, const QString &price)
    {
        v.mm.setCurrentRow(row);
        v.gridCellClick(column);
        // The dialog opens inside gridDblClick, so its handler has to be queued before that call.
        dialogs_.handlers.push_back([=](QDialog &d) {
            auto &edit = static_cast<TfmTblFuelbyOrgEdit &>(d);
            Type(edit.ePrice, price);
            d.findChild<QPushButton *>(QStringLiteral("btnOk"))->click();
        });
        v.gridDblClick();
    }
    QVariant OwnPrice(int org, int fuel)
    {
        // The tests read a null result as "no own price stored".
        return Value(QStringLiteral(R"(select "Price" from "FuelPriceByOrg" where "OrgId" = %1 and "FuelId" = %2)")
                         .arg(org)
                         .arg(fuel));
    }
};

TEST_F(Prices, PivotShowsDefaultAndOwnPricesAndStoresEdits)
{
    TfmTblFuelPriceByOrg view;
    view.FormCreate();
    // The default row shows each fuel's "Price" and Бета its own 28 for А-95, all with two
    // decimals; альфа has no own prices and shows empty cells.
    EXPECT_EQ(Shown(view), (QStringList{"<по умолчанию>|30.00|0.00", "альфа||", "Бета|28.00|"}));
    EXPECT_EQ(view.PivotModel()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("А-95"));

    dialogs_.handlers.push_back([&](QDialog &d) {
        Shot(d, QStringLiteral("prices_view"));
        d.reject();
    });
    Dialogs().exec(view);

    // Neither a double click with no selected cell nor one on the organization column may open a
    // dialog; unhandledDialogs would record one.
    view.gridDblClick();  // no cell clicked yet
    EXPECT_TRUE(dialogs_.unhandledDialogs.isEmpty());
    view.gridCellClick(1);  // the organization column: nothing
    view.gridDblClick();
    EXPECT_TRUE(dialogs_.unhandledDialogs.isEmpty());

    // An own price for альфа, shown in the dialog with its fuel.
    view.mm.setCurrentRow(1);
    view.gridCellClick(3);
    dialogs_.handlers.push_back([&](QDialog &d) {
        auto &edit = static_cast<TfmTblFuelbyOrgEdit &>(d);
        EXPECT_EQ(edit.eOrg->text(), QStringLiteral("альфа"));
        EXPECT_EQ(edit.eFuelName->text(), QStringLiteral("ДТ"));
        // A comma decimal separator is accepted: 27,5 is stored as 27.5.
        Type(edit.ePrice, QStringLiteral("27,5"));
        Shot(d, QStringLiteral("price_edit"));
        d.findChild<QPushButton *>(QStringLiteral("btnOk"))->click();
    });
    view.gridDblClick();
    EXPECT_DOUBLE_EQ(OwnPrice(6, 2).toDouble(), 27.5);

    // Emptying Бета's own price removes it: the default applies again.
    EditCell(view, 2, 2, QString());
    EXPECT_TRUE(OwnPrice(5, 1).isNull());
    // The default row writes the fuel's price.
    EditCell(view, 0, 3, QStringLiteral("31.2"));
    EXPECT_DOUBLE_EQ(Value(QStringLiteral(R"(select "Price" from "Fuel" where "FuelId" = 2)")).toDouble(), 31.2);
    // The open view already shows every edit: ДТ's default 31.20, альфа's 27.50 and Бета's cleared
    // cell.
    EXPECT_EQ(Shown(view), (QStringList{"<по умолчанию>|30.00|31.20", "альфа||27.50", "Бета||"}));
    // No update transaction may be left active after the edits.
    EXPECT_FALSE(view.trUpdate->isActive());

    TfmTblFuelPriceByOrg reopened;
    reopened.FormCreate();
    // A fresh view reads the same figures, so the edits were stored and not only shown.
    EXPECT_EQ(Shown(reopened), Shown(view));
}

// The operator's widths of the pivot's columns are kept in desktop.ini
// like any view's.
TEST_F(Prices, PivotColumnWidthsAreKept)
{
    {
        TfmTblFuelPriceByOrg view;
        view.FormCreate();
        dialogs_.handlers.push_back([&](QDialog &d) {
            view.Grid()->setColumnWidth(1, 150);
            view.Grid()->setColumnWidth(3, 123);
            d.reject();
        });
        Dialogs().exec(view);
    }
    TfmTblFuelPriceByOrg reopened;
    reopened.FormCreate();
    EXPECT_EQ(reopened.PivotModel()->column(1).width, 150);
    EXPECT_EQ(reopened.PivotModel()->column(3).width, 123);
    EXPECT_EQ(reopened.Grid()->columnWidth(3), 123);
}

TEST_F(Prices, RefusedSaveShowsTheStoredValueAndLeavesNothingOpen)
{
    TfmTblFuelPriceByOrg view;
    view.FormCreate();
    // Another workstation removes Бета meanwhile: its price cannot be stored.
    Exec(QStringLiteral(R"(delete from "FuelPriceByOrg" where "OrgId" = 5)"));
    Exec(QStringLiteral(R"(delete from "Organization" where "OrgId" = 5)"));
    // Row 2 column 3 is Бета's ДТ cell, with no own price yet; storing it is expected to raise
    // exactly one error message.
    EditCell(view, 2, 3, QStringLiteral("25"));
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_EQ(dialogs_.messages[0].kind, DialogService::Kind::Error);
    // After the refusal the row still shows what was loaded, Бета's 28.00, and no transaction
    // stays active.
    EXPECT_EQ(Shown(view)[2], QStringLiteral("Бета|28.00|"));
    EXPECT_FALSE(view.trUpdate->isActive());
    EXPECT_TRUE(OwnPrice(5, 2).isNull());
    // The next edit works as ever.
    EditCell(view, 1, 2, QStringLiteral("26"));
    EXPECT_DOUBLE_EQ(OwnPrice(6, 1).toDouble(), 26.0);
}

TEST_F(Prices, WithoutTheDictionariesRightNothingIsEdited)
{
    // A user built with rights 0x3E: a double click on альфа's А-95 cell must open no dialog and
    // store nothing.
    CurrentUser = std::make_unique<TUser>(QStringLiteral("Оператор"), 0x3E);
    TfmTblFuelPriceByOrg view;
    view.FormCreate();
    view.mm.setCurrentRow(1);
    view.gridCellClick(2);
    view.gridDblClick();
    EXPECT_TRUE(dialogs_.unhandledDialogs.isEmpty());
    EXPECT_TRUE(OwnPrice(6, 1).isNull());
}

}  // namespace
