#include "core/dbutils.h"

#include "core/localize.h"
#include "platform/db/dataset.h"
#include "platform/db/query.h"
#include "platform/db/sqltext.h"

#include <QComboBox>
#include <QSignalBlocker>

namespace {

// Runs the select and adds one entry per row.
void addRows(db::Transaction &tr, QComboBox *combo, const QString &sql, int idField, int textField)
{
    db::Query q(tr, sql);
    q.open();
    while (q.next()) {
        const QString text = q.value(textField).toString();
        if (idField == textField)
            combo->addItem(text);
        else
            combo->addItem(text, q.value(idField).toInt());
    }
    q.close();
}

QString allEntry()
{
    return Translate(QStringLiteral("-все-"));
}

// Key of the chosen entry (0 when it has none) and its text; false for no
// entry or the first one, "-все-".
bool chosenEntry(const QComboBox *combo, int &key, QString &text)
{
    const int index = combo ? combo->currentIndex() : -1;
    if (index <= 0)
        return false;
    const QVariant data = combo->itemData(index);
    key = data.isValid() ? data.toInt() : 0;
    text = combo->itemText(index);
    return true;
}

}  // namespace

void FillComboBox(db::Transaction &tr, QComboBox *combo, const QString &sql, int idField, int textField, bool addAll)
{
    combo->clear();
    if (addAll)
        combo->addItem(allEntry(), 0);
    addRows(tr, combo, sql, idField, textField);
    combo->setCurrentIndex(addAll ? 0 : -1);
}

void FillItems(db::Transaction &tr, QComboBox *combo, const QString &sql, int idField, int textField, bool addAll)
{
    const QString text = combo->currentText();
    {
        // The box's own text is the edited value: filling the suggestions
        // must neither change it nor report a change.
        const QSignalBlocker blocker(combo);
        combo->clear();
        if (addAll)
            combo->addItem(allEntry(), 0);
        addRows(tr, combo, sql, idField, textField);
        combo->setCurrentIndex(-1);
        combo->setEditText(text);
    }
}

void FillClients(db::Transaction &tr, QComboBox *combo)
{
    FillItems(tr, combo, QStringLiteral(R"(select distinct("Client") from  "FuelSale" order by upper("Client"))"), 0, 0,
              false);
}

void FillSuppliers(db::Transaction &tr, QComboBox *combo)
{
    FillItems(tr, combo, QStringLiteral(R"(select distinct("Supplier") from  "FuelIncome" order by upper("Supplier"))"),
              0, 0, false);
}

QString ComboFilterValue(const QComboBox *combo)
{
    int key = 0;
    QString text;
    if (!chosenEntry(combo, key, text))
        return {};
    if (key >= 1)
        return QString::number(key);
    return db::quoteLiteral(text);
}

TSqlFilter::TSqlFilter(QString prefix) : prefix_(std::move(prefix)) {}

QString TSqlFilter::bind(const QVariant &value)
{
    const QString name = prefix_ + QString::number(params_.size() + 1);
    params_.insert(name, value);
    return u':' + name;
}

bool TSqlFilter::AddLike(const QString &fieldExpr, const QString &text)
{
    const QString t = text.trimmed().toUpper();
    if (t.isEmpty())
        return false;
    // The parameter would take the column's length, and a longer text
    // would fail the whole statement instead of matching nothing.
    text_ += QStringLiteral(" and upper(%1) like cast(%2 as varchar(8191))").arg(fieldExpr, bind(t));
    return true;
}

void TSqlFilter::AddEquals(const QString &fieldExpr, const QVariant &value)
{
    text_ += QStringLiteral(" and %1 = %2").arg(fieldExpr, bind(value));
}

bool TSqlFilter::AddListEntry(const QString &fieldExpr, const QComboBox *combo)
{
    int key = 0;
    QString text;
    if (!chosenEntry(combo, key, text))
        return false;
    AddEquals(fieldExpr, key >= 1 ? QVariant(key) : QVariant(text));
    return true;
}

void TSqlFilter::AddPeriod(const QString &fieldExpr, bool useFrom, const QDateTime &from, bool useTo,
                           const QDateTime &to)
{
    if (useFrom)
        text_ += QStringLiteral(" and %1 >= %2").arg(fieldExpr, bind(from));
    if (useTo)
        text_ += QStringLiteral(" and %1 <= %2").arg(fieldExpr, bind(to));
}

void TSqlFilter::AddSql(const QString &condition)
{
    text_ += QStringLiteral(" and ") + condition;
}

void TSqlFilter::Clear()
{
    text_.clear();
    params_.clear();
}

void TSqlFilter::Bind(db::Query &query) const
{
    for (auto it = params_.begin(); it != params_.end(); ++it)
        query.setParam(it.key(), it.value());
}

void TSqlFilter::Bind(db::DataSet &dataSet) const
{
    for (auto it = params_.begin(); it != params_.end(); ++it)
        dataSet.setParam(it.key(), it.value());
}
