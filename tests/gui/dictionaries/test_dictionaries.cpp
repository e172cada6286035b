/*
 * Tests the vehicle and organization dictionary windows on a PagesTest fixture. Each test seeds
 * rows with Exec, builds the view with FormCreate, and queues a handler in dialogs_.handlers
 * before triggering the action that opens a modal edit dialog, so the handler drives that dialog.
 * dialogs_.answers holds the reply to the delete confirmation, and dialogs_.messages records every
 * box shown. Results are checked twice: in the database through Value, and in the grid's dataset
 * through Column.
 */
#include "dictionaries/UfmTblAutoEdit.h"
#include "dictionaries/UfmTblOrganizationEdit.h"
#include "dictionaries/UfmTblViewAuto.h"
#include "dictionaries/UfmTblViewOrganization.h"
#include "platform/grid/datasetmodel.h"
#include "platform/grid/dbeditors.h"
#include "platform/grid/grid.h"
#include "tests/gui/pages/pagesfixture.h"

#include <QAction>

namespace {

class Dictionaries : public PagesTest {
protected:
    // Finds the confirm button by its object name; findChild returns nullptr when no child has
    // that name, so every edit dialog these tests open must name its button btnOk.
    static QPushButton *Ok(QDialog &d) { return d.findChild<QPushButton *>(QStringLiteral("btnOk")); }
    // Reads the field from every dataset row in display order, so comparing lists checks both
    // which rows are shown and how they are sorted.
    QStringList Column(TfmTblView &view, const QString &field)
    {
        QStringList values;
        for (int r = 0; r < view.ds.rowCount(); ++r) values << view.ds.row(r).value(field).toString();
        return values;
    }
};

TEST_F(Dictionaries, VehiclesAddEditDeleteInNumberOrder)
{
    // AutoId 1 is the record the edit and the delete below must reach.
    Exec(QStringLiteral(R"(insert into "Auto" ("AutoId", "Number", "Pin") values (1, 'bx 12', '77'))"));
    TfmTblViewAuto view;
    view.FormCreate();
    EXPECT_EQ(view.size(), QSize(314, 477));
    EXPECT_EQ(view.acDel()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Delete));

    // Queued before acAdd is triggered, because the add dialog is modal and this handler is what
    // fills it in and closes it.
    dialogs_.handlers.push_back([&](QDialog &d) {
        auto &edit = static_cast<TfmTblAutoEdit &>(d);
        EXPECT_FALSE(Ok(d)->isEnabled());  // the number is required
        Type(edit.eNumber, QStringLiteral("AA 1234"));
        Type(edit.ePin, QStringLiteral("123456"));
        Type(edit.eDescription, QStringLiteral("Самосвал"));
        EXPECT_TRUE(Ok(d)->isEnabled());
        Shot(d, QStringLiteral("auto_edit"));
        Ok(d)->click();
    });
    view.acAdd()->trigger();
    // Joining Pin and Description in one select checks that both edited fields were stored with
    // the new number.
    EXPECT_EQ(Value(QStringLiteral(R"(select "Pin" || '/' || "Description" from "Auto" where "Number" = 'AA 1234')"))
                  .toString(),
              QStringLiteral("123456/Самосвал"));
    EXPECT_EQ(Column(view, QStringLiteral("Number")), (QStringList{"AA 1234", "bx 12"}));  // case ignored

    // Editing the second row; an emptied number cannot be saved.
    view.ds.setCurrentRow(1);
    // The grid is sorted as "AA 1234", "bx 12", so row 1 is AutoId 1; the query after the edit
    // confirms that record changed.
    dialogs_.handlers.push_back([&](QDialog &d) {
        auto &edit = static_cast<TfmTblAutoEdit &>(d);
        Type(edit.eNumber, QString());
        EXPECT_FALSE(Ok(d)->isEnabled());
        Type(edit.eNumber, QStringLiteral("BX 13"));
        Ok(d)->click();
    });
    view.acEdit()->trigger();
    EXPECT_EQ(Value(QStringLiteral(R"(select "Number" from "Auto" where "AutoId" = 1)")).toString(),
              QStringLiteral("BX 13"));

    dialogs_.handlers.push_back([&](QDialog &d) {
        Shot(d, QStringLiteral("auto_view"));
        d.reject();
    });
    // Shows the view itself as a dialog only for the screenshot; the handler rejects it.
    Dialogs().exec(view);

    // After the edit the order is "AA 1234", "BX 13", so row 1 is still AutoId 1; answering Yes
    // lets the delete proceed and leaves one row.
    view.ds.setCurrentRow(1);
    dialogs_.answers = {QMessageBox::Yes};
    view.acDel()->trigger();
    EXPECT_EQ(Value(QStringLiteral(R"(select count(*) from "Auto" where "AutoId" = 1)")).toInt(), 0);
    EXPECT_EQ(view.ds.rowCount(), 1);
}

TEST_F(Dictionaries, OrganizationsLeaveSystemRowsOutAndARefusedDeleteKeepsTheRow)
{
    // OrgId -1 is a system row: the grid check below expects only the organization with a positive
    // key.
    Exec(QStringLiteral(R"(insert into "Organization" ("OrgId", "Name") values (-1, 'Архив'))"));
    Exec(QStringLiteral(R"(insert into "Organization" ("OrgId", "Name") values (5, 'ООО Ромашка'))"));
    // This card refers to OrgId 5, so the database must refuse that organization's delete.
    Exec(QStringLiteral(R"(insert into "Card" ("CardId", "CardNo", "OrgId") values (1, '1234', 5))"));
    TfmTblViewOrganization view;
    view.FormCreate();
    EXPECT_EQ(Column(view, QStringLiteral("Name")), QStringList{"ООО Ромашка"});
    EXPECT_FALSE(view.Model()->column(0).visible);  // the key

    dialogs_.handlers.push_back([&](QDialog &d) {
        auto &edit = static_cast<TfmTblOrganizationEdit &>(d);
        EXPECT_FALSE(Ok(d)->isEnabled());
        Type(edit.eName, QStringLiteral("АО Василек"));
        Type(d.findChild<QLineEdit *>(QStringLiteral("eInn")), QStringLiteral("1234567890"));
        Type(d.findChild<QLineEdit *>(QStringLiteral("eBuchgalter")), QStringLiteral("Сидорова"));
        Shot(d, QStringLiteral("organization_edit"));
        Ok(d)->click();
    });
    view.acAdd()->trigger();
    EXPECT_EQ(Value(QStringLiteral(R"(select "Inn" || '/' || "Buchgalter" || '/' || coalesce("Bank", '-') from )"
                                   R"("Organization" where "Name" = 'АО Василек')"))
                  .toString(),
              QStringLiteral("1234567890/Сидорова/-"));
    EXPECT_EQ(Column(view, QStringLiteral("Name")), (QStringList{"АО Василек", "ООО Ромашка"}));

    // The card refers to the organization: the database refuses the delete.
    ASSERT_TRUE(view.ds.locate(QStringLiteral("OrgId"), 5));
    dialogs_.answers = {QMessageBox::Yes};
    view.acDel()->trigger();
    // messages[0] is the delete confirmation answered Yes; messages[1] is the refusal.
    ASSERT_EQ(dialogs_.messages.size(), 2u);
    EXPECT_EQ(dialogs_.messages[1].kind, DialogService::Kind::Error);
    // Said in Russian, naming the card; the engine's text beneath.
    const QStringList parts = dialogs_.messages[1].text.split(QStringLiteral("\n\n"));
    ASSERT_GE(parts.size(), 2) << dialogs_.messages[1].text.toStdString();
    EXPECT_EQ(parts[0], QStringLiteral("Организацию «ООО Ромашка» нельзя удалить: на неё ссылается карта № 1234"));
    EXPECT_TRUE(parts[1].contains(QStringLiteral("FK_Card_Organization"))) << parts[1].toStdString();
    EXPECT_EQ(Column(view, QStringLiteral("Name")), (QStringList{"АО Василек", "ООО Ромашка"}));
    // A count of 2 shows both positive-key organizations survived the refused delete; the system
    // row is excluded by the filter.
    EXPECT_EQ(Value(QStringLiteral(R"(select count(*) from "Organization" where "OrgId" > 0)")).toInt(), 2);

    dialogs_.handlers.push_back([&](QDialog &d) {
        Shot(d, QStringLiteral("organization_view"));
        d.reject();
    });
    Dialogs().exec(view);
}

}  // namespace
