/*
 * A dialog for one sale's printed document, whose header fields live as engine variables. The
 * constructor opens a read-only transaction and the sale's data set. The subclass registers its
 * fields and buttons. Prepare loads the current template, lays the sale file's stored variables
 * over it, opens the sale row, fills the organization lists, copies variables into the widgets,
 * and writes the file if none exists yet. btnOkClick stores the fields, binds the sale and
 * organization rows and a date-text hook for the preview only, and shows the report. FModified,
 * set by widget change signals and by readFields when it supplies defaults, decides whether "OK"
 * writes the file.
 */
#include "reports/saledocument.h"

#include "core/globals.h"
#include "core/localize.h"
#include "core/mainservices.h"
#include "core/widgets/formtranslation.h"
#include "core/widgets/listfillers.h"
#include "platform/base/readfile.h"
#include "platform/db/dataset.h"
#include "platform/db/transaction.h"
#include "platform/dialogs/dialogs.h"
#include "platform/grid/textguard.h"
#include "platform/report/dbrows.h"
#include "platform/report/report.h"
#include "reports/reportUtils.h"
#include "reports/reportdialog.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The fuel issue page's columns, for the sale's row. Fields that share a
// name with a header field's variable (DocDate, Client, Auto) are renamed:
// the engine takes a name that is a field for the field everywhere.
const char *const kSale =
    R"(select t."Id", t."CardTransId", c."CardId", c."CardNo", o."OrgId", o."Name" as "OrgName",)"
    R"( c."Owner" as "CardOwner", c."Description" as "CardDescription", t."AzsId", t."TankId", a."Name" as "AzsName",)"
    R"( t."Date", t."Doc" as "SaleDoc", t."DocDate" as "SaleDocDate", t."Client" as "SaleClient", t."AutoId",)"
    R"( au."Number" as "AutoNumber", ct."Auto" as "TransAuto", t."FuelId", f."FuelName",)"
    R"( t."Price", t."Volume", t."Money")"
    R"( from "FuelSale" t left join "CardTransaction" ct on ct."TransId" = t."CardTransId")"
    R"( left join "Card" c on c."CardId" = ct."CardId" join "Organization" o on o."OrgId" = t."OrgId")"
    R"( join "Azs" a on a."AzsId" = t."AzsId" join "Fuel" f on f."FuelId" = t."FuelId")"
    R"( left join "Auto" au on au."AutoId" = t."AutoId" where t."Id" = :id)";
// Opened in btnOkClick with the key from chosenKey, which is -1 for a typed name.
const char *const kOrgRow = R"(select * from "Organization" where "OrgId" = :id)";
// Keys of 0 and below are left out, matching storeFields, which stores only keys above 0.
const char *const kOrgs = R"(select "OrgId", "Name" from "Organization" where "OrgId" > 0 order by upper("Name"))";

// The shared engine's data sets for one run.
class Bindings {
public:
    explicit Bindings(report::Report &r) : r_(r) {}
    ~Bindings()
    {
        for (const QString &n : std::as_const(names_)) r_.unbindDataSet(n);
    }
    Bindings(const Bindings &) = delete;
    Bindings &operator=(const Bindings &) = delete;
    // A null source is skipped and not recorded, so the destructor unbinds only names that were
    // bound; the organization row sources stay null until SetOrgRowSources.
    void bind(const QString &name, report::RowSource *rows)
    {
        if (!rows) return;
        r_.bindDataSet(name, rows);
        names_ << name;
    }

private:
    report::Report &r_;
    QStringList names_;
};

// The preview's editing permission for one run.
class AllowEdit {
public:
    // The destructor turns editing off again, also when the run throws.
    explicit AllowEdit(report::Report &r) : r_(r) { r_.setAllowEdit(true); }
    ~AllowEdit() { r_.setAllowEdit(false); }
    AllowEdit(const AllowEdit &) = delete;
    AllowEdit &operator=(const AllowEdit &) = delete;

private:
    report::Report &r_;
};

}  // namespace

// An invalid date gives an empty string; otherwise the day is zero-padded to two digits (day 5
// prints as «05»), and months[month() - 1] maps month 1 to the first name.
QString documentDateText(const QDate &date)
{
    static const char *const months[] = {"января", "февраля", "марта",    "апреля",  "мая",    "июня",
                                         "июля",   "августа", "сентября", "октября", "ноября", "декабря"};
    if (!date.isValid()) return {};
    return QStringLiteral("«%1» %2 %3 г.")
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(QString::fromUtf8(months[date.month() - 1]))
        .arg(date.year());
}

// A null or non-positive card transaction falls back to the sale key: prefix "ttn" and transaction
// 42 give ttn42.fr3, while sale 17 without one gives ttn-sale17.fr3, both under AppDataDir plus
// the kind's folder.
QString saleDocumentFile(const SaleDocumentKind &kind, int saleId, const QVariant &cardTransId)
{
    const qint64 trans = cardTransId.isNull() ? 0 : cardTransId.toLongLong();
    const QString name = trans > 0 ? kind.prefix + QString::number(trans)
                                   : kind.prefix + QStringLiteral("-sale") + QString::number(saleId);
    return AppDataDir() + kind.folder + name + QStringLiteral(".fr3");
}

// The sale data set gets its SQL once; Prepare sets its id parameter and reopens it for each sale.
TfmFuelSaleDocument::TfmFuelSaleDocument(SaleDocumentKind kind, QWidget *parent)
    : QDialog(parent), FKind(std::move(kind))
{
    db::TransactionParams params;
    params.readOnly = true;
    FTr = std::make_unique<db::Transaction>(MainServices().Database(), params);
    FTr->start();
    FSale = std::make_unique<db::DataSet>(*FTr);
    FSale->setSelectSql(QString::fromUtf8(kSale));
    FSaleRows = std::make_unique<report::DataSetRows>(*FSale);
}

TfmFuelSaleDocument::~TfmFuelSaleDocument() = default;

// Runs after the base showEvent; a form without fields is left as it is, and a combo box gets its
// text selected only when it is editable.
void TfmFuelSaleDocument::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (FFields.isEmpty()) return;
    QWidget *first = FFields.front().widget;
    first->setFocus(Qt::OtherFocusReason);
    if (auto *edit = qobject_cast<QLineEdit *>(first))
        edit->selectAll();
    else if (auto *box = qobject_cast<QComboBox *>(first); box && box->lineEdit())
        box->lineEdit()->selectAll();
}

void TfmFuelSaleDocument::InitDocument(QPushButton *ok, QPushButton *cancel)
{
    TranslateForm(this);
    connect(ok, &QPushButton::clicked, this, &TfmFuelSaleDocument::btnOkClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Fields are kept in registration order: showEvent focuses the first, and readFields and
// storeFields walk them in this order.
void TfmFuelSaleDocument::AddField(QLineEdit *edit, const QString &var, const QString &table, const QString &column)
{
    FFields.append({Field::Kind::Text, edit, var, {}});
    grid::guardColumn(edit, *FTr, table, column);
    connect(edit, &QLineEdit::textChanged, this, &TfmFuelSaleDocument::setModified);
}

void TfmFuelSaleDocument::AddField(QComboBox *box, const QString &var, const QString &table, const QString &column)
{
    FFields.append({Field::Kind::List, box, var, {}});
    grid::guardColumn(box, *FTr, table, column);
    connect(box, &QComboBox::currentTextChanged, this, &TfmFuelSaleDocument::setModified);
}

// The guarded column follows the variable: a name ending in "Adr" uses Address, any other uses
// Name.
void TfmFuelSaleDocument::AddOrgField(QComboBox *box, const QString &var)
{
    FFields.append({Field::Kind::Org, box, var, {}});
    // A typed organization or address is one the list could hold.
    grid::guardColumn(box, *FTr, QStringLiteral("Organization"),
                      var.endsWith(QLatin1String("Adr")) ? QStringLiteral("Address") : QStringLiteral("Name"));
    connect(box, &QComboBox::currentTextChanged, this, &TfmFuelSaleDocument::setModified);
}

void TfmFuelSaleDocument::AddField(QDateEdit *edit, const QString &var)
{
    FFields.append({Field::Kind::Date, edit, var, {}});
    connect(edit, &QDateEdit::dateTimeChanged, this, &TfmFuelSaleDocument::setModified);
}

// Both organization data sets share the transaction and the one-row query; btnOkClick opens them
// with the keys chosen at that moment.
void TfmFuelSaleDocument::SetOrgRowSources(QComboBox *from, QComboBox *to)
{
    FOrgFrom = from;
    FOrgTo = to;
    dsOrgFrom = std::make_unique<db::DataSet>(*FTr);
    dsOrgFrom->setSelectSql(QString::fromUtf8(kOrgRow));
    dsOrgTo = std::make_unique<db::DataSet>(*FTr);
    dsOrgTo->setSelectSql(QString::fromUtf8(kOrgRow));
    FOrgFromRows = std::make_unique<report::DataSetRows>(*dsOrgFrom);
    FOrgToRows = std::make_unique<report::DataSetRows>(*dsOrgTo);
}

// The current text must exactly match an entry that carries item data. Text matching entry 3 with
// key 12 gives 12; a typed name, or an entry without data, gives -1.
int TfmFuelSaleDocument::chosenKey(const QComboBox *box)
{
    // The entry the text names; a text typed by hand names no organization.
    const int i = box->findText(box->currentText(), Qt::MatchExactly);
    return i >= 0 && box->itemData(i).isValid() ? box->itemData(i).toInt() : -1;
}

void TfmFuelSaleDocument::Prepare(int saleId, const QVariant &cardTransId)
{
    FFileName = saleDocumentFile(FKind, saleId, cardTransId);
    // Creates the sale files' folder, so the later saveToFile has somewhere to write.
    QDir().mkpath(QFileInfo(FFileName).path());
    report::Report &engine = MainReport();
    // The layout always comes from the current template; the sale's file
    // adds only what the operator typed, so a template changed or restored
    // later prints every stored field.
    FTemplatePath = Localizator().FilePath(FKind.templateName, true);
    // A missing template is reported, but Prepare goes on so the fields still fill; no new file is
    // written for it (see below).
    FTemplateFound = engine.loadFromFile(FTemplatePath);
    if (!FTemplateFound) ShowError(missingTemplateText(FKind.templateName, FTemplatePath), this);
    // What stands there is read or refused, never taken for no document.
    if (readfile::exists(FFileName)) {
        try {
            report::Report stored;
            stored.loadFromFile(FFileName, report::Report::Source::StoredDocument);
            for (const report::Variable &v : stored.layout().variables) engine.setVariable(v.name, v.value);
        } catch (const std::exception &e) {
            ShowException(e, this);
        }
    }

    // The sale row is reopened before readFields, which takes its defaults from it.
    FSale->close();
    FSale->setParam(QStringLiteral("id"), saleId);
    FSale->open();

    // The lists are filled before readFields, which looks up a stored key with findData.
    for (const Field &f : std::as_const(FFields))
        if (f.kind == Field::Kind::Org) {
            auto *box = static_cast<QComboBox *>(f.widget);
            FillItems(*FTr, box, QString::fromUtf8(kOrgs), 0, 1, false);
        }
    readFields();
    // Prepare never overwrites an existing file; it writes one only with a template and when none
    // is there.
    if (FTemplateFound && !readfile::exists(FFileName)) {
        try {
            storeFile();
        } catch (const std::exception &e) {
            ShowException(e, this);
        }
    }
}

// Every field with this variable gets the columns; an unknown variable changes nothing.
void TfmFuelSaleDocument::SetSaleDefault(const QString &var, const QStringList &saleColumns)
{
    for (Field &f : FFields)
        if (f.var == var) f.fromSale = saleColumns;
}

// Takes the first column whose trimmed value is not empty: with columns AutoNumber and TransAuto,
// an empty AutoNumber and "X1" in TransAuto give "X1"; all empty gives "".
QString TfmFuelSaleDocument::saleDefault(const Field &f) const
{
    for (const QString &column : f.fromSale) {
        const QString value = FSale->value(column).toString().trimmed();
        if (!value.isEmpty()) return value;
    }
    return {};
}

void TfmFuelSaleDocument::readFields()
{
    report::Report &engine = MainReport();
    bool replaced = false;
    // Setting the widgets below fires their change signals, which call setModified; the assignment
    // after the loop overrides that with only what this pass supplied.
    for (const Field &f : std::as_const(FFields)) {
        QString text;
        if (f.kind == Field::Kind::Text || f.kind == Field::Kind::List) {
            text = GetReportVar(engine, f.var);
            // A default applies only when the trimmed variable is blank, defaults are set, and the
            // sale row exists; a blank default does not count as replaced.
            if (text.trimmed().isEmpty() && !f.fromSale.isEmpty() && !FSale->isEmpty()) {
                text = saleDefault(f);
                replaced = replaced || !text.isEmpty();
            }
        }
        switch (f.kind) {
        case Field::Kind::Text: static_cast<QLineEdit *>(f.widget)->setText(text); break;
        case Field::Kind::List: static_cast<QComboBox *>(f.widget)->setEditText(text); break;
        case Field::Kind::Org: {
            auto *box = static_cast<QComboBox *>(f.widget);
            bool ok = false;
            // An empty or non-numeric <var>Id, or a key not in the list, falls back to showing the
            // stored text as typed.
            const int key = GetReportVar(engine, f.var + QStringLiteral("Id")).toInt(&ok);
            const int i = ok ? box->findData(key) : -1;
            if (i >= 0)
                box->setCurrentIndex(i);
            else
                box->setEditText(GetReportVar(engine, f.var));
            break;
        }
        case Field::Kind::Date: {
            auto *edit = static_cast<QDateEdit *>(f.widget);
            // The date shown is the date that prints: one the file does not
            // hold (empty or unreadable) is stored at the next "OK".
            if (GetReportVar(engine, f.var).trimmed().isEmpty()) {
                edit->setDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
                replaced = true;
                break;
            }
            try {
                edit->setDateTime(GetReportVarDate(engine, f.var));
            } catch (const std::exception &e) {
                ShowError(Translate(QStringLiteral("Дата документа \"%1\" не прочитана: %2"))
                              .arg(f.var, QString::fromUtf8(e.what())),
                          this);
                edit->setDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
                replaced = true;
            }
            break;
        }
        }
    }
    // A date or a field taken from the sale is stored at the next "OK".
    FModified = replaced;
}

// Writes the widgets into the shared engine's variables, which both storeFile and the preview
// read.
void TfmFuelSaleDocument::storeFields()
{
    report::Report &engine = MainReport();
    for (const Field &f : std::as_const(FFields)) {
        switch (f.kind) {
        case Field::Kind::Text: SetReportVar(engine, f.var, static_cast<QLineEdit *>(f.widget)->text()); break;
        case Field::Kind::List: SetReportVar(engine, f.var, static_cast<QComboBox *>(f.widget)->currentText()); break;
        case Field::Kind::Org: {
            auto *box = static_cast<QComboBox *>(f.widget);
            SetReportVar(engine, f.var, box->currentText());
            const int key = chosenKey(box);
            // A typed name (key -1) stores an empty <var>Id, so readFields later shows the stored
            // text instead of selecting an entry.
            SetReportVar(engine, f.var + QStringLiteral("Id"), key > 0 ? QString::number(key) : QString());
            break;
        }
        case Field::Kind::Date:
            // Dates are stored at midnight; only the day matters.
            SetReportVarDate(engine, f.var, QDateTime(static_cast<QDateEdit *>(f.widget)->date(), QTime(0, 0)));
            break;
        }
    }
}

// The saved report holds each field's variable and, for organizations, its <var>Id as well; the
// layout is never saved, so the template in use at print time decides it.
void TfmFuelSaleDocument::storeFile()
{
    report::Report &engine = MainReport();
    storeFields();
    // Only the operator's variables: the layout is the template's.
    report::Report own;
    for (const Field &f : std::as_const(FFields)) {
        own.setVariable(f.var, engine.variable(f.var));
        if (f.kind == Field::Kind::Org)
            own.setVariable(f.var + QStringLiteral("Id"), engine.variable(f.var + QStringLiteral("Id")));
    }
    own.saveToFile(FFileName);
}

void TfmFuelSaleDocument::btnOkClick()
{
    report::Report &engine = MainReport();
    // Without its template the document would print as an empty page:
    // nothing is stored and nothing shown.
    if (!FTemplateFound) {
        ShowError(missingTemplateText(FKind.templateName, FTemplatePath), this);
        return;
    }
    try {
        AllowEdit edit(engine);
        // Writes when a field changed or the file is missing, for example when it was removed
        // after Prepare.
        if (FModified || !readfile::exists(FFileName)) storeFile();
        Bindings bindings(engine);
        bindings.bind(FKind.saleDataSet, FSaleRows.get());
        // Organization rows are bound only when the kind asks for them and both lists are set;
        // each data set is reopened with the key chosen now.
        if (FKind.orgRows && FOrgFrom && FOrgTo) {
            for (auto [ds, box] : {std::pair{dsOrgFrom.get(), FOrgFrom}, std::pair{dsOrgTo.get(), FOrgTo}}) {
                ds->close();
                ds->setParam(QStringLiteral("id"), chosenKey(box));
                ds->open();
            }
            bindings.bind(QStringLiteral("tbl_org_from"), FOrgFromRows.get());
            bindings.bind(QStringLiteral("tbl_org_to"), FOrgToRows.get());
        }
        // For a name such as "DocDate_text", chopped(5) leaves "DocDate"; if that is a date field,
        // the value becomes the editor's date as documentDateText formats it. Any other name keeps
        // the engine's value.
        report::ValueHookBinding hook(engine, [this](const QString &name, QVariant &value) {
            if (!name.endsWith(QStringLiteral("_text"))) return;
            const QString var = name.chopped(5);
            for (const Field &f : std::as_const(FFields))
                if (f.kind == Field::Kind::Date && f.var == var)
                    value = documentDateText(static_cast<QDateEdit *>(f.widget)->date());
        });
        ShowReport(engine, this);
    } catch (const std::exception &e) {
        ShowException(e, this);
    }
}
