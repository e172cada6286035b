// Every paper the program makes (each report with each of its options, the
// sale documents and every data page's print) exported from its preview
// to PDF and to a workbook, the workbook read back with openpyxl and
// printed by LibreOffice: what the paper shows is in the workbook's cells
// and readable in its print, its header rows are rows of the workbook,
// and its page footer is the sheet's.
#include "core/globals.h"
#include "pages/UfrPageCustom.h"
#include "pages/pageregistry.h"
#include "platform/ooxml/ooxml.h"
#include "platform/report/export.h"
#include "platform/report/page.h"
#include "platform/report/preview.h"
#include "platform/report/report.h"
#include "reports/UfmFuelSaleNakl.h"
#include "reports/UfmFuelSalePayment.h"
#include "reports/UfmFuelSaleTTN.h"
#include "reports/UfmReportDetail.h"
#include "reports/UfmReportFuelMove.h"
#include "reports/UfmReportStorage.h"
#include "reports/UfmReportSum.h"
#include "reports/pageoutputreport.h"
#include "reports/reportUtils.h"
#include "tests/gui/reports/reportsfixture.h"
#include "tests/unit/report/tools.h"

#include "ui_UfmFuelSaleNakl.h"
#include "ui_UfmFuelSalePayment.h"
#include "ui_UfmFuelSaleTTN.h"
#include "ui_UfmReportDetail.h"
#include "ui_UfmReportFuelMove.h"
#include "ui_UfmReportStorage.h"
#include "ui_UfmReportSum.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <functional>
#include <map>
#include <memory>
#include <type_traits>

namespace {

const QString kDir = QStringLiteral(ARTEFACT_DIR "/papers");

// One paper: the template it is made from and how the operator asks for it.
struct Paper {
    QString name;
    QString templateFile;
    std::function<void()> run;
};

// What the preview showed of a paper.
struct Shown {
    int pages = 0;
    QStringList footerTexts;           // every page's footer texts
    QList<QStringList> headerLines;    // the first page's table header lines, top to bottom
    QList<QList<QStringList>> tables;  // runs of header lines that stand over a table's rows
    int underlines = 0;                // the first page's lines drawn under a field, apart from any frame below
};

// Lines drawn under fields and apart from any frame below them: each run
// of fields side by side with a line under them counts once.
int freeUnderlines(const report::Page &page)
{
    std::vector<QRectF> lines;
    for (const report::PageItem &i : page.items) {
        if (i.band == report::BandKind::PageFooter || !i.style.frame.bottom || i.style.frame.top) continue;
        const bool meetsFrame = std::any_of(page.items.cbegin(), page.items.cend(), [&](const report::PageItem &o) {
            return o.style.frame.top && std::abs(o.rect.top() - i.rect.bottom()) < 0.3 &&
                   o.rect.left() < i.rect.right() && o.rect.right() > i.rect.left();
        });
        if (!meetsFrame) lines.push_back(i.rect);
    }
    std::sort(lines.begin(), lines.end(), [](const QRectF &a, const QRectF &b) {
        return std::pair(qRound(a.bottom() * 10), a.left()) < std::pair(qRound(b.bottom() * 10), b.left());
    });
    int runs = 0;
    for (size_t k = 0; k < lines.size(); ++k)
        if (k == 0 || std::abs(lines[k].bottom() - lines[k - 1].bottom()) > 0.05 ||
            lines[k].left() > lines[k - 1].right() + 0.3)
            ++runs;
    return runs;
}

// The same in a sheet: runs of cells side by side with a bottom border and
// no top one, whose row below has no top border under them.
int freeUnderlines(const QString &book)
{
    const auto parts = xlsx::ooxml::readZip(book);
    const QString styles = QString::fromUtf8(parts.value(QStringLiteral("xl/styles.xml")));
    // Border n draws the sides of the bits of n: 4 top, 8 bottom.
    QList<int> borderOf;
    static const QRegularExpression xf(QStringLiteral(R"re(<xf [^>]*borderId="(\d+)")re"));
    const QString cellXfs = styles.section(QStringLiteral("<cellXfs"), 1).section(QStringLiteral("</cellXfs>"), 0, 0);
    for (auto it = xf.globalMatch(cellXfs); it.hasNext();) borderOf << it.next().captured(1).toInt();
    std::map<int, std::map<int, int>> sides;  // row -> column -> border
    static const QRegularExpression cell(QStringLiteral(R"re(<c r="([A-Z]+\d+)" s="(\d+)")re"));
    for (auto it = cell.globalMatch(QString::fromUtf8(parts.value(QStringLiteral("xl/worksheets/sheet1.xml"))));
         it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        int column = 0, row = 0;
        if (xlsx::ooxml::parseCellRef(m.captured(1), &column, &row))
            sides[row][column] = borderOf.value(m.captured(2).toInt());
    }
    // The rows below a merged range's first belong to a field above: the
    // line under a framed cell of several rows is its frame.
    static const QRegularExpression merged(QStringLiteral(R"re(<mergeCell ref="([A-Z0-9]+):([A-Z0-9]+)")re"));
    for (auto it = merged.globalMatch(QString::fromUtf8(parts.value(QStringLiteral("xl/worksheets/sheet1.xml"))));
         it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
        if (!xlsx::ooxml::parseCellRef(m.captured(1), &c1, &r1) || !xlsx::ooxml::parseCellRef(m.captured(2), &c2, &r2))
            continue;
        for (int r = r1 + 1; r <= r2; ++r)
            for (int c = c1; c <= c2; ++c) sides[r].erase(c);
    }
    int runs = 0;
    for (const auto &[row, cells] : sides) {
        int previous = -1;
        for (const auto &[column, border] : cells) {
            const bool under = (border & 8) && !(border & 4);
            const auto below = sides.find(row + 1);
            const bool meetsFrame =
                below != sides.end() && (below->second.count(column) > 0) && (below->second.at(column) & 4);
            if (under && !meetsFrame && column != previous + 1) ++runs;
            previous = under && !meetsFrame ? column : -1;
        }
    }
    return runs;
}

QString itemText(const report::PageItem &item, int pages) { return report::plainText(item, pages).simplified(); }

// The lines of a page, each its items left to right.
std::vector<std::vector<report::PageItem>> linesOf(const report::Page &page)
{
    std::map<qint64, std::vector<report::PageItem>> byTop;
    for (const report::PageItem &item : page.items)
        if (item.band != report::BandKind::PageFooter) byTop[qRound64(item.rect.top() * 10)].push_back(item);
    std::vector<std::vector<report::PageItem>> out;
    for (auto &[top, items] : byTop) {
        std::sort(items.begin(), items.end(), [](auto &a, auto &b) { return a.rect.left() < b.rect.left(); });
        out.push_back(items);
    }
    return out;
}

Shown readShown(const report::PageStore &pages)
{
    Shown s;
    s.pages = pages.count();
    for (int n = 0; n < pages.count(); ++n)
        for (const report::PageItem &item : pages.page(n).items)
            if (item.band == report::BandKind::PageFooter && !itemText(item, s.pages).isEmpty())
                s.footerTexts << itemText(item, s.pages);
    if (pages.count() == 0) return s;
    s.underlines = freeUnderlines(pages.page(0));
    const auto lines = linesOf(pages.page(0));
    for (size_t k = 0; k < lines.size(); ++k) {
        if (lines[k].front().band != report::BandKind::Header) continue;
        // The lines of one header band stand over a table when the first
        // row after them has two texts or more, each under one of their
        // captions.
        size_t end = k;
        QList<QStringList> run;
        QList<double> edges;
        for (; end < lines.size() && lines[end].front().band == report::BandKind::Header &&
               lines[end].front().bandNo == lines[k].front().bandNo;
             ++end) {
            QStringList texts;
            for (const report::PageItem &i : lines[end]) {
                edges << i.rect.left();
                if (!itemText(i, s.pages).isEmpty()) texts << itemText(i, s.pages);
            }
            run << texts;
        }
        s.headerLines += run;
        size_t data = end;
        while (data < lines.size() && lines[data].front().band == report::BandKind::GroupHeader) ++data;
        if (data < lines.size() && lines[data].front().band == report::BandKind::Data && lines[data].size() >= 2 &&
            std::all_of(lines[data].cbegin(), lines[data].cend(), [&](const report::PageItem &i) {
                return std::any_of(edges.cbegin(), edges.cend(),
                                   [&](double e) { return std::abs(e - i.rect.left()) < 1; });
            }))
            s.tables << run;
        k = end - 1;
    }
    return s;
}

// Texts broken into the words a reader compares: a grouped number made
// one ("1 234,56", "1,234.56" -> "1234.56"), a decimal comma a point.
QStringList words(QString text)
{
    text.replace(QChar(0x00A0), u' ');
    static const QRegularExpression group(QStringLiteral(R"((\d)[ ,](\d{3})(?!\d))"));
    while (text.contains(group)) text.replace(group, QStringLiteral("\\1\\2"));
    static const QRegularExpression decimalComma(QStringLiteral(R"((\d),(\d))"));
    text.replace(decimalComma, QStringLiteral("\\1.\\2"));
    return text.split(QRegularExpression(QStringLiteral(R"(\s+)")), Qt::SkipEmptyParts);
}

// The decimals a cell's number format shows.
int decimalsOf(const QString &format)
{
    const QString first = format.section(u';', 0, 0);
    const int point = first.indexOf(u'.');
    return point < 0 ? 0 : int(first.mid(point + 1).count(u'0'));
}

// A cell's value as text as it shows.
QString cellText(const QJsonObject &c)
{
    const QJsonValue v = c.value(QStringLiteral("value"));
    const QString type = c.value(QStringLiteral("type")).toString();
    if (v.isDouble()) {
        const QString format = c.value(QStringLiteral("format")).toString();
        return format == u"General" ? QString::number(v.toDouble(), 'g', 15)
                                    : QString::number(v.toDouble(), 'f', decimalsOf(format));
    }
    if (type == u"datetime") {
        const QDateTime dt = QDateTime::fromString(v.toString(), Qt::ISODate);
        // A date as any of the patterns the papers print it in.
        return dt.toString(QStringLiteral("dd.MM.yy dd.MM.yyyy hh:mm"));
    }
    return v.toString();
}

// The workbook as rows of texts, left to right.
struct Book {
    std::map<int, std::map<int, QString>> rows;  // row -> column -> text
    QSet<QString> words;
    int hidden = 0;

    explicit Book(const QString &path)
    {
        for (const QJsonObject &c : dumpWorkbook(path)) {
            if (c.contains(QStringLiteral("hidden"))) ++hidden;
            int column = 0, row = 0;
            if (!xlsx::ooxml::parseCellRef(c.value(QStringLiteral("cell")).toString(), &column, &row)) continue;
            const QString text = cellText(c).simplified();
            rows[row][column] = text;
            for (const QString &w : ::words(text)) words.insert(w);
        }
    }
    QStringList row(int r) const
    {
        QStringList out;
        if (auto it = rows.find(r); it != rows.end())
            for (const auto &[c, t] : it->second)
                if (!t.isEmpty()) out << t;
        return out;
    }
    int count(const QStringList &line) const
    {
        int n = 0;
        for (const auto &[r, cells] : rows) n += row(r) == line ? 1 : 0;
        return n;
    }
};

// The print titles the workbook defines: first and last row, 0 when none.
std::pair<int, int> printTitles(const QString &path)
{
    const QString workbook = QString::fromUtf8(xlsx::ooxml::readZip(path).value(QStringLiteral("xl/workbook.xml")));
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral(R"(_xlnm\.Print_Titles[^>]*>[^<]*\$(\d+):\$(\d+)<)")).match(workbook);
    return m.hasMatch() ? std::pair{m.captured(1).toInt(), m.captured(2).toInt()} : std::pair{0, 0};
}

void keepFirstPage(const QString &pdf, const QString &name)
{
    const ToolResult shot =
        runTool(QStringLiteral("pdftoppm"),
                {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("70"), QStringLiteral("-l"),
                 QStringLiteral("1"), QStringLiteral("-singlefile"), pdf, kDir + u'/' + name});
    EXPECT_TRUE(shot.ok()) << shot.describe();
}

int pdfPages(const QString &pdf)
{
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral(R"(Pages:\s+(\d+))")).match(runTool(QStringLiteral("pdfinfo"), {pdf}).out);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

class PaperWorkbooks : public ReportsTest {
protected:
    void SetUp() override
    {
        ReportsTest::SetUp();
        // More fuels than one row of the cards page's columns holds.
        addFourFuels();
        // Two organizations alike in their first 40 characters, with
        // their particulars.
        const QString common = QStringLiteral("Общество с ограниченной ответственностью «Нефтепродукт-");
        Exec(QStringLiteral(R"(update "Organization" set "Name" = :n, "Inn" = '7701234567', "Edrpou" = '12345678',
                               "Mfo" = '305299', "Acct" = '26001234567', "Bank" = 'ПАО Банк', "Tel" = '0441234567',
                               "Address" = 'ул. Лесная, 5' where "OrgId" = 51)"),
             {{"n", common + QStringLiteral("Север»")}});
        Exec(QStringLiteral(R"(update "Organization" set "Name" = :n where "OrgId" = 52)"),
             {{"n", common + QStringLiteral("Юг»")}});
        // Sums whose binary remainders show when stored as computed.
        addSale(920, QVariant(), 1, 31, 51, QDateTime(kDay.date(), QTime(16, 0)), 21, 50.1, 7383.12);
        addSale(921, QVariant(), 1, 31, 52, QDateTime(kDay.date(), QTime(16, 1)), 21, 48.7, 0.1);
        addSale(922, QVariant(), 1, 31, 52, QDateTime(kDay.date(), QTime(16, 2)), 21, 48.7, 0.2);
        // Receipts, one from a supplier with the longest name its column holds.
        Exec(QStringLiteral(
            R"(insert into "FuelIncome" ("Id", "AzsId", "TankId", "OrgId", "Date", "Doc", "DocDate", "Supplier",
                             "FuelId", "Volume") values (801, 1, 31, 51, '2024-01-01 09:00', 'н1', '2024-01-01', 'НПЗ', 21, 10000.5))"));
        Exec(QStringLiteral(
                 R"(insert into "FuelIncome" ("Id", "AzsId", "TankId", "OrgId", "Date", "Doc", "DocDate", "Supplier",
                             "FuelId", "Volume") values (802, 2, 33, 52, '2024-01-01 10:00', 'н2', '2024-01-01', :s, 23, 3000.25))"),
             {{"s", QStringLiteral("ООО «Нефтебаза Северо-Запад»")}});
        // Custody balances and both journals.
        Exec(QStringLiteral(R"(insert into "FuelStorage" ("OrgId", "FuelId", "Volume") values (51, 21, 1234567.5))"));
        Exec(QStringLiteral(R"(insert into "FuelStorage" ("OrgId", "FuelId", "Volume") values (52, 22, 300.25))"));
        for (int k = 0; k < 3; ++k) {
            Exec(QStringLiteral(R"(insert into "FuelStorageInv" ("InvId", "Date", "OrgId", "FuelId", "Volume",
                                   "Description") values (:id, :d, 51, 21, :v, 'Инвентаризация'))"),
                 {{"id", k + 1}, {"d", kDay.addSecs(3600 * (8 + k))}, {"v", 1200.5 + k}});
            Exec(QStringLiteral(R"(insert into "FuelStorageMove" ("MoveId", "Date", "OrgFromId", "OrgToId", "FuelId",
                                   "Volume", "Description") values (:id, :d, 51, 52, 22, :v, 'Передача'))"),
                 {{"id", k + 1}, {"d", kDay.addSecs(3600 * (9 + k))}, {"v", 75.75 + k}});
        }
        RegisterDataPages();
        Links.PrintPage = &PrintPageReport;
        QDir().mkpath(kDir);
    }
    void TearDown() override
    {
        Links.PrintPage = nullptr;
        ReportsTest::TearDown();
    }

    static void setDay(QDateTimeEdit *from, QDateTimeEdit *to)
    {
        from->setDateTime(kDay);
        to->setDateTime(QDateTime(kDay.date(), QTime(23, 59)));
    }

    // Every paper, found from the program: each entry of each report's
    // option lists, the custody report with and without its journals, the
    // three sale documents, and the print of every registered page.
    std::vector<Paper> papers()
    {
        std::vector<Paper> out;
        // One paper per entry of a report dialog's list, the period the seeded day.
        const auto eachEntry = [&out](auto *dialogType, const QString &name, const QString &file, auto list) {
            using Dialog = std::remove_pointer_t<decltype(dialogType)>;
            const int count = list(*std::make_unique<Dialog>())->count();
            for (int i = 0; i < count; ++i)
                out.push_back({name + QString::number(i), file, [i, list] {
                                   Dialog dlg;
                                   setDay(dlg.ui->eDateFrom, dlg.ui->eDateTo);
                                   list(dlg)->setCurrentIndex(i);
                                   dlg.btnApplyClick();
                               }});
        };
        eachEntry(static_cast<TfmReportDetail *>(nullptr), QStringLiteral("detail_"),
                  QStringLiteral("report_detail.fr3"), [](TfmReportDetail &d) { return d.ui->cbGroup1; });
        eachEntry(static_cast<TfmReportFuelMove *>(nullptr), QStringLiteral("fuelmove_"),
                  QStringLiteral("report_fuelmove.fr3"), [](TfmReportFuelMove &d) { return d.ui->cbAzs; });
        // The summary: each entry of each grouping list with the other at
        // its first, and once with both chosen.
        const int groups = TfmReportSum().ui->cbGroup1->count();
        for (int first = 0; first < groups; ++first)
            for (int second = 0; second < groups; ++second) {
                if (first > 0 && second > 0 && !(first == 1 && second == groups - 1)) continue;
                out.push_back({QStringLiteral("sum_%1_%2").arg(first).arg(second), QStringLiteral("report_sum.fr3"),
                               [first, second] {
                                   TfmReportSum dlg;
                                   setDay(dlg.ui->eDateFrom, dlg.ui->eDateTo);
                                   dlg.ui->cbGroup1->setCurrentIndex(first);
                                   dlg.ui->cbGroup2->setCurrentIndex(second);
                                   dlg.btnApplyClick();
                               }});
            }
        for (const bool journals : {false, true})
            out.push_back(
                {QStringLiteral("storage_%1").arg(journals), QStringLiteral("report_storage.fr3"), [journals] {
                     TfmReportStorage dlg;
                     dlg.ui->cbPrintDoc->setChecked(journals);
                     setDay(dlg.ui->eDateFrom, dlg.ui->eDateTo);
                     dlg.btnApplyClick();
                 }});
        // The documents of the sale of 30,50 l at 50,10: filled in, and
        // the delivery note with its optional fields left empty.
        for (const bool filled : {true, false})
            out.push_back({QStringLiteral("nakl_%1").arg(filled), QStringLiteral("nakl.fr3"), [filled] {
                               TfmFuelSaleNakl dlg;
                               dlg.Prepare(901, QVariant());
                               dlg.ui->eNo->setText(QStringLiteral("17"));
                               dlg.ui->cbOrgFrom->setCurrentIndex(1);
                               dlg.ui->cbOrgTo->setCurrentIndex(2);
                               dlg.ui->ePerson->setText(filled ? QStringLiteral("Сидоров С.С.") : QString());
                               dlg.ui->eDovNo->setText(filled ? QStringLiteral("42/1") : QString());
                               dlg.btnOkClick();
                           }});
        out.push_back({QStringLiteral("payment"), QStringLiteral("payment.fr3"), [] {
                           TfmFuelSalePayment dlg;
                           dlg.Prepare(901, QVariant());
                           dlg.ui->eNo->setText(QStringLiteral("305"));
                           dlg.ui->cbOrgFrom->setCurrentIndex(1);
                           dlg.ui->cbOrgTo->setCurrentIndex(2);
                           dlg.btnOkClick();
                       }});
        out.push_back({QStringLiteral("ttn"), QStringLiteral("ttn.fr3"), [] {
                           TfmFuelSaleTTN dlg;
                           dlg.Prepare(901, QVariant());
                           dlg.ui->eNo1->setText(QStringLiteral("АБ"));
                           dlg.ui->eNo2->setText(QStringLiteral("000123"));
                           dlg.ui->eDriver->setText(QStringLiteral("Иванов И.И."));
                           dlg.ui->cbSenderAdr->setEditText(QStringLiteral("г. Тверь, ул. Заводская, 1"));
                           dlg.btnOkClick();
                       }});
        // The page's print template is the page's to name: the run tells.
        // Each page with seven fuels, then with six: the cards page's
        // columns of fuels then make two rows alike.
        for (const int fuels : {7, 6})
            for (auto it = PageClasses().cbegin(); it != PageClasses().cend(); ++it)
                out.push_back(
                    {QStringLiteral("page%1_").arg(fuels) + it.key(), QString(), [this, fuels, make = it.value()] {
                         if (fuels == 6)
                             for (const char *table : {"FuelSale", "Tank", "Fuel"})
                                 Exec(QStringLiteral(R"(delete from "%1" where "FuelId" = 27)")
                                          .arg(QLatin1String(table)));
                         std::unique_ptr<TPageFrame> page(make(nullptr));
                         // The seeded day, whatever the page's filter offers by default.
                         if (auto *custom = dynamic_cast<TfrPageCustom *>(page.get()); custom && custom->Filter()) {
                             TfmFilter *filter = custom->Filter();
                             // The period's editors, from and to, and the boxes that switch them on.
                             const auto edits = filter->findChildren<QDateTimeEdit *>();
                             for (int k = 0; k < edits.size(); ++k) {
                                 edits[k]->setDateTime(k % 2 ? QDateTime(kDay.date(), QTime(23, 59)) : kDay);
                                 for (auto *box :
                                      edits[k]->parentWidget()->findChildren<QCheckBox *>(Qt::FindDirectChildrenOnly))
                                     box->setChecked(true);
                             }
                             filter->btnApplyClick();
                         }
                         page->Reload(true);
                         page->PrintReport();
                     }});
        return out;
    }
};

}  // namespace

TEST_F(PaperWorkbooks, EveryPaperReadsInItsWorkbook)
{
    const std::vector<Paper> all = papers();
    // The templates the papers were made from (a sale document from the
    // sale's copy, "nakl-sale901.fr3", of its template).
    QSet<QString> made;
    for (const Paper &paper : all) {
        SCOPED_TRACE(paper.name.toStdString());
        const QString pdf = kDir + u'/' + paper.name + QStringLiteral(".pdf");
        const QString book = kDir + u'/' + paper.name + QStringLiteral(".xlsx");
        for (const QString &f : {pdf, book}) QFile::remove(f);
        Shown shown;
        QString loaded;
        dialogs_.handlers.push_back([&](QDialog &d) {
            auto &preview = dynamic_cast<report::PreviewDialog &>(d);
            shown = readShown(preview.pages());
            loaded = MainReport().fileName();
            report::exportPdf(preview.pages(), pdf);
            report::exportXlsx(preview.pages(), book);
            d.accept();
        });
        paper.run();
        ASSERT_TRUE(dialogs_.handlers.empty()) << "no preview";
        EXPECT_TRUE(dialogs_.messages.empty()) << dialogs_.messageTexts().join(u'\n').toStdString();
        dialogs_.messages.clear();
        const QString from = QFileInfo(loaded).path().endsWith(QStringLiteral("perspectives/RU/default"))
                                 ? QFileInfo(loaded).fileName()
                                 : QFileInfo(loaded).baseName().section(u'-', 0, 0) + QStringLiteral(".fr3");
        made.insert(from);
        if (!paper.templateFile.isEmpty()) {
            EXPECT_EQ(from, paper.templateFile);
        }
        ASSERT_TRUE(QFile::exists(pdf) && QFile::exists(book));
        keepFirstPage(pdf, paper.name + QStringLiteral("_paper"));

        // The workbook as LibreOffice prints it.
        const QString printedDir = kDir + u'/' + paper.name + QStringLiteral("_lo");
        QDir(printedDir).removeRecursively();
        QDir().mkpath(printedDir);
        QString log;
        const QString printed = sofficeConvert(book, QStringLiteral("pdf"), printedDir, &log);
        ASSERT_FALSE(printed.isEmpty()) << log.toStdString();
        keepFirstPage(printed, paper.name + QStringLiteral("_workbook"));
        const QString printedText = pdfText(printed);
        EXPECT_FALSE(printedText.contains(QStringLiteral("##"))) << printedText.toStdString();

        // Every word and figure of the paper (its page footer aside) is in
        // the workbook's cells and in its print.
        QString paperText = plainPdfText(pdf);
        for (const QString &footer : std::as_const(shown.footerTexts)) paperText.replace(footer, QStringLiteral(" "));
        const Book cells(book);
        QSet<QString> printedWords;
        for (const QString &w : words(printedText)) printedWords.insert(w);
        QStringList notInCells, notPrinted;
        for (const QString &w : words(paperText)) {
            if (!cells.words.contains(w)) notInCells << w;
            if (!printedWords.contains(w)) notPrinted << w;
        }
        EXPECT_TRUE(notInCells.isEmpty()) << notInCells.join(u' ').toStdString();
        EXPECT_TRUE(notPrinted.isEmpty()) << notPrinted.join(u' ').toStdString();
        EXPECT_EQ(cells.hidden, 0);

        // The page footer is the sheet's: its texts print on the
        // workbook's pages, the page numbers the sheet's own.
        for (const QString &footer : std::as_const(shown.footerTexts)) {
            const QString kept = footer.section(QRegularExpression(QStringLiteral(R"(\d)")), 0, 0).trimmed();
            EXPECT_TRUE(printedText.simplified().contains(kept)) << kept.toStdString();
        }
        if (shown.footerTexts.join(u' ').contains(QStringLiteral("Страница"))) {
            EXPECT_TRUE(printedText.contains(QStringLiteral("Страница 1 из %1").arg(pdfPages(printed))))
                << printedText.toStdString();
        }

        // Each line the paper's first page draws under a field stands in
        // the workbook apart from the frames below it (a line under an
        // empty field above a table is not lost in the table's frame).
        EXPECT_EQ(freeUnderlines(book), shown.underlines);

        // Every header line of the paper's first page is a row of the
        // workbook, as many times as the page shows it.
        for (const QStringList &line : std::as_const(shown.headerLines))
            EXPECT_EQ(cells.count(line), int(shown.headerLines.count(line))) << line.join(u" | ").toStdString();
        // The print titles are the header rows of the paper's table: of
        // its one table, or of none or the last of several.
        QSet<QString> tables;
        for (const QList<QStringList> &t : std::as_const(shown.tables)) {
            QString key;
            for (const QStringList &l : t) key += l.join(u'|') + u'\n';
            tables.insert(key);
        }
        const auto [first, last] = printTitles(book);
        QList<QStringList> titleRows;
        for (int r = first; first > 0 && r <= last; ++r) titleRows << cells.row(r);
        if (tables.size() == 1) {
            EXPECT_EQ(titleRows, shown.tables.front());
        } else if (first > 0) {
            EXPECT_EQ(titleRows, shown.tables.back());
        }
        // Stored as the paper shows them: no binary remainder.
        const QString sheetXml =
            QString::fromUtf8(xlsx::ooxml::readZip(book).value(QStringLiteral("xl/worksheets/sheet1.xml")));
        static const QRegularExpression value(QStringLiteral(R"(<v>([^<]*)</v>)"));
        for (auto it = value.globalMatch(sheetXml); it.hasNext();) {
            const QString v = it.next().captured(1);
            EXPECT_EQ(QString::number(v.toDouble(), 'g', 15), v);
        }
        // As many pages as the paper, or fewer.
        EXPECT_LE(pdfPages(printed), shown.pages);
    }
    // Every template the program ships makes one of the papers.
    for (const QString &file : QDir(QStringLiteral(SOURCE_DIR "/data/perspectives/RU/default"))
                                   .entryList({QStringLiteral("*.fr3")}, QDir::Files))
        EXPECT_TRUE(made.contains(file)) << file.toStdString() << " is made by no paper";
}
