#pragma once

#include "core/filtervalue.h"

#include <QDate>
#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QComboBox;

namespace Ui {
class fmFilter;
}

// The base of the pages' filter dialogs. A dialog turns its controls into a
// filter value (core/filtervalue.h): conditions on the page's field keys,
// with the operator's values and the captions of the filter line. The page
// maps the keys to SQL for its selects. The value in force changes only on
// Apply.
//
// A descendant puts its controls on Controls() and overrides
// BuildConditions (calling the base first, then the builders),
// ClearControls and LoadLists. Its owner calls Initialize() once after
// constructing it.
class TfmFilter : public QDialog {
    Q_OBJECT
public:
    explicit TfmFilter(QWidget *owner = nullptr);
    ~TfmFilter() override;

    // The creation steps that need the descendant's overrides: controls to
    // their defaults, then the first conditions (before the lists are loaded).
    void Initialize();

    // The filter in force.
    const TFilterValue &Value() const { return FValue; }
    const QList<TFilterCondition> &Conditions() const { return FValue.Conditions(); }

    // Builders: each adds one condition on Field, a key the page maps to SQL.
    //
    // Text as typed; blank text adds nothing. The line shows Shown, or Text
    // when Shown is empty.
    void AddTextCondition(const QString &Field, const QString &Text, const QString &Caption, const QString &Shown = {});
    // The entry chosen in a list filled with "-все-" first: its key when it
    // is 1 or more, else its text. The first entry adds nothing.
    void AddListCondition(const QString &Field, const QComboBox *Combo, const QString &Caption);
    // Field from DateFrom and/or up to DateTo. The editors show minutes,
    // so the end takes in its whole minute: a period to 23:59 ends at the
    // day's last instant.
    void AddPeriodCondition(const QString &Field, bool UseFrom, bool UseTo, const QDateTime &DateFrom,
                            const QDateTime &DateTo, const QString &Caption);
    // Field on the days from DateFrom and/or up to DateTo, both whole.
    void AddDayPeriodCondition(const QString &Field, bool UseFrom, bool UseTo, const QDate &DateFrom,
                               const QDate &DateTo, const QString &Caption);

    // Where a descendant lays out its controls.
    QWidget *Controls() const;

signals:
    // Apply was pressed; the conditions have been rebuilt.
    void Applied(TfmFilter *sender);

public slots:
    void btnApplyClick();
    void btnClearClick();

protected:
    // Empties the conditions.
    virtual void BuildConditions();
    // Empties every text box (an editable list's text too) and puts every
    // fixed list on its first entry, "-все-".
    virtual void ClearControls();
    // Fills the fixed lists at the first showing.
    virtual void LoadLists() {}

    void showEvent(QShowEvent *event) override;

    // A text box (a line edit or an editable list) whose text is matched
    // against a table's column: it takes no longer text than the column
    // holds (read from the database at the first showing) and only
    // characters the database holds, and refuses the rest with a message
    // naming Caption (by default the box's label).
    void GuardText(QWidget *Box, const QString &Table, const QString &Column, const QString &Caption = {});

    bool FListsLoaded = false;

private:
    struct TGuardedText {
        QPointer<QWidget> Box;
        QString Table, Column;
    };
    // Reads the guarded boxes' lengths from the database, once.
    void SizeGuardedTexts();
    QList<TGuardedText> FGuardedTexts;
    bool FTextsSized = true;

    std::unique_ptr<Ui::fmFilter> ui;
    TFilterValue FValue;
    bool FInitialized = false;
};

// Makes a page's filter dialog owned by Owner.
using TfmFilterClass = std::function<TfmFilter *(QWidget *Owner)>;

// The class-reference shorthand: FilterClassOf<TfmPageCardFilter>().
template <class T>
TfmFilterClass FilterClassOf()
{
    return [](QWidget *owner) -> TfmFilter * { return new T(owner); };
}
