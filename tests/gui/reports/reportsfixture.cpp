/*
 * A test fixture that layers one day of fuel sales on top of the page tests' database. SetUp seeds
 * 40 journal issues, a vehicle, an owner name with quote characters on card 1005, FuelSale rows
 * copied from the ordinary card transactions, and three hand-entered sales. Helpers add further
 * sales, fuels and organizations. The two runners queue a handler on dialogs_.handlers before
 * calling the given action. That handler exports the report while the preview dialog is open and
 * then accepts it. Afterwards the runner expects the handler to have been used up. TearDown resets
 * the global report state that the dialogs share.
 */
#include "tests/gui/reports/reportsfixture.h"

#include "core/globals.h"
#include "platform/db/query.h"
#include "platform/db/script.h"
#include "platform/report/report.h"
#include "platform/report/export.h"
#include "platform/report/preview.h"
#include "reports/reportUtils.h"
#include "tests/support/journal.h"
#include "tests/unit/report/tools.h"

#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <cmath>

void ReportsTest::SetUp()
{
    // The base fixture runs first because it provides database_ and the dictionaries that the
    // seeding below relies on.
    PagesTest::SetUp();
    {
        // The journal is seeded and committed in its own transaction, so the Exec calls that
        // follow can see it.
        db::Transaction tr(database_);
        tr.start();
        testsupport::seedJournalDictionaries(tr);
        // 40 card issues from 00:00 on, one a minute.
        testsupport::seedJournal(tr, 40);
        tr.commit();
    }
    // Vehicle 61 is the AutoId that the FuelSale copy below gives to every transaction whose id is
    // divisible by 4.
    Exec(QStringLiteral(R"(insert into "Auto" ("AutoId", "Number", "Description") values (61, 'А123ВС', 'Газель'))"));
    // The name contains an apostrophe and double quotes, so it is bound as a parameter rather than
    // written into the SQL text.
    Exec(QStringLiteral(R"(update "Card" set "Owner" = :o where "CardId" = 1005)"), {{"o", kOddOwner}});
    // The issues the exchange would have made of the card transactions: only
    // ordinary fills make one, the terminal's own spills (every seventh) none.
    Exec(QStringLiteral(R"(insert into "FuelSale" ("Id", "CardTransId", "AzsId", "TankId", "OrgId", "Date", "Client",
                             "AutoId", "FuelId", "Price", "Volume", "Money")
                           select t."TransId", t."TransId", t."AzsId", t."TankId", t."OrgId", t."Date", 'Водитель',
                             iif(mod(t."TransId", 4) = 0, 61, null), t."FuelId", t."Price", t."Volume", t."Money"
                           from "CardTransaction" t where t."OperId" = 0)"));
    // Hand-entered issues, one in the last minute of the day and one just after it.
    addSale(901, QVariant(), 1, 31, 52, QDateTime(kDay.date(), QTime(12, 0)), 21, 50.1, 30.5);
    // Sale 902 is at 23:59:30 on the day, inside the day's last minute.
    addSale(902, QVariant(), 2, 33, 51, QDateTime(kDay.date(), QTime(23, 59, 30)), 23, 48.3, 12.25);
    // Sale 903 is 30 seconds into the next day. It falls outside a range ending at midnight and
    // inside one that includes it.
    addSale(903, QVariant(), 2, 33, 51, QDateTime(kDay.date().addDays(1), QTime(0, 0, 30)), 23, 48.3, 99);
}

void ReportsTest::TearDown()
{
    // DesignReport and MainReport are shared globals. Resetting them here keeps this test's
    // variables out of the next test, and it is done before the base fixture tears down.
    DesignReport = false;
    MainReport().clear();
    PagesTest::TearDown();
}

// Money is price times volume rounded to two decimals. For example, 50.1 × 30.5 gives 1528.05,
// which is sale 901's amount that the tests look for. A null cardTransId marks the sale as
// hand-entered, and AutoId is left null.
void ReportsTest::addSale(int id, const QVariant &cardTransId, int azs, int tank, int org, const QDateTime &date,
                          int fuel, double price, double volume, const QString &client)
{
    Exec(QStringLiteral(R"(insert into "FuelSale" ("Id", "CardTransId", "AzsId", "TankId", "OrgId", "Date", "Client",
                             "FuelId", "Price", "Volume", "Money")
                           values (:id, :ct, :azs, :tank, :org, :dt, :client, :fuel, :price, :volume, :money))"),
         {{"id", id},
          {"ct", cardTransId},
          {"azs", azs},
          {"tank", tank},
          {"org", org},
          {"dt", date},
          {"client", client},
          {"fuel", fuel},
          {"price", price},
          {"volume", volume},
          {"money", std::round(price * volume * 100) / 100}});
}

void ReportsTest::addFourFuels()
{
    // For k from 0 to 3, this adds fuel 24+k with number 4+k, tank 34+k at station 1, and sale
    // 910+k for organization 51 at 15:0k. For example, k = 2 adds fuel 26, tank 36 and sale 912 at
    // 15:02, with volume 12.5 and price 51.5.
    for (int k = 0; k < 4; ++k) {
        AddFuel(24 + k, 4 + k, QStringLiteral("Топливо-%1").arg(4 + k));
        Exec(QStringLiteral(R"(insert into "Tank" ("TankId", "TankNo", "AzsId", "FuelId", "TotalHeight", "TotalVolume",
                                 "MinLevel") values (:t, :no, 1, :f, 2000, 10000, 100))"),
             {{"t", 34 + k}, {"no", 4 + k}, {"f", 24 + k}});
        addSale(910 + k, QVariant(), 1, 34 + k, 51, QDateTime(kDay.date(), QTime(15, k)), 24 + k, 51.5, 10.5 + k);
    }
}

// The count is substituted into the script text, so the loop runs for i from 0 to count−1. Each i
// adds organization 1000+i and sales 5000+i and 6000+i. For example, i = 2 gives Money (1.25+2)×50
// = 162.5 and (2.5+2)×40 = 180.
void ReportsTest::addClientOrganizations(int count)
{
    // A script: the block's variables (:i) are not parameters.
    db::runScript(database_, QStringLiteral(R"(
        set term ^ ;
        execute block as
        declare i integer = 0;
        begin
          while (i < %1) do begin
            insert into "Organization" ("OrgId", "Name") values (1000 + :i, 'ООО Клиент ' || lpad(:i, 3, '0'));
            insert into "FuelSale" ("Id", "AzsId", "TankId", "OrgId", "Date", "Client", "FuelId", "Price", "Volume",
                                    "Money")
              values (5000 + :i, 1, 31, 1000 + :i, '2024-01-01 14:00', 'Клиент ' || lpad(:i, 3, '0'), 21, 50,
                      1.25 + :i, (1.25 + :i) * 50);
            insert into "FuelSale" ("Id", "AzsId", "TankId", "OrgId", "Date", "Client", "FuelId", "Price", "Volume",
                                    "Money")
              values (6000 + :i, 2, 33, 1000 + :i, '2024-01-01 15:00', 'Клиент ' || lpad(:i, 3, '0'), 23, 40,
                      2.5 + :i, (2.5 + :i) * 40);
            i = i + 1;
          end
        end^
        set term ; ^
        )")
                                 .arg(count));
}

// The old workbook is removed first, so the existence check below proves this run wrote it. The
// handler captures path by reference, so run must open and close the preview before this method
// returns.
void ReportsTest::runToWorkbook(const std::function<void()> &run, const QString &path)
{
    QFile::remove(path);
    dialogs_.handlers.push_back([&](QDialog &preview) {
        MainReport().exportTo(report::ExportFormat::Xlsx, path);
        preview.accept();
    });
    run();
    // The handler is expected to be used up by the preview. If it is still queued, no preview was
    // shown.
    EXPECT_TRUE(dialogs_.handlers.empty()) << "no preview for " << path.toStdString();
    // Cleared so that a leftover handler cannot answer a dialog in a later step.
    dialogs_.handlers.clear();
    ASSERT_TRUE(QFile::exists(path));
    QString log;
    // LibreOffice converts the workbook to PDF in the same folder. Its output is collected into
    // log, so a failed conversion can be explained.
    const QString pdf = sofficeConvert(path, QStringLiteral("pdf"), QFileInfo(path).absolutePath(), &log);
    ASSERT_FALSE(pdf.isEmpty()) << log.toStdString();
    // chopped(4) strips ".pdf", so the page images are named after the PDF.
    const ToolResult png = pdfPagesAsPng(pdf, pdf.chopped(4), 70);
    EXPECT_TRUE(png.ok()) << png.describe();
}

// Runs in its own transaction and returns the first column of the first row as a double. It
// returns -1 when the select yields no row. A NULL value converts to 0.
double ReportsTest::sqlNumber(const QString &sql, const QVariantHash &params)
{
    db::Transaction tr(database_);
    db::Query q(tr, sql);
    for (auto it = params.begin(); it != params.end(); ++it) q.setParam(it.key(), it.value());
    q.open();
    // The value is read before close, while the row is still available.
    const double v = q.next() ? q.record().value(0).toDouble() : -1;
    q.close();
    tr.commit();
    return v;
}

QString ReportsTest::plainPdfText(const QString &pdf)
{
    QString t = pdfText(pdf);
    // Replaces U+00A0 with an ordinary space, so expected strings can be written with plain
    // spaces.
    t.replace(QChar(0x00A0), u' ');
    return t;
}

QString ReportsTest::moneyText(double v)
{
    // Formats the number in the Russian locale, which groups thousands with U+00A0 and uses a
    // decimal comma. After the replacement, 1528.05 becomes "1 528,05", matching plainPdfText's
    // output.
    QString t = QLocale(QLocale::Russian).toString(v, 'f', 2);
    t.replace(QChar(0x00A0), u' ');
    return t;
}

// Any older PDF is removed, so an empty result means this run exported nothing.
QString ReportsTest::runToPdf(const std::function<void()> &run, const QString &name)
{
    QDir().mkpath(QStringLiteral(ARTEFACT_DIR));
    const QString pdf = QStringLiteral(ARTEFACT_DIR "/") + name + QStringLiteral(".pdf");
    QFile::remove(pdf);
    dialogs_.handlers.push_back([&](QDialog &preview) {
        // The first Settle lets the preview lay out before the resize. The second lets the resize
        // take effect before the screenshot.
        Settle();
        preview.resize(1100, 800);
        Settle();
        Shot(preview, name + QStringLiteral("_preview"));
        MainReport().exportTo(report::ExportFormat::Pdf, pdf);
        // Cleared on every preview. It stays empty when the dialog is not a PreviewDialog or has
        // no pages.
        firstPageItems_.clear();
        if (auto *shown = dynamic_cast<report::PreviewDialog *>(&preview); shown && shown->pages().count() > 0)
            for (const report::PageItem &item : shown->pages().page(0).items) firstPageItems_ << item;
        preview.accept();
    });
    run();
    EXPECT_TRUE(dialogs_.handlers.empty()) << "no preview for " << name.toStdString();
    dialogs_.handlers.clear();
    // Returns an empty string when no PDF was written, for example when the handler never ran.
    return QFile::exists(pdf) ? plainPdfText(pdf) : QString();
}
