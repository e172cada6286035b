#include "platform/grid/grid.h"

#include "platform/grid/finddialog.h"

#include <QFontMetrics>

#include "platform/db/error.h"
#include "platform/db/serverwait.h"
#include "platform/dialogs/dialogs.h"
#include "platform/grid/busycursor.h"
#include "platform/grid/datasetmodel.h"
#include "platform/grid/finddialog.h"

#include <QFontMetrics>
#include "platform/grid/footerrow.h"
#include "platform/grid/titleheader.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDebug>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QWheelEvent>

#include <optional>

namespace grid {

namespace {

// A pause longer than this between typed keys starts a new search.
constexpr qint64 kSearchPauseMs = 1500;

}  // namespace

// Paints a cell with the page's colours over the grid's even-row colour,
// then whatever the page draws on top.
class CellDelegate : public QStyledItemDelegate {
public:
    explicit CellDelegate(Grid *grid) : QStyledItemDelegate(grid), grid_(grid) {}

    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (option->backgroundBrush.style() == Qt::NoBrush && index.row() % 2 == 1 && grid_->evenRowColor_.isValid())
            option->backgroundBrush = grid_->evenRowColor_;
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        if (grid_->cellPainter_) {
            painter->save();
            grid_->cellPainter_(painter, option.rect, index);
            painter->restore();
        }
    }

private:
    Grid *grid_;
};

Grid::Grid(QWidget *parent) : QTableView(parent), header_(new TitleHeader(this)), evenRowColor_(242, 249, 255)
{
    setHorizontalHeader(header_);
    footer_ = new FooterRow(header_, this);
    setItemDelegate(new CellDelegate(this));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    verticalHeader()->hide();
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] { scrollingOn(); });
    // One height for every row: nothing is measured per row.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    verticalHeader()->setMinimumSectionSize(1);
    header_->setSectionResizeMode(QHeaderView::Interactive);
    header_->setStretchLastSection(false);
    setTitleFont(QFont(QStringLiteral("Tahoma"), font().pointSize()));
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);

    connect(header_, &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        if (model_ && !fitColumns_ && !widening_) {
            // The operator's width, without what the grid added to fill.
            if (logical < extra_.size()) extra_[logical] = 0;
            model_->setColumnWidth(logical, size);
        }
        footer_->update();
    });
    connect(header_, &TitleHeader::titleClicked, this, &Grid::titleClicked);
    connect(header_, &QHeaderView::sectionMoved, footer_, qOverload<>(&QWidget::update));
    connect(header_, &QHeaderView::geometriesChanged, footer_, qOverload<>(&QWidget::update));
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, footer_, qOverload<>(&QWidget::update));
}

Grid::~Grid() = default;

void Grid::setDataSetModel(DataSetModel *model)
{
    if (model_) disconnect(model_, nullptr, this, nullptr);
    model_ = model;
    setModel(model);
    header_->setDataSetModel(model);
    footer_->setDataSetModel(model);
    if (model_) {
        connect(model_, &DataSetModel::columnsChanged, this, &Grid::applyColumns);
        connect(model_, &QAbstractItemModel::modelReset, this, &Grid::applyColumns);
        connect(model_, &DataSetModel::footersChanged, footer_, qOverload<>(&QWidget::update));
        connect(model_, &DataSetModel::currentRowChanged, this, &Grid::syncFromDataSet);
        connect(model_, &QAbstractItemModel::headerDataChanged, header_->viewport(), qOverload<>(&QWidget::update));
        // Told from the event loop, not from inside the scroll, paint or
        // layout that asked for the rows; a program that ends tells nobody.
        connect(
            model_, &DataSetModel::fetchFailed, this,
            [this](const QString &text) {
                if (!db::endRequested()) ShowError(text, window());
            },
            Qt::QueuedConnection);
    }
    applyColumns();
    if (model_ && model_->dataSet() && model_->dataSet()->isOpen()) syncFromDataSet(model_->dataSet()->currentRow());
}

void Grid::applyColumns()
{
    if (!model_) return;
    const auto &columns = model_->columns();
    for (int i = 0; i < columns.size(); ++i) {
        setColumnHidden(i, !columns[i].visible);
        if (!fitColumns_) header_->resizeSection(i, columns[i].width);
    }
    extra_.fill(0, columns.size());
    if (fitColumns_)
        fitColumns();
    else
        useWidth();
    if (!footerChosen_) {
        // Without a word from the page the footer shows when a column has one.
        bool any = false;
        for (const Column &c : columns) any = any || c.footerKind != FooterKind::None;
        footer_->setVisible(any);
    }
    updateGeometries();
    header_->viewport()->update();
    footer_->update();
}

void Grid::storeColumnWidths()
{
    if (!model_) return;
    for (int i = 0; i < model_->columnCount(); ++i)
        model_->setColumnWidth(i, header_->sectionSize(i) - (fitColumns_ ? 0 : extra_.value(i)));
}

void Grid::useWidth()
{
    if (!model_ || fitColumns_) return;
    const auto &columns = model_->columns();
    if (extra_.size() != columns.size()) extra_.fill(0, columns.size());
    const QFontMetrics metrics(header_->font());
    int room = viewport()->width();
    QVector<int> widths(columns.size(), 0);
    int lastShown = -1;
    for (int visual = 0; visual < header_->count(); ++visual) {
        const int i = header_->logicalIndex(visual);
        if (i < 0 || i >= columns.size() || !columns[i].visible) continue;
        widths[i] = qMax(1, columns[i].width);
        room -= widths[i];
        lastShown = i;
    }
    // Titles in full on one line where the window has room: the lowest
    // title level belongs to its column alone (upper levels span several).
    // Short of the room for all of them, a title that shows whole wrapped
    // in its cell takes none: the room goes to the titles cut otherwise,
    // in order, and what is left is shared by all below, so that columns
    // of one width (a fuel's two) stay of one width.
    QVector<int> grow(columns.size(), 0);
    int wanted = 0;
    for (int i = 0; i < columns.size(); ++i) {
        if (!columns[i].visible) continue;
        const QString title = columns[i].title.section(QLatin1Char('|'), -1);
        const int need = metrics.horizontalAdvance(title) + 2 * metrics.averageCharWidth() + 8;
        grow[i] = qMax(0, need - widths[i]);
        wanted += grow[i];
    }
    const bool roomForAll = wanted <= room;
    for (int visual = 0; visual < header_->count() && room > 0; ++visual) {
        const int i = header_->logicalIndex(visual);
        if (i < 0 || i >= columns.size() || !columns[i].visible || grow[i] <= 0) continue;
        if (!roomForAll) {
            const QStringList levels = columns[i].titleLevels();
            const QRect cell(0, 0, widths[i], header_->ownCellHeight(int(levels.size())));
            if (TitleHeader::titleFits(metrics, TitleHeader::textRect(cell, columns[i].sortMarker), levels.last()))
                continue;
        }
        const int g = qMin(room, grow[i]);
        widths[i] += g;
        room -= g;
    }
    // What is left is shared by the columns in proportion to their widths,
    // so the grid ends at the window's edge instead of leaving it half
    // empty; the last one takes what rounding leaves.
    if (room > 0 && lastShown >= 0) {
        int total = 0;
        for (int w : widths) total += w;
        int given = 0;
        for (int i = 0; i < columns.size() && total > 0; ++i) {
            if (!columns[i].visible || i == lastShown) continue;
            const int share = int(qint64(room) * widths[i] / total);
            widths[i] += share;
            given += share;
        }
        widths[lastShown] += room - given;
    }
    widening_ = true;
    for (int i = 0; i < columns.size(); ++i) {
        if (!columns[i].visible) continue;
        extra_[i] = widths[i] - qMax(1, columns[i].width);
        if (header_->sectionSize(i) != widths[i]) header_->resizeSection(i, widths[i]);
    }
    widening_ = false;
}

SortMarker Grid::sortMarker(int column) const
{
    if (!model_ || column < 0 || column >= model_->columnCount()) return SortMarker::None;
    return model_->column(column).sortMarker;
}

void Grid::setSortMarker(int column, SortMarker marker)
{
    if (model_) model_->setSortMarker(column, marker);
    header_->viewport()->update();
}

SortMarker Grid::toggleSortMarker(int column)
{
    const SortMarker next = sortMarker(column) == SortMarker::Up ? SortMarker::Down : SortMarker::Up;
    setSortMarker(column, next);
    return next;
}

void Grid::setEvenRowColor(const QColor &color)
{
    evenRowColor_ = color;
    viewport()->update();
}

void Grid::setFooterVisible(bool visible)
{
    footerChosen_ = true;
    footer_->setVisible(visible);
    updateGeometries();
}

bool Grid::isFooterVisible() const { return !footer_->isHidden(); }

void Grid::setFooterColor(const QColor &color) { footer_->setColor(color); }

void Grid::setTitleFont(const QFont &font)
{
    header_->setFont(font);
    footer_->setFont(font);
    updateGeometries();
}

void Grid::setOwnTitleLines(int lines)
{
    header_->setOwnTitleLines(lines);
    updateGeometries();
    useWidth();
}

int Grid::cellWidth(const QString &text) const
{
    // A cell keeps the style's margin on both sides of its text, and the
    // grid line takes a pixel of the column's width.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    return fontMetrics().horizontalAdvance(text) + 2 * margin + (showGrid() ? 1 : 0);
}

void Grid::setFitColumnsToWidth(bool on)
{
    fitColumns_ = on;
    setHorizontalScrollBarPolicy(on ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    applyColumns();
}

void Grid::fitColumns()
{
    if (!model_) return;
    const auto &columns = model_->columns();
    int total = 0;
    for (const Column &c : columns) total += c.visible ? qMax(1, c.width) : 0;
    const int available = viewport()->width();
    if (total <= 0 || available <= 0) return;
    int used = 0, lastVisible = -1;
    for (int i = 0; i < columns.size(); ++i) {
        if (!columns[i].visible) continue;
        const int w = qMax(8, qMax(1, columns[i].width) * available / total);
        header_->resizeSection(i, w);
        used += w;
        lastVisible = i;
    }
    if (lastVisible >= 0)
        header_->resizeSection(lastVisible, qMax(8, header_->sectionSize(lastVisible) + available - used));
}

void Grid::setCellPainter(CellPainter painter)
{
    cellPainter_ = std::move(painter);
    viewport()->update();
}

QString Grid::currentText() const
{
    const QModelIndex index = currentIndex();
    return index.isValid() ? index.data(Qt::DisplayRole).toString() : QString();
}

QString Grid::currentField() const
{
    const QModelIndex index = currentIndex();
    return index.isValid() && model_ ? model_->column(index.column()).field : QString();
}

bool Grid::copy()
{
    if (!currentIndex().isValid()) return false;
    QApplication::clipboard()->setText(currentText());
    return true;
}

int Grid::currentRow() const
{
    const QModelIndex index = currentIndex();
    return index.isValid() ? index.row() : -1;
}

void Grid::syncFromDataSet(int row)
{
    if (syncing_ || !model_) return;
    syncing_ = true;
    if (row < 0 || row >= model_->rowCount()) {
        setCurrentIndex({});
    } else {
        // After a reopen (a sort, a refresh) the grid has no current cell:
        // the row comes back in the operator's column. The data set moves
        // the row only: the grid shows it, and stays where the operator had
        // scrolled it sideways.
        int column =
            currentIndex().isValid() ? currentIndex().column() : qBound(0, lastColumn_, model_->columnCount() - 1);
        while (column < model_->columnCount() - 1 && isColumnHidden(column)) ++column;
        const int left = horizontalScrollBar()->value();
        const QModelIndex target = model_->index(row, column);
        setCurrentIndex(target);
        scrollTo(target);
        horizontalScrollBar()->setValue(left);
    }
    syncing_ = false;
}

void Grid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    if (current.isValid()) lastColumn_ = current.column();
    if (current.row() != previous.row()) searchText_.clear();
    if (syncing_ || !model_ || !model_->dataSet() || !current.isValid()) return;
    db::DataSet *ds = model_->dataSet();
    if (ds->state() != db::DataSet::State::Browse || ds->currentRow() == current.row()) return;
    syncing_ = true;
    try {
        ds->setCurrentRow(current.row());
    } catch (const std::exception &e) {
        qWarning() << "Grid:" << e.what();
    }
    syncing_ = false;
}

bool Grid::searchStep(const QString &text)
{
    if (!model_ || !model_->dataSet() || !currentIndex().isValid()) return false;
    db::DataSet *ds = model_->dataSet();
    if (ds->state() != db::DataSet::State::Browse) return false;
    const QString field = currentField();
    if (field.isEmpty()) return false;
    const int column = currentIndex().column();
    // Compare what the operator sees, not the stored value.
    std::optional<BusyCursor> reading;  // from the first row not yet read on
    for (int r = 0;; ++r) {
        if (r >= model_->rowCount() && !reading) reading.emplace();
        if (r >= model_->rowCount() && !(ds->fetchTo(r) && r < model_->rowCount())) return false;
        const QString shown = model_->index(r, column).data(Qt::DisplayRole).toString();
        if (shown.startsWith(text, Qt::CaseInsensitive)) {
            ds->setCurrentRow(r);
            return true;
        }
    }
}

FindDialog *Grid::showFindDialog()
{
    if (!find_) find_ = new FindDialog(this);
    find_->takeColumns();
    find_->show();
    find_->raise();
    find_->activateWindow();
    // Ctrl+F while it is open opens it anew, ready for typing too.
    find_->startTyping();
    return find_;
}

void Grid::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    if (event->matches(QKeySequence::Find)) {
        showFindDialog();
        return;
    }
    scrollingOn();
    const QString typed = event->text();
    const bool printable =
        !typed.isEmpty() && typed.at(0).isPrint() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (printable || (event->key() == Qt::Key_Backspace && !searchText_.isEmpty())) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        QString text = now - lastKeyAt_ > kSearchPauseMs ? QString() : searchText_;
        lastKeyAt_ = now;
        if (event->key() == Qt::Key_Backspace)
            text.chop(1);
        else
            text += typed;
        bool found = text.isEmpty();
        try {
            found = found || searchStep(text);
        } catch (const std::exception &e) {
            qWarning() << "Grid search:" << e.what();
        }
        if (!found) QApplication::beep();
        // A key that finds nothing is dropped; the move to a found row
        // cleared the text, which goes on from what was found.
        if (found) searchText_ = text;
        return;
    }
    QTableView::keyPressEvent(event);
}

void Grid::wheelEvent(QWheelEvent *event)
{
    scrollingOn();
    QTableView::wheelEvent(event);
}

void Grid::scrollingOn()
{
    if (!model_ || !model_->fetchBroken()) return;
    model_->retryFetch();
    // At the last row the scroll moves nothing that would ask for more.
    if (verticalScrollBar()->value() == verticalScrollBar()->maximum() && model_->canFetchMore({}))
        model_->fetchMore({});
}

void Grid::mouseDoubleClickEvent(QMouseEvent *event)
{
    QTableView::mouseDoubleClickEvent(event);
    emit rowDoubleClicked(rowAt(event->position().toPoint().y()));
}

void Grid::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    if (fitColumns_)
        fitColumns();
    else
        useWidth();
}

void Grid::updateGeometries()
{
    QTableView::updateGeometries();
    const int footerHeight = footer_ && !footer_->isHidden() ? footer_->sizeHint().height() : 0;
    const QMargins m = viewportMargins();
    if (m.bottom() != footerHeight) setViewportMargins(m.left(), m.top(), m.right(), footerHeight);
    if (footer_) {
        const QRect vp = viewport()->geometry();
        footer_->setGeometry(vp.left(), vp.bottom() + 1, vp.width(), footerHeight);
    }
    if (header_) header_->setFixedHeight(header_->sizeHint().height());
}

void Grid::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    if (dx != 0) footer_->update();
}

}  // namespace grid
