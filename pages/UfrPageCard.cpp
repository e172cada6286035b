#include "pages/UfrPageCard.h"

#include "platform/db/query.h"

#include <QSet>

#include "core/card.h"
#include "core/cardread.h"
#include "core/localize.h"
#include "core/mainservices.h"
#include "pages/UfmPageCard_Filter.h"
#include "platform/base/exception.h"
#include "platform/grid/datasetmodel.h"
#include "platform/grid/displayformat.h"
#include "platform/grid/grid.h"
#include "platform/grid/titleheader.h"
#include "platform/ini/inifile.h"
#include "platform/text/textcut.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QRegularExpression>

TfrPageCard *CardsPage = nullptr;

namespace {

const QString kCustom = QStringLiteral("custom");
const QString kLim = QStringLiteral("lim");
const QString kOut = QStringLiteral("out");
const QColor kRed(0xFF, 0x71, 0x71);
constexpr int kTemplateFuels = 10;  // the workbook's parameters "fuel1".."fuel10"
constexpr int kFuelWidth = 60;      // a per-fuel column at least
const QString kFuelFormat = QStringLiteral(",#");
constexpr int kFuelTitleLines = 2;  // a fuel's name wraps onto as many

// "lim" or "out" followed by a fuel's position from 1; 0 for other fields.
int FuelColumnNo(const QString &field, const QString &prefix)
{
    if (!field.startsWith(prefix, Qt::CaseInsensitive)) return 0;
    bool ok = false;
    const int n = field.mid(prefix.size()).toInt(&ok);
    return ok && n > 0 ? n : 0;
}

bool IsFuelColumn(const grid::Column &column)
{
    return FuelColumnNo(column.field, kLim) > 0 || FuelColumnNo(column.field, kOut) > 0;
}

grid::Column FuelColumn(const QString &field, const QString &group, const QString &fuel, int width)
{
    grid::Column c = grid::makeColumn(field, group + u'|' + fuel, width);
    c.displayFormat = kFuelFormat;
    c.footerKind = grid::FooterKind::Sum;
    c.footerFormat = kFuelFormat;
    return c;
}

// The default widths of the fuels' columns, one per fuel, for both of its
// columns: `minimum` at least, its name whole on two lines at most, and each
// group title whole on one line over its columns, the room it lacks shared
// by the fuels.
QVector<int> FuelWidths(const QFontMetrics &fm, const QStringList &fuels, const QStringList &groups, int minimum)
{
    QVector<int> widths;
    int total = 0;
    for (const QString &fuel : fuels) {
        widths << grid::TitleHeader::cellWidth(fm, fuel, kFuelTitleLines, minimum);
        total += widths.last();
    }
    int group = 0;
    for (const QString &title : groups) group = qMax(group, grid::TitleHeader::cellWidth(fm, title, 1));
    if (!widths.isEmpty() && total < group) {
        const int lack = group - total, each = (lack + int(widths.size()) - 1) / int(widths.size());
        for (int &w : widths) w += each;
    }
    return widths;
}

// The delete question: the first "%s" takes the number, the second the
// owner; the texts are put in as they are, never read as a format. A card
// without an owner leaves out the brackets around the owner's place
// ("(владелец: %s)") with the blank before them, rather than ask about
// "(владелец: )".
QString DeleteQuestion(QString format, const QString &cardNo, const QString &owner)
{
    const QLatin1String place("%s");
    if (owner.trimmed().isEmpty()) {
        const qsizetype second = format.indexOf(place, format.indexOf(place) + 2);
        const qsizetype open = second < 0 ? -1 : format.lastIndexOf(QLatin1Char('('), second);
        const qsizetype close = second < 0 ? -1 : format.indexOf(QLatin1Char(')'), second);
        if (open >= 0 && close > second && !format.mid(open, second - open).contains(QLatin1Char(')'))) {
            qsizetype from = open;
            while (from > 0 && format.at(from - 1).isSpace()) --from;
            format.remove(from, close + 1 - from);
        }
    }
    QString result;
    int from = 0, filled = 0;
    for (qsizetype at = format.indexOf(place); at >= 0 && filled < 2; at = format.indexOf(place, from)) {
        result += format.mid(from, at - from) + (filled++ == 0 ? cardNo : owner);
        from = int(at + 2);
    }
    return result + format.mid(from);
}

}  // namespace

TPageLayout TfrPageCard::Layout()
{
    TPageLayout l;
    l.Name = QStringLiteral("frPageCard");
    // Replaced by the per-fuel select at the first reload.
    l.SelectSql =
        QStringLiteral(R"(select c."CardId" as id from "Card" c /*where c."CardId" > 0 @wh @period order by @sort*/)");
    l.Table = QStringLiteral("Card");
    l.DeleteSql = QStringLiteral("DELETE FROM\r\n \"Card\"\r\nWHERE\r\n  \"CardId\" = :\"OLD_Id\"");
    l.KeyField = QStringLiteral("id");
    grid::Column enabled = grid::makeColumn(QStringLiteral("Enabled"), QStringLiteral(" "), 22).sortable();
    enabled.alignment = Qt::AlignCenter;
    // The grid draws no check boxes: a ticked or empty box as text.
    enabled.displayFormat = QStringLiteral("☑;☑;☐");
    l.Columns = {
        enabled,
        grid::makeColumn(QStringLiteral("CardNo"), QStringLiteral("Карта"), 106)
            .sortable(grid::SortMarker::Up)
            .withFooter(grid::FooterKind::Count, QStringLiteral("Записей:  0")),
        grid::makeColumn(QStringLiteral("OrgName"), QStringLiteral("Организация"), 127).sortable(),
        grid::makeColumn(QStringLiteral("Owner"), QStringLiteral("Владелец"), 130)
            .sortable()
            .withFooter(grid::FooterKind::Text, {}, QStringLiteral("Итого:")),
        grid::makeColumn(QStringLiteral("Description"), QStringLiteral("Описание"), 126).sortable(),
    };
    // @period: the period of the per-fuel taken volumes; @wh: the cards.
    const auto card = [](const char *expr) { return TFilterField{QString::fromUtf8(expr)}; };
    l.FilterFields = {
        {QStringLiteral("Date"), {QStringLiteral(R"(t."Date")"), {}, QStringLiteral("period")}},
        // "Enabled" 1 and 0 are the keys 1 and 2 of the status entries.
        {QStringLiteral("Enabled"), card(R"((2 - c."Enabled"))")},
        {QStringLiteral("CardNo"), card(R"(c."CardNo")")},
        {QStringLiteral("Org"), card(R"(o."OrgId")")},
        {QStringLiteral("Owner"), card(R"(c."Owner")")},
        {QStringLiteral("Description"), card(R"(c."Description")")},
        // The chosen terminal is one the card has a limit for.
        {QStringLiteral("Terminal"),
         {{},
          QStringLiteral(R"(exists (select 1 from "ExistsCardLimitForTerminal"(c."CardId", cast(? as integer)) )"
                         R"(where "exists" = 1))")}},
    };
    l.SortExpressions = {
        {QStringLiteral("Enabled"), {QStringLiteral(R"(c."Enabled")")}},
        {QStringLiteral("CardNo"), {QStringLiteral(R"(upper(c."CardNo"))")}},
        {QStringLiteral("OrgName"), {QStringLiteral(R"(upper(o."Name"))")}},
        {QStringLiteral("Owner"), {QStringLiteral(R"(upper(c."Owner"))")}},
        {QStringLiteral("Description"),
         {QStringLiteral(R"(upper(c."Description"))"), QStringLiteral(R"(upper(c."CardNo"))")}},
    };
    l.ReportName = QStringLiteral("cards");
    l.ReportDataSetName = QStringLiteral("tbl_card");
    l.FilterClass = FilterClassOf<TfmPageCardFilter>();
    // Offers the record actions; add and edit open the card window instead.
    l.EditFormClass = [](db::DataSet &, QWidget *) -> TfmTblEdit * {
        throw Exception(QStringLiteral("Cards are edited in the card window"));
    };
    return l;
}

TfrPageCard::TfrPageCard(QWidget *owner) : TfrPageCustom(owner, Layout()), FFuels(MainServices().trSelect())
{
    FFuels.setSelectSql(QStringLiteral(R"(select "FuelId", "FuelNo", "FuelName" from "Fuel" order by "FuelNo")"));
    dataset.addObserver(&FRowsObserver);
    Model()->setCellStyleHook([](const grid::CellContext &cell, grid::CellStyle &style) {
        if (cell.record && RowIsRed(*cell.record, CardClockNow())) style.background = kRed;
    });
}

TfrPageCard::~TfrPageCard()
{
    dataset.removeObserver(&FRowsObserver);
    if (FPrepared) RemoveCardReadListener({this, &TfrPageCard::LocateCard});
    if (CardsPage == this) CardsPage = nullptr;
}

bool TfrPageCard::RowIsRed(const db::Record &Row, const QDateTime &Now)
{
    if (Row.value(QStringLiteral("Enabled")).toInt() == 0) return true;
    const QDate expire = Row.asDate(QStringLiteral("Expire"));
    // The card rules disable a card from the first instant of its expiry
    // day; no expiry counts as the earliest day.
    return !expire.isValid() || Now.date() >= expire;
}

void TfrPageCard::PrepareDataSet()
{
    TfrPageCustom::PrepareDataSet();
    CardsPage = this;
    FCards.clear();
    AddCardReadListener({this, &TfrPageCard::LocateCard});
    const QString unset = QStringLiteral("???");
    FLimitTitle = FIni->readString(kCustom, QStringLiteral("fieldEnabledFuelPrefix"), unset);
    FSoldTitle = FIni->readString(kCustom, QStringLiteral("fieldSaledFuelPrefix"), unset);
    FDeleteConfirmFmt = FIni->readString(kCustom, QStringLiteral("cardDeleteConfirm"), unset);
    FFuelNames.clear();
    RebuildFuelColumns();
}

void TfrPageCard::openFuels()
{
    if (!FFuels.isOpen()) FFuels.open();
}

void TfrPageCard::RebuildFuelColumns()
{
    if (!FPrepared) {
        // Prepares, which rebuilds.
        Reload(false);
        return;
    }
    dataset.close();
    FFuels.close();
    QVector<grid::Column> columns = Model()->columns();
    for (int i = int(columns.size()) - 1; i >= 0; --i)
        if (IsFuelColumn(columns[i])) columns.removeAt(i);

    openFuels();
    FFuelNames.clear();
    QString select =
        QStringLiteral(R"(select c."CardId" as id, c."CardNo", o."OrgId", o."Name" as "OrgName", c."Type", )"
                       R"(c."Enabled", c."Pin", c."Owner", c."Description", c."Expire")");
    QString joins = QStringLiteral(R"(left join "Organization" o on  o."OrgId" = c."OrgId" )");
    QVector<grid::Column> limits, taken;
    for (int r = 1; r <= FFuels.rowCount(); ++r)
        FFuelNames << textcut::shownName(FFuels.row(r - 1).asString(QStringLiteral("FuelName")));
    const QFontMetrics titleMetrics(Grid()->titleHeader()->font());
    // The widest figure a fuel's column shows is an unlimited limit's rest;
    // the footer's sum shrinks its font where it needs more.
    const int figure = Grid()->cellWidth(grid::formatFloat(kFuelFormat, kUnlimitedVolume));
    const QVector<int> widths =
        FuelWidths(titleMetrics, FFuelNames, {FLimitTitle, FSoldTitle}, qMax(kFuelWidth, figure));
    bool wraps = false;
    for (int r = 1; r <= FFuels.rowCount(); ++r) {
        const db::Record &fuel = FFuels.row(r - 1);
        const QString &name = FFuelNames.at(r - 1);
        const int width = widths.at(r - 1);
        wraps = wraps || grid::TitleHeader::cellWidth(titleMetrics, name, 1) > width;
        const QString alias = QStringLiteral("m%1").arg(r);
        // The remaining volume is worked out from the card's limits after
        // the rows are read; the select only makes room for it.
        select += QStringLiteral(R"(,cast(null as double precision) as "lim%1")").arg(r);
        select += QStringLiteral(R"(,cast(%1."Volume" as double precision)  as "out%2")").arg(alias).arg(r);
        joins += QStringLiteral(
                     "\r\nleft join (select t.\"CardId\", sum(t.\"Volume\") as \"Volume\"\r\n"
                     "  from   \"CardTransaction\" t\r\n"
                     "     where t.\"FuelId\" = %1 @period\r\n"
                     "         group by t.\"CardId\") %2\r\n"
                     "on  %2.\"CardId\" = c.\"CardId\"\r\n")
                     .arg(fuel.asInteger(QStringLiteral("FuelId")))
                     .arg(alias);
        limits << FuelColumn(kLim + QString::number(r), FLimitTitle, name, width);
        taken << FuelColumn(kOut + QString::number(r), FSoldTitle, name, width);
    }
    // Templates name the columns of up to ten fuels; the ones this site
    // lacks are there, empty, so a template made for more fuels still fills.
    for (int r = FFuels.rowCount() + 1; r <= kTemplateFuels; ++r)
        select +=
            QStringLiteral(R"(,cast(null as double precision) as "lim%1",cast(null as double precision) as "out%1")")
                .arg(r);
    columns << limits << taken;
    FSQLTemplate = select + QStringLiteral("\r\n from \"Card\" c\r\n") + joins +
                   QStringLiteral("\r\nwhere c.\"CardId\" > 0 @wh \r\norder by @sort");
    // A name that does not fit its column on one line takes a second.
    Grid()->setOwnTitleLines(wraps ? kFuelTitleLines : 1);
    Model()->setColumns(columns);
    LoadColumnWidths();
    Reload(true);
}

void TfrPageCard::RowsObserver::dataSetChanged(db::DataSet &, const db::DataSetChange &change)
{
    if (change.kind == db::DataSetChange::Kind::Reset) page.rowsReset();
}

void TfrPageCard::rowsReset()
{
    if (!dataset.isOpen()) {
        datasetAfterClose();
        return;
    }
    try {
        datasetCalcFields();
    } catch (...) {
        datasetAfterClose();
        throw;
    }
}

void TfrPageCard::datasetAfterClose() { FCards.clear(); }

TCard &TfrPageCard::CardAt(int Row)
{
    if (size_t(Row) >= FCards.size()) FCards.resize(size_t(Row) + 1);
    std::unique_ptr<TCard> &card = FCards[size_t(Row)];
    const db::Record &record = dataset.row(Row);
    // A card is made once per row and kept while the rows stay; another
    // card at that row replaces it.
    if (!card || card->Id != record.asInteger(QStringLiteral("id")))
        card = std::make_unique<TCard>(record, MainServices().trSelect(), CardClockNow());
    return *card;
}

void TfrPageCard::datasetCalcFields()
{
    openFuels();
    QVector<QPair<int, int>> limitFields;  // field index, "FuelId"
    const db::Fields &fields = dataset.fields();
    for (int i = 0; i < int(fields.size()); ++i)
        if (const int n = FuelColumnNo(fields[size_t(i)].name, kLim); n > 0 && n <= FFuels.rowCount())
            limitFields.append({i, FFuels.row(n - 1).asInteger(QStringLiteral("FuelId"))});
    // A card without limits has nothing left of any fuel: only the cards
    // that have limits are read one by one, so that a site of many cards
    // imported without limits opens at once.
    QSet<int> limited;
    for (const db::Record &r :
         db::selectAll(MainServices().trSelect(), QStringLiteral(R"(select distinct "CardId" from "CardLimits")")))
        limited.insert(r.asInteger(QStringLiteral("CardId")));
    for (int row = 0; row < dataset.rowCount(); ++row) {
        // The data set has no calculated fields: the values go into the
        // rows it holds, which are read again at every reopen.
        auto &record = const_cast<db::Record &>(dataset.row(row));
        if (!limited.contains(record.asInteger(QStringLiteral("id")))) {
            for (const auto &limit : limitFields) record.setValue(limit.first, 0.0);
            continue;
        }
        const TCard &card = CardAt(row);
        for (const auto &[field, fuelId] : limitFields) record.setValue(field, card.GetRest(fuelId));
    }
    Model()->updateFooters();
    Grid()->viewport()->update();
}

void TfrPageCard::acAddExecute()
{
    if (HasMainServices() && MainServices().Links.ShowCard) MainServices().Links.ShowCard(QString(), this);
}

void TfrPageCard::acEditExecute()
{
    if (!HasMainServices() || !MainServices().Links.ShowCard) return;
    if (dataset.isOpen() && dataset.currentRow() >= 0)
        MainServices().Links.ShowCard(dataset.record().asString(QStringLiteral("CardNo")), this);
}

void TfrPageCard::acDelExecute()
{
    if (dataset.isOpen() && dataset.currentRow() >= 0)
        FDeleteConfirm = DeleteQuestion(FDeleteConfirmFmt, dataset.record().asString(QStringLiteral("CardNo")),
                                        dataset.record().asString(QStringLiteral("Owner")));
    TfrPageCustom::acDelExecute();
}

void TfrPageCard::PrepareExcelReport(TPageOutput &Output)
{
    TfrPageCustom::PrepareExcelReport(Output);
    FFuels.close();
    openFuels();
    const int first = int(Output.Parameters.size());
    for (int i = 0; i <= 10; ++i) Output.Parameters.append({QStringLiteral("fuel%1").arg(i), QStringLiteral(" ")});
    // "fuel0" stays blank; the workbook has room for ten fuels and leaves
    // out the columns of those the site does not have.
    for (int r = 1; r <= qMin(kTemplateFuels, FFuels.rowCount()); ++r)
        Output.Parameters[first + r].second =
            textcut::shownName(FFuels.row(r - 1).asString(QStringLiteral("FuelName")));
    // The grid's titles over the fuels' names, from the page file.
    Output.Parameters.append({QStringLiteral("fieldEnabledFuelPrefix"), FLimitTitle});
    Output.Parameters.append({QStringLiteral("fieldSaledFuelPrefix"), FSoldTitle});
}

void TfrPageCard::PreparePrintReport(TPageOutput &Output)
{
    // One remaining and one taken column for each fuel there is, as the
    // grid shows them.
    Output.RepeatStems = {kLim, kOut, QStringLiteral("fuel")};
    Output.RepeatCount = int(FFuelNames.size());
}

QVariant TfrPageCard::ReportGetValue(const QString &VarName)
{
    // The grid's titles over the fuels' names, from the page file.
    if (VarName == u"fieldEnabledFuelPrefix") return FLimitTitle;
    if (VarName == u"fieldSaledFuelPrefix") return FSoldTitle;
    if (VarName.compare(QLatin1String("fuelCount"), Qt::CaseInsensitive) == 0) return int(FFuelNames.size());
    if (VarName.startsWith(QLatin1String("fuel"), Qt::CaseInsensitive)) {
        // The whole number after "fuel", so "fuel10" is the tenth fuel;
        // anything else there is an empty value, not a stopped report.
        bool ok = false;
        const QString digits = VarName.mid(4);
        const int d = digits.toInt(&ok);
        if (!ok || digits.isEmpty() || !digits.at(0).isDigit()) return QString();
        return d >= 1 && d <= FFuelNames.size() ? FFuelNames.at(d - 1) : QStringLiteral("?");
    }
    return TfrPageCustom::ReportGetValue(VarName);
}

void TfrPageCard::LocateCard(const QString &CardNo, bool &)
{
    if (!dataset.isOpen()) return;
    const auto locateExact = [this, &CardNo] {
        for (int row = 0; row < dataset.rowCount(); ++row)
            if (dataset.row(row).asString(QStringLiteral("CardNo")) == CardNo) {
                dataset.setCurrentRow(row);
                return true;
            }
        return false;
    };
    if (locateExact()) return;
    auto *filter = static_cast<TfmPageCardFilter *>(Filter());
    if (filter->eCardNo->text().isEmpty()) return;
    filter->eCardNo->clear();
    filter->btnClearClick();
    filter->btnApplyClick();
    locateExact();
}
