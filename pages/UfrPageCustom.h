#pragma once

#include "core/dbutils.h"
#include "core/filtervalue.h"
#include "records/recordactions.h"
#include "records/tablestatements.h"
#include "pages/UfmFilter.h"
#include "pages/pageoutput.h"
#include "pages/pageselect.h"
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

// What a data page is: the description every page gives its base. Its
// table's statements are those of any table (the write statements only on
// an editable page), but SelectSql is a template: the select, its where and
// order clauses inside a comment with the filter macros (@wh, and others
// the filter fields name), the plan's macro @plan where a sort names
// indexes, and the sort macro @sort, e.g.
//   select ... from "Fuel" /*where 1=1 @wh order by @sort*/
//   select ... from "Fuel" t /*where 1=1 @wh @plan order by @sort*/
struct TPageLayout : TTableStatements {
    QString Name;  // component name: the page file's name and the desktop.ini section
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
    // How the rows are sorted (TPageSorts tells each part): per sorting
    // field its terms, the key that keeps equal values in one order, the
    // lookup sorts walked key by key and the sorts an index holds keyed. A
    // template whose sorts name indexes holds @plan where its filter ends.
    QHash<QString, QStringList> SortExpressions;
    QString SortKey;
    using SortGroup = TPageSortGroup;
    QHash<QString, SortGroup> SortGroups;
    using KeyedSort = TPageKeyedSort;
    QHash<QString, KeyedSort> KeyedSorts;
    TPageSorts Sorts() const { return {SortExpressions, SortKey, SortGroups, KeyedSorts}; }
    QString ReportName;                                 // the workbook and print templates, without extension
    QString ReportDataSetName = QStringLiteral("tbl");  // templates see the rows under it
    TfmFilterClass FilterClass;                         // required
    TfmTblEditClass EditFormClass;                      // none: add, edit and delete hidden
};

// The base of the main window's data pages: a grid over one data set whose
// select comes from the layout's template, filled with the filter dialog's
// macros and the sort order; the filter line; the page file's column
// settings; column widths in desktop.ini; sorting by title clicks; copy,
// add, edit and delete with the record dialog; print and export through the
// main window's links.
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
    const QString &CurrentSql() const { return FCurrentSql; }
    const TFilterMacros &CurrentFilterMacros() const { return FFilterMacros; }

    db::DataSet &DataSet() { return dataset; }
    TfmFilter *Filter() const { return FFilter; }
    grid::Grid *Grid() const;
    grid::DataSetModel *Model() const { return FModel.get(); }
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
    std::unique_ptr<grid::DataSetModel> FModel;
    TRecordActions FActions;  // after dataset and ui: it lets go of both first
    QString FCurrentSql;
    TFilterMacros FFilterMacros;
    bool FWidthsLoaded = false;
};
