#pragma once

#include "platform/db/dataset.h"
#include "platform/grid/column.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QVariantHash>
#include <QVector>

#include <functional>
#include <optional>

namespace grid {

// The cell whose appearance a page decides.
struct CellContext {
    int row = -1;
    int column = -1;  // model column
    const Column *col = nullptr;
    const db::Record *record = nullptr;  // the row's values
};

// What a page may set per cell; anything left empty keeps the grid's own.
struct CellStyle {
    QColor background;
    QColor foreground;
    std::optional<QFont> font;
};

using CellStyleHook = std::function<void(const CellContext &, CellStyle &)>;

// Footer figures read another way than over the select's rows, by the
// footer columns' fields (the count under the count column's field).
// Nothing means: the model aggregates as usual.
using FooterSource = std::function<std::optional<QVariantHash>()>;

// One table model over a db::DataSet, configured by column descriptions.
// Rows are the data set's rows (on demand: the rows read so far; the view
// asks for more through canFetchMore/fetchMore as it scrolls). It follows
// the data set: posts, inserts, deletes and reopens reach every view.
//
// Roles: DisplayRole the formatted text, EditRole the raw value,
// TextAlignmentRole, and Background/Foreground/Font from the cell style
// hook. Header DisplayRole gives the whole title ("A|B"); the grid's header
// splits it into levels.
//
// Footers: a count or sum is computed over the rows in memory when the data
// set has read them all. Else the footer source is asked, which a page that
// keeps its figures elsewhere (running totals) gives, and failing that one
// SQL aggregate over the select (its condition, not its order) gives them, so
// a journal of millions of rows is never read to sum it.
class DataSetModel : public QAbstractTableModel, private db::DataSetObserver {
    Q_OBJECT
public:
    explicit DataSetModel(db::DataSet *dataSet = nullptr, QObject *parent = nullptr);
    ~DataSetModel() override;

    void setDataSet(db::DataSet *dataSet);
    db::DataSet *dataSet() const { return dataSet_; }

    void setColumns(const QVector<Column> &columns);
    const QVector<Column> &columns() const { return columns_; }
    const Column &column(int index) const { return columns_.at(index); }
    // Replaces one column's description (title, format, footer, marker...).
    void setColumn(int index, const Column &column);
    // Model index of the column showing `field` (without regard to case), -1.
    int columnOf(const QString &field) const;

    void setSortMarker(int column, SortMarker marker);
    // Keeps a width the operator gave a column (no signal: the view has it).
    void setColumnWidth(int column, int width);

    // Per-cell appearance from the page; called for every painted cell.
    void setCellStyleHook(CellStyleHook hook);
    // Asked for the footers whenever they are not summed in memory.
    void setFooterSource(FooterSource source) { footerSource_ = std::move(source); }

    // The footer texts, formatted; empty for a column without footer.
    QString footerText(int column) const;
    // The footer value before formatting (a count, a sum, the fixed text).
    QVariant footerValue(int column) const;
    // Computes the footers again (done by itself after every change of the
    // data set; call it when something outside the data set changed them).
    void updateFooters();
    // Why the last footers could not be computed; empty when they were.
    // Their count and sum cells then show kFooterMissing, which reads as
    // "no figure" and can never be taken for a count or a sum.
    const QString &footerError() const { return footerError_; }
    static inline const QString kFooterMissing = QStringLiteral("н/д");

    // The record at a model row (the row being edited with its pending values).
    const db::Record &record(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    void multiData(const QModelIndex &index, QModelRoleDataSpan roleDataSpan) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // Qt calls these from scrolling, painting and layout: none of them lets
    // a failure out. A fetch that fails keeps the rows read so far, tells
    // (fetchFailed) and asks for no more rows until retryFetch().
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;
    // The operator scrolls on after a failed fetch: the next fetch is tried.
    void retryFetch() { fetchBroken_ = false; }
    bool fetchBroken() const { return fetchBroken_; }

signals:
    void footersChanged();
    // The footers could not be computed: the grid shows the marker, the
    // owner tells the operator why.
    void footersFailed(const QString &error);
    // Reading further rows failed; text is what the operator is told (the
    // database, the rows kept, the technical text beneath).
    void fetchFailed(const QString &text);
    void columnsChanged();
    // The data set's current row changed (by locate, reopen, insert...).
    void currentRowChanged(int row);

private:
    void dataSetChanged(db::DataSet &dataSet, const db::DataSetChange &change) override;
    void dataSetDestroyed(db::DataSet &dataSet) override;
    void cellData(const QModelIndex &index, QModelRoleDataSpan roleDataSpan) const;
    void computeFooters();
    void footersInMemory();
    void footersBySql();
    bool footersFromSource();
    void mapFields();
    void takeRowCount();

    db::DataSet *dataSet_ = nullptr;
    QVector<Column> columns_;
    QVector<int> fieldIndex_;  // per column, the record's field index, -1
    QVector<QVariant> footers_;
    QString footerError_;
    CellStyleHook styleHook_;
    FooterSource footerSource_;
    int rows_ = 0;  // the rows the views know of
    bool fetchBroken_ = false;
};

}  // namespace grid
