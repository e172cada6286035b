/*
 * Fills combo boxes from database selects. FillComboBox, RefillComboBox and FillItems each clear
 * the box, can put the "-все-" entry with key 0 first, and add one entry per result row through
 * addRows; they differ in what stays selected or typed. ChosenListEntry reads the choice back,
 * treating index 0 and no selection alike. AddComboCondition hands that entry to the filter.
 */
#include "core/widgets/listfillers.h"

#include "core/localize.h"
#include "platform/db/query.h"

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
        // Equal columns give entries without data, so RefillComboBox later finds the old choice by
        // its text instead.
        if (idField == textField)
            combo->addItem(text);
        else
            combo->addItem(text, q.value(idField).toInt());
    }
    q.close();
}

QString allEntry() { return Translate(QStringLiteral("-все-")); }

}  // namespace

void FillComboBox(db::Transaction &tr, QComboBox *combo, const QString &sql, int idField, int textField, bool addAll)
{
    combo->clear();
    if (addAll) combo->addItem(allEntry(), 0);
    addRows(tr, combo, sql, idField, textField);
    combo->setCurrentIndex(addAll ? 0 : -1);
}

void RefillComboBox(db::Transaction &tr, QComboBox *combo, const QString &sql, int idField, int textField, bool addAll)
{
    const int chosen = combo->currentIndex();
    // Saved before the refill clears the box; an entry without data gives an invalid key.
    const QVariant key = chosen >= 0 ? combo->itemData(chosen) : QVariant();
    const QString text = chosen >= 0 ? combo->itemText(chosen) : QString();
    FillComboBox(tr, combo, sql, idField, textField, addAll);
    if (chosen < 0) return;
    // Example: key 7 chosen before is sought by data; if no row with 7 came back, again is -1 and
    // the selection FillComboBox made stays.
    const int again = key.isValid() ? combo->findData(key) : combo->findText(text, Qt::MatchExactly);
    if (again >= 0) combo->setCurrentIndex(again);
}

void FillItems(db::Transaction &tr, QComboBox *combo, const QString &sql, int idField, int textField, bool addAll)
{
    const QString text = combo->currentText();
    {
        // The box's own text is the edited value: filling the suggestions
        // must neither change it nor report a change.
        const QSignalBlocker blocker(combo);
        combo->clear();
        if (addAll) combo->addItem(allEntry(), 0);
        addRows(tr, combo, sql, idField, textField);
        // clear() and index -1 empty an editable box's text, so the saved text is put back after
        // them.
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

TListEntry ChosenListEntry(const QComboBox *combo)
{
    // The first entry is "-все-": no condition.
    const int index = combo ? combo->currentIndex() : -1;
    if (index <= 0) return {};
    const QVariant data = combo->itemData(index);
    // An entry without data gives key 0 with its text.
    return {true, data.isValid() ? data.toInt() : 0, combo->itemText(index)};
}

bool AddComboCondition(TSqlConditions &filter, const QString &fieldExpr, const QComboBox *combo)
{
    return filter.AddListEntry(fieldExpr, ChosenListEntry(combo));
}
