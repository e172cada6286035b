/*
 * Exercises the fuel-storage pivot, organizations by fuels, on stock seeded through the
 * "FuelStorage_Inv" procedure, together with its inventory and transfer dialogs. Each pivot cell
 * is compared with "FuelStorage" directly. The dialogs are driven by handlers queued before the
 * action that opens them. Further checks cover rights refusals, the messages from rejected
 * transfers and the current row after a reload. The view's memory table mm is read by field names
 * such as "OrgId" and FuelField(fuel).
 */
#include "core/user.h"
#include "dictionaries/UfmTblViewStorage.h"
#include "dictionaries/UfmTblViewStorageInv.h"
#include "dictionaries/UfmTblViewStorageMove.h"
#include "platform/db/query.h"
#include "platform/db/transaction.h"
#include "platform/grid/datasetmodel.h"
#include "tests/gui/pages/pagesfixture.h"
#include "ui_UfmTblViewStorageInv.h"
#include "ui_UfmTblViewStorageMove.h"

#include <QAction>

namespace {

class Storage : public PagesTest {
protected:
    void SetUp() override
    {
        PagesTest::SetUp();
        AddFuel(1, 10, QStringLiteral("А-95"));
        AddFuel(2, 20, QStringLiteral("ДТ"));
        for (const auto &[id, name] : {std::pair{5, "Бета"}, {6, "Альфа"}, {7, "Гамма"}})
            Exec(QStringLiteral(R"(insert into "Organization" ("OrgId", "Name") values (:id, :n))"),
                 {{"id", id}, {"n", QString::fromUtf8(name)}});
        Exec(QStringLiteral(R"(execute procedure "FuelStorage_Inv"(5, 1, 100, 'начало'))"));
        Exec(QStringLiteral(R"(execute procedure "FuelStorage_Inv"(6, 2, 40.5, null))"));
        // Organization 0 gets stock but is expected to stay out of the pivot, which lists only
        // Альфа, Бета and Гамма.
        Exec(QStringLiteral(R"(execute procedure "FuelStorage_Inv"(0, 1, 999, null))"));
    }
    // Every cell of the pivot against "FuelStorage" (empty: no row).
    void ExpectFiguresAsStored(TfmTblViewStorage &v)
    {
        ASSERT_EQ(v.mm.rowCount(), 3);
        for (int r = 0; r < v.mm.rowCount(); ++r)
            for (int fuel : {1, 2}) {
                // The organization is taken from each row, so the check holds whatever the row
                // order.
                const int org = v.mm.row(r).value(QStringLiteral("OrgId")).toInt();
                const QVariant stored =
                    Value(QStringLiteral(R"(select "Volume" from "FuelStorage" where "OrgId" = %1 and "FuelId" = %2)")
                              .arg(org)
                              .arg(fuel));
                const QVariant shown = v.mm.row(r).value(TfmTblFuelPivot::FuelField(fuel));
                SCOPED_TRACE(QStringLiteral("org %1 fuel %2").arg(org).arg(fuel).toStdString());
                EXPECT_EQ(shown.isNull(), stored.isNull());
                EXPECT_DOUBLE_EQ(shown.toDouble(), stored.toDouble());
            }
    }
    // findText gives -1 for an absent text, which leaves the combo box with no current item
    // instead of failing.
    static void Choose(QComboBox *c, const QString &text) { c->setCurrentIndex(c->findText(text)); }
};

TEST_F(Storage, PivotShowsOrganizationsByFuelsWithoutSystemRows)
{
    TfmTblViewStorage view;
    view.FormCreate();
    EXPECT_EQ(view.size(), QSize(548, 345));
    EXPECT_EQ(view.PivotModel()->columnCount(), 4);
    QStringList names;
    for (int r = 0; r < view.mm.rowCount(); ++r) names << view.mm.row(r).value(QStringLiteral("OrgName")).toString();
    EXPECT_EQ(names, (QStringList{"Альфа", "Бета", "Гамма"}));
    ExpectFiguresAsStored(view);
    // Row 1 is Бета, since Альфа sorts first, and column 2 is fuel 1, holding the 100 stored in
    // SetUp.
    EXPECT_EQ(view.PivotModel()->data(view.PivotModel()->index(1, 2)).toString(), QStringLiteral("100.00"));
    EXPECT_TRUE(view.acInv->isEnabled() && view.acMove->isEnabled());
    // The generic add action is expected to stay disabled; stock changes go through acInv and
    // acMove.
    EXPECT_FALSE(view.acAdd()->isEnabled());
    dialogs_.handlers.push_back([&](QDialog &d) {
        Shot(d, QStringLiteral("storage_view"));
        d.reject();
    });
    Dialogs().exec(view);

    CurrentUser = std::make_unique<TUser>(QStringLiteral("Оператор"), 0x3D);  // all but right 1
    TfmTblViewStorage readOnly;
    readOnly.FormCreate();
    EXPECT_FALSE(readOnly.acInv->isEnabled() || readOnly.acMove->isEnabled());
    // Run anyway, as without a user: each refuses before its dialog opens.
    const QString stock = QStringLiteral(R"(select count(*) || ':' || coalesce(sum("Volume"), 0) from "FuelStorage")");
    const QString before = Value(stock).toString();
    // The handlers are called directly despite the disabled actions, first for the read-only user,
    // then with no user; each call must yield only the Нет прав message.
    for (const bool loggedIn : {true, false}) {
        if (!loggedIn) CurrentUser.reset();
        for (const auto handler : {&TfmTblViewStorage::acInvExecute, &TfmTblViewStorage::acMoveExecute}) {
            dialogs_.messages.clear();
            (readOnly.*handler)();
            EXPECT_EQ(dialogs_.messageTexts(), QStringList{QStringLiteral("Нет прав")});
        }
    }
    EXPECT_TRUE(dialogs_.unhandledDialogs.isEmpty());
    EXPECT_EQ(Value(stock).toString(), before);
}

TEST_F(Storage, InventoryAndTransfersAreCheckedByTheDatabaseAndTheViewFollows)
{
    TfmTblViewStorage view;
    view.FormCreate();
    // locate moves the current row, and both dialogs take their organization from it.
    ASSERT_TRUE(view.mm.locate(QStringLiteral("OrgId"), 6));  // Альфа

    dialogs_.handlers.push_back([&](QDialog &d) {
        auto &inv = static_cast<TfmTblViewStorageInv &>(d);
        EXPECT_EQ(inv.ui->eOrg->text(), QStringLiteral("Альфа"));
        EXPECT_FALSE(inv.ui->btnOk->isEnabled());
        Choose(inv.ui->cbFuel, QStringLiteral("А-95"));
        // Zero, negative, non-numeric and empty amounts must each keep OK disabled.
        for (const char *refused : {"0", "-5", "abc", ""}) {
            Type(inv.ui->eValue, QString::fromUtf8(refused));
            EXPECT_FALSE(inv.ui->btnOk->isEnabled()) << refused;
        }
        // Inventory sets the volume: Альфа's А-95 goes from no row to 75.25.
        Type(inv.ui->eValue, QStringLiteral("75,25"));
        inv.ui->mDescription->setPlainText(QStringLiteral("пересчет"));
        Shot(d, QStringLiteral("storage_inventory"));
        inv.ui->btnOk->click();
    });
    view.acInvExecute();
    ExpectFiguresAsStored(view);
    EXPECT_DOUBLE_EQ(view.mm.value(QStringLiteral("fuel1")).toDouble(), 75.25);

    // Transfers from Бета: to itself, more than held, then 30 to Гамма.
    ASSERT_TRUE(view.mm.locate(QStringLiteral("OrgId"), 5));
    dialogs_.handlers.push_back([&](QDialog &d) {
        auto &move = static_cast<TfmTblViewStorageMove &>(d);
        EXPECT_EQ(move.ui->eOrg->text(), QStringLiteral("Бета"));
        Choose(move.ui->cbFuel, QStringLiteral("А-95"));
        Choose(move.ui->cbOrgTo, QStringLiteral("Бета"));
        Type(move.ui->eValue, QStringLiteral("0"));
        EXPECT_FALSE(move.ui->btnOk->isEnabled());
        Type(move.ui->eValue, QStringLiteral("10"));
        // The same organization on both sides is refused; the dialog stays open and the first
        // message, containing совпадают, is recorded.
        move.ui->btnOk->click();  // the same organization
        EXPECT_TRUE(move.isVisible());
        Choose(move.ui->cbOrgTo, QStringLiteral("Гамма"));
        Type(move.ui->eValue, QStringLiteral("100.5"));
        // Бета holds 100 of А-95, so 100.5 is refused; the later 30 leaves 70.
        move.ui->btnOk->click();  // more than held
        EXPECT_TRUE(move.isVisible());
        Type(move.ui->eValue, QStringLiteral("30"));
        Shot(d, QStringLiteral("storage_transfer"));
        move.ui->btnOk->click();
    });
    view.acMoveExecute();
    ASSERT_EQ(dialogs_.messages.size(), 2u);
    EXPECT_TRUE(dialogs_.messages[0].text.contains(QStringLiteral("совпадают")));
    EXPECT_TRUE(dialogs_.messages[1].text.contains(QStringLiteral("Недостаточно")));
    EXPECT_FALSE(view.trUpdate->isActive());
    ExpectFiguresAsStored(view);
    EXPECT_DOUBLE_EQ(view.mm.value(QStringLiteral("fuel1")).toDouble(), 70.0);
    EXPECT_EQ(view.mm.value(QStringLiteral("OrgId")).toInt(), 5);  // the current row stays
    // Only the successful transfer leaves a row in "FuelStorageMove".
    EXPECT_EQ(Value(QStringLiteral(R"(select count(*) from "FuelStorageMove")")).toInt(), 1);
}

TEST_F(Storage, ReloadKeepsTheRowByKeyWhenFuelsAndOrganizationsChangeMeanwhile)
{
    TfmTblViewStorage view;
    view.FormCreate();
    ASSERT_TRUE(view.mm.locate(QStringLiteral("OrgId"), 7));  // Гамма, the third row
    // Another workstation adds a fuel with stock and an organization that
    // sorts first.
    AddFuel(3, 30, QStringLiteral("Газ"));
    Exec(QStringLiteral(R"(insert into "Organization" ("OrgId", "Name") values (8, 'Аа'))"));
    Exec(QStringLiteral(R"(execute procedure "FuelStorage_Inv"(7, 3, 12, null))"));
    Exec(QStringLiteral(R"(execute procedure "FuelStorage_Inv"(7, 2, 8, null))"));
    // The reload keeps the current row on Гамма by its OrgId rather than by its position.
    view.LoadVolumes(true);
    EXPECT_EQ(view.mm.value(QStringLiteral("OrgId")).toInt(), 7);
    EXPECT_DOUBLE_EQ(view.mm.value(QStringLiteral("fuel2")).toDouble(), 8.0);
    // ExpectFiguresAsStored compares fuels 1 and 2 only, so Гамма's 12 of fuel 3 is not checked.
    EXPECT_EQ(view.PivotModel()->columnCount(), 4);  // the new fuel waits for the next opening
    ExpectFiguresAsStored(view);
}

}  // namespace
