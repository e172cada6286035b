/*
 * Adapts a db::DataSet to Qt's table model. The model registers as the set's observer in
 * setDataSet, and dataSetChanged turns each change the set reports into the matching row insert,
 * row remove, layout or dataChanged notice. Each column is tied to a field through fieldIndex_,
 * which mapFields rebuilds whenever the columns or the set's fields may have changed; cell reads
 * and in-memory sums rely on it. rows_ is the row count the views were told of, kept apart from
 * the set's own count so that begin/end row calls match what the views hold. computeFooters
 * rebuilds the footer figures: summed in memory, taken from the page's source, or from one SQL
 * aggregate.
 */
#include "platform/grid/datasetmodel.h"

#include "platform/db/error.h"
#include "platform/db/sqltext.h"
#include "platform/grid/busycursor.h"
#include "platform/grid/displayformat.h"

#include <QDebug>

namespace grid {

namespace {

// The value of a column whose field the select does not give.
const QVariant kNoValue;

}  // namespace

// dataSet_ starts null, so passing nullptr returns at once from setDataSet without a reset or a
// footer computation.
DataSetModel::DataSetModel(db::DataSet *dataSet, QObject *parent) : QAbstractTableModel(parent) { setDataSet(dataSet); }

DataSetModel::~DataSetModel()
{
    // A set that was destroyed first has already cleared dataSet_ through dataSetDestroyed, so
    // nothing is unregistered twice.
    if (dataSet_) dataSet_->removeObserver(this);
}

void DataSetModel::setDataSet(db::DataSet *dataSet)
{
    // Binding the same set again runs no reset, no remapping and no footer query.
    if (dataSet_ == dataSet) return;
    beginResetModel();
    if (dataSet_) dataSet_->removeObserver(this);
    dataSet_ = dataSet;
    if (dataSet_) dataSet_->addObserver(this);
    mapFields();
    // A closed or missing set gives the views no rows.
    rows_ = dataSet_ && dataSet_->isOpen() ? dataSet_->rowCount() : 0;
    endResetModel();
    // Footers are computed only after the reset has ended, so footersChanged reaches views that
    // already show the new rows.
    computeFooters();
}

// fieldIndex_ gets one entry per column, in column order. Each entry is the field's index in the
// set's current fields, or -1 when there is no set, the set has no fields, or the field is absent.
// The probe Record is built only for its indexOf lookup.
void DataSetModel::mapFields()
{
    fieldIndex_.clear();
    const db::Record probe(dataSet_ && !dataSet_->fields().isEmpty()
                               ? std::make_shared<const db::Fields>(dataSet_->fields())
                               : std::shared_ptr<const db::Fields>());
    // For example, with fields id and name, columns over name and total map to 1 and -1.
    for (const Column &c : columns_) fieldIndex_ << (probe.count() ? probe.indexOf(c.field) : -1);
}

namespace {

// Whether two column lists give the same footer figures: widths, titles and
// places may differ, the summed fields and footer kinds may not.
bool SameFooterFigures(const QVector<Column> &a, const QVector<Column> &b)
{
    // Columns are compared position by position, and field names are compared without regard to
    // case.
    if (a.size() != b.size()) return false;
    for (int i = 0; i < a.size(); ++i)
        if (a[i].footerKind != b[i].footerKind || a[i].field.compare(b[i].field, Qt::CaseInsensitive) != 0)
            return false;
    return true;
}

}  // namespace

// Replaces every column under a model reset. The old figures are kept only when footers_ already
// has one slot per new column and, at each position, the footer kind and field match. In that case
// the views are only told to repaint the footers. For example, widening a sum column keeps its sum
// without a new query.
void DataSetModel::setColumns(const QVector<Column> &columns)
{
    // A journal's footers may take a query over millions of rows: new widths
    // or titles must not run it again.
    const bool sameFigures = footers_.size() == columns.size() && SameFooterFigures(columns_, columns);
    beginResetModel();
    columns_ = columns;
    // Remapping inside the reset means no view reads a cell while the columns and their field
    // indexes disagree.
    mapFields();
    endResetModel();
    if (sameFigures)
        emit footersChanged();
    else
        computeFooters();
    emit columnsChanged();
}

void DataSetModel::setColumn(int index, const Column &column)
{
    if (index < 0 || index >= columns_.size()) return;
    const bool otherField = columns_[index].field != column.field;
    columns_[index] = column;
    // Only a change of field needs a remap and a repaint of this column's cells. qMax keeps the
    // last row at 0 when the model has no rows.
    if (otherField) {
        mapFields();
        emit dataChanged(this->index(0, index), this->index(qMax(0, rowCount() - 1), index));
    }
    emit headerDataChanged(Qt::Horizontal, index, index);
    // Footers are recomputed on every call, even when only the title or the marker changed.
    computeFooters();
    emit columnsChanged();
}

int DataSetModel::columnOf(const QString &field) const
{
    // When two columns show the same field, the first one wins.
    for (int i = 0; i < columns_.size(); ++i)
        if (columns_[i].field.compare(field, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

void DataSetModel::setSortMarker(int column, SortMarker marker)
{
    // A column out of range, or a marker that is unchanged, emits nothing.
    if (column < 0 || column >= columns_.size() || columns_[column].sortMarker == marker) return;
    columns_[column].sortMarker = marker;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void DataSetModel::setColumnWidth(int column, int width)
{
    if (column >= 0 && column < columns_.size()) columns_[column].width = width;
}

void DataSetModel::setCellStyleHook(CellStyleHook hook)
{
    styleHook_ = std::move(hook);
    // A new hook may change any cell's colour or font, so the whole table is repainted; with no
    // rows there is nothing to repaint.
    if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

// Count and sum footers use footerFormat, falling back to the column's displayFormat when
// footerFormat is empty.
QString DataSetModel::footerText(int column) const
{
    if (column < 0 || column >= columns_.size()) return {};
    const Column &c = columns_[column];
    const QVariant v = footerValue(column);
    switch (c.footerKind) {
    case FooterKind::None: return {};
    case FooterKind::Text: return c.footerText;
    case FooterKind::Count:
    case FooterKind::Sum:
        // While the last computation has failed, every count and sum cell shows the marker, even
        // one whose figure is invalid.
        if (!footerError_.isEmpty()) return kFooterMissing;
        if (!v.isValid()) return {};
        return formatValue(v, c.footerFormat.isEmpty() ? c.displayFormat : c.footerFormat);
    }
    return {};
}

QVariant DataSetModel::footerValue(int column) const
{
    if (column < 0 || column >= footers_.size()) return {};
    // A Text footer needs no computation and comes straight from the column.
    if (columns_[column].footerKind == FooterKind::Text) return columns_[column].footerText;
    return footers_[column];
}

void DataSetModel::updateFooters() { computeFooters(); }

// Old figures and the error are cleared first. A closed or missing set therefore ends with invalid
// figures and no error, as does a column list with no count or sum. When all rows are in memory
// they are summed there; otherwise the footer source is tried, and when it gives nothing, the SQL
// aggregate runs.
void DataSetModel::computeFooters()
{
    footers_ = QVector<QVariant>(columns_.size());
    footerError_.clear();
    bool any = false;
    for (const Column &c : columns_) any = any || c.footerKind == FooterKind::Count || c.footerKind == FooterKind::Sum;
    if (any && dataSet_ && dataSet_->isOpen()) {
        try {
            if (!dataSet_->canFetchMore())
                footersInMemory();
            else if (!footersFromSource())
                footersBySql();
        } catch (const std::exception &e) {
            // The grid stays usable; the footers show the marker rather than
            // a wrong figure or a blank one taken for nothing.
            qWarning() << "Grid footers:" << e.what();
            // Figures written before the failure are dropped, so no column shows a half-computed
            // value.
            footers_ = QVector<QVariant>(columns_.size());
            footerError_ = QString::fromUtf8(e.what());
        }
    }
    // footersChanged is emitted on every call, failed or not; footersFailed follows only after a
    // failure.
    emit footersChanged();
    if (!footerError_.isEmpty()) emit footersFailed(footerError_);
}

// A count is the number of rows held. A sum adds only values that db::isNumeric accepts, so nulls
// and text are skipped; for example, 2, null and 3.5 give 5.5. A sum column with an unmapped field
// keeps an invalid figure and shows empty.
void DataSetModel::footersInMemory()
{
    const int rows = dataSet_->rowCount();
    for (int c = 0; c < columns_.size(); ++c) {
        if (columns_[c].footerKind == FooterKind::Count) {
            footers_[c] = rows;
        } else if (columns_[c].footerKind == FooterKind::Sum && fieldIndex_[c] >= 0) {
            double sum = 0;
            for (int r = 0; r < rows; ++r) {
                const QVariant &v = dataSet_->row(r).value(fieldIndex_[c]);
                if (db::isNumeric(v)) sum += db::toDouble(v);
            }
            footers_[c] = sum;
        }
    }
}

// Returns false when no source is set or the source gives nothing, which sends computeFooters on
// to the SQL aggregate.
bool DataSetModel::footersFromSource()
{
    if (!footerSource_) return false;
    const std::optional<QVariantHash> figures = footerSource_();
    if (!figures) return false;
    for (int c = 0; c < columns_.size(); ++c) {
        const Column &column = columns_[c];
        if (column.footerKind != FooterKind::Count && column.footerKind != FooterKind::Sum) continue;
        // Figures are looked up by the column's field name as the hash key. A missing or null
        // entry gives 0, not an empty footer.
        const QVariant v = figures->value(column.field);
        if (column.footerKind == FooterKind::Count)
            footers_[c] = v.isNull() ? 0 : v.toLongLong();
        else
            footers_[c] = v.isNull() ? 0.0 : db::toDouble(v);
    }
    return true;
}

// One aggregate is built: count(*) first, then one sum per mapped sum column, in column order.
// sumColumns records which column each result position belongs to. For example, sums on columns 2
// and 5 ask for count(*), sum of the first field and sum of the second, so result 1 goes to column
// 2 and result 2 goes to column 5.
void DataSetModel::footersBySql()
{
    QStringList expressions{QStringLiteral("count(*)")};
    QVector<int> sumColumns;
    for (int c = 0; c < columns_.size(); ++c) {
        if (columns_[c].footerKind == FooterKind::Sum && fieldIndex_[c] >= 0) {
            sumColumns << c;
            const QString name = dataSet_->fields().at(fieldIndex_[c]).name;
            // The name comes from the set's fields through the column's mapping and is passed
            // through db::quoteIdentifier.
            expressions << QStringLiteral("sum(q.%1)").arg(db::quoteIdentifier(name));
        }
    }
    const db::Record totals = dataSet_->aggregate(expressions);
    for (int c = 0; c < columns_.size(); ++c)
        if (columns_[c].footerKind == FooterKind::Count) footers_[c] = totals.value(0);
    for (int i = 0; i < sumColumns.size(); ++i) {
        const QVariant &v = totals.value(i + 1);
        // SQL gives a null sum over no rows; that sum is shown as 0.
        footers_[sumColumns[i]] = v.isNull() ? QVariant(0.0) : QVariant(db::toDouble(v));
    }
}

// Expects a set; callers only reach rows that rowCount reports, and rowCount is 0 without a set.
const db::Record &DataSetModel::record(int row) const
{
    // While the current row is being edited, the grid shows its pending values from the set's
    // working record rather than the stored row.
    if (dataSet_->state() == db::DataSet::State::Edit && row == dataSet_->currentRow()) return dataSet_->record();
    return dataSet_->row(row);
}

int DataSetModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : rows_; }

void DataSetModel::takeRowCount()
{
    // The rows change in the data set before it tells; the views learn of
    // them as rows removed and inserted, so a reopen keeps the columns'
    // widths and places (a model reset would rebuild the header).
    const int now = dataSet_ && dataSet_->isOpen() ? dataSet_->rowCount() : 0;
    // Removing every known row and then inserting the new count keeps each begin/end pair matched
    // to what the views hold, even though the set's count changed beforehand.
    if (rows_ > 0) {
        beginRemoveRows({}, 0, rows_ - 1);
        rows_ = 0;
        endRemoveRows();
    }
    // Remapping happens while the views hold no rows, so no cell is read with a stale fieldIndex_.
    mapFields();
    if (now > 0) {
        beginInsertRows({}, 0, now - 1);
        rows_ = now;
        endInsertRows();
    }
}

int DataSetModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(columns_.size()); }

QVariant DataSetModel::data(const QModelIndex &index, int role) const
{
    // Single-role requests go through multiData, so both paths share the bounds check and the
    // exception guard.
    QModelRoleData roleData(role);
    multiData(index, roleData);
    return roleData.data();
}

void DataSetModel::multiData(const QModelIndex &index, QModelRoleDataSpan roleDataSpan) const
{
    // An invalid index, or one out of range, clears every requested role.
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columns_.size()) {
        for (QModelRoleData &roleData : roleDataSpan) roleData.clearData();
        return;
    }
    // Painting asks: a row or a page's cell style that fails shows an empty
    // cell, and the failure goes to the log.
    try {
        cellData(index, roleDataSpan);
    } catch (const std::exception &e) {
        qWarning() << "Grid cell" << index.row() << index.column() << e.what();
        for (QModelRoleData &roleData : roleDataSpan) roleData.clearData();
    }
}

void DataSetModel::cellData(const QModelIndex &index, QModelRoleDataSpan roleDataSpan) const
{
    // A view asks for every role of a cell at once: the row is found and
    // the page's style worked out once per cell, not once per role.
    const Column &col = columns_[index.column()];
    const int field = fieldIndex_[index.column()];
    const db::Record &rec = record(index.row());
    // A column whose field is unmapped gives an empty display and a null raw value.
    const QVariant &value = field < 0 ? kNoValue : rec.value(field);
    std::optional<CellStyle> style;
    // The hook runs at most once per call and only when a background, foreground or font role is
    // requested; the remaining roles reuse its result.
    const auto cellStyle = [&]() -> const CellStyle & {
        if (!style) {
            style.emplace();
            styleHook_(CellContext{index.row(), index.column(), &col, &rec}, *style);
        }
        return *style;
    };
    for (QModelRoleData &roleData : roleDataSpan) {
        switch (roleData.role()) {
        case Qt::DisplayRole:
            roleData.setData(field < 0 ? QVariant() : QVariant(formatValue(value, col.displayFormat)));
            break;
        case Qt::EditRole: roleData.setData(value); break;
        case Qt::TextAlignmentRole:
            // An explicit alignment wins. Otherwise a numeric value is aligned right and anything
            // else left, both centred vertically.
            roleData.setData(col.alignment
                                 ? int(col.alignment)
                                 : int((db::isNumeric(value) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
            break;
        case Qt::BackgroundRole:
            // styleHook_ is tested before cellStyle(), so an empty hook is never called.
            roleData.setData(styleHook_ && cellStyle().background.isValid() ? QVariant(cellStyle().background)
                                                                            : QVariant());
            break;
        case Qt::ForegroundRole:
            roleData.setData(styleHook_ && cellStyle().foreground.isValid() ? QVariant(cellStyle().foreground)
                                                                            : QVariant());
            break;
        case Qt::FontRole:
            roleData.setData(styleHook_ && cellStyle().font ? QVariant(*cellStyle().font) : QVariant());
            break;
        // Roles the model does not serve are cleared, so the span holds no value for them.
        default: roleData.clearData();
        }
    }
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columns_.size()) return {};
    // The whole title, separators included, is returned; the header splits it into levels.
    if (role == Qt::DisplayRole) return columns_[section].title;
    return {};
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex &index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    // Without ItemIsEditable, views cannot edit cells in place.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

bool DataSetModel::canFetchMore(const QModelIndex &parent) const
{
    // After a failed fetch the view is told there is nothing more, until retryFetch or a Reset
    // clears fetchBroken_.
    if (parent.isValid() || !dataSet_ || fetchBroken_) return false;
    try {
        return dataSet_->canFetchMore();
    } catch (const std::exception &e) {
        qWarning() << "Grid:" << e.what();
        return false;
    }
}

void DataSetModel::fetchMore(const QModelIndex &parent)
{
    if (parent.isValid() || !dataSet_ || fetchBroken_) return;
    try {
        // The busy cursor ends with the try block, so it is already restored when the error box
        // text is built.
        const BusyCursor busy;
        dataSet_->fetchMore();
    } catch (const std::exception &e) {
        fetchBroken_ = true;
        // A db::Error supplies the database name, the message and whether it was a cancel; any
        // other exception gives only its what(). The count shown is rows_, the rows the views hold
        // before the failed batch.
        const auto *error = dynamic_cast<const db::Error *>(&e);
        const QString where = error && !error->database().isEmpty()
                                  ? QStringLiteral(" из базы данных «%1»").arg(error->database())
                                  : QString();
        const QString technical = error ? error->message() : QString::fromUtf8(e.what());
        // An operator who cancelled the wait for the server reads on later.
        const QString text = (error && error->isCancelled()
                                  ? QStringLiteral("Чтение следующих строк%1 прервано.\n"
                                                   "Показаны строки, прочитанные до этого: %2. Прокрутите страницу "
                                                   "дальше, чтобы продолжить чтение.\n\n%3")
                                  : QStringLiteral("Не удалось прочитать следующие строки%1.\n"
                                                   "Показаны строки, прочитанные до сбоя: %2.\n\n%3"))
                                 .arg(where)
                                 .arg(rows_)
                                 .arg(technical);
        qWarning().noquote() << text;
        emit fetchFailed(text);
    }
}

void DataSetModel::dataSetChanged(db::DataSet &, const db::DataSetChange &change)
{
    using Kind = db::DataSetChange::Kind;
    switch (change.kind) {
    case Kind::Reset:
        // A reopen clears the fetch block, rebuilds the rows and footers, and reports the current
        // row.
        fetchBroken_ = false;
        takeRowCount();
        computeFooters();
        emit currentRowChanged(change.row);
        break;
    case Kind::RowsFetched:
        // Fetched rows are appended after the known rows; the footers stay as they are.
        beginInsertRows({}, rows_, rows_ + change.count - 1);
        rows_ += change.count;
        endInsertRows();
        break;
    case Kind::RowChanged:
        // An edited or posted row is repainted, and its values may change the sums.
        emit dataChanged(index(change.row, 0), index(change.row, columnCount() - 1));
        computeFooters();
        break;
    case Kind::RowInserted:
        beginInsertRows({}, change.row, change.row + change.count - 1);
        rows_ += change.count;
        endInsertRows();
        computeFooters();
        break;
    case Kind::RowRemoved:
        beginRemoveRows({}, change.row, change.row + change.count - 1);
        rows_ -= change.count;
        endRemoveRows();
        computeFooters();
        break;
    case Kind::RowsReordered:
        // The row count stays the same, so a layout change is enough; persistent indexes keep
        // their row numbers.
        emit layoutAboutToBeChanged();
        emit layoutChanged();
        break;
    case Kind::CurrentChanged: emit currentRowChanged(change.row); break;
    case Kind::FieldChanged:
        // A field edit repaints the current row only in the Edit state, the only state in which
        // record() gives the pending values.
        if (dataSet_->state() == db::DataSet::State::Edit && dataSet_->currentRow() >= 0)
            emit dataChanged(index(dataSet_->currentRow(), 0), index(dataSet_->currentRow(), columnCount() - 1));
        break;
    case Kind::StateChanged:
        // The current row is checked against rowCount, so no index is built for a row the views do
        // not know.
        if (dataSet_->currentRow() >= 0 && dataSet_->currentRow() < rowCount())
            emit dataChanged(index(dataSet_->currentRow(), 0), index(dataSet_->currentRow(), columnCount() - 1));
        break;
    }
}

void DataSetModel::dataSetDestroyed(db::DataSet &)
{
    // dataSet_ is cleared first, so takeRowCount sees no set and removes every row.
    dataSet_ = nullptr;
    takeRowCount();
    // The footers are emptied directly; with no set there is nothing to query.
    footers_ = QVector<QVariant>(columns_.size());
    emit footersChanged();
}

}  // namespace grid
