/*
 * Implements the filter panel the issue reports share. FillLists limits each typed field to its
 * database column and fills the pick lists. BuildConditions turns the current choices into
 * conditions on the aliases c, org, a and au, which the summary report's statement joins. GetValue
 * gives a template the printed form of each filter. The summary dialog calls FillLists once from
 * its constructor and BuildConditions at every run, so the lists are read once while the
 * conditions follow each change.
 */
#include "reports/UfrReportFilter.h"

#include "core/dbutils.h"
#include "core/localize.h"
#include "core/widgets/listfillers.h"
#include "platform/grid/textguard.h"

#include "ui_UfrReportFilter.h"

namespace {

// Returns the text without surrounding blanks and writes it back only when trimming changed it, so
// the edit shows exactly what the condition matched.
QString TrimmedText(QLineEdit *edit)
{
    const QString t = edit->text().trimmed();
    if (t != edit->text()) edit->setText(t);
    return t;
}

// The same for an editable combo box, writing its edit text back through setEditText.
QString TrimmedText(QComboBox *box)
{
    const QString t = box->currentText().trimmed();
    if (t != box->currentText()) box->setEditText(t);
    return t;
}

// An empty text filter prints as the localized "-все-" caption instead of a blank.
QString OrAll(const QString &text) { return text.isEmpty() ? Translate(QStringLiteral("-все-")) : text; }

}  // namespace

TfrReportFilter::TfrReportFilter(QWidget *parent) : QWidget(parent), ui(std::make_unique<Ui::frReportFilter>())
{
    ui->setupUi(this);
}

TfrReportFilter::~TfrReportFilter() = default;

void TfrReportFilter::FillLists(db::Transaction &tr)
{
    // Each typed text is matched against its column and holds no more.
    grid::guardColumn(ui->eCardNo, tr, QStringLiteral("Card"), QStringLiteral("CardNo"));
    grid::guardColumn(ui->cbOwner, tr, QStringLiteral("Card"), QStringLiteral("Owner"));
    grid::guardColumn(ui->cbDescription, tr, QStringLiteral("Card"), QStringLiteral("Description"));
    grid::guardColumn(ui->cbAuto, tr, QStringLiteral("Auto"), QStringLiteral("Number"));
    // Owner, description and vehicle lists hold distinct texts sorted without regard to case, so
    // typing and picking offer the same values.
    FillItems(tr, ui->cbOwner, QStringLiteral(R"(select distinct(c."Owner") from "Card" c order by upper(c."Owner"))"),
              0, 0, false);
    FillItems(tr, ui->cbDescription,
              QStringLiteral(R"(select distinct(c."Description") from "Card" c order by upper(c."Description"))"), 0, 0,
              false);
    // Organization and station lists pair an id (column 0) with a shown name (column 1);
    // organizations with an id of zero or below are left out.
    FillComboBox(
        tr, ui->cbOrg,
        QStringLiteral(R"(select "OrgId", "Name" from "Organization" where "OrgId" > 0 order by upper("Name"))"), 0, 1,
        true);
    FillComboBox(tr, ui->cbAzs, QStringLiteral(R"(select "AzsId", "Name" from "Azs" order by upper("Name"))"), 0, 1,
                 true);
    FillItems(tr, ui->cbAuto, QStringLiteral(R"(select distinct("Number") from "Auto" order by upper("Number"))"), 0, 0,
              false);
}

void TfrReportFilter::BuildConditions(TSqlConditions &filter)
{
    filter.AddLike(QStringLiteral(R"(c."CardNo")"), TrimmedText(ui->eCardNo));
    filter.AddLike(QStringLiteral(R"(c."Owner")"), TrimmedText(ui->cbOwner));
    filter.AddLike(QStringLiteral(R"(c."Description")"), TrimmedText(ui->cbDescription));
    // These two filter on the chosen id through AddComboCondition rather than on a text pattern.
    AddComboCondition(filter, QStringLiteral(R"(org."OrgId")"), ui->cbOrg);
    AddComboCondition(filter, QStringLiteral(R"(a."AzsId")"), ui->cbAzs);
    filter.AddLike(QStringLiteral(R"(au."Number")"), TrimmedText(ui->cbAuto));
}

QVariant TfrReportFilter::GetValue(const QString &name) const
{
    if (name == u"flt_card_no")
        return OrAll(ui->eCardNo->text());
    else if (name == u"flt_card_owner")
        return OrAll(ui->cbOwner->currentText());
    else if (name == u"flt_card_description")
        return OrAll(ui->cbDescription->currentText());
    else if (name == u"flt_org")
        return ui->cbOrg->currentText();
    else if (name == u"flt_azs")
        return ui->cbAzs->currentText();
    else if (name == u"flt_auto")
        return OrAll(ui->cbAuto->currentText());
    // Any other name gets an invalid QVariant, so TfmReportSum::GetValue passes it on as unknown.
    return {};
}
