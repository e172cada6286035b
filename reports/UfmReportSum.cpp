#include "reports/UfmReportSum.h"

#include "core/dbutils.h"
#include "core/globals.h"
#include "core/localize.h"
#include "platform/db/dataset.h"
#include "platform/db/query.h"
#include "platform/grid/memtable.h"
#include "platform/report/dbrows.h"
#include "platform/report/report.h"
#include "platform/text/textcut.h"
#include "reports/UfrReportFilter.h"
#include "reports/reportUtils.h"
#include "reports/reportcolumns.h"

#include "ui_UfmReportSum.h"

#include <map>

namespace {

const char *const kSelect =
    R"(select @ga as ga, @gb as gb, f."FuelId", f."FuelName", sum(fs."Volume") as volume,)"
    R"( sum(fs."Money") as money from "FuelSale" fs left join "Fuel" f on f."FuelId" = fs."FuelId")"
    R"( join "Organization" org on org."OrgId" = fs."OrgId" join "Azs" a on a."AzsId" = fs."AzsId")"
    R"( left join "Auto" au on au."AutoId" = fs."AutoId")"
    R"( left join "CardTransaction" t on t."TransId" = fs."CardTransId" left join "Card" c on c."CardId" = t."CardId")"
    R"( where fs."Date" >= :dateFrom and fs."Date" <= :dateTo and @wh)"
    R"( group by 1, 2, f."FuelId", f."FuelName" order by 1, 2)";

const QStringList kStems = {QStringLiteral("fuel"), QStringLiteral("fuel_name")};
// The memory table's group texts hold 50 characters.
constexpr qsizetype kGroupLength = 50;

}  // namespace

QString GetGroupExpression(int Key)
{
    switch (Key) {
    case 1: return QStringLiteral(R"(upper(c."Owner"))");
    case 2: return QStringLiteral(R"(upper(c."Description"))");
    case 3: return QStringLiteral(R"(upper(a."Name"))");
    case 4: return QStringLiteral(R"(au."Number")");
    case 5: return QStringLiteral(R"(upper(org."Name"))");
    default: return QStringLiteral("1");
    }
}

TfmReportSum::TfmReportSum(QWidget *parent)
    : TfmReportDialog(QStringLiteral("report_sum.fr3"), parent), ui(std::make_unique<Ui::fmReportSum>())
{
    ui->setupUi(this);
    FillGroups(ui->cbGroup1);
    FillGroups(ui->cbGroup2);
    ui->cbGroup1->setCurrentIndex(ui->cbGroup1->findData(3));
    ui->cbGroup2->setCurrentIndex(ui->cbGroup2->findData(-1));
    dataset = std::make_unique<db::DataSet>(trSelect());
    dataset->setSelectSql(QString::fromUtf8(kSelect));
    mem = std::make_unique<grid::MemTable>();
    FRows = std::make_unique<report::DataSetRows>(*mem);
    AddRows(QStringLiteral("tbl_rpt_sum"), FRows.get());
    InitReport(ui->eDateFrom, ui->eDateTo, QDate::currentDate(), ui->btnApply, ui->btnCancel);
    ui->frFilter->FillLists(trSelect());
}

TfmReportSum::~TfmReportSum() = default;

void TfmReportSum::FillGroups(QComboBox *box)
{
    const std::pair<const char *, int> entries[] = {{"-", -1},
                                                    {"Организация", 5},
                                                    {"АЗС", 3},
                                                    {"Владелец карты", 1},
                                                    {"Описание карты", 2},
                                                    {"Номер автомобиля", 4}};
    for (const auto &[caption, key] : entries) box->addItem(QString::fromUtf8(caption), key);
}

QString TfmReportSum::GroupCaption(int Key) const
{
    const int i = ui->cbGroup1->findData(Key);
    return i >= 0 ? ui->cbGroup1->itemText(i) : QString();
}

void TfmReportSum::ReadFuels()
{
    // Read at every run: a fuel added while the dialog is open gets its column.
    FFuelIds.clear();
    FFuelNames.clear();
    db::Query q(trSelect(),
                QStringLiteral(R"(select f."FuelId", f."FuelNo", f."FuelName" from "Fuel" f order by f."FuelNo")"));
    q.open();
    while (q.next()) {
        FFuelIds << q.record().value(0);
        FFuelNames << textcut::shownName(q.record().value(2).toString());
    }
    q.close();
}

void TfmReportSum::OpenData()
{
    dataset->close();
    mem->close();
    ReadFuels();

    const auto keyOf = [](const QComboBox *box) {
        const QVariant v = box->currentData();
        return v.isValid() ? v.toInt() : -1;
    };
    FGroup1 = keyOf(ui->cbGroup1);
    FGroup2 = keyOf(ui->cbGroup2);
    if (FGroup2 == FGroup1) FGroup2 = -1;
    if (FGroup1 == -1) std::swap(FGroup1, FGroup2);

    TSqlConditions filter;
    ui->frFilter->BuildConditions(filter);
    dataset->setMacro(QStringLiteral("wh"), QStringLiteral("1=1") + filter.Text());
    dataset->setMacro(QStringLiteral("ga"), GetGroupExpression(FGroup1));
    dataset->setMacro(QStringLiteral("gb"), GetGroupExpression(FGroup2));
    filter.Bind(*dataset);
    dataset->setParam(QStringLiteral("dateFrom"), PeriodFrom());
    dataset->setParam(QStringLiteral("dateTo"), PeriodTo());
    dataset->open();

    // Column of each fuel; an issue of a fuel the list does not hold gets
    // a column of its own rather than another fuel's.
    std::map<qint64, int> column;
    for (int i = 0; i < FFuelIds.size(); ++i) column[FFuelIds[i].toLongLong()] = i + 1;
    int unknownColumn = 0;
    for (int r = 0; r < dataset->rowCount(); ++r) {
        const QVariant id = dataset->row(r).value(QStringLiteral("FuelId"));
        if (id.isNull() || !column.count(id.toLongLong())) {
            unknownColumn = int(FFuelIds.size()) + 1;
            FFuelIds << QVariant();
            FFuelNames << Translate(QStringLiteral("Вид топлива не указан"));
            break;
        }
    }

    mem->clearFields();
    mem->addField(QStringLiteral("group1"), grid::FieldType::String);
    mem->addField(QStringLiteral("group2"), grid::FieldType::String);
    for (int n = 1; n <= FFuelIds.size(); ++n) mem->addField(QStringLiteral("fuel%1").arg(n), grid::FieldType::Float);
    mem->addField(QStringLiteral("money"), grid::FieldType::Float);
    // The first grouping's whole text: the template's subtotals part on it
    // as the rows do, not on the cut name.
    mem->addField(QStringLiteral("group1_key"), grid::FieldType::String);
    mem->open();
    mem->emptyTable();

    QString prev1, prev2;
    for (int r = 0; r < dataset->rowCount(); ++r) {
        const db::Record &row = dataset->row(r);
        // A grouping not chosen reads "1" in the statement; it prints as
        // nothing. With no grouping at all the one line is the period's.
        // Rows part where their whole texts do: two names alike in their
        // first 50 characters are two groups, printed cut alike.
        const QString g1 = FGroup1 > -1 ? row.value(QStringLiteral("GA")).toString() : RangeText();
        const QString g2 = FGroup2 > -1 ? row.value(QStringLiteral("GB")).toString() : QString();
        if (r == 0 || g1 != prev1 || g2 != prev2) {
            if (r > 0) mem->post();
            mem->append();
            mem->setValue(QStringLiteral("group1"), FGroup1 > -1 ? textcut::cutName(g1, kGroupLength) : g1);
            mem->setValue(QStringLiteral("group2"), textcut::cutName(g2, kGroupLength));
            mem->setValue(QStringLiteral("group1_key"), g1);
            prev1 = g1;
            prev2 = g2;
        }
        const QVariant id = row.value(QStringLiteral("FuelId"));
        const int n = id.isNull() || !column.count(id.toLongLong()) ? unknownColumn : column[id.toLongLong()];
        const QString field = QStringLiteral("fuel%1").arg(n);
        mem->setValue(field, mem->value(field).toDouble() + row.value(QStringLiteral("VOLUME")).toDouble());
        mem->setValue(QStringLiteral("money"),
                      mem->value(QStringLiteral("money")).toDouble() + row.value(QStringLiteral("MONEY")).toDouble());
    }
    // A period without a fill is an empty report, not a failure.
    if (dataset->rowCount() > 0) {
        mem->post();
        mem->first();
    }

    // A second grouping not chosen has no column, rather than one of "-".
    // The table runs to the right margin whatever the fuels leave over:
    // the names get the room.
    RepeatTemplateColumn(kStems, int(FFuelIds.size()),
                         FGroup2 > -1 ? QStringList() : QStringList{QStringLiteral("group2_caption")}, true);
}

QVariant TfmReportSum::GetValue(const QString &name)
{
    if (name == u"flt_range")
        return RangeText();
    else if (name == u"group_count")
        return int(FGroup1 > -1) + int(FGroup2 > -1);
    else if (name == u"group1")
        return FGroup1 > -1 ? GroupCaption(FGroup1) : QStringLiteral("-");
    else if (name == u"group2")
        return FGroup2 > -1 ? GroupCaption(FGroup2) : QStringLiteral("-");
    // The memory table's fields group1 and group2 hide the variables of
    // those names from a template: it reads these.
    else if (name == u"group1_caption")
        return FGroup1 > -1 ? GroupCaption(FGroup1) : Translate(QStringLiteral("Период"));
    else if (name == u"group2_caption")
        return FGroup2 > -1 ? GroupCaption(FGroup2) : QStringLiteral("-");
    else if (name == u"fuel_count")
        return int(FFuelIds.size());
    else if (name.startsWith(u"fuel_name") || (name.startsWith(u"fuel") && name.size() > 4 && name.at(4).isDigit())) {
        bool ok = false;
        const int n = name.mid(name.startsWith(u"fuel_name") ? 9 : 4).toInt(&ok);
        if (ok && n >= 1 && n <= FFuelNames.size()) return FFuelNames[n - 1];
    } else
        return ui->frFilter->GetValue(name);
    return {};
}
