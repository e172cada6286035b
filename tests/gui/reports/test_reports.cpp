// The four report dialogs run as the operator runs them, their reports
// exported to PDF and read back; every total is checked against a sum the
// test computes with its own SQL.
#include "core/globals.h"
#include "platform/report/export.h"
#include "platform/report/report.h"
#include "reports/UfmReportDetail.h"
#include "reports/UfmReportFuelMove.h"
#include "reports/UfmReportStorage.h"
#include "reports/UfmReportSum.h"
#include "reports/UfrReportFilter.h"
#include "platform/db/query.h"
#include "platform/ooxml/ooxml.h"
#include "platform/report/preview.h"
#include "platform/text/textcut.h"
#include "reports/reportUtils.h"
#include "tests/gui/reports/reportsfixture.h"
#include "tests/unit/report/pagecaptions.h"
#include "tests/unit/report/tools.h"

#include "ui_UfmReportDetail.h"
#include "ui_UfmReportFuelMove.h"
#include "ui_UfmReportStorage.h"
#include "ui_UfmReportSum.h"
#include "ui_UfrReportFilter.h"

#include <QFile>
#include <QJsonObject>
#include <QPoint>
#include <QSet>
#include <QLabel>
#include <QLocale>
#include <QRegularExpression>

namespace {

void SetDay(QDateTimeEdit *from, QDateTimeEdit *to)
{
    from->setDateTime(QDateTime(QDate(2024, 1, 1), QTime(0, 0)));
    to->setDateTime(QDateTime(QDate(2024, 1, 1), QTime(23, 59)));
}

const QString kDaySales = QStringLiteral(
    R"(from "FuelSale" fs where fs."Date" >= '2024-01-01 00:00:00' and fs."Date" < '2024-01-02 00:00:00')");

// The page footer's texts with their rule above them meet edge to edge
// from the left margin to the right one: the rule is one whole line.
void ExpectWholeFooter(const report::ReportTemplate &t)
{
    const double width = t.page.pageWidth() - t.page.marginLeft - t.page.marginRight;
    std::vector<QRectF> ruled;
    for (const report::TextObject &o : t.pageFooter.objects)
        if (o.style.frame.top) ruled.push_back(o.rect);
    ASSERT_FALSE(ruled.empty());
    std::sort(ruled.begin(), ruled.end(), [](const QRectF &a, const QRectF &b) { return a.left() < b.left(); });
    EXPECT_NEAR(ruled.front().left(), 0, 0.05);
    for (size_t i = 1; i < ruled.size(); ++i) EXPECT_NEAR(ruled[i].left(), ruled[i - 1].right(), 0.05) << i;
    EXPECT_NEAR(ruled.back().right(), width, 0.05);
}

void KeepFirstPage(const QString &name)
{
    const ToolResult png = pdfPagesAsPng(QStringLiteral(ARTEFACT_DIR "/") + name + QStringLiteral(".pdf"),
                                         QStringLiteral(ARTEFACT_DIR "/") + name, 70);
    EXPECT_TRUE(png.ok()) << png.describe();
}

// The first sheet of a workbook as openpyxl reads it back.
struct ReadSheet {
    QHash<QPair<int, int>, QJsonObject> cells;  // (column, row)
    QList<QPair<QPoint, QPoint>> merged;        // first and last cell as (column, row)

    explicit ReadSheet(const QString &path)
    {
        for (const QJsonObject &c : dumpWorkbook(path)) {
            int column = 0, row = 0;
            if (c.contains(QStringLiteral("merged"))) {
                const QString ref = c.value(QStringLiteral("merged")).toString();
                int c2 = 0, r2 = 0;
                if (xlsx::ooxml::parseCellRef(ref.section(u':', 0, 0), &column, &row) &&
                    xlsx::ooxml::parseCellRef(ref.section(u':', 1, 1), &c2, &r2))
                    merged.append({QPoint(column, row), QPoint(c2, r2)});
            } else if (xlsx::ooxml::parseCellRef(c.value(QStringLiteral("cell")).toString(), &column, &row)) {
                cells.insert({column, row}, c);
            }
        }
    }
    QJsonValue value(int column, int row) const { return cells.value({column, row}).value(QStringLiteral("value")); }
    bool holdsNumber(int column, int row) const { return value(column, row).isDouble(); }
    QString text(int column, int row) const { return value(column, row).toString().simplified(); }
    // The first row whose cell in `column` reads `text` (blanks and line
    // breaks taken as one blank), 0 when none.
    int rowOf(int column, const QString &text) const
    {
        int found = 0;
        for (auto it = cells.cbegin(); it != cells.cend(); ++it)
            if (it.key().first == column && this->text(column, it.key().second) == text &&
                (found == 0 || it.key().second < found))
                found = it.key().second;
        return found;
    }
    // The columns of a row whose cell reads `text`.
    QList<int> columnsOf(int row, const QString &text) const
    {
        QList<int> out;
        for (auto it = cells.cbegin(); it != cells.cend(); ++it)
            if (it.key().second == row && this->text(it.key().first, row) == text) out << it.key().first;
        return out;
    }
    // No merged range in a row of figures: each figure is a cell of its own
    // column, which sorts and sums.
    void expectNoMergeAmongFigures() const
    {
        for (const auto &[first, last] : merged)
            for (int row = first.y(); row <= last.y(); ++row)
                for (auto it = cells.cbegin(); it != cells.cend(); ++it)
                    EXPECT_FALSE(it.key().second == row && holdsNumber(it.key().first, row))
                        << "merged " << first.x() << ":" << last.x() << " in row " << row << " of figures";
    }
};

// The rows of a select, each as its values.
QList<QVariantList> SelectRows(db::Database &database, const QString &sql)
{
    db::Transaction tr(database);
    QList<QVariantList> out;
    for (const db::Record &r : db::selectAll(tr, sql)) {
        QVariantList row;
        for (int i = 0; i < r.count(); ++i) row << r.value(i);
        out << row;
    }
    tr.commit();
    return out;
}

}  // namespace

TEST_F(ReportsTest, DetailDefaultPeriodEndsAtTheLastInstantOfToday)
{
    TfmReportDetail dlg;
    EXPECT_EQ(dlg.ui->eDateFrom->dateTime(), QDateTime(QDate::currentDate(), QTime(0, 0)));
    EXPECT_EQ(dlg.ui->eDateTo->dateTime().time().toString(QStringLiteral("HH:mm")), QStringLiteral("23:59"));
    EXPECT_EQ(endOfDay(QDate(2024, 1, 1)), QDateTime(QDate(2024, 1, 1), QTime(23, 59, 59, 999)));
    EXPECT_EQ(endOfMinute(QDateTime(QDate(2024, 1, 1), QTime(23, 59))), endOfDay(QDate(2024, 1, 1)));
    dlg.show();
    Settle();
    Shot(dlg, QStringLiteral("report_detail_dialog"));
}

// The whole day: the card issues, a hand-entered issue and the one at
// 23:59:30; the one 30 seconds after midnight is left out.
TEST_F(ReportsTest, DetailTotalsAgreeWithTheJournal)
{
    TfmReportDetail dlg;
    SetDay(dlg.ui->eDateFrom, dlg.ui->eDateTo);
    dlg.ui->cbGroup1->setCurrentIndex(1);  // by organization
    const QString text = runToPdf([&] { dlg.btnApplyClick(); }, QStringLiteral("report_detail"));
    const int count = int(sqlNumber(QStringLiteral("select count(*) ") + kDaySales));
    EXPECT_EQ(count, 36);  // 34 of the 40 card transactions made an issue, and two by hand
    EXPECT_TRUE(text.contains(QStringLiteral("Всего: записей %1").arg(count))) << text.toStdString();
    EXPECT_TRUE(text.contains(moneyText(sqlNumber(QStringLiteral(R"(select sum(fs."Volume") )") + kDaySales))));
    EXPECT_TRUE(text.contains(moneyText(sqlNumber(QStringLiteral(R"(select sum(fs."Money") )") + kDaySales))));
    // Group totals of each organization.
    for (int org : {51, 52}) {
        const QString where = kDaySales + QStringLiteral(R"( and fs."OrgId" = %1)").arg(org);
        EXPECT_TRUE(text.contains(moneyText(sqlNumber(QStringLiteral(R"(select sum(fs."Money") )") + where)))) << org;
    }
    EXPECT_TRUE(text.contains(QStringLiteral("Страница 1 из")));
    EXPECT_TRUE(text.contains(QStringLiteral("01.01.24 00:00 - 01.01.24 23:59")));
}

// A filter text with apostrophe, quotes and "?1", typed in other letter case
// and with blanks, matches the one owner that holds it, and only that owner.
TEST_F(ReportsTest, DetailFilterTextMatchesLiterally)
{
    TfmReportDetail dlg;
    SetDay(dlg.ui->eDateFrom, dlg.ui->eDateTo);
    dlg.ui->frFilter->ui->cbOwner->setEditText(QStringLiteral("  o'нил \"?1\" "));
    dlg.ui->frFilter->ui->eCardNo->setText(QStringLiteral("   "));  // blanks: no condition
    const QString text = runToPdf([&] { dlg.btnApplyClick(); }, QStringLiteral("report_detail_owner"));
    EXPECT_EQ(dlg.ui->frFilter->ui->cbOwner->currentText(), QStringLiteral("o'нил \"?1\""));
    EXPECT_EQ(dlg.ui->frFilter->ui->eCardNo->text(), QString());
    EXPECT_TRUE(text.contains(QStringLiteral("Карта: -все-; владелец: o'нил \"?1\";"))) << text.toStdString();
    const QString where =
        QStringLiteral(R"( from "FuelSale" fs join "CardTransaction" t on t."TransId" = fs."CardTransId"
        join "Card" c on c."CardId" = t."CardId" where c."Owner" = :o)");
    const int count = int(sqlNumber(QStringLiteral("select count(*)") + where, {{"o", kOddOwner}}));
    EXPECT_EQ(count, 7);
    EXPECT_TRUE(text.contains(QStringLiteral("Всего: записей %1").arg(count))) << text.toStdString();
    EXPECT_TRUE(
        text.contains(moneyText(sqlNumber(QStringLiteral(R"(select sum(fs."Money"))") + where, {{"o", kOddOwner}}))));
    EXPECT_FALSE(text.contains(QStringLiteral("Водитель 1")));

    // A station chosen from its list: bound by key.
    dlg.ui->frFilter->ui->cbOwner->setEditText(QString());
    dlg.ui->frFilter->ui->cbAzs->setCurrentIndex(dlg.ui->frFilter->ui->cbAzs->findText(QStringLiteral("АЗС Южная")));
    const QString south = runToPdf([&] { dlg.btnApplyClick(); }, QStringLiteral("report_detail_azs"));
    const QString southWhere = kDaySales + QStringLiteral(R"( and fs."AzsId" = 2)");
    EXPECT_TRUE(south.contains(
        QStringLiteral("Всего: записей %1").arg(int(sqlNumber(QStringLiteral("select count(*) ") + southWhere)))));
    EXPECT_TRUE(south.contains(moneyText(sqlNumber(QStringLiteral(R"(select sum(fs."Money") )") + southWhere))));
}

TEST_F(ReportsTest, MissingTemplateIsReportedWithNameAndFolder)
{
    ASSERT_TRUE(QFile::remove(PerspectiveFile(QStringLiteral("report_detail.fr3"))));
    TfmReportDetail dlg;
    dlg.btnApplyClick();
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    const QString message = dialogs_.messages[0].text;
    EXPECT_TRUE(message.contains(QStringLiteral("report_detail.fr3"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("perspectives"))) << message.toStdString();
    EXPECT_TRUE(dialogs_.unhandledDialogs.isEmpty());  // no empty preview
}

// Seven fuels: each its own column, none dropped, the run not aborted, and
// all of them in one row of columns across the page, with one grouping or
// two.
TEST_F(ReportsTest, SummaryTakesSevenFuels)
{
    addFourFuels();
    TfmReportSum dlg;
    SetDay(dlg.ui->eDateFrom, dlg.ui->eDateTo);
    for (const int group2 : {5, -1}) {
        SCOPED_TRACE(group2);
        dlg.ui->cbGroup2->setCurrentIndex(dlg.ui->cbGroup2->findData(group2));  // АЗС / Организация, АЗС alone
        const QString name = group2 > 0 ? QStringLiteral("report_sum") : QStringLiteral("report_sum_one_group");
        const QString text = runToPdf([&] { dlg.btnApplyClick(); }, name);
        EXPECT_EQ(dlg.FGroup1, 3);
        EXPECT_EQ(dlg.FGroup2, group2);
        const QString sales = QStringLiteral(
            R"(from "FuelSale" fs where fs."Date" >= '2024-01-01 00:00:00' and fs."Date" < '2024-01-02 00:00:00')");
        for (int fuel = 21; fuel <= 27; ++fuel) {
            const double volume = sqlNumber(QStringLiteral(R"(select sum(fs."Volume") )") + sales +
                                            QStringLiteral(R"( and fs."FuelId" = %1)").arg(fuel));
            EXPECT_GT(volume, 0);
            EXPECT_TRUE(text.contains(moneyText(volume))) << fuel << " " << text.toStdString();
        }
        for (const char *fuelName : {"А-92", "А-95", "ДТ", "Топливо-4", "Топливо-7"})
            EXPECT_TRUE(text.contains(QString::fromUtf8(fuelName))) << fuelName;
        EXPECT_TRUE(text.contains(moneyText(sqlNumber(QStringLiteral(R"(select sum(fs."Money") )") + sales))));
        EXPECT_TRUE(text.contains(QStringLiteral("АЗС СЕВЕРНАЯ")));
        // An export from the preview is named after the report and its period.
        EXPECT_EQ(MainReport().documentName(), QStringLiteral("Итоговый отчет по реализации 01.01.24"));
        if (group2 > 0) {
            EXPECT_TRUE(text.contains(QStringLiteral("ООО РОМАШКА")));
        }
        // The run's layout: one row of columns (the band as tall as the
        // template's), reaching across the page rather than two thirds of it.
        const report::ReportTemplate &t = MainReport().layout();
        ASSERT_EQ(t.blocks.size(), 1u);
        const report::Band &data = t.blocks[0].data;
        EXPECT_DOUBLE_EQ(data.height, 5.5);
        double right = 0;
        for (const report::TextObject &o : data.objects) {
            EXPECT_DOUBLE_EQ(o.rect.top(), 0) << o.text.toStdString();
            right = std::max(right, o.rect.right());
        }
        const double width = t.page.pageWidth() - t.page.marginLeft - t.page.marginRight;
        EXPECT_GT(right, width * 0.9);
        EXPECT_LE(right, width + 1e-6);
        const ToolResult png = pdfPagesAsPng(QStringLiteral(ARTEFACT_DIR "/") + name + QStringLiteral(".pdf"),
                                             QStringLiteral(ARTEFACT_DIR "/") + name, 60);
        EXPECT_TRUE(png.ok()) << png.describe();
    }
}

// Grouped by organization, names that differ only after their long common
// beginning: each wraps within its cell, whole, and the figures are the
// journal's; a fuel nobody took leaves its column blank down to the
// total; the table runs to the right margin, the names taking the room
// the fuels leave.
TEST_F(ReportsTest, SummaryByOrganizationWrapsNamesAndLeavesUntakenFuelsBlank)
{
    const QString common = QStringLiteral("ОБЩЕСТВО С ОГРАНИЧЕННОЙ ОТВЕТСТВЕННОСТЬЮ ");
    // The 50 characters a group holds end on the blank after "ЮГ".
    Exec(QStringLiteral(R"(update "Organization" set "Name" = :n where "OrgId" = 51)"),
         {{"n", common + QStringLiteral("Север Юг Запад")}});
    Exec(QStringLiteral(R"(update "Organization" set "Name" = :n where "OrgId" = 52)"),
         {{"n", common + QStringLiteral("Василек")}});
    // Seven fuels taken, which leave the names less room than a line, and
    // a fuel name cut before it was stored, with the blank the cut left.
    addFourFuels();
    AddFuel(29, 9, QStringLiteral("А-98 Премиум Евро-5 "));
    TfmReportSum dlg;
    SetDay(dlg.ui->eDateFrom, dlg.ui->eDateTo);
    dlg.ui->cbGroup1->setCurrentIndex(dlg.ui->cbGroup1->findData(5));
    dlg.ui->cbGroup2->setCurrentIndex(dlg.ui->cbGroup2->findData(-1));
    const QString text = runToPdf([&] { dlg.btnApplyClick(); }, QStringLiteral("report_sum_by_org"));
    KeepFirstPage(QStringLiteral("report_sum_by_org"));
    const QString flat = text.simplified();
    EXPECT_TRUE(flat.contains(QStringLiteral("СЕВЕР ЮГ"))) << flat.toStdString();
    EXPECT_TRUE(flat.contains(QStringLiteral("ВАСИЛЕК"))) << flat.toStdString();
    EXPECT_FALSE(flat.contains(QStringLiteral("…"))) << flat.toStdString();
    EXPECT_EQ(flat.count(QStringLiteral("ОТВЕТСТВЕННОСТЬЮ")), 2) << flat.toStdString();
    // The heading ends the name on its last letter.
    EXPECT_TRUE(flat.contains(QStringLiteral("Евро-5, л"))) << flat.toStdString();
    EXPECT_FALSE(flat.contains(QStringLiteral("Евро-5 ,"))) << flat.toStdString();

    // Each organization's money and each fuel's volume, as SQL sums them
    // (an issue without an organization is not in the summary).
    const QString sales = kDaySales + QStringLiteral(R"( and fs."OrgId" in (51, 52))");
    for (int org : {51, 52})
        EXPECT_TRUE(text.contains(moneyText(sqlNumber(QStringLiteral(R"(select sum(fs."Money") )") + kDaySales +
                                                      QStringLiteral(R"( and fs."OrgId" = %1)").arg(org)))))
            << org;
    // The total line: a figure under every fuel taken and the money, none
    // under the fuel nobody took (its cells above are blank too).
    QString totalLine;
    for (const QString &line : text.split(u'\n'))
        if (line.trimmed().startsWith(QStringLiteral("Всего"))) totalLine = line;
    ASSERT_FALSE(totalLine.isEmpty()) << text.toStdString();
    QStringList expected;
    for (int fuel : {21, 22, 23, 24, 25, 26, 27}) {
        const double volume = sqlNumber(QStringLiteral(R"(select sum(fs."Volume") )") + sales +
                                        QStringLiteral(R"( and fs."FuelId" = %1)").arg(fuel));
        if (volume > 0) expected << moneyText(volume);
    }
    EXPECT_EQ(sqlNumber(QStringLiteral("select count(*) ") + sales + QStringLiteral(R"( and fs."FuelId" = 29)")), 0);
    expected << moneyText(sqlNumber(QStringLiteral(R"(select sum(fs."Money") )") + sales));
    const QRegularExpression figure(QStringLiteral(R"(-?\d{1,3}(?: \d{3})*,\d{2})"));
    QStringList printed;
    for (auto it = figure.globalMatch(totalLine); it.hasNext();) printed << it.next().captured();
    EXPECT_EQ(printed, expected) << totalLine.toStdString();
    EXPECT_FALSE(totalLine.contains(QStringLiteral("0,00 "))) << totalLine.toStdString();

    // The grouping cells grew for their lines; the table reaches the right margin.
    const report::ReportTemplate &t = MainReport().layout();
    const double width = t.page.pageWidth() - t.page.marginLeft - t.page.marginRight;
    double right = 0;
    for (const report::TextObject &o : t.blocks[0].data.objects) right = std::max(right, o.rect.right());
    EXPECT_NEAR(right, width, 0.05);
    double headerRight = 0;
    for (const report::TextObject &o : t.blocks[0].header.objects) headerRight = std::max(headerRight, o.rect.right());
    EXPECT_NEAR(headerRight, width, 0.05);
    int grown = 0;
    for (const report::PageItem &item : std::as_const(firstPageItems_))
        if (item.band == report::BandKind::Data && item.text.contains(QStringLiteral("ОТВЕТСТВЕННОСТЬЮ"))) {
            EXPECT_GT(item.text.count(u'\n'), 0) << item.text.toStdString();
            EXPECT_GT(item.rect.height(), 5.5 + 1);
            EXPECT_LE(item.text.count(u'\n'), 2);
            ++grown;
        }
    EXPECT_EQ(grown, 2);
}

TEST_F(ReportsTest, SummaryGroupingsCollapse)
{
    TfmReportSum dlg;
    SetDay(dlg.ui->eDateFrom, dlg.ui->eDateTo);
    struct Case {
        int g1, g2, want1, want2;
    } cases[] = {{-1, -1, -1, -1}, {-1, 5, 5, -1}, {3, 3, 3, -1}, {1, 4, 1, 4}};
    for (const Case &c : cases) {
        dlg.ui->cbGroup1->setCurrentIndex(dlg.ui->cbGroup1->findData(c.g1));
        dlg.ui->cbGroup2->setCurrentIndex(dlg.ui->cbGroup2->findData(c.g2));
        const QString text = runToPdf([&] { dlg.btnApplyClick(); }, QStringLiteral("report_sum_groups"));
        EXPECT_EQ(dlg.FGroup1, c.want1);
        EXPECT_EQ(dlg.FGroup2, c.want2);
        EXPECT_TRUE(text.contains(moneyText(sqlNumber(QStringLiteral(R"(select sum(fs."Money") )") + kDaySales))));
        // One grouping: its column and the fuels, no second column of "-";
        // none: one line for the period.
        if (c.want2 == -1) {
            const QString pdf = QStringLiteral(ARTEFACT_DIR "/report_sum_groups.pdf");
            const ToolResult layout =
                runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
            ASSERT_TRUE(layout.ok()) << layout.describe();
            QString columns = layout.out;
            const QString caption = c.want1 > -1 ? dlg.GroupCaption(c.want1) : QStringLiteral("Период");
            EXPECT_TRUE(columns.contains(caption)) << columns.toStdString();
            if (c.want1 == -1) {
                EXPECT_TRUE(columns.contains(
                    QRegularExpression(QStringLiteral(R"((?m)^\s*01\.01\.24 00:00 - 01\.01\.24 23:59\s+\d)"))))
                    << columns.toStdString();
            }
            // Neither in the heading nor on a row (the period's own dash aside).
            columns.remove(QStringLiteral("01.01.24 00:00 - 01.01.24 23:59"));
            const QRegularExpression dash(
                QStringLiteral(R"((?m)^(\s*%1|\S.*)\s+-\s)").arg(QRegularExpression::escape(caption)));
            EXPECT_FALSE(columns.contains(dash)) << columns.toStdString();
        }
    }
}

TEST_F(ReportsTest, FuelMovementReportsEveryFuel)
{
    addFourFuels();
    Exec(QStringLiteral(
        R"(insert into "FuelIncome" ("Id", "AzsId", "TankId", "OrgId", "Date", "Doc", "DocDate", "Supplier",
                             "FuelId", "Volume") values (801, 1, 37, 51, '2024-01-01 09:00', 'н1', '2024-01-01', 'НПЗ', 27, 5000.5))"));
    Exec(QStringLiteral(
        R"(insert into "FuelIncome" ("Id", "AzsId", "TankId", "OrgId", "Date", "Doc", "DocDate", "Supplier",
                             "FuelId", "Volume") values (802, 2, 33, 51, '2024-01-01 10:00', 'н2', '2024-01-01', 'Нефтебаза', 23, 3000.25))"));
    TfmReportFuelMove dlg;
    EXPECT_EQ(dlg.ui->eDateFrom->date().day(), 1);
    SetDay(dlg.ui->eDateFrom, dlg.ui->eDateTo);
    const QString text = runToPdf([&] { dlg.btnApplyClick(); }, QStringLiteral("report_fuelmove"));
    KeepFirstPage(QStringLiteral("report_fuelmove"));
    EXPECT_TRUE(text.contains(QStringLiteral("Топливо-7"))) << text.toStdString();
    // Seven fuels turn the portrait report; its footer's rule stays whole.
    EXPECT_TRUE(MainReport().layout().page.landscape);
    ExpectWholeFooter(MainReport().layout());
    EXPECT_TRUE(text.contains(moneyText(5000.5)));
    EXPECT_TRUE(text.contains(moneyText(3000.25)));
    for (int fuel = 21; fuel <= 23; ++fuel)
        EXPECT_TRUE(text.contains(moneyText(sqlNumber(
            QStringLiteral(R"(select sum("Volume") from "FuelSale" where "CardTransId" is not null and "FuelId" = %1)")
                .arg(fuel)))))
            << fuel;
    // The book stock at the end, per fuel, is every receipt less every
    // issue of its tanks up to the period's last instant, as plain SQL sums
    // them (the issue just after the day is left out).
    for (int fuel = 21; fuel <= 23; ++fuel) {
        const QVariantHash at{{"fuel", fuel}, {"to", QDateTime(dlg.ui->eDateTo->date(), QTime(23, 59, 59, 999))}};
        const double stock =
            sqlNumber(
                QStringLiteral(
                    R"(select coalesce(sum(i."Volume"), 0) from "FuelIncome" i join "Tank" t on t."TankId" = i."TankId"
                                        where t."FuelId" = :fuel and i."Date" <= :to)"),
                at) -
            sqlNumber(
                QStringLiteral(
                    R"(select coalesce(sum(s."Volume"), 0) from "FuelSale" s join "Tank" t on t."TankId" = s."TankId"
                                        where t."FuelId" = :fuel and s."Date" <= :to)"),
                at);
        EXPECT_NE(stock, 0) << fuel;
        EXPECT_TRUE(text.contains(moneyText(stock))) << fuel << " " << stock;
    }

    // One station: the other's receipts and issues are left out.
    dlg.ui->cbAzs->setCurrentIndex(dlg.ui->cbAzs->findText(QStringLiteral("АЗС Северная")));
    const QString north = runToPdf([&] { dlg.btnApplyClick(); }, QStringLiteral("report_fuelmove_azs"));
    EXPECT_TRUE(north.contains(moneyText(5000.5)));
    EXPECT_FALSE(north.contains(moneyText(3000.25)));
    EXPECT_FALSE(north.contains(moneyText(sqlNumber(
        QStringLiteral(R"(select sum("Volume") from "FuelSale" where "CardTransId" is not null and "FuelId" = 23)")))));
}

// Issues without a card (the fuel issue journal's hand-entered rows) have a
// group of their own, one line a client, more of them than one read block:
// on paper the opening stock plus the receipts less both groups of issues is
// the closing stock, and each figure is the database's.
TEST_F(ReportsTest, FuelMovementLinesAddUp)
{
    Exec(QStringLiteral(
        R"(insert into "FuelIncome" ("Id", "AzsId", "TankId", "OrgId", "Date", "Doc", "DocDate", "Supplier",
                             "FuelId", "Volume") values (801, 1, 31, 51, '2024-01-01 09:00', 'н1', '2024-01-01', 'НПЗ', 21, 10000.5))"));
    constexpr int kClients = 160;
    for (int i = 0; i < kClients; ++i)
        addSale(1000 + i, QVariant(), 1, 31, 52, QDateTime(kDay.date(), QTime(10, 0).addSecs(i)), 21, 50.1, 0.25 + i,
                QStringLiteral("Клиент %1").arg(i, 3, 10, QLatin1Char('0')));
    TfmReportFuelMove dlg;
    SetDay(dlg.ui->eDateFrom, dlg.ui->eDateTo);
    const QString text = runToPdf([&] { dlg.btnApplyClick(); }, QStringLiteral("report_fuelmove_sum"));
    EXPECT_FALSE(MainReport().layout().page.landscape);
    ExpectWholeFooter(MainReport().layout());

    // The first number on the line that starts with a caption: fuel column 1,
    // the fuel numbered 1.
    const QRegularExpression number(QStringLiteral(R"((-?\d{1,3}(?: \d{3})*,\d{2}))"));
    const auto figure = [&](const QString &caption, bool last = false) {
        QStringList lines = text.split(u'\n');
        if (last) std::reverse(lines.begin(), lines.end());
        for (const QString &line : std::as_const(lines)) {
            const QString l = line.trimmed();
            if (!l.startsWith(caption)) continue;
            const QRegularExpressionMatch m = number.match(l.mid(caption.size()));
            if (m.hasMatch()) return QLocale(QLocale::Russian).toDouble(m.captured(1).remove(u' '));
        }
        ADD_FAILURE() << caption.toStdString() << "\n" << text.toStdString();
        return 0.0;
    };
    const double opening = figure(QStringLiteral("Остаток на 01.01.24 00:00"));
    const double receipts = figure(QStringLiteral("Итого приход"));
    const double byCard = figure(QStringLiteral("Итого выдано "));  // "Итого выдано" is followed by its figure
    const double noCard = figure(QStringLiteral("Итого выдано без карт"));
    const double closing = figure(QStringLiteral("Остаток на"), true);
    EXPECT_NEAR(opening + receipts - byCard - noCard, closing, 0.005);

    const QString day = QStringLiteral(R"( and "Date" >= '2024-01-01' and "Date" < '2024-01-02')");
    const QString fuel1 = QStringLiteral(R"( and "FuelId" = (select "FuelId" from "Fuel" where "FuelNo" = 1))");
    EXPECT_NEAR(
        noCard,
        sqlNumber(QStringLiteral(R"(select sum("Volume") from "FuelSale" where "CardTransId" is null)") + day + fuel1),
        0.005);
    // The card group is the issues made of card transactions; the terminal's
    // own spills among the day's transactions made none and are not in it.
    EXPECT_NEAR(byCard,
                sqlNumber(QStringLiteral(R"(select sum("Volume") from "FuelSale" where "CardTransId" is not null)") +
                          day + fuel1),
                0.005);
    EXPECT_GT(sqlNumber(QStringLiteral(R"(select count(*) from "CardTransaction" where "OperId" <> 0)") + day + fuel1),
              0);
    EXPECT_NEAR(receipts, 10000.5, 0.005);
    EXPECT_NEAR(closing - opening,
                sqlNumber(QStringLiteral(R"(select sum("Volume") from "FuelIncome" where 1=1)") + day + fuel1) -
                    sqlNumber(QStringLiteral(R"(select sum("Volume") from "FuelSale" where 1=1)") + day + fuel1),
                0.005);
    // Every client of an issue without a card has its line.
    const int clients = int(sqlNumber(
        QStringLiteral(R"(select count(distinct "Client") from "FuelSale" where "CardTransId" is null)") + day));
    EXPECT_GT(clients, kClients);
    EXPECT_EQ(int(text.count(QRegularExpression(QStringLiteral(R"((?m)^\s*Клиент \d{3}\s)")))), kClients);
    // The line left for a signature is drawn, not typed.
    EXPECT_FALSE(text.contains(QStringLiteral("___")));
}

// Ten fuels with figures of the largest size: every digit printed, the
// preview reports nothing left out.
TEST_F(ReportsTest, FuelMovementWithTenFuelsKeepsEveryDigit)
{
    addFourFuels();
    for (int k = 0; k < 3; ++k) {
        AddFuel(28 + k, 8 + k, QStringLiteral("Топливо-%1").arg(8 + k));
        Exec(QStringLiteral(R"(insert into "Tank" ("TankId", "TankNo", "AzsId", "FuelId", "TotalHeight", "TotalVolume",
                                 "MinLevel") values (:t, :no, 1, :f, 2000, 10000, 100))"),
             {{"t", 38 + k}, {"no", 8 + k}, {"f", 28 + k}});
    }
    const int tanks[] = {31, 32, 33, 34, 35, 36, 37, 38, 39, 40};
    for (int k = 0; k < 10; ++k)
        Exec(QStringLiteral(
                 R"(insert into "FuelIncome" ("Id", "AzsId", "TankId", "OrgId", "Date", "Doc", "DocDate", "Supplier",
                                 "FuelId", "Volume") select :id, "AzsId", "TankId", 51, '2024-01-01 09:00', 'н', '2024-01-01',
                                 'НПЗ', "FuelId", 9999999.99 from "Tank" where "TankId" = :t)"),
             {{"id", 830 + k}, {"t", tanks[k]}});
    ASSERT_EQ(sqlNumber(QStringLiteral(R"(select count(distinct "FuelId") from "FuelIncome")")), 10);
    TfmReportFuelMove dlg;
    SetDay(dlg.ui->eDateFrom, dlg.ui->eDateTo);
    const QString pdf = QStringLiteral(ARTEFACT_DIR "/report_fuelmove_10.pdf");
    bool overflowShown = true;
    dialogs_.handlers.push_back([&](QDialog &preview) {
        Settle();
        preview.resize(1200, 850);
        Settle();
        Shot(preview, QStringLiteral("report_fuelmove_10_preview"));
        const auto *note = preview.findChild<QLabel *>(QStringLiteral("overflowNote"));
        overflowShown = !note || !note->isHidden();
        MainReport().exportTo(report::ExportFormat::Pdf, pdf);
        preview.accept();
    });
    dlg.btnApplyClick();
    dialogs_.handlers.clear();
    EXPECT_FALSE(overflowShown);
    EXPECT_EQ(glyphsCutByClips(pdf), 0);
    const QString text = plainPdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Топливо-10"))) << text.toStdString();
    // Each fuel's receipts, as the database sums them, in full.
    for (int fuel : {21, 22, 23, 24, 25, 26, 27, 28, 29, 30}) {
        const double in =
            sqlNumber(QStringLiteral(R"(select sum("Volume") from "FuelIncome" where "FuelId" = %1)").arg(fuel));
        EXPECT_TRUE(text.contains(moneyText(in))) << fuel;
    }
}

TEST_F(ReportsTest, StorageReadsAgainAtEveryRun)
{
    Exec(QStringLiteral(R"(insert into "FuelStorage" ("OrgId", "FuelId", "Volume") values (51, 21, 1200.5))"));
    Exec(QStringLiteral(R"(insert into "FuelStorage" ("OrgId", "FuelId", "Volume") values (52, 22, 300.25))"));
    Exec(QStringLiteral(R"(insert into "FuelStorageInv" ("InvId", "Date", "OrgId", "FuelId", "Volume", "Description")
                           values (1, '2024-01-01 08:00', 51, 21, 1200.5, 'Инвентаризация'))"));
    Exec(QStringLiteral(
        R"(insert into "FuelStorageMove" ("MoveId", "Date", "OrgFromId", "OrgToId", "FuelId", "Volume", "Description")
                           values (1, '2024-01-01 09:00', 51, 52, 22, 75.75, 'Передача'))"));
    TfmReportStorage dlg;
    EXPECT_FALSE(dlg.ui->eDateFrom->isEnabled());
    const QString first = runToPdf([&] { dlg.btnApplyClick(); }, QStringLiteral("report_storage_current"));
    EXPECT_TRUE(first.contains(moneyText(1500.75))) << first.toStdString();
    EXPECT_FALSE(first.contains(QStringLiteral("Передача")));

    Exec(QStringLiteral(R"(update "FuelStorage" set "Volume" = 1000 where "OrgId" = 51)"));
    dlg.ui->cbPrintDoc->setChecked(true);
    EXPECT_TRUE(dlg.ui->eDateFrom->isEnabled());
    SetDay(dlg.ui->eDateFrom, dlg.ui->eDateTo);
    const QString second = runToPdf([&] { dlg.btnApplyClick(); }, QStringLiteral("report_storage"));
    EXPECT_TRUE(second.contains(moneyText(1300.25))) << second.toStdString();
    EXPECT_TRUE(second.contains(QStringLiteral("Передача")));
    EXPECT_TRUE(second.contains(moneyText(75.75)));
    EXPECT_TRUE(second.contains(QStringLiteral("Инвентаризация")));
}

// Two branches of one company, their names longer than a line of their
// cells and alike in their first 40 characters: the detailed report and
// the custody report with its journals print each name whole, wrapped in
// its cell, so the two read apart.
TEST_F(ReportsTest, DetailAndStoragePrintNamesAlikeInTheirFirstFortyCharactersWhole)
{
    const QString common = QStringLiteral("Общество с ограниченной ответственностью");
    ASSERT_EQ(common.size(), 40);
    const QStringList names{common + QStringLiteral(" «Северная топливная компания» филиал 1"),
                            common + QStringLiteral(" «Северная топливная компания» филиал 2")};
    ASSERT_GE(names[0].size(), 60);
    for (int k = 0; k < 2; ++k)
        Exec(QStringLiteral(R"(update "Organization" set "Name" = :n where "OrgId" = :id)"),
             {{"n", names[k]}, {"id", 51 + k}});
    Exec(QStringLiteral(R"(insert into "FuelStorage" ("OrgId", "FuelId", "Volume") values (51, 21, 1200.5))"));
    Exec(QStringLiteral(R"(insert into "FuelStorage" ("OrgId", "FuelId", "Volume") values (52, 22, 300.25))"));
    Exec(QStringLiteral(R"(insert into "FuelStorageInv" ("InvId", "Date", "OrgId", "FuelId", "Volume", "Description")
                           values (1, '2024-01-01 08:00', 51, 21, 1200.5, 'Инвентаризация'))"));
    Exec(QStringLiteral(R"(insert into "FuelStorageInv" ("InvId", "Date", "OrgId", "FuelId", "Volume", "Description")
                           values (2, '2024-01-01 08:30', 52, 22, 300.25, 'Инвентаризация'))"));
    Exec(QStringLiteral(
        R"(insert into "FuelStorageMove" ("MoveId", "Date", "OrgFromId", "OrgToId", "FuelId", "Volume", "Description")
                           values (1, '2024-01-01 09:00', 51, 52, 22, 75.75, 'Передача'))"));
    // Each name's places on a paper, the paper run by its dialog (a
    // dialog loads its template into the one engine when it is made).
    auto expectWhole = [&](const QString &name, int least, const std::function<void()> &run) {
        SCOPED_TRACE(name.toStdString());
        runToPdf(run, name);
        KeepFirstPage(name);
        // The text in the order it is drawn: the lines of a cell one after
        // another, whatever stands beside them.
        const ToolResult raw =
            runTool(QStringLiteral("pdftotext"),
                    {QStringLiteral("-raw"), QStringLiteral(ARTEFACT_DIR "/") + name + ".pdf", QStringLiteral("-")});
        ASSERT_EQ(raw.exitCode, 0) << raw.err.toStdString();
        const QString flat = raw.out.simplified();
        for (const QString &org : names)
            EXPECT_GE(flat.count(org), least) << org.toStdString() << "\n" << flat.toStdString();
        EXPECT_FALSE(flat.contains(QStringLiteral("…"))) << flat.toStdString();
        // The workbook's cells hold the names whole too.
        const QString book = QStringLiteral(ARTEFACT_DIR "/") + name + QStringLiteral("_workbook.xlsx");
        runToWorkbook(run, book);
        const ReadSheet sheet(book);
        for (const QString &org : names) {
            int cells = 0;
            for (auto it = sheet.cells.cbegin(); it != sheet.cells.cend(); ++it)
                cells += sheet.text(it.key().first, it.key().second) == org;
            EXPECT_GE(cells, least) << org.toStdString();
        }
    };
    {
        // Its sales' rows.
        TfmReportDetail detail;
        SetDay(detail.ui->eDateFrom, detail.ui->eDateTo);
        expectWhole(QStringLiteral("report_detail_alike"), 1, [&] { detail.btnApplyClick(); });
    }
    {
        // Its group, its inventory and the transfer.
        TfmReportStorage storage;
        storage.ui->cbPrintDoc->setChecked(true);
        SetDay(storage.ui->eDateFrom, storage.ui->eDateTo);
        expectWhole(QStringLiteral("report_storage_alike"), 3, [&] { storage.btnApplyClick(); });
    }
}

// Inventories from one row to more than a page of them: the transfers'
// title and captions come to every height near the foot of a page, and
// never stand there without their first row.
TEST_F(ReportsTest, StorageJournalCaptionsStayWithTheirFirstRow)
{
    Exec(QStringLiteral(R"(insert into "FuelStorage" ("OrgId", "FuelId", "Volume") values (51, 21, 1200.5))"));
    Exec(QStringLiteral(
        R"(insert into "FuelStorageMove" ("MoveId", "Date", "OrgFromId", "OrgToId", "FuelId", "Volume", "Description")
                           values (1, '2024-01-01 09:00', 51, 52, 21, 75.75, 'Передача'))"));
    TfmReportStorage dlg;
    dlg.ui->cbPrintDoc->setChecked(true);
    SetDay(dlg.ui->eDateFrom, dlg.ui->eDateTo);
    int ranOver = 0;
    for (int n = 1; n <= 60; ++n) {
        SCOPED_TRACE(n);
        Exec(
            QStringLiteral(R"(insert into "FuelStorageInv" ("InvId", "Date", "OrgId", "FuelId", "Volume", "Description")
                               values (:id, '2024-01-01 08:00', 51, 21, 10, 'Инвентаризация'))"),
            {{"id", n}});
        dialogs_.handlers.push_back([&](QDialog &preview) {
            auto *shown = dynamic_cast<report::PreviewDialog *>(&preview);
            ASSERT_TRUE(shown);
            while (!shown->layoutFinished()) QCoreApplication::processEvents();
            const int pages = shown->pages().count();
            ranOver += pages > 1;
            for (int p = 0; p < pages; ++p) {
                const report::Page page = shown->pages().page(p);
                if (const report::PageItem *stranded = strandedCaption(page, p == pages - 1))
                    ADD_FAILURE() << "page " << p + 1 << " of " << pages << " ends with \""
                                  << stranded->text.toStdString() << "\"";
            }
            preview.accept();
        });
        dlg.btnApplyClick();
        ASSERT_TRUE(dialogs_.handlers.empty());
    }
    EXPECT_GT(ranOver, 0);
}

// Two organizations whose names part only after the 50 characters a group
// holds, among more organizations than one read block of rows: each is a
// row of its own, with its own figures, which are the journal's; printed,
// both show the cut name. With the station as the second grouping each
// has its own subtotal too.
TEST_F(ReportsTest, SummaryPartsNamesAlikeInTheirFirstFiftyCharacters)
{
    const QString common = QStringLiteral("ОБЩЕСТВО С ОГРАНИЧЕННОЙ ОТВЕТСТВЕННОСТЬЮ «СЕВЕРО-ЗАПАДН");
    ASSERT_GT(common.size(), 50);
    Exec(QStringLiteral(R"(update "Organization" set "Name" = :n where "OrgId" = 51)"),
         {{"n", common + QStringLiteral("АЯ ТОПЛИВНАЯ КОМПАНИЯ»")}});
    Exec(QStringLiteral(R"(update "Organization" set "Name" = :n where "OrgId" = 52)"),
         {{"n", common + QStringLiteral("ЫЙ НЕФТЕТРЕЙД»")}});
    // More organizations, each taking two fuels at both stations: the
    // grouped rows run past a read block.
    addClientOrganizations(70);
    TfmReportSum dlg;
    SetDay(dlg.ui->eDateFrom, dlg.ui->eDateTo);
    dlg.ui->cbGroup1->setCurrentIndex(dlg.ui->cbGroup1->findData(5));
    for (const int second : {-1, 3}) {
        SCOPED_TRACE(second);
        dlg.ui->cbGroup2->setCurrentIndex(dlg.ui->cbGroup2->findData(second));
        // Every page's rows, each a line of cells left to right.
        std::vector<std::vector<report::PageItem>> rows, subtotals;
        dialogs_.handlers.push_back([&](QDialog &preview) {
            auto *shown = dynamic_cast<report::PreviewDialog *>(&preview);
            ASSERT_TRUE(shown);
            for (int n = 0; n < shown->pages().count(); ++n) {
                std::map<double, std::vector<report::PageItem>> lines, sums;
                for (const report::PageItem &item : shown->pages().page(n).items) {
                    if (item.band == report::BandKind::Data) lines[item.rect.top()].push_back(item);
                    if (item.band == report::BandKind::GroupFooter) sums[item.rect.top()].push_back(item);
                }
                for (const auto &[from, to] : {std::pair{&lines, &rows}, std::pair{&sums, &subtotals}})
                    for (auto &[top, cells] : *from) {
                        std::sort(cells.begin(), cells.end(),
                                  [](const auto &a, const auto &b) { return a.rect.left() < b.rect.left(); });
                        to->push_back(cells);
                    }
            }
            const QString name = QStringLiteral("report_sum_alike_%1").arg(second == 3 ? 2 : 1);
            MainReport().exportTo(report::ExportFormat::Pdf, QStringLiteral(ARTEFACT_DIR "/") + name + ".pdf");
            KeepFirstPage(name);
            preview.accept();
        });
        dlg.btnApplyClick();
        ASSERT_TRUE(dialogs_.handlers.empty());
        dialogs_.handlers.clear();
        const int groups = int(sqlNumber(
            QStringLiteral(
                R"(select count(distinct %1) from "FuelSale" fs join "Organization" org on org."OrgId" = fs."OrgId"
                              join "Azs" a on a."AzsId" = fs."AzsId"
                              where fs."Date" >= '2024-01-01 00:00:00' and fs."Date" < '2024-01-02 00:00:00')")
                .arg(second == 3 ? QStringLiteral(R"(org."Name" || '|' || a."Name")")
                                 : QStringLiteral(R"(org."Name")"))));
        EXPECT_GT(groups, 100 / 3);
        ASSERT_EQ(int(rows.size()), groups);
        // The two organizations' rows, in the order of their names, each
        // printed with the cut name; a row's figures are its money (the
        // last cell) and its fuels.
        const auto flat = [](QString text) { return text.remove(QRegularExpression(QStringLiteral("\\s"))); };
        const QString cut = flat(textcut::cutName(common, 50));
        std::vector<std::vector<report::PageItem>> alike;
        for (const auto &cells : rows)
            if (flat(cells.front().text) == cut) alike.push_back(cells);
        size_t next = 0;
        for (const int org : {51, 52}) {
            SCOPED_TRACE(org);
            const QString sales = kDaySales + QStringLiteral(R"( and fs."OrgId" = %1)").arg(org);
            const size_t own =
                second == 3 ? size_t(sqlNumber(QStringLiteral(R"(select count(distinct fs."AzsId") )") + sales)) : 1;
            ASSERT_LE(next + own, alike.size());
            double money = 0, volume[3] = {0, 0, 0};
            for (size_t k = next; k < next + own; ++k) {
                money += alike[k].back().value.toDouble();
                for (int f = 0; f < 3; ++f) volume[f] += alike[k][size_t(f + (second == 3 ? 2 : 1))].value.toDouble();
            }
            next += own;
            EXPECT_NEAR(money, sqlNumber(QStringLiteral(R"(select sum(fs."Money") )") + sales), 0.005);
            for (int f = 0; f < 3; ++f)
                EXPECT_NEAR(volume[f],
                            sqlNumber(QStringLiteral(R"(select coalesce(sum(fs."Volume"), 0) )") + sales +
                                      QStringLiteral(R"( and fs."FuelId" = %1)").arg(21 + f)),
                            0.005)
                    << f;
        }
        EXPECT_EQ(next, alike.size());
        // With two groupings, each organization's subtotal is its own.
        if (second == 3) {
            EXPECT_EQ(int(subtotals.size()),
                      int(sqlNumber(QStringLiteral(R"(select count(distinct fs."OrgId") )") + kDaySales)));
            QList<double> sums;
            for (const auto &cells : subtotals)
                if (flat(cells.front().text).contains(cut)) sums << cells.back().value.toDouble();
            ASSERT_EQ(sums.size(), 2);
            for (int k = 0; k < 2; ++k)
                EXPECT_NEAR(sums[k],
                            sqlNumber(QStringLiteral(R"(select sum(fs."Money") )") + kDaySales +
                                      QStringLiteral(R"( and fs."OrgId" = %1)").arg(51 + k)),
                            0.005);
        }
        // Every other row's money is its organization's.
        for (const auto &cells : rows) {
            const QString name = cells.front().text;
            if (!name.startsWith(QStringLiteral("ООО КЛИЕНТ")) || second == 3) continue;
            EXPECT_NEAR(cells.back().value.toDouble(),
                        sqlNumber(QStringLiteral(R"(select sum(fs."Money") from "FuelSale" fs
                                                    join "Organization" o on o."OrgId" = fs."OrgId"
                                                    where upper(o."Name") = :n)"),
                                  {{"n", name}}),
                        0.005)
                << name.toStdString();
        }
    }
}

// The summary's workbook holds what its paper shows, one column per fuel:
// each organization's figures and the totals are the journal's, as plain
// SQL sums them over more rows than one read block; where the paper is
// blank (a fuel an organization did not take, the total under a fuel
// nobody took) the cell is empty; no figure stands in merged cells.
TEST_F(ReportsTest, SummaryWorkbookHoldsWhatThePaperShows)
{
    addFourFuels();
    AddFuel(29, 9, QStringLiteral("А-98 Премиум Евро-5 "));
    addClientOrganizations(120);
    TfmReportSum dlg;
    SetDay(dlg.ui->eDateFrom, dlg.ui->eDateTo);
    dlg.ui->cbGroup1->setCurrentIndex(dlg.ui->cbGroup1->findData(5));
    dlg.ui->cbGroup2->setCurrentIndex(dlg.ui->cbGroup2->findData(-1));
    const QString book = QStringLiteral(ARTEFACT_DIR "/report_sum_workbook.xlsx");
    runToWorkbook([&] { dlg.btnApplyClick(); }, book);
    const ReadSheet sheet(book);
    sheet.expectNoMergeAmongFigures();

    // One column per fuel, in the fuels' order, and the money's.
    const int header = sheet.rowOf(1, QStringLiteral("Организация"));
    ASSERT_GT(header, 0);
    QMap<qint64, int> fuelColumn;
    for (const QVariantList &f :
         SelectRows(database_, QStringLiteral(R"(select "FuelId", "FuelName" from "Fuel" order by "FuelNo")"))) {
        const QList<int> at = sheet.columnsOf(header, textcut::shownName(f[1].toString()) + QStringLiteral(", л"));
        ASSERT_EQ(at.size(), 1) << f[1].toString().toStdString();
        fuelColumn.insert(f[0].toLongLong(), at.front());
    }
    const QList<int> money = sheet.columnsOf(header, QStringLiteral("Сумма"));
    ASSERT_EQ(money.size(), 1);
    QSet<int> distinct(fuelColumn.cbegin(), fuelColumn.cend());
    distinct.insert(money.front());
    EXPECT_EQ(distinct.size(), fuelColumn.size() + 1);

    // Each organization's row: its volume of every fuel, or nothing.
    const QString day = QStringLiteral(R"(fs."Date" >= '2024-01-01 00:00:00' and fs."Date" < '2024-01-02 00:00:00')");
    QHash<QString, QHash<qint64, double>> volumes;
    QHash<QString, double> moneys;
    for (const QVariantList &r :
         SelectRows(database_, QStringLiteral(R"(select upper(o."Name"), fs."FuelId", sum(fs."Volume"), sum(fs."Money")
                                          from "FuelSale" fs join "Organization" o on o."OrgId" = fs."OrgId"
                                          where %1 group by 1, 2)")
                                   .arg(day))) {
        volumes[r[0].toString()][r[1].toLongLong()] = r[2].toDouble();
        moneys[r[0].toString()] += r[3].toDouble();
    }
    ASSERT_GT(volumes.size(), 100);
    const int total = sheet.rowOf(1, QStringLiteral("Всего"));
    ASSERT_EQ(total - header - 1, volumes.size());
    for (int row = header + 1; row < total; ++row) {
        const QString org = sheet.text(1, row);
        SCOPED_TRACE(org.toStdString());
        ASSERT_TRUE(volumes.contains(org));
        for (auto it = fuelColumn.cbegin(); it != fuelColumn.cend(); ++it) {
            if (volumes[org].contains(it.key()))
                EXPECT_NEAR(sheet.value(it.value(), row).toDouble(), volumes[org][it.key()], 0.005) << it.key();
            else
                EXPECT_TRUE(sheet.value(it.value(), row).isUndefined()) << it.key();
        }
        EXPECT_NEAR(sheet.value(money.front(), row).toDouble(), moneys[org], 0.005);
    }
    // The totals: a figure under every fuel taken, the SQL sum; nothing
    // under the fuel nobody took.
    for (auto it = fuelColumn.cbegin(); it != fuelColumn.cend(); ++it) {
        const double sum = sqlNumber(QStringLiteral(R"(select coalesce(sum(fs."Volume"), 0) from "FuelSale" fs
                                                       join "Organization" o on o."OrgId" = fs."OrgId"
                                                       where %1 and fs."FuelId" = %2)")
                                         .arg(day)
                                         .arg(it.key()));
        if (it.key() == 29) {
            EXPECT_EQ(sum, 0);
            EXPECT_TRUE(sheet.value(it.value(), total).isUndefined()) << sheet.value(it.value(), total).toDouble();
        } else {
            EXPECT_NEAR(sheet.value(it.value(), total).toDouble(), sum, 0.005) << it.key();
        }
    }
    EXPECT_NEAR(sheet.value(money.front(), total).toDouble(),
                sqlNumber(QStringLiteral(R"(select sum(fs."Money") from "FuelSale" fs
                                            join "Organization" o on o."OrgId" = fs."OrgId" where %1)")
                              .arg(day)),
                0.005);
}

// The fuel movement's workbook: one column per fuel; each group's total is
// the journal's, and where the paper leaves a blank (a fuel with no
// receipt, no issue by card, no issue without one) so does the workbook.
TEST_F(ReportsTest, FuelMovementWorkbookHoldsWhatThePaperShows)
{
    addFourFuels();
    addClientOrganizations(120);
    Exec(QStringLiteral(
        R"(insert into "FuelIncome" ("Id", "AzsId", "TankId", "OrgId", "Date", "Doc", "DocDate", "Supplier",
                             "FuelId", "Volume") values (801, 1, 31, 51, '2024-01-01 09:00', 'н1', '2024-01-01', 'НПЗ', 21, 10000.5))"));
    TfmReportFuelMove dlg;
    SetDay(dlg.ui->eDateFrom, dlg.ui->eDateTo);
    const QString book = QStringLiteral(ARTEFACT_DIR "/report_fuelmove_workbook.xlsx");
    runToWorkbook([&] { dlg.btnApplyClick(); }, book);
    const ReadSheet sheet(book);
    sheet.expectNoMergeAmongFigures();

    const int header = sheet.rowOf(1, QStringLiteral("Операция"));
    ASSERT_GT(header, 0);
    QMap<qint64, int> fuelColumn;
    for (const QVariantList &f :
         SelectRows(database_, QStringLiteral(R"(select "FuelId", "FuelName" from "Fuel" order by "FuelNo")"))) {
        const QList<int> at = sheet.columnsOf(header, f[1].toString() + QStringLiteral(", л"));
        ASSERT_EQ(at.size(), 1) << f[1].toString().toStdString();
        fuelColumn.insert(f[0].toLongLong(), at.front());
    }
    EXPECT_EQ(QSet<int>(fuelColumn.cbegin(), fuelColumn.cend()).size(), fuelColumn.size());

    // The period's last minute is whole: 23:59:30 is in it.
    const QString day = QStringLiteral(R"("Date" >= '2024-01-01 00:00:00' and "Date" < '2024-01-02 00:00:00')");
    struct Total {
        const char *caption;
        QString sql;  // the volume of one fuel, %1
    } totals[] = {
        {"Итого приход", QStringLiteral(R"(select sum("Volume") from "FuelIncome" where %1 and "FuelId" = %2)")},
        {"Итого выдано",
         QStringLiteral(
             R"(select sum("Volume") from "FuelSale" where "CardTransId" is not null and %1 and "FuelId" = %2)")},
        {"Итого выдано без карт",
         QStringLiteral(
             R"(select sum("Volume") from "FuelSale" where "CardTransId" is null and %1 and "FuelId" = %2)")},
    };
    for (const Total &t : totals) {
        SCOPED_TRACE(t.caption);
        const int row = sheet.rowOf(1, QString::fromUtf8(t.caption));
        ASSERT_GT(row, header);
        int blanks = 0;
        for (auto it = fuelColumn.cbegin(); it != fuelColumn.cend(); ++it) {
            const double sum = sqlNumber(t.sql.arg(day).arg(it.key()));
            if (sum == 0) {
                EXPECT_TRUE(sheet.value(it.value(), row).isUndefined()) << it.key();
                ++blanks;
            } else {
                EXPECT_NEAR(sheet.value(it.value(), row).toDouble(), sum, 0.005) << it.key();
            }
        }
        EXPECT_GT(blanks, 0);
    }
    // Each issue without a card has its line, more of them than a read block.
    const int noCard = sheet.rowOf(1, QStringLiteral("Выдано без карт"));
    const int noCardTotal = sheet.rowOf(1, QStringLiteral("Итого выдано без карт"));
    EXPECT_EQ(noCardTotal - noCard - 1,
              int(sqlNumber(QStringLiteral(
                                R"(select count(distinct "Client") from "FuelSale" where "CardTransId" is null and )") +
                            day)));
    EXPECT_GT(noCardTotal - noCard - 1, 100);
}
