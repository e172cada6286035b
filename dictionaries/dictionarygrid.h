#pragma once

class TfmTblView;

// Settings that several dictionary windows give the base's grid.

// One cell is current rather than a whole row, and the selection stays
// visible when the grid loses the focus.
void UseCellSelection(TfmTblView &view);
// The grid's context menu: add, edit, delete.
void AddRecordMenu(TfmTblView &view);
