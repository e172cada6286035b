/*
 * Gives a table view's grid single-cell selection that keeps its colours without focus, and a
 * context menu of the view's add, edit and delete actions.
 */
#include "dictionaries/dictionarygrid.h"

#include "dictionaries/UfmTblView.h"
#include "platform/grid/grid.h"

#include <QAction>

void UseCellSelection(TfmTblView &view)
{
    grid::Grid *g = view.Grid();
    g->setSelectionBehavior(QAbstractItemView::SelectItems);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    // Inactive selections keep the active colours.
    QPalette p = g->palette();
    p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Highlight));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Active, QPalette::HighlightedText));
    g->setPalette(p);
}

void AddRecordMenu(TfmTblView &view)
{
    grid::Grid *g = view.Grid();
    // ActionsContextMenu shows the grid's own actions, so the menu is exactly the three added
    // next.
    g->setContextMenuPolicy(Qt::ActionsContextMenu);
    g->addActions({view.acAdd(), view.acEdit(), view.acDel()});
}
