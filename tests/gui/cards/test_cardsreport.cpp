#include "tests/gui/cards/cardsfixture.h"

#include "pages/UfmPageCard_Filter.h"
#include "pages/pageoutput.h"
#include "platform/report/export.h"
#include "platform/report/preview.h"
#include "reports/pageoutputhooks.h"
#include "tests/unit/report/tools.h"

#include <QCheckBox>
#include <QDir>
#include <QJsonObject>

namespace {

class CardsReport : public CardsTest {
protected:
    void SetUp() override
    {
        CardsTest::SetUp();
        InstallPageOutputHooks();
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
        PagePrintHook() = nullptr;
        PageExportHook() = nullptr;
        CardsTest::TearDown();
    }
    QString Artefact(const QString &name)
    {
        QDir().mkpath(QStringLiteral(ARTEFACT_DIR));
        return QStringLiteral(ARTEFACT_DIR "/") + name;
    }
};

TEST_F(CardsReport, PrintedReportReadBackWithPdftotext)
{
    const QString pdf = Artefact(QStringLiteral("cards_report.pdf"));
    QFile::remove(pdf);
    dialogs_.handlers.push_back([&](QDialog &dlg) {
        auto &preview = dynamic_cast<report::PreviewDialog &>(dlg);
        dialogs_.fileNames.push_back(pdf);
        preview.exportTo(report::ExportFormat::Pdf);
        dlg.accept();
    });
    Page().PrintReport();
    ASSERT_TRUE(dialogs_.unhandledDialogs.isEmpty());
    const QString text = pdfText(pdf);
    // The fuel names in the titles, every card, its volumes and the sums.
    // (The narrow title cells wrap "Остаток" above the fuel name.)
    const QString titles = text.section(QStringLiteral("Описание"), 0, 0).right(400) +
                           text.section(QStringLiteral("Описание"), 1).section(QStringLiteral("00-00"), 0, 0);
    for (const QString &name : {QStringLiteral("А-92"), QStringLiteral("Взято ДТ"), QStringLiteral("Взято Газ")})
        EXPECT_TRUE(titles.contains(name)) << name.toStdString() << '\n' << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("[fuel"))) << text.toStdString();
    for (const CardRow &c : cards_) EXPECT_TRUE(text.contains(c.no)) << c.no.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Итого: записей 8"))) << text.toStdString();
    // Card 102: 70 l of А-92 left, 380 l of ДТ; 50 and 170 taken.
    const QString row102 = text.section(QStringLiteral("00000000000B"), 1).section(u'\n', 0, 0);
    EXPECT_EQ(row102.simplified().replace(u',', u'.'),
              QStringLiteral("Альфа Владелец 102 Автомобиль 2 70.00 50.00 380.00 170.00 0.00 12.50"))
        << row102.toStdString();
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
    // The header cells name the fuels in fuel-number order.
    EXPECT_EQ(cellOf(cells, "E5").value("value").toString(), QStringLiteral("Остаток А-92"));
    EXPECT_EQ(cellOf(cells, "F5").value("value").toString(), QStringLiteral("Взято А-92"));
    EXPECT_EQ(cellOf(cells, "G5").value("value").toString(), QStringLiteral("Остаток ДТ"));
    EXPECT_EQ(cellOf(cells, "H5").value("value").toString(), QStringLiteral("Взято ДТ"));
    EXPECT_EQ(cellOf(cells, "J5").value("value").toString(), QStringLiteral("Взято Газ"));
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
    EXPECT_EQ(cellOf(cells, "H5").value("value").toString(), QStringLiteral("Взято ДТ"));
    // The third fuel's title is the blank parameter, its cells empty.
    EXPECT_EQ(cellOf(cells, "J5").value("value").toString().trimmed(), QStringLiteral("Взято"));
    for (const QJsonObject &c : cells) {
        const QString ref = c.value("cell").toString();
        if (ref.startsWith(u'I') || ref.startsWith(u'J')) {
            EXPECT_TRUE(ref.mid(1).toInt() <= 5 || c.value("value").toString().startsWith(u'='))
                << ref.toStdString() << ' ' << c.value("value").toString().toStdString();
        }
    }
    QFile::remove(dialogs_.openedDocuments[0]);
}

}  // namespace
