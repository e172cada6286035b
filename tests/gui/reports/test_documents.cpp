// The sale documents: one file per sale, the typed fields kept in it and
// printed, organizations chosen by key.
#include "core/localize.h"
#include "pages/UfrPageSale.h"
#include "platform/db/query.h"
#include "platform/db/transaction.h"
#include "platform/report/report.h"
#include "reports/UfmFuelSaleNakl.h"
#include "reports/UfmFuelSalePayment.h"
#include "reports/UfmFuelSaleTTN.h"
#include "reports/reportUtils.h"
#include "reports/saledocumentopen.h"
#include "tests/gui/reports/reportsfixture.h"

#include "ui_UfmFuelSaleNakl.h"
#include "ui_UfmFuelSalePayment.h"
#include "ui_UfmFuelSaleTTN.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>
#include <QLabel>
#include <QFile>
#include <QHash>
#include <QRegularExpression>

namespace {

// findText looks for an exact match. A failed ASSERT here returns only from this helper, not from
// the calling test, which carries on.
void Choose(QComboBox *box, const QString &text)
{
    const int i = box->findText(text);
    ASSERT_GE(i, 0) << text.toStdString();
    box->setCurrentIndex(i);
}

}  // namespace

TEST_F(ReportsTest, HandEnteredSalesEachKeepTheirOwnDeliveryNote)
{
    // The docs folder must be absent at the start, so the existence check below shows that Prepare
    // created the folders.
    ASSERT_FALSE(QDir(data_ + QStringLiteral("docs")).exists());
    {
        TfmFuelSaleNakl dlg;
        // A null card transaction marks a hand-entered sale, so the file is named by the sale id,
        // as in nakl-sale901.
        dlg.Prepare(901, QVariant());
        EXPECT_EQ(dlg.FileName(), data_ + QStringLiteral("docs/nakl/nakl-sale901.fr3"));
        EXPECT_TRUE(QFile::exists(dlg.FileName()));  // the folders made, the template copied
        dlg.ui->eNo->setText(QStringLiteral("17"));
        dlg.ui->eDate->setDate(QDate(2024, 1, 5));
        // Picks an organization from the list. By contrast, cbOrgTo is given free text that the
        // list does not contain.
        Choose(dlg.ui->cbOrgFrom, QStringLiteral("ООО Ромашка"));
        dlg.ui->cbOrgTo->setEditText(QStringLiteral("ИП О'Брайен"));
        dlg.ui->ePerson->setText(QStringLiteral("Сидоров С.С."));
        dlg.ui->eDovNo->setText(QStringLiteral("42/1"));
        dlg.ui->eDovDate->setDate(QDate(2024, 1, 4));
        dlg.show();
        Settle();
        Shot(dlg, QStringLiteral("nakl_dialog"));
        // Clicking OK stores the fields and opens the preview. runToPdf's handler exports the PDF
        // and accepts the preview.
        const QString text = runToPdf([&] { dlg.btnOkClick(); }, QStringLiteral("nakl"));
        // The expected values include 30.5, sale 901's volume, and 1528.05, which is 50.1 × 30.5.
        for (const QString &want :
             {QStringLiteral("НАКЛАДНАЯ № 17"), QStringLiteral("«05» января 2024 г."), QStringLiteral("ООО Ромашка"),
              QStringLiteral("ИП О'Брайен"), QStringLiteral("Сидоров С.С."), QStringLiteral("Топливо А-92"),
              moneyText(30.5), moneyText(1528.05)})
            EXPECT_TRUE(text.contains(want)) << want.toStdString() << "\n" << text.toStdString();
        // This organization was not chosen, so it must not appear in the printed text.
        EXPECT_FALSE(text.contains(QStringLiteral("ЧП Василек")));
        // The power of attorney's parts each on a line of its own.
        EXPECT_TRUE(text.contains(QRegularExpression(
            QStringLiteral(R"(Через:\s+Сидоров С\.С\.\s+Доверенность №:\s+42/1\s+от «04» января 2024 г\.)"))))
            << text.toStdString();
        // Empty brackets and underscore runs would indicate unfilled placeholders that were
        // printed.
        EXPECT_FALSE(text.contains(QStringLiteral("()")));
        EXPECT_FALSE(text.contains(QStringLiteral("___")));
    }
    {
        // The other hand-entered sale: a file of its own, empty fields.
        TfmFuelSaleNakl dlg;
        // Sale 902 gets its own file and starts empty, so sale 901's fields do not carry over.
        dlg.Prepare(902, QVariant());
        EXPECT_EQ(dlg.FileName(), data_ + QStringLiteral("docs/nakl/nakl-sale902.fr3"));
        EXPECT_EQ(dlg.ui->eNo->text(), QString());
        EXPECT_EQ(dlg.ui->cbOrgTo->currentText(), QString());
    }
    // The organization is kept by key: renamed meanwhile, it comes back
    // under its new name.
    Exec(QStringLiteral(R"(update "Organization" set "Name" = 'ООО Ромашка-Плюс' where "OrgId" = 51)"));
    // Reopening sale 901 reads back the file written in the first block.
    TfmFuelSaleNakl dlg;
    dlg.Prepare(901, QVariant());
    EXPECT_EQ(dlg.ui->eNo->text(), QStringLiteral("17"));
    EXPECT_EQ(dlg.ui->eDate->date(), QDate(2024, 1, 5));
    EXPECT_EQ(dlg.ui->cbOrgFrom->currentText(), QStringLiteral("ООО Ромашка-Плюс"));
    EXPECT_EQ(dlg.ui->cbOrgTo->currentText(), QStringLiteral("ИП О'Брайен"));
    EXPECT_EQ(dlg.ui->ePerson->text(), QStringLiteral("Сидоров С.С."));
    EXPECT_EQ(dlg.ui->eDovDate->date(), QDate(2024, 1, 4));
    // The dialog counts as unmodified because nothing changed after the stored values were loaded.
    EXPECT_FALSE(dlg.Modified());
}

// Without its template a document neither stores nor shows anything; the
// sale's file holds only the typed fields, so the template put back prints
// every one of them.
TEST_F(ReportsTest, SaleDocumentWaitsForItsTemplate)
{
    // The template is renamed away to simulate its absence and is restored before the second
    // block.
    const QString tpl = Localizator().FilePath(QStringLiteral("nakl.fr3"), true);
    ASSERT_TRUE(QFile::exists(tpl));
    ASSERT_TRUE(QFile::rename(tpl, tpl + QStringLiteral(".away")));
    {
        TfmFuelSaleNakl dlg;
        dlg.Prepare(901, QVariant());
        // Opening the dialog without the template gives exactly one message, and that message
        // names the template.
        ASSERT_EQ(dialogs_.messages.size(), 1u);
        EXPECT_TRUE(dialogs_.messages[0].text.contains(QStringLiteral("nakl.fr3")));
        dlg.ui->eNo->setText(QStringLiteral("17"));
        int previews = 0;
        // Counts previews, so the test can show that OK opened none.
        dialogs_.handlers.push_back([&previews](QDialog &d) {
            ++previews;
            d.accept();
        });
        dlg.btnOkClick();
        dialogs_.handlers.clear();
        EXPECT_EQ(previews, 0);
        // OK adds a second message and writes no file.
        EXPECT_EQ(dialogs_.messages.size(), 2u);
        EXPECT_FALSE(QFile::exists(dlg.FileName()));
    }
    ASSERT_TRUE(QFile::rename(tpl + QStringLiteral(".away"), tpl));
    {
        TfmFuelSaleNakl dlg;
        dlg.Prepare(901, QVariant());
        dlg.ui->eNo->setText(QStringLiteral("17"));
        dlg.ui->ePerson->setText(QStringLiteral("Сидоров С.С."));
        dlg.ui->eDovNo->setText(QStringLiteral("42/1"));
        runToPdf([&] { dlg.btnOkClick(); }, QStringLiteral("nakl_stored"));
    }
    // The file keeps the typed fields and no layout of its own.
    report::Report stored;
    // Loads the raw sale file without the template, so only what the file itself holds is visible.
    stored.loadFromFile(data_ + QStringLiteral("docs/nakl/nakl-sale901.fr3"));
    EXPECT_TRUE(stored.layout().blocks.empty());
    EXPECT_FALSE(stored.layout().hasTitle);
    EXPECT_EQ(GetReportVar(stored, QStringLiteral("No")), QStringLiteral("17"));
    TfmFuelSaleNakl dlg;
    dlg.Prepare(901, QVariant());
    // A fresh dialog combines the stored fields with the restored template, and the result must
    // print all of them.
    const QString text = runToPdf([&] { dlg.btnOkClick(); }, QStringLiteral("nakl_restored"));
    for (const QString &want : {QStringLiteral("НАКЛАДНАЯ № 17"), QStringLiteral("Сидоров С.С."),
                                QStringLiteral("42/1"), QStringLiteral("Топливо А-92"), moneyText(1528.05)})
        EXPECT_TRUE(text.contains(want)) << want.toStdString() << "\n" << text.toStdString();
}

// A card sale's consignment note: named by its card transaction; a date the
// file does not hold is shown as today and stored, so it prints as shown.
TEST_F(ReportsTest, ConsignmentNoteStoresTheDateItShows)
{
    TfmFuelSaleTTN dlg;
    // Sale 3 is a card sale with transaction 3, so the file is named ttn3 after the transaction.
    dlg.Prepare(3, 3);
    EXPECT_EQ(dlg.FileName(), data_ + QStringLiteral("docs/ttn/ttn3.fr3"));
    // No date is stored yet, so today's date is shown. That counts as a change, which makes OK
    // store it.
    EXPECT_EQ(dlg.ui->eDate->date(), QDate::currentDate());
    EXPECT_TRUE(dlg.Modified());
    dlg.ui->eNo1->setText(QStringLiteral("АБ"));
    dlg.ui->eNo2->setText(QStringLiteral("000123"));
    dlg.ui->cbAuto->setEditText(QStringLiteral("А123ВС 77"));
    dlg.ui->ePutList->setText(QStringLiteral("55"));
    Choose(dlg.ui->cbAutoOrg, QStringLiteral("ЧП Василек"));
    dlg.ui->eDriver->setText(QStringLiteral("Иванов И.И."));
    Choose(dlg.ui->cbClient, QStringLiteral("ООО Ромашка"));
    Choose(dlg.ui->cbSender, QStringLiteral("ЧП Василек"));
    Choose(dlg.ui->cbDestOrg, QStringLiteral("ООО Ромашка"));
    dlg.ui->cbSenderAdr->setEditText(QStringLiteral("г. Тверь, ул. Заводская, 1"));
    dlg.ui->cbDestAdr->setEditText(QStringLiteral("г. Клин, ш. Ленинградское, 7"));
    dlg.show();
    Settle();
    Shot(dlg, QStringLiteral("ttn_dialog"));
    const QString text = runToPdf([&] { dlg.btnOkClick(); }, QStringLiteral("ttn"));
    // After OK, MainReport holds DocDate, which must equal the date that was shown.
    EXPECT_EQ(GetReportVarDate(QStringLiteral("DocDate")).date(), QDate::currentDate());
    // The volume comes from the database because card sales copy it from the seeded journal.
    for (const QString &want :
         {QStringLiteral("ТОВАРО-ТРАНСПОРТНАЯ НАКЛАДНАЯ № АБ 000123"), documentDateText(QDate::currentDate()),
          QStringLiteral("А123ВС 77"), QStringLiteral("Иванов И.И."), QStringLiteral("г. Клин, ш. Ленинградское, 7"),
          moneyText(sqlNumber(QStringLiteral(R"(select "Volume" from "FuelSale" where "Id" = 3)")))})
        EXPECT_TRUE(text.contains(want)) << want.toStdString() << "\n" << text.toStdString();
}

// A new consignment note takes the sale's vehicle and driver: the card's
// holder and the journal's vehicle for a card sale, the client for a hand
// entered one. The driver prints under the line left for his signature, with
// no brackets around nothing, and no line is typed as underscores.
TEST_F(ReportsTest, ConsignmentNoteTakesVehicleAndDriverFromTheSale)
{
    // Selects the first sale with vehicle 61. SetUp copies TransId into both Id and CardTransId,
    // which is why cardSale also serves as the transaction key in the cases below.
    const int cardSale = int(sqlNumber(QStringLiteral(R"(select min("Id") from "FuelSale" where "AutoId" = 61)")));
    ASSERT_GT(cardSale, 0);
    // Reads the owner of the card behind the sale by joining the sale to its transaction and the
    // transaction to its card.
    const QString holder = [&] {
        db::Transaction tr(database_);
        tr.start();
        const QString owner = db::selectAll(tr, QStringLiteral(R"(select c."Owner" from "FuelSale" s
            join "CardTransaction" t on t."TransId" = s."CardTransId" join "Card" c on c."CardId" = t."CardId"
            where s."Id" = :id)"),
                                            {{"id", cardSale}})
                                  .at(0)
                                  .value(0)
                                  .toString();
        tr.commit();
        return owner;
    }();
    ASSERT_FALSE(holder.isEmpty());
    // One card sale and one hand-entered sale. "Петров" is addSale's default client, and "А123ВС"
    // is vehicle 61's number.
    struct Case {
        int sale;
        QVariant cardTransId;
        QString driver, vehicle;
    } cases[] = {{cardSale, cardSale, holder, QStringLiteral("А123ВС")},
                 {901, QVariant(), QStringLiteral("Петров"), QString()}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sale);
        TfmFuelSaleTTN dlg;
        dlg.Prepare(c.sale, c.cardTransId);
        EXPECT_EQ(dlg.ui->eDriver->text(), c.driver);
        EXPECT_EQ(dlg.ui->cbAuto->currentText(), c.vehicle);
        // A new document is marked modified because the values it took from the sale still need
        // storing.
        EXPECT_TRUE(dlg.Modified());
        dlg.show();
        Settle();
        const QString name = QStringLiteral("ttn_from_sale%1").arg(c.sale);
        Shot(dlg, name + QStringLiteral("_dialog"));
        const QString text = runToPdf([&] { dlg.btnOkClick(); }, name);
        EXPECT_TRUE(text.contains(c.driver)) << text.toStdString();
        // The hand-entered sale has no vehicle, so there is nothing to look for.
        if (!c.vehicle.isEmpty()) {
            EXPECT_TRUE(text.contains(c.vehicle)) << text.toStdString();
        }
        EXPECT_FALSE(text.contains(QStringLiteral("()"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("___"))) << text.toStdString();
        // Stored: the next opening shows the file's values.
        EXPECT_EQ(GetReportVar(QStringLiteral("Driver")), c.driver);
    }
}

// A stored date that reads as no date: the operator is told, the dialog
// opens, and "OK" stores the date shown.
TEST_F(ReportsTest, InvoiceWithAnUnreadableDateStillOpens)
{
    {
        // The first block stores a document whose DocDate cannot be read as a date. saveToFile
        // writes MainReport to this sale's file.
        TfmFuelSalePayment dlg;
        dlg.Prepare(901, QVariant());
        SetReportVar(QStringLiteral("DocDate"), QStringLiteral("вчера"));
        MainReport().saveToFile(dlg.FileName());
    }
    TfmFuelSalePayment dlg;
    dlg.Prepare(901, QVariant());
    // Reopening the dialog gives one message that quotes the bad text and falls back to today's
    // date.
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_TRUE(dialogs_.messages[0].text.contains(QStringLiteral("вчера")));
    EXPECT_EQ(dlg.ui->eDate->date(), QDate::currentDate());
    dlg.ui->eNo->setText(QStringLiteral("305"));
    Choose(dlg.ui->cbOrgFrom, QStringLiteral("ООО Ромашка"));
    Choose(dlg.ui->cbOrgTo, QStringLiteral("ЧП Василек"));
    // The organization's details are changed after Prepare. They appear in the print, which shows
    // that the details are read when OK is clicked.
    Exec(QStringLiteral(R"(update "Organization" set "Inn" = '7701234567', "Bank" = 'ПАО Сбербанк',
                             "Director" = 'Петров П.П.' where "OrgId" = 51)"));
    dlg.show();
    Settle();
    Shot(dlg, QStringLiteral("payment_dialog"));
    const QString text = runToPdf([&] { dlg.btnOkClick(); }, QStringLiteral("payment"));
    EXPECT_EQ(GetReportVarDate(QStringLiteral("DocDate")).date(), QDate::currentDate());
    for (const QString &want :
         {QStringLiteral("СЧЕТ НА ОПЛАТУ № 305"), QStringLiteral("7701234567"), QStringLiteral("ПАО Сбербанк"),
          QStringLiteral("Петров П.П."), QStringLiteral("ЧП Василек"), moneyText(1528.05)})
        EXPECT_TRUE(text.contains(want)) << want.toStdString() << "\n" << text.toStdString();
}

// The fuel issue page's actions open the document of the current row: a
// hand-entered sale's own file, a card sale's file by its transaction.
TEST_F(ReportsTest, SalePageActionsOpenTheCurrentRowsDocuments)
{
    // The new sales are dated today.
    const QDateTime now(QDate::currentDate(), QTime(10, 0));
    addSale(950, QVariant(), 1, 31, 51, now, 21, 50.1, 20);
    // Sale 951 has card transaction 5, so its TTN file is ttn5, named by the transaction.
    addSale(951, 5, 1, 32, 51, now.addSecs(60), 22, 52.3, 15);
    // Installs the hook the page actions call to open a document. It is reset at the end of the
    // test.
    Links.OpenSaleDocument = &OpenSaleDocument;
    TfrPageSale page(nullptr);
    page.Reload(false);
    const struct {
        int saleId;
        QAction *action;
        QString file;
    } cases[] = {{950, page.acNakl, QStringLiteral("docs/nakl/nakl-sale950.fr3")},
                 {950, page.acPayment, QStringLiteral("docs/payments/payment-sale950.fr3")},
                 {951, page.acTTN, QStringLiteral("docs/ttn/ttn5.fr3")}};
    for (const auto &c : cases) {
        // Making the sale the current row decides which document the action opens.
        ASSERT_TRUE(page.DataSet().locate(QStringLiteral("Id"), c.saleId));
        QString opened;
        // Records which file the dialog opened and rejects the dialog, so nothing is stored.
        dialogs_.handlers.push_back([&opened](QDialog &dlg) {
            if (auto *doc = dynamic_cast<TfmFuelSaleDocument *>(&dlg)) opened = doc->FileName();
            dlg.reject();
        });
        ASSERT_TRUE(c.action->isEnabled());
        c.action->trigger();
        EXPECT_EQ(opened, data_ + c.file);
    }
    // An empty page: the delivery note still opens, a blank form read from no row.
    Exec(QStringLiteral(R"(delete from "FuelSale")"));
    page.Reload(true);
    ASSERT_EQ(page.DataSet().rowCount(), 0);
    // With no rows, the TTN action is disabled, while the delivery note stays enabled and opens
    // under sale id 0.
    EXPECT_FALSE(page.acTTN->isEnabled());
    ASSERT_TRUE(page.acNakl->isEnabled());
    QString opened;
    dialogs_.handlers.push_back([&opened](QDialog &dlg) {
        if (auto *doc = dynamic_cast<TfmFuelSaleDocument *>(&dlg)) opened = doc->FileName();
        dlg.reject();
    });
    page.acNakl->trigger();
    EXPECT_EQ(opened, data_ + QStringLiteral("docs/nakl/nakl-sale0.fr3"));
    EXPECT_TRUE(dialogs_.messages.empty()) << dialogs_.messageTexts().join(u'\n').toStdString();
    Links.OpenSaleDocument = nullptr;
}

// A document opened again starts in its number with the stored text
// selected, so what the operator types replaces it: "16" over a stored
// "15" gives 16, at the first opening and at the next.
TEST_F(ReportsTest, EveryOpeningSelectsTheFirstField)
{
    // A hand-entered sale, so even the TTN file is named by the sale id (ttn-sale960) rather than
    // by a transaction.
    addSale(960, QVariant(), 1, 31, 51, QDateTime(QDate::currentDate(), QTime(10, 0)), 21, 50.1, 20);
    Links.OpenSaleDocument = &OpenSaleDocument;
    TfrPageSale page(nullptr);
    page.Reload(false);
    ASSERT_TRUE(page.DataSet().locate(QStringLiteral("Id"), 960));
    const struct {
        const char *name;
        QAction *action;
        QString file;
        const char *field;
        const char *var;
    } cases[] = {
        {"consignment note", page.acTTN, QStringLiteral("docs/ttn/ttn-sale960.fr3"), "eNo1", "No1"},
        {"invoice", page.acPayment, QStringLiteral("docs/payments/payment-sale960.fr3"), "eNo", "No"},
        {"delivery note", page.acNakl, QStringLiteral("docs/nakl/nakl-sale960.fr3"), "eNo", "No"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The docs folders may not exist yet, so they are created before the stored file is
        // written.
        QDir().mkpath(QFileInfo(data_ + c.file).path());
        report::Report stored;
        // Stores "15" in the number variable of a document with no layout, the kind of file the
        // dialogs write.
        SetReportVar(stored, QString::fromUtf8(c.var), QStringLiteral("15"));
        stored.saveToFile(data_ + c.file);
        // The second opening shows that the selection is made again each time, not only on first
        // use.
        for (const int opening : {1, 2}) {
            SCOPED_TRACE(opening);
            bool seen = false;
            dialogs_.handlers.push_back([&](QDialog &dlg) {
                auto *first = dlg.findChild<QLineEdit *>(QString::fromUtf8(c.field));
                ASSERT_NE(first, nullptr);
                // Focus and selection arrive through queued events, so the check waits for them.
                Settle();
                EXPECT_EQ(dlg.focusWidget(), first);
                EXPECT_EQ(first->text(), QStringLiteral("15"));
                EXPECT_EQ(first->selectedText(), QStringLiteral("15"));
                if (opening == 2)
                    Shot(dlg, QString::fromUtf8(c.name).replace(u' ', u'_') + QStringLiteral("_selected_again"));
                // Typing replaces the selected "15" rather than appending to it, which would give
                // "1516".
                QTest::keyClicks(first, QStringLiteral("16"));
                EXPECT_EQ(first->text(), QStringLiteral("16"));
                seen = true;
                dlg.reject();  // nothing stored: the next opening finds 15 again
            });
            c.action->trigger();
            EXPECT_TRUE(seen);
        }
    }
    EXPECT_TRUE(dialogs_.messages.empty()) << dialogs_.messageTexts().join(u'\n').toStdString();
    Links.OpenSaleDocument = nullptr;
}

// The papers call every field as its dialog does, and an organization's
// particulars as the organization dialog does.
TEST_F(ReportsTest, SaleDocumentsPrintTheNamesTheDialogsShow)
{
    // Fills in every particular of organization 51 so that each label has a value to print.
    Exec(QStringLiteral(R"(update "Organization" set "Inn" = '7701234567', "Edrpou" = '12345678',
                             "Mfo" = '305299', "Acct" = '26001234567', "Bank" = 'ПАО Банк', "Tel" = '0441234567',
                             "Address" = 'ул. Лесная, 5' where "OrgId" = 51)"));
    // The organization dialog's captions that a paper naming organizations must print.
    const QStringList particulars = {QStringLiteral("ИНН:"),   QStringLiteral("ЕДРПОУ:"), QStringLiteral("Телефон:"),
                                     QStringLiteral("Адрес:"), QStringLiteral("Счет:"),   QStringLiteral("Банк:"),
                                     QStringLiteral("МФО:")};
    // These words must not appear on any paper.
    const QStringList foreign = {QStringLiteral("ОКПО"), QStringLiteral("БИК"), QStringLiteral("погрузки")};
    // The labels of a dialog, as the operator reads them there.
    const auto labels = [](QDialog &dlg) {
        QStringList out;
        for (const QLabel *l : dlg.findChildren<QLabel *>())
            if (l->text() != u"от") out << l->text();
        return out;
    };
    const auto check = [&](QDialog &dlg, const QString &name, const std::function<void()> &ok, bool organizations) {
        SCOPED_TRACE(name.toStdString());
        dlg.show();
        Settle();
        Shot(dlg, name + QStringLiteral("_names_dialog"));
        const QString text = runToPdf(ok, name + QStringLiteral("_names"));
        // simplified collapses line breaks and runs of spaces, so a label split across lines in
        // the PDF still matches.
        const QString flat = text.simplified();
        QStringList want = labels(dlg);
        ASSERT_FALSE(want.isEmpty());
        if (organizations) want += particulars;
        // The document's number heads the paper, in capitals.
        const QHash<QString, QString> headings = {
            {QStringLiteral("Номер ТТН:"), QStringLiteral("ТОВАРО-ТРАНСПОРТНАЯ НАКЛАДНАЯ №")},
            {QStringLiteral("Счет на оплату №:"), QStringLiteral("СЧЕТ НА ОПЛАТУ №")},
            {QStringLiteral("Накладная №:"), QStringLiteral("НАКЛАДНАЯ №")}};
        // A number label is looked up under its capitalized heading. Any other label is expected
        // as it stands.
        for (const QString &label : want)
            EXPECT_TRUE(flat.contains(headings.value(label, label))) << label.toStdString() << "\n"
                                                                     << text.toStdString();
        for (const QString &word : foreign) EXPECT_FALSE(flat.contains(word)) << word.toStdString();
        if (organizations) {
            // The values must print as well as their labels.
            for (const char *value : {"12345678", "305299", "26001234567", "0441234567"})
                EXPECT_TRUE(flat.contains(QString::fromUtf8(value))) << value;
        }
    };
    {
        TfmFuelSalePayment dlg;
        dlg.Prepare(901, QVariant());
        dlg.ui->eNo->setText(QStringLiteral("12"));
        Choose(dlg.ui->cbOrgFrom, QStringLiteral("ООО Ромашка"));
        // The same organization on both sides is enough, since only the names printed are being
        // checked.
        Choose(dlg.ui->cbOrgTo, QStringLiteral("ООО Ромашка"));
        check(
            dlg, QStringLiteral("payment"), [&] { dlg.btnOkClick(); }, true);
    }
    {
        TfmFuelSaleNakl dlg;
        dlg.Prepare(901, QVariant());
        dlg.ui->eNo->setText(QStringLiteral("13"));
        Choose(dlg.ui->cbOrgFrom, QStringLiteral("ООО Ромашка"));
        Choose(dlg.ui->cbOrgTo, QStringLiteral("ООО Ромашка"));
        dlg.ui->ePerson->setText(QStringLiteral("Сидоров С.С."));
        dlg.ui->eDovNo->setText(QStringLiteral("42/1"));
        check(
            dlg, QStringLiteral("nakl"), [&] { dlg.btnOkClick(); }, true);
    }
    {
        TfmFuelSaleTTN dlg;
        dlg.Prepare(901, QVariant());
        dlg.ui->eNo1->setText(QStringLiteral("АА"));
        dlg.ui->eNo2->setText(QStringLiteral("0007"));
        dlg.ui->cbSenderAdr->setEditText(QStringLiteral("Нефтебаза"));
        // The consignment note is checked without the organization particulars.
        check(
            dlg, QStringLiteral("ttn"), [&] { dlg.btnOkClick(); }, false);
    }
}
