#pragma once

#include <QString>
#include <QStringView>
#include <QVariant>

#include <deque>
#include <vector>

namespace xlsx {

// The cells of one worksheet as values: text QString, numbers double,
// dates QDate (whole days) or QDateTime, Booleans bool, empty cells an
// invalid QVariant. Only the cells the file holds are kept, so a sheet
// whose one cell sits in row 1,000,000 costs one cell, not a million rows.
//
// A sheet may hold millions of cells, so each costs sixteen bytes: its
// place and the value itself, or where its text lies in blocks of texts
// that grow without copying what they hold. Cells and texts never move
// into a larger array either, so the memory a sheet takes stays close to
// what its cells need, whatever order they come in.
class Sheet {
public:
    QString name;

    // 1-based, as a spreadsheet counts; outside the used range: empty.
    QVariant cell(int row, int column) const;
    // A formula whose result the file does not hold (as script libraries
    // write them): the cell reads as empty, and this says why.
    bool formulaWithoutValue(int row, int column) const;
    // The last row that holds a cell.
    int rowCount() const;
    // 1-based, within the bounds of the Open XML sheet (a cell outside them
    // is not kept); a cell set twice keeps the later value.
    void set(int row, int column, const QVariant &value);
    void setText(int row, int column, QStringView text);
    void setFormulaWithoutValue(int row, int column);
    qsizetype cellCount() const;

    // For the readers: a cell naming a text of the book's shared strings
    // by its index gets the text once the table is read, so that only the
    // texts some cell names are kept, each once.
    void setSharedText(int row, int column, qint64 index);
    // The indices the cells name, ascending, each once.
    std::vector<qint64> sharedTextIndices() const;
    // Keeps a text for the cells that name it; gives its handle.
    quint64 keepText(QStringView text);
    static constexpr quint64 kNoText = ~quint64(0);
    // Gives each cell naming `indices[i]` the text kept as `texts[i]`.
    // Where that is kNoText, or the index is not among `indices`, the
    // cell's cause is returned (the first in row order) and the sheet is
    // left without texts; empty when every text was there.
    QString resolveSharedTexts(const std::vector<qint64> &indices, const std::vector<quint64> &texts);

private:
    enum Kind : quint8 { Number, Text, Bool, Date, DateTime, Other, SharedText, FormulaWithoutValue };
    // The key orders the cells by row, column and the order they came in
    // (the later of a cell set twice wins); the kind rides in its low bits.
    struct Cell {
        quint64 key;
        quint64 value;
    };
    static constexpr int kKindBits = 3, kOrderBits = 27, kColumnShift = kKindBits + kOrderBits, kRowShift = 44;
    static quint64 place(int row, int column)
    {
        return quint64(row - 1) << kRowShift | quint64(column - 1) << kColumnShift;
    }
    static Kind kind(const Cell &c) { return Kind(c.key & ((1u << kKindBits) - 1)); }
    static int rowOf(const Cell &c) { return int(c.key >> kRowShift) + 1; }
    static int columnOf(const Cell &c) { return int(c.key >> kColumnShift & ((1u << 14) - 1)) + 1; }

    void add(int row, int column, Kind kind, quint64 value);
    const Cell *find(int row, int column) const;
    void sort() const;
    QString textAt(quint64 handle) const;

    mutable std::deque<Cell> cells_;  // in key order once sorted
    mutable bool sorted_ = true;
    quint64 added_ = 0;
    std::vector<std::vector<char16_t>> texts_;  // blocks never grown past what they reserved
    std::deque<QVariant> others_;               // values of no compact kind
};

}  // namespace xlsx
