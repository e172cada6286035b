#pragma once

#include "core/dbutils.h"

#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantHash>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;

namespace db {
class DataSet;
}

namespace Ui {
class fmFilter;
}

// One active condition as the operator reads it: "Статус карты" and "Активна".
struct TConditionLine {
    QString Caption;
    QString Shown;
    bool operator==(const TConditionLine &) const = default;
};

// A period condition in force: an invalid end is an open one. To is the
// last instant taken in.
struct TPeriodCondition {
    QDateTime From, To;
};

// The base of the pages' filter dialogs. A dialog turns its controls into
// macros (SQL conditions that the program writes, each starting " and ",
// with the operator's values bound as parameters) for the placeholders ?1 to
// ?n of its page's select template, and into condition lines for the page's
// filter line. The conditions in force change only on Apply.
//
// A descendant puts its controls on Controls(), sets MacroCount in its
// constructor and overrides BuildConditions (calling the base first, then
// the builders), ClearControls and LoadLists. Its owner calls Initialize()
// once after constructing it.
class TfmFilter : public QDialog {
    Q_OBJECT
public:
    explicit TfmFilter(QWidget *owner = nullptr);
    ~TfmFilter() override;

    // The creation steps that need the descendant's overrides: controls to
    // their defaults, then the first conditions (before the lists are loaded).
    void Initialize();

    // The macro texts in force; macro i replaces ?i+1.
    QStringList Macros() const;
    // The values the macros' parameters take.
    QVariantHash Params() const;
    void BindParams(db::DataSet &dataSet) const;
    const QList<TConditionLine> &Conditions() const { return conditions_; }
    // The period among Conditions(), if one is in force.
    const std::optional<TPeriodCondition> &Period() const { return period_; }
    // The template with its macro placeholders filled (?sort stays).
    QString ApplyMacros(const QString &sql) const;

    // Builders: each adds to macro MacroIdx's text (so conditions of one
    // macro are joined by "and") and writes its condition line. FieldExpr is
    // SQL the program writes; the operator's values are always bound.
    //
    // upper(FieldExpr) like the trimmed, upper-cased Text; blank Text adds
    // nothing. The line shows Shown, or Text as typed when Shown is empty.
    void AddTextCondition(int MacroIdx, const QString &FieldExpr, const QString &Text, const QString &Caption,
                          const QString &Shown = {});
    // The entry chosen in a list filled with "-все-" first: its key when it
    // is 1 or more, else its text. The first entry adds nothing.
    void AddListCondition(int MacroIdx, const QString &FieldExpr, const QComboBox *Combo, const QString &Caption);
    // FieldExpr from DateFrom and/or up to DateTo. The editors show minutes,
    // so the end takes in its whole minute: a period to 23:59 ends at the
    // day's last instant.
    void AddPeriodCondition(int MacroIdx, const QString &FieldExpr, bool UseFrom, bool UseTo,
                            const QDateTime &DateFrom, const QDateTime &DateTo, const QString &Caption);

    // Where a descendant lays out its controls.
    QWidget *Controls() const;

    int MacroCount = 0;  // at most 9, set by the descendant's constructor

signals:
    // Apply was pressed; the conditions have been rebuilt.
    void Applied(TfmFilter *sender);

public slots:
    void btnApplyClick();
    void btnClearClick();

protected:
    // Empties the conditions and makes MacroCount empty macros.
    virtual void BuildConditions();
    // Empties every editable line edit and puts every list on its first entry.
    virtual void ClearControls();
    // Fills the fixed lists at the first showing.
    virtual void LoadLists() {}

    void showEvent(QShowEvent *event) override;

    bool FListsLoaded = false;

private:
    TSqlFilter &macro(int index);

    std::unique_ptr<Ui::fmFilter> ui;
    std::vector<TSqlFilter> macros_;
    QList<TConditionLine> conditions_;
    std::optional<TPeriodCondition> period_;
    bool initialized_ = false;
};

// Makes a page's filter dialog owned by Owner.
using TfmFilterClass = std::function<TfmFilter *(QWidget *Owner)>;

// The class-reference shorthand: FilterClassOf<TfmPageCardFilter>().
template <class T>
TfmFilterClass FilterClassOf()
{
    return [](QWidget *owner) -> TfmFilter * { return new T(owner); };
}
