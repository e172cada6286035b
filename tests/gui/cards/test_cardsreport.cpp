#include "tests/gui/cards/cardsfixture.h"

#include "pages/UfmPageCard_Filter.h"
#include "pages/pageoutput.h"
#include "platform/db/query.h"
#include "platform/db/transaction.h"
#include "platform/grid/datasetmodel.h"
#include "platform/ooxml/ooxml.h"
#include "platform/report/export.h"
#include "platform/report/preview.h"
#include "platform/text/cp1251.h"
#include "reports/pageoutputreport.h"
#include "tests/unit/report/tools.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>

namespace {

class CardsReport : public CardsTest {
protected:
    void SetUp() override
    {
        CardsTest::SetUp();
        Links.PrintPage = &PrintPageReport;
        Links.ExportPage = &ExportPageWorkbook;
        // The shipped templates hold three fuels.
        AddFuel(13, 3, QStringLiteral("Газ"));
        Exec(QStringLiteral(R"(insert into "CardTransaction" ("TransId", "Date", "OperId", "CardId", "FuelId", "Volume")
                               values (900, current_timestamp, 0, 102, 13, 12.5))"));
        Page().RebuildFuelColumns();
        // The whole journal, so that every card has taken volumes.
        auto *filter = static_cast<TfmPageCardFilter *>(Page().Filter());
        filter->cbDateFrom->setChecked(false);
        filter->btnApplyClick();
    }
    void TearDown() override
    {
        Links.PrintPage = nullptr;
        Links.ExportPage = nullptr;
        CardsTest::TearDown();
    }
    QString Artefact(const QString &name)
    {
        QDir().mkpath(QStringLiteral(ARTEFACT_DIR));
        return QStringLiteral(ARTEFACT_DIR "/") + name;
    }
    // The page printed, exported to PDF from the preview and read back;
    // its first page is kept as a picture beside it.
    QString PrintToPdf(const QString &name)
    {
        const QString pdf = Artefact(name + QStringLiteral(".pdf"));
        QFile::remove(pdf);
        dialogs_.handlers.push_back([&](QDialog &dlg) {
            auto &preview = dynamic_cast<report::PreviewDialog &>(dlg);
            dialogs_.fileNames.push_back(pdf);
            preview.exportTo(report::ExportFormat::Pdf);
            dlg.accept();
        });
        Page().PrintReport();
        EXPECT_TRUE(dialogs_.unhandledDialogs.isEmpty());
        const ToolResult png = pdfPagesAsPng(pdf, Artefact(name), 60);
        EXPECT_TRUE(png.ok()) << png.describe();
        QString text = pdfText(pdf);
        text.replace(QChar(0x00A0), u' ');
        return text;
    }
    // The n-th fuel by number.
    QVariant FuelIdAt(int n)
    {
        return Value(
            QStringLiteral(R"(select "FuelId" from "Fuel" order by "FuelNo" offset %1 rows fetch next 1 rows only)")
                .arg(n - 1));
    }
    QString FuelNameAt(int n)
    {
        return Value(QStringLiteral(
                         R"(select "FuelName" from "Fuel" order by "FuelNo" offset %1 rows fetch next 1 rows only)")
                         .arg(n - 1))
            .toString();
    }
    static QStringList HiddenColumns(const QList<QJsonObject> &cells)
    {
        QStringList out;
        for (const QJsonObject &c : cells)
            if (c.contains("hidden")) out << c.value("hidden").toString();
        return out;
    }
    // The rightmost column holding a cell.
    static QString LastColumn(const QList<QJsonObject> &cells)
    {
        int last = 0;
        for (const QJsonObject &c : cells) {
            int column = 0, row = 0;
            if (xlsx::ooxml::parseCellRef(c.value("cell").toString(), &column, &row)) last = std::max(last, column);
        }
        return xlsx::ooxml::columnName(last);
    }
    static QString Money(double v)
    {
        QString t = QLocale(QLocale::Russian).toString(v, 'f', 2);
        t.replace(QChar(0x00A0), u' ');
        return t;
    }
};

TEST_F(CardsReport, PrintedReportReadBackWithPdftotext)
{
    const QString text = PrintToPdf(QStringLiteral("cards_report"));
    // The fuel names over the page file's titles, every card, its volumes
    // and the sums.
    for (const QString &name : {QStringLiteral("А-92"), QStringLiteral("ДТ"), QStringLiteral("Газ"),
                                QStringLiteral("Остаток, л"), QStringLiteral("Заправлено,")})
        EXPECT_TRUE(text.simplified().contains(name)) << name.toStdString() << '\n' << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("[fuel"))) << text.toStdString();
    for (const CardRow &c : cards_) EXPECT_TRUE(text.contains(c.no)) << c.no.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Итого: записей 8"))) << text.toStdString();
    // Card 102: 70 l of А-92 left, 380 l of ДТ; 50 and 170 taken; no Газ
    // left (a blank, as on the screen), 12.5 taken.
    const QString row102 = text.section(QStringLiteral("00000000000B"), 1).section(u'\n', 0, 0);
    EXPECT_EQ(row102.simplified().replace(u',', u'.'),
              QStringLiteral("Альфа Владелец 102 Автомобиль 2 70.00 50.00 380.00 170.00 12.50"))
        << row102.toStdString();
}

// The print with the fuels there are: each fuel's remaining and taken
// volume under its name with both totals, nothing for a fuel that does not
// exist, and blanks where the screen shows blanks.
TEST_F(CardsReport, PrintFollowsTheFuelsWithEveryTotal)
{
    for (const int fuels : {2, 7}) {
        SCOPED_TRACE(fuels);
        if (fuels == 2) {
            Exec(QStringLiteral(R"(delete from "CardTransaction" where "FuelId" = 13)"));
            Exec(QStringLiteral(R"(delete from "Fuel" where "FuelId" = 13)"));
        } else {
            AddFuel(13, 3, QStringLiteral("Газ"));
            for (int k = 3; k <= 7; ++k) {
                if (k > 3) AddFuel(10 + 10 * k, k, QStringLiteral("Топливо-%1").arg(k));
                Exec(QStringLiteral(R"(insert into "CardLimits" ("LimitId", "CardId", "LimitTypeId", "FromDate",
                                       "ToDate", "FuelId", "OrderVolume", "LastSaleDate")
                                       values (:id, 101, 1, :f, :t, :fuel, 1000, '01.01.2000'))"),
                     {{"id", 900 + k},
                      {"f", QDate::currentDate().addDays(-10)},
                      {"t", QDate::currentDate().addYears(1)},
                      {"fuel", k > 3 ? 10 + 10 * k : 13}});
                Exec(QStringLiteral(R"(insert into "CardTransaction" ("TransId", "Date", "OperId", "CardId", "FuelId",
                                       "Volume") values (:id, current_timestamp, 0, :card, :fuel, :v))"),
                     {{"id", 900 + k}, {"card", 101 + k % 3}, {"fuel", k > 3 ? 10 + 10 * k : 13}, {"v", 10.25 * k}});
            }
        }
        Page().RebuildFuelColumns();
        Page().FCaption = QStringLiteral("Топливные карты");
        const QString text = PrintToPdf(QStringLiteral("cards_report_%1_fuels").arg(fuels));
        const QString flat = text.simplified();
        EXPECT_FALSE(text.contains(u'?')) << text.toStdString();
        EXPECT_EQ(CountOf(QStringLiteral(R"(select count(*) from "Fuel")")), fuels);

        grid::DataSetModel *model = Page().Model();
        const QDateTime end(QDate::currentDate(), QTime(23, 59, 59, 999));
        for (int n = 1; n <= fuels; ++n) {
            const QVariant fuel = FuelIdAt(n);
            EXPECT_TRUE(flat.contains(FuelNameAt(n))) << n;
            // Taken: the journal's own sum over the listed cards and the period.
            db::Transaction tr(database_);
            db::Query q(tr, QStringLiteral(R"(select sum(t."Volume") from "CardTransaction" t
                                              join "Card" c on c."CardId" = t."CardId"
                                              where c."CardId" > 0 and t."FuelId" = :fuel and t."Date" <= :e)"));
            q.setParam(QStringLiteral("fuel"), fuel);
            q.setParam(QStringLiteral("e"), end);
            q.open();
            ASSERT_TRUE(q.next());
            const double taken = q.record().value(0).toDouble();
            q.close();
            tr.commit();
            EXPECT_GT(taken, 0) << n;
            EXPECT_TRUE(text.contains(Money(taken))) << n << " " << Money(taken).toStdString();
            // Remaining: what the screen's footer shows for the column.
            const double left = model->footerValue(model->columnOf(QStringLiteral("lim%1").arg(n))).toDouble();
            EXPECT_GT(left, 0) << n;
            EXPECT_TRUE(text.contains(Money(left))) << n << " " << Money(left).toStdString();
        }
        // Card 103 has no А-92 taken and no ДТ left, card 108 nothing at
        // all: blanks, not "0,00", as on the screen.
        EXPECT_EQ(Cell(RowOf(QStringLiteral("00000000000C")), QStringLiteral("out1")), QString());
        EXPECT_EQ(Cell(RowOf(QStringLiteral("00000000000C")), QStringLiteral("lim2")), QString());
        EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral(R"((^|\s)0,00(\s|$))")))) << text.toStdString();
        if (fuels == 2) {
            const QString row103 = text.section(QStringLiteral("00000000000C"), 1).section(u'\n', 0, 0);
            EXPECT_EQ(row103.simplified(), QStringLiteral("Альфа Владелец 103 Автомобиль 3 50,00 10,00"));
        }
        // The page's name and period make the export's file name.
        EXPECT_EQ(QFileInfo(dialogs_.offeredSaveNames.last()).fileName(),
                  Page().FCaption + QStringLiteral(" по ") + QDate::currentDate().toString(QStringLiteral("dd.MM.yy")) +
                      QStringLiteral(".pdf"));
    }
}

TEST_F(CardsReport, ExportReadBackWithOpenpyxl)
{
    dialogs_.fileNames.push_back(Artefact(QStringLiteral("cards_export_written.xlsx")));
    Page().ExportToExcel();
    ASSERT_EQ(dialogs_.openedDocuments.size(), 1);
    const QString book = dialogs_.openedDocuments[0];
    QFile::remove(Artefact(QStringLiteral("cards_export.xlsx")));
    QFile::copy(book, Artefact(QStringLiteral("cards_export.xlsx")));
    const QList<QJsonObject> cells = dumpWorkbook(book);
    // The header cells name the fuels in fuel-number order under the
    // grid's titles; the columns of the seven fuels the site lacks are left
    // out, none hidden.
    EXPECT_EQ(cellOf(cells, "E5").value("value").toString(), QStringLiteral("Остаток, л А-92"));
    EXPECT_EQ(cellOf(cells, "F5").value("value").toString(), QStringLiteral("Заправлено, л А-92"));
    EXPECT_EQ(cellOf(cells, "G5").value("value").toString(), QStringLiteral("Остаток, л ДТ"));
    EXPECT_EQ(cellOf(cells, "H5").value("value").toString(), QStringLiteral("Заправлено, л ДТ"));
    EXPECT_EQ(cellOf(cells, "J5").value("value").toString(), QStringLiteral("Заправлено, л Газ"));
    EXPECT_EQ(HiddenColumns(cells), QStringList());
    EXPECT_EQ(LastColumn(cells), QStringLiteral("J"));
    // A total under every column, the remaining volumes' too.
    for (const char *column : {"E", "F", "G", "H", "I", "J"})
        EXPECT_EQ(cellOf(cells, QStringLiteral("%1%2").arg(QString::fromLatin1(column)).arg(7 + cards_.size()))
                      .value("value")
                      .toString(),
                  QStringLiteral("=SUM(%1%2:%1%3)").arg(QString::fromLatin1(column)).arg(6).arg(5 + cards_.size()))
            << column;
    // One row per card in the page's order; volumes are numbers.
    QHash<QString, int> rowOf;
    for (const QJsonObject &c : cells)
        if (c.value("cell").toString().startsWith(u'A'))
            rowOf[c.value("value").toString()] = c.value("cell").toString().mid(1).toInt();
    ASSERT_TRUE(rowOf.contains(QStringLiteral("00000000000B")));
    const int r = rowOf[QStringLiteral("00000000000B")];
    const QVector<QPair<QString, double>> values = {{"E", 70},  {"F", 50}, {"G", 380},
                                                    {"H", 170}, {"I", 0},  {"J", 12.5}};
    for (const auto &[column, value] : values) {
        const QJsonObject cell = cellOf(cells, column + QString::number(r));
        // A number, not its text (openpyxl reads a whole number as int).
        EXPECT_TRUE(QStringList({"int", "float"}).contains(cell.value("type").toString())) << column.toStdString();
        EXPECT_DOUBLE_EQ(cell.value("value").toDouble(), value) << column.toStdString();
    }
    EXPECT_EQ(cellOf(cells, "C" + QString::number(r)).value("value").toString(), QStringLiteral("Владелец 102"));
    QFile::remove(book);
}

// A column the page file hides is not in the workbook either: the columns
// right of it move left with their titles, figures and totals.
TEST_F(CardsReport, AColumnThePageHidesIsLeftOutOfTheWorkbook)
{
    // The page file as it is, with the column switched off.
    QFile shipped(PerspectiveFile(QStringLiteral("frPageCard.ini")));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    const QString pageFile = cp1251::toUnicode(shipped.readAll());
    shipped.close();
    WritePageFile(QStringLiteral("frPageCard"), pageFile + QStringLiteral("\r\n[Description]\r\nvisible=0\r\n"));
    page_.reset();
    Page().RebuildFuelColumns();
    dialogs_.fileNames.push_back(Artefact(QStringLiteral("cards_export_hidden_column.xlsx")));
    Page().ExportToExcel();
    ASSERT_EQ(dialogs_.openedDocuments.size(), 1) << dialogs_.messageTexts().join('|').toStdString();
    const QList<QJsonObject> cells = dumpWorkbook(dialogs_.openedDocuments[0]);
    for (const QJsonObject &c : cells)
        EXPECT_NE(c.value("value").toString(), QStringLiteral("Описание")) << c.value("cell").toString().toStdString();
    EXPECT_EQ(cellOf(cells, "C5").value("value").toString(), QStringLiteral("Владелец"));
    EXPECT_EQ(cellOf(cells, "D5").value("value").toString(), QStringLiteral("Остаток, л А-92"));
    EXPECT_EQ(cellOf(cells, "I5").value("value").toString(), QStringLiteral("Заправлено, л Газ"));
    EXPECT_EQ(LastColumn(cells), QStringLiteral("I"));
    const int rows = CountOf(QStringLiteral(R"(select count(*) from "Card" where "CardId" > 0)"));
    EXPECT_EQ(cellOf(cells, QStringLiteral("D%1").arg(7 + rows)).value("value").toString(),
              QStringLiteral("=SUM(D6:D%1)").arg(5 + rows));
    QFile::remove(dialogs_.openedDocuments[0]);
}

TEST_F(CardsReport, ASiteWithFewerFuelsThanTheTemplateStillExports)
{
    Exec(QStringLiteral(R"(delete from "CardTransaction" where "FuelId" = 13)"));
    Exec(QStringLiteral(R"(delete from "Fuel" where "FuelId" = 13)"));
    Page().RebuildFuelColumns();
    dialogs_.fileNames.push_back(Artefact(QStringLiteral("cards_export_fewer_fuels.xlsx")));
    Page().ExportToExcel();
    ASSERT_EQ(dialogs_.openedDocuments.size(), 1) << dialogs_.messageTexts().join('|').toStdString();
    const QList<QJsonObject> cells = dumpWorkbook(dialogs_.openedDocuments[0]);
    EXPECT_EQ(cellOf(cells, "H5").value("value").toString(), QStringLiteral("Заправлено, л ДТ"));
    // No column for a third fuel: the sheet ends at H.
    EXPECT_EQ(HiddenColumns(cells), QStringList());
    EXPECT_EQ(LastColumn(cells), QStringLiteral("H"));
    QFile::remove(dialogs_.openedDocuments[0]);
}

}  // namespace

namespace {

// The export of seven fuels whose long names wrap their titles to three
// lines, and more cards than one sheet of paper holds, printed by
// LibreOffice: every title whole, the columns on the paper's width, the
// titles again on every page, the totals the journal's.
class CardsExportPrint : public CardsReport {
protected:
    static inline const QStringList kLongNames = {
        QStringLiteral("А-98 Премиум Евро-5 "), QStringLiteral("Дизель зимний Евро-5"),
        QStringLiteral("Газ пропан-бутан"), QStringLiteral("Керосин авиационный")};
    static constexpr int kExtraCards = 200;
    static inline const QString kLongOrg =
        QStringLiteral("ОБЩЕСТВО С ОГРАНИЧЕННОЙ ОТВЕТСТВЕННОСТЬЮ «СЕВЕРО-ЗАПАДНАЯ ТОПЛИВНАЯ КОМПАНИЯ»");

    void SetUp() override
    {
        CardsReport::SetUp();
        for (int k = 0; k < kLongNames.size(); ++k) {
            AddFuel(40 + 10 * k, 4 + k, kLongNames[k]);
            Exec(QStringLiteral(R"(insert into "CardTransaction" ("TransId", "Date", "OperId", "CardId", "FuelId",
                                   "Volume") values (:id, current_timestamp, 0, :card, :fuel, :v))"),
                 {{"id", 950 + k}, {"card", 101 + k % 3}, {"fuel", 40 + 10 * k}, {"v", 10.25 * (k + 4)}});
        }
        // A name longer than its column holds on one line.
        Exec(QStringLiteral(R"(update "Organization" set "Name" = :n where "OrgId" = 5)"), {{"n", kLongOrg}});
        for (int i = 0; i < kExtraCards; ++i)
            Exec(QStringLiteral(R"(insert into "Card" ("CardId", "CardNo", "Owner", "OrgId", "Enabled", "OperId")
                                   values (:id, :no, :owner, 5, 1, 0))"),
                 {{"id", 2000 + i},
                  {"no", QStringLiteral("77%1").arg(i, 10, 10, QLatin1Char('0'))},
                  {"owner", QStringLiteral("Владелец %1").arg(2000 + i)}});
        Page().RebuildFuelColumns();
        Page().Reload(true);
    }

    static QByteArray Part(const QString &book, const QString &part) { return xlsx::ooxml::readZip(book).value(part); }
};

TEST_F(CardsExportPrint, ExportPrintsOnePageWideWithItsTitlesOnEveryPage)
{
    dialogs_.fileNames.push_back(Artefact(QStringLiteral("cards_export_print.xlsx")));
    QFile::remove(Artefact(QStringLiteral("cards_export_print.xlsx")));
    Page().ExportToExcel();
    ASSERT_EQ(dialogs_.openedDocuments.size(), 1) << dialogs_.messageTexts().join('|').toStdString();
    const QString book = dialogs_.openedDocuments[0];

    // The written page set-up.
    const QString sheet = QString::fromUtf8(Part(book, QStringLiteral("xl/worksheets/sheet1.xml")));
    EXPECT_TRUE(sheet.contains(QRegularExpression(QStringLiteral(R"(<pageSetUpPr[^>]*fitToPage="1")"))));
    const QRegularExpressionMatch setup = QRegularExpression(QStringLiteral(R"(<pageSetup [^>]*>)")).match(sheet);
    ASSERT_TRUE(setup.hasMatch()) << sheet.toStdString();
    for (const char *attribute : {R"(orientation="landscape")", R"(fitToWidth="1")", R"(fitToHeight="0")"})
        EXPECT_TRUE(setup.captured().contains(QLatin1String(attribute))) << setup.captured().toStdString();
    const QString workbook = QString::fromUtf8(Part(book, QStringLiteral("xl/workbook.xml")));
    // The attributes in either order: the document's writer keeps none.
    EXPECT_TRUE(workbook.contains(QRegularExpression(
        QStringLiteral(R"(<definedName (?=[^>]*name="_xlnm.Print_Titles")(?=[^>]*localSheetId="0")[^>]*>)"
                       R"('Карты'!\$5:\$5</definedName>)"))))
        << workbook.toStdString();
    // The title row takes the three lines of the longest title.
    const QRegularExpressionMatch titleRow =
        QRegularExpression(QStringLiteral(R"x(<row\b[^>]*\br="5"[^>]*>)x")).match(sheet);
    ASSERT_TRUE(titleRow.hasMatch()) << sheet.toStdString();
    const QRegularExpressionMatch height =
        QRegularExpression(QStringLiteral(R"x(\bht="([0-9.]+)")x")).match(titleRow.captured());
    ASSERT_TRUE(height.hasMatch()) << titleRow.captured().toStdString();
    EXPECT_GE(height.captured(1).toDouble(), 3 * 13.0);
    // A name cut to its column keeps no blank: the title ends on its last letter.
    const QList<QJsonObject> cells = dumpWorkbook(book);
    EXPECT_EQ(cellOf(cells, "L5").value("value").toString(), QStringLiteral("Заправлено, л А-98 Премиум Евро-5"));
    // The page's columns only: every title names a fuel, none is hidden.
    EXPECT_EQ(HiddenColumns(cells), QStringList());
    EXPECT_EQ(LastColumn(cells), QStringLiteral("R"));
    for (const QJsonObject &c : cells) {
        if (c.value("cell").toString().endsWith(u'5') && c.value("cell").toString().size() == 2) {
            EXPECT_FALSE(c.value("value").toString().trimmed().endsWith(QStringLiteral(", л")))
                << c.value("cell").toString().toStdString();
        }
    }
    // The long name whole, wrapped in its cell, its row as tall as its lines.
    int longNames = 0;
    for (const QJsonObject &c : cells) {
        if (!c.value("cell").toString().startsWith(u'B') || c.value("value").toString() != kLongOrg) continue;
        ++longNames;
        EXPECT_TRUE(c.value("wrap").toBool()) << c.value("cell").toString().toStdString();
        EXPECT_GE(c.value("height").toDouble(), 3 * 13.0) << c.value("cell").toString().toStdString();
    }
    EXPECT_EQ(longNames, CountOf(QStringLiteral(R"(select count(*) from "Card" where "OrgId" = 5 and "CardId" > 0)")));

    // Printed by LibreOffice.
    QString log;
    const QString pdf =
        sofficeConvert(book, QStringLiteral("pdf"), Artefact(QStringLiteral("cards_export_print")), &log);
    ASSERT_FALSE(pdf.isEmpty()) << log.toStdString();
    const ToolResult png = pdfPagesAsPng(pdf, Artefact(QStringLiteral("cards_export_print")), 70, 2);
    EXPECT_TRUE(png.ok()) << png.describe();
    const QString info = runTool(QStringLiteral("pdfinfo"), {pdf}).out;
    const QRegularExpressionMatch size =
        QRegularExpression(QStringLiteral(R"(Page size:\s+([0-9.]+) x ([0-9.]+))")).match(info);
    ASSERT_TRUE(size.hasMatch()) << info.toStdString();
    EXPECT_GT(size.captured(1).toDouble(), size.captured(2).toDouble()) << "landscape";
    const QStringList pages = runTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")})
                                  .out.replace(QChar(0x00A0), u' ')
                                  .split(u'\f', Qt::SkipEmptyParts);
    const int cardCount = CountOf(QStringLiteral(R"(select count(*) from "Card" where "CardId" > 0)"));
    ASSERT_GE(pages.size(), 2) << cardCount;
    // Fitted to the width: as many pages as the rows need and no more (a
    // sheet split side by side would print its right columns on pages of
    // their own, without a card number).
    for (int p = 0; p < pages.size(); ++p) {
        SCOPED_TRACE(p + 1);
        const QString flat = pages[p].simplified();
        EXPECT_TRUE(flat.contains(QStringLiteral("Организация"))) << flat.toStdString();
        EXPECT_TRUE(flat.contains(QStringLiteral("Керосин"))) << flat.toStdString();
        EXPECT_TRUE(flat.contains(QStringLiteral("77"))) << flat.toStdString();
        // Every title whole: each fuel's two titles, top and bottom lines.
        EXPECT_EQ(flat.count(QStringLiteral("Заправлено,")), 7) << flat.toStdString();
        EXPECT_EQ(flat.count(QStringLiteral("Остаток,")), 7) << flat.toStdString();
        EXPECT_EQ(flat.count(QStringLiteral("Евро")), 4) << flat.toStdString();
        EXPECT_EQ(flat.count(QStringLiteral("Премиум")), 2) << flat.toStdString();
        EXPECT_FALSE(flat.contains(QStringLiteral("Евро-5 ,"))) << flat.toStdString();
        // Each line of a long name printed, its end too.
        EXPECT_TRUE(flat.contains(QStringLiteral("КОМПАНИЯ»"))) << flat.toStdString();
    }
    // The totals under each long-named fuel are the journal's.
    const QString all = pages.join(u' ').simplified();
    for (int k = 0; k < kLongNames.size(); ++k) {
        const double taken =
            Value(QStringLiteral(
                      R"(select sum(t."Volume") from "CardTransaction" t join "Card" c on c."CardId" = t."CardId"
                                    where c."CardId" > 0 and t."FuelId" = %1)")
                      .arg(40 + 10 * k))
                .toDouble();
        EXPECT_GT(taken, 0);
        // In the number format of LibreOffice's own locale.
        const QString point = QString::number(taken, 'f', 2);
        EXPECT_TRUE(all.contains(Money(taken)) || all.contains(point)) << k << " " << point.toStdString();
    }
    QFile::remove(book);
}

}  // namespace
