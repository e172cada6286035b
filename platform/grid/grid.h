#pragma once

#include "platform/grid/column.h"
#include "platform/grid/datasetmodel.h"

#include <QColor>
#include <QTableView>
#include <QPointer>

#include <functional>

namespace grid {

class TitleHeader;
class FooterRow;
class FindDialog;

// The one grid of the program: a read-only QTableView over a DataSetModel
// with multi-level titles (levels split at "|", equal neighbouring levels
// merged into one cell), sort arrows, one footer row below the rows that
// follows column widths, moves and horizontal scrolling, even rows
// coloured, per-cell appearance from the model's style hook, copy of the
// current cell, and incremental search (typing finds the first row whose
// current column starts with the typed text), and the find dialog (Ctrl+F).
// Rows have one height: no row
// is ever measured.
//
// The grid keeps the data set's current row and its own current row in
// step both ways.
class Grid : public QTableView {
    Q_OBJECT
public:
    explicit Grid(QWidget *parent = nullptr);
    ~Grid() override;

    // Takes the model's columns (widths, visibility); the model stays the
    // caller's.
    void setDataSetModel(DataSetModel *model);
    DataSetModel *dataSetModel() const { return model_; }

    // Sort arrows. toggleSortMarker applies the click rule: the column's
    // arrow becomes descending when it showed ascending, else ascending;
    // other columns keep theirs. Returns the new marker.
    SortMarker sortMarker(int column) const;
    void setSortMarker(int column, SortMarker marker);
    SortMarker toggleSortMarker(int column);

    // Rows with an odd number counted from 0 (the 2nd, 4th... row on
    // screen) take this colour; the others the window colour.
    void setEvenRowColor(const QColor &color);
    // The footer shows when a column has a footer, unless set here.
    void setFooterVisible(bool visible);
    bool isFooterVisible() const;
    void setFooterColor(const QColor &color);
    // Titles and footer font (Tahoma where the system has it).
    void setTitleFont(const QFont &font);
    // The lines a column's own title has room for (1 unless told); a
    // title that shows whole wrapped in its cell is not widened for when
    // the window lacks the room to show every title on one line.
    void setOwnTitleLines(int lines);
    // The narrowest column whose cells show `text` whole at the grid's font.
    int cellWidth(const QString &text) const;

    // Column widths shared out over the viewport's width (frames).
    void setFitColumnsToWidth(bool on);

    // Painted over a cell after the grid painted it (a gauge in a cell).
    using CellPainter = std::function<void(QPainter *, const QRect &, const QModelIndex &)>;
    void setCellPainter(CellPainter painter);

    // The current cell's text, as shown; empty without a current cell.
    QString currentText() const;
    QString currentField() const;
    // Puts currentText() on the clipboard; false without a current cell.
    bool copy();

    // The text typed so far in the search (it ends when another cell is
    // chosen or after a pause).
    QString searchText() const { return searchText_; }

    // The data set's row under the current cell, -1.
    int currentRow() const;

    // Shows the find dialog (made at its first use), its columns taken anew.
    FindDialog *showFindDialog();

    // Applies the model's column widths and visibility (after the page
    // changed the columns); called by itself when the model's columns change.
    void applyColumns();
    // Writes the view's column widths back into the model's columns.
    void storeColumnWidths();

    TitleHeader *titleHeader() const { return header_; }
    FooterRow *footerRow() const { return footer_; }

signals:
    // A title that is a button was clicked (model column).
    void titleClicked(int column);
    // A double click on a row (-1 on the empty area below the rows).
    void rowDoubleClicked(int row);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void updateGeometries() override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    friend class CellDelegate;
    void syncFromDataSet(int row);
    // The operator scrolls (a key, the wheel, the scroll bar): rows whose
    // fetch failed are asked for again.
    void scrollingOn();
    void fitColumns();
    bool searchStep(const QString &text);

    // Cleared when the model goes: a view outlives a model that its owner
    // holds as a member, and lays itself out once more when it is closed.
    QPointer<DataSetModel> model_;
    TitleHeader *header_;
    FooterRow *footer_;
    QColor evenRowColor_;
    CellPainter cellPainter_;
    // Widens the columns to the grid's width: first a column whose lowest
    // title does not fit, then every column by its share of the rest. The model keeps
    // the columns' own widths; extra_ holds what was added to each.
    void useWidth();
    QVector<int> extra_;
    bool widening_ = false;
    bool fitColumns_ = false;
    bool syncing_ = false;
    bool footerChosen_ = false;
    QString searchText_;
    FindDialog *find_ = nullptr;
    qint64 lastKeyAt_ = 0;
    // The column of the last current cell, kept while a reopen leaves none.
    int lastColumn_ = 0;
};

}  // namespace grid
