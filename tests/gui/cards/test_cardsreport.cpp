#include "tests/gui/cards/cardsfixture.h"

#include "pages/UfmPageCard_Filter.h"
#include "pages/pageoutput.h"
#include "platform/db/query.h"
#include "platform/db/transaction.h"
#include "platform/grid/datasetmodel.h"
#include "platform/report/export.h"
#include "platform/report/preview.h"
#include "reports/pageoutputreport.h"
#include "tests/unit/report/tools.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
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
        QProcess::execute(QStringLiteral("pdftoppm"),
                          {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-f"),
                           QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"), pdf, Artefact(name)});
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
    // grid's titles; the columns of the seven fuels the site lacks are hidden.
    EXPECT_EQ(cellOf(cells, "E5").value("value").toString(), QStringLiteral("Остаток, л А-92"));
    EXPECT_EQ(cellOf(cells, "F5").value("value").toString(), QStringLiteral("Заправлено, л А-92"));
    EXPECT_EQ(cellOf(cells, "G5").value("value").toString(), QStringLiteral("Остаток, л ДТ"));
    EXPECT_EQ(cellOf(cells, "H5").value("value").toString(), QStringLiteral("Заправлено, л ДТ"));
    EXPECT_EQ(cellOf(cells, "J5").value("value").toString(), QStringLiteral("Заправлено, л Газ"));
    EXPECT_EQ(HiddenColumns(cells),
              QStringList({"K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X"}));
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
    // No column for a third fuel: from I on every fuel column is hidden.
    QStringList lacking;
    for (int c = 9; c <= 24; ++c) lacking << QString(QChar(u'A' + c - 1));
    EXPECT_EQ(HiddenColumns(cells), lacking);
    QFile::remove(dialogs_.openedDocuments[0]);
}

}  // namespace
