#pragma once

#include "core/dbutils.h"
#include "core/filtervalue.h"
#include "records/recordactions.h"
#include "pages/UfmFilter.h"
#include "pages/pageoutput.h"
#include "platform/db/dataset.h"
#include "platform/grid/column.h"
#include "pages/pageframe.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>

class IniFile;
class QAction;
class QLabel;
namespace grid {
class DataSetModel;
class Grid;
}  // namespace grid
namespace Ui {
class frPageCustom;
}

// What a data page is: the description every page gives its base.
struct TPageLayout {
    QString Name;  // component name: the page file's name and the desktop.ini section
    // The select, its where and order clauses inside a comment with the
    // filter macros (@wh, and others the filter fields name) and the sort
    // macro @sort, e.g.
    //   select ... from "Fuel" /*where 1=1 @wh order by @sort*/
    QString SelectSql;
    // The write statements of an editable page; none for a read-only one.
    QString InsertSql, UpdateSql, DeleteSql, RefreshSql;
    QString KeyField, Generator;  // a new row's key comes from the generator
    QStringList RequiredFields;   // a post refuses them empty; record dialogs gate Save on them
    // How the rows are read: all at once (dictionaries), or as the grid
    // needs them (large journals; footers then come from the database).
    db::DataSet::FetchMode Fetch = db::DataSet::FetchMode::All;
    // Read on demand: the footers' aggregate runs over this template (filled
    // with the same filter macros) instead of the select, when the select
    // joins lookup rows the filter never touches; empty: over the select.
    QString AggregateSql;
    // The filter's field keys as the select names them, each with the
    // macro that takes its conditions; the footers' aggregate over
    // AggregateSql has its own (empty: the same).
    TFilterMapping FilterFields;
    TFilterMapping AggregateFilterFields;
    QVector<grid::Column> Columns;
    // Per sorting field, what it sorts by (each term in the title's
    // direction; a field not listed sorts by its own column), then
    // SortKey, so that equal values keep one order from read to read.
    QHash<QString, QStringList> SortExpressions;
    QString SortKey;
    // A sorting field led by a small lookup table's value (stations,
    // fuels, cards, organizations): its sort expressions are that value,
    // then the journal's column holding the lookup's key, then what orders
    // the rows of one key (its index on the key and those terms, then
    // SortKey, serves both directions). A journal read on demand then walks
    // the lookup's keys in order and reads each key's rows through that
    // index as the grid scrolls, instead of sorting the whole selection.
    struct SortGroup {
        QString Keys;  // select of the lookup's key and the sorted value, e.g. select "AzsId", upper("Name") from "Azs"
        QString Field;  // the journal's column holding the key, e.g. t."AzsId"
        // The journal's indexes on the key and the terms that follow it,
        // ascending and descending: the engine is held to them when it
        // would rather sort a period's rows (as it may while the index
        // statistics are those of an empty table).
        QString Index, IndexDesc;
    };
    QHash<QString, SortGroup> SortGroups;
    // A sorting field whose one sort expression orders equal values by the
    // key itself, as the index it names does (an index takes one
    // expression, so a text column's holds the text and the key together):
    // SortKey is not added after it, and the engine is held to the index,
    // ascending or descending, when it would rather sort the selection.
    struct KeyedSort {
        QString Index, IndexDesc;
    };
    QHash<QString, KeyedSort> KeyedSorts;
    QString ReportName;                                 // the workbook and print templates, without extension
    QString ReportDataSetName = QStringLiteral("tbl");  // templates see the rows under it
    TfmFilterClass FilterClass;                         // required
    TfmTblEditClass EditFormClass;                      // none: add, edit and delete hidden
};

// The base of the main window's data pages: a grid over one data set whose
// select comes from the layout's template, filled with the filter dialog's
// macros and the sort order; the filter line; the page file's column
// settings; column widths in desktop.ini; sorting by title clicks; copy,
// add, edit and delete with the record dialog; print and export hooks.
//
// A page passes its TPageLayout and overrides only behaviour: where needed
// PrepareDataSet, UpdateActions, PrepareExcelReport, ReportGetValue and
// Reload.
class TfrPageCustom : public TPageFrame, private db::DataSetObserver {
    Q_OBJECT
public:
    TfrPageCustom(QWidget *AOwner, TPageLayout ALayout);
    ~TfrPageCustom() override;

    // The main window's operations.
    void SetPageVisible(bool Visible) override;
    // Not forced: opens a page that is not open yet. Forced: reads again and
    // comes back to the row with the same "id". While a record dialog is
    // open it is only noted, and done once, forced, when the dialog closes.
    void Reload(bool Force) override;
    void ShowFilter() override;
    void PrintReport() override;
    void ExportToExcel() override;

    // The filter line's text (rich text; the operator's values escaped).
    QString FilterLine() const;
    // The statement and values of the last reload.
    const QString &CurrentSql() const { return currentSql_; }
    const TFilterSql &CurrentFilterSql() const { return filterSql_; }

    db::DataSet &DataSet() { return dataset; }
    TfmFilter *Filter() const { return FFilter; }
    grid::Grid *Grid() const;
    grid::DataSetModel *Model() const { return model_.get(); }
    QLabel *lblFilter() const;
    QAction *acCopy() const;
    QAction *acAdd() const;
    QAction *acEdit() const;
    QAction *acDel() const;
    bool Locked() const { return FLocked; }
    bool ReloadPending() const { return FReloadPending; }
    int LastId() const { return FLastId; }
    // The field whose order the rows follow; empty before the first reload.
    const QString &SortField() const { return FSortField; }

    // The record actions' handlers; failures reach the caller. A page that
    // edits its rows elsewhere (the cards page's card window) replaces add
    // and edit; one with its own delete question sets FDeleteConfirm and
    // calls the base delete.
    void acCopyExecute();
    virtual void acAddExecute();
    virtual void acEditExecute();
    virtual void acDelExecute();
    // A title button clicked: that column sorts, its arrow toggled.
    void gridTitleBtnClick(int Column);
    void gridDblClick();

protected:
    // The text for @sort: the layout's sort expression of the column (or
    // its field), then Dir (" ASC"/" DESC") after every term.
    virtual QString GetOrderBy(const grid::Column &Column, const QString &Dir);
    // The group walk for a sort by a lookup's value; empty for other sorts.
    db::DataSet::GroupedSelect GroupedSelect(const grid::Column &Column, const QString &Dir,
                                             QHash<QString, QString> Macros) const;
    // A plan clause for Sql that reads the journal (alias t) through Index
    // in order, built from the engine's own plan; empty when the engine
    // reads it so already or the plan is not one it can rewrite. The
    // journal is read through Index alone, or with KeepFilter through Index
    // beside the indexes the engine chose for the filter's conditions.
    QString NavigationPlan(const QString &Sql, const QString &Index, bool KeepFilter = false) const;
    // Set-up at the first reload; overrides call the base first.
    virtual void PrepareDataSet();
    // Enabling of the record actions; overrides call the base first.
    virtual void UpdateActions();
    virtual void LoadColumnWidths();
    virtual void SaveColumnWidths();
    // The export's rows and parameters; overrides call the base first, then
    // add their own parameters.
    virtual void PrepareExcelReport(TPageOutput &Output);
    // What the print adds to the page's rows (the cards page's per-fuel
    // columns); the base adds nothing.
    virtual void PreparePrintReport(TPageOutput &) {}
    // A print template variable: "filter" is the filter line, any other
    // name "-name-".
    virtual QVariant ReportGetValue(const QString &VarName);

    void UpdateFilterLabel();
    void FilterApplied();
    // Runs Work with the page locked: reloads asked for meanwhile are only
    // noted, and one forced reload follows, also when Work fails.
    void RunLocked(const std::function<void()> &Work);

    TPageLayout FLayout;
    db::DataSet dataset;
    bool FPrepared = false;
    int FLastId = 0;
    QString FDeleteConfirm;  // the next delete's question; empty: the default one
    quint8 FEditRight = 0;
    QString FSortField;
    QString FSQLTemplate;
    db::DataSet *FReportDataSet = nullptr;
    bool FLocked = false;
    bool FReloadPending = false;
    std::unique_ptr<IniFile> FIni;  // the page file, read only
    QString FReportName;            // workbook template, without ".xls"
    QString FReportFile;            // print template, with ".fr3"
    TfmFilter *FFilter = nullptr;   // a child of the page

private:
    TPageOutput output();
    int sortColumn();
    void dataSetChanged(db::DataSet &dataSet, const db::DataSetChange &change) override;
    void datasetAfterScroll();

    std::unique_ptr<Ui::frPageCustom> ui;
    std::unique_ptr<grid::DataSetModel> model_;
    TRecordActions actions_;  // after dataset and ui: it lets go of both first
    QString currentSql_;
    TFilterSql filterSql_;
    bool widthsLoaded_ = false;
};
