/*
 * Stores a worksheet's cells as 16-byte key/value pairs, appended in the order they arrive and
 * sorted lazily on the first lookup. Texts are packed into char16_t blocks, and values of no
 * compact kind go to a side deque. Every setter goes through add, which packs the cell's place,
 * its arrival order and its kind into the key. Every reader goes through find, which sorts and
 * deduplicates before a binary search. A shared-string cell holds only an index until
 * resolveSharedTexts swaps it for a Text handle from keepText, so sharedTextIndices, keepText and
 * resolveSharedTexts run in that order.
 */
#include "platform/xlsx/sheet.h"

#include "platform/ooxml/ooxml.h"
#include "platform/xlsx/sharedtexts.h"

#include <QDate>
#include <QDateTime>

#include <algorithm>
#include <cstring>

namespace xlsx {

namespace {

// Texts go into blocks that start small, for the usual sheet of a few
// cells, and double up to this many characters; a text never spans two.
constexpr size_t kFirstTextBlock = 4096;
constexpr size_t kLargestTextBlock = 1 << 20;

// Copies the double's bit pattern so that a Number cell keeps it exactly in its 64-bit value;
// doubleOf turns it back.
quint64 bitsOf(double d)
{
    quint64 bits;
    std::memcpy(&bits, &d, sizeof bits);
    return bits;
}

double doubleOf(quint64 bits)
{
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

}  // namespace

void Sheet::add(int row, int column, Kind kind, quint64 value)
{
    // Cells outside the Open XML bounds are dropped silently, which also keeps row-1 and column-1
    // within their fields of the key.
    if (row < 1 || column < 1 || row > ooxml::kMaxRows || column > ooxml::kMaxColumns) return;
    // The readers' ceilings keep a sheet far below the count the order has
    // room for; past it the order of later cells no longer tells which of
    // a cell set twice came last.
    const quint64 order = std::min<quint64>(added_++, (quint64(1) << kOrderBits) - 1);
    // From the high bits down, the key holds row-1 from bit 44, column-1 from bit 30, the arrival
    // order in bits 3 to 29 and the kind in bits 0 to 2. For example, row 2, column 3, the third
    // cell added (order 2) as a Bool (2) gives 1<<44 | 2<<30 | 2<<3 | 2.
    const Cell cell{place(row, column) | order << kKindBits | kind, value};
    // Only row and column are compared. A cell at or before the last cell's place, including one
    // at the same place, breaks key order, so the next lookup sorts. Cells given row by row, left
    // to right, never cause a sort.
    if (sorted_ && !cells_.empty() && (cells_.back().key >> kColumnShift) >= (cell.key >> kColumnShift))
        sorted_ = false;
    cells_.push_back(cell);
}

void Sheet::set(int row, int column, const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::QString: setText(row, column, value.toString()); return;
    case QMetaType::Double: add(row, column, Number, bitsOf(value.toDouble())); return;
    case QMetaType::Bool: add(row, column, Bool, value.toBool() ? 1 : 0); return;
    case QMetaType::QDate:
        if (value.toDate().isValid()) {
            add(row, column, Date, quint64(value.toDate().toJulianDay()));
            return;
        }
        break;
    case QMetaType::QDateTime: {
        const QDateTime moment = value.toDateTime();
        // Only local-time moments are stored compactly, as milliseconds since the epoch, which
        // cell rebuilds with fromMSecsSinceEpoch. Any other moment goes to the Other store with
        // its time spec.
        if (moment.isValid() && moment.timeSpec() == Qt::LocalTime) {
            add(row, column, DateTime, quint64(moment.toMSecsSinceEpoch()));
            return;
        }
        break;
    }
    default: break;
    }
    // The cell's value is the index of the value in others_. A deque does not move the values it
    // already holds as it grows.
    others_.push_back(value);
    add(row, column, Other, quint64(others_.size() - 1));
}

void Sheet::setText(int row, int column, QStringView text) { add(row, column, Text, keepText(text)); }

void Sheet::setFormulaWithoutValue(int row, int column) { add(row, column, FormulaWithoutValue, 0); }

void Sheet::setSharedText(int row, int column, qint64 index) { add(row, column, SharedText, quint64(index)); }

quint64 Sheet::keepText(QStringView text)
{
    // The length goes before the characters, in two of them.
    const size_t need = size_t(text.size()) + 2;
    // A text never spans two blocks. When the last block lacks room for the two length characters
    // plus the text, a new block starts at twice the last block's capacity (capped at
    // kLargestTextBlock), or larger if the text needs it, so a reserved block never reallocates.
    if (texts_.empty() || texts_.back().capacity() - texts_.back().size() < need) {
        size_t capacity = texts_.empty() ? kFirstTextBlock : std::min(2 * texts_.back().capacity(), kLargestTextBlock);
        texts_.emplace_back();
        texts_.back().reserve(std::max(capacity, need));
    }
    std::vector<char16_t> &block = texts_.back();
    // The handle holds the block index in its high 32 bits and the offset within the block in its
    // low 32 bits. For example, the second text in block 0, after a 5-character first text, gets
    // 0<<32 | 7.
    const quint64 handle = quint64(texts_.size() - 1) << 32 | quint64(block.size());
    const quint32 length = quint32(text.size());
    block.push_back(char16_t(length & 0xFFFF));
    block.push_back(char16_t(length >> 16));
    block.insert(block.end(), text.utf16(), text.utf16() + text.size());
    return handle;
}

QString Sheet::textAt(quint64 handle) const
{
    const std::vector<char16_t> &block = texts_[size_t(handle >> 32)];
    const size_t at = size_t(handle & 0xFFFFFFFF);
    // Rebuilds the 32-bit length from the low and high halves that keepText wrote.
    const qsizetype length = qsizetype(block[at] | quint32(block[at + 1]) << 16);
    // An empty text is still a text, not a null string.
    return length == 0 ? QString(QLatin1String("")) : QString(reinterpret_cast<const QChar *>(&block[at + 2]), length);
}

void Sheet::sort() const
{
    if (sorted_) return;
    // In place: a second array of the cells would double what they take.
    std::sort(cells_.begin(), cells_.end(), [](const Cell &a, const Cell &b) { return a.key < b.key; });
    // Of a cell set twice the later (the last of its place) stays.
    auto out = cells_.begin();
    for (auto it = cells_.begin(); it != cells_.end(); ++it) {
        const auto next = it + 1;
        // Skips each cell whose successor has the same place, so only the last of a run is kept.
        // For example, three sets of cell (1,1) leave only the third.
        if (next != cells_.end() && (next->key >> kColumnShift) == (it->key >> kColumnShift)) continue;
        *out++ = *it;
    }
    cells_.erase(out, cells_.end());
    sorted_ = true;
}

const Sheet::Cell *Sheet::find(int row, int column) const
{
    if (row < 1 || column < 1 || row > ooxml::kMaxRows || column > ooxml::kMaxColumns) return nullptr;
    sort();
    const quint64 key = place(row, column);
    // place leaves the order and kind bits at zero, so lower_bound lands on the first cell at that
    // place, if there is one. Only row and column are compared afterwards.
    const auto at =
        std::lower_bound(cells_.begin(), cells_.end(), key, [](const Cell &c, quint64 k) { return c.key < k; });
    return at != cells_.end() && (at->key >> kColumnShift) == (key >> kColumnShift) ? &*at : nullptr;
}

QVariant Sheet::cell(int row, int column) const
{
    const Cell *c = find(row, column);
    if (!c) return {};
    switch (kind(*c)) {
    case Number: return doubleOf(c->value);
    case Text: return textAt(c->value);
    case Bool: return c->value != 0;
    case Date: return QDate::fromJulianDay(qint64(c->value));
    case DateTime: return QDateTime::fromMSecsSinceEpoch(qint64(c->value));
    case Other: return others_[size_t(c->value)];
    // A shared-text cell that has not been resolved yet, and a formula without a value, both read
    // as empty.
    case SharedText:
    case FormulaWithoutValue: break;
    }
    return {};
}

bool Sheet::formulaWithoutValue(int row, int column) const
{
    const Cell *c = find(row, column);
    return c && kind(*c) == FormulaWithoutValue;
}

int Sheet::rowCount() const
{
    sort();
    // After sorting, the last cell has the greatest row.
    return cells_.empty() ? 0 : rowOf(cells_.back());
}

qsizetype Sheet::cellCount() const
{
    sort();
    return qsizetype(cells_.size());
}

std::vector<qint64> Sheet::sharedTextIndices() const
{
    size_t count = 0;
    // Counts first so that the output reserves its memory once.
    for (const Cell &c : cells_) count += kind(c) == SharedText;
    std::vector<qint64> out;
    out.reserve(count);
    for (const Cell &c : cells_)
        if (kind(c) == SharedText) out.push_back(qint64(c.value));
    // Ascending and without duplicates, as the binary search in resolveSharedTexts requires.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

QString Sheet::resolveSharedTexts(const std::vector<qint64> &indices, const std::vector<quint64> &texts)
{
    const auto textOf = [&](const Cell &c) {
        const auto at = std::lower_bound(indices.begin(), indices.end(), qint64(c.value));
        // Needs `indices` in ascending order. An index that is absent and a kNoText entry both
        // give kNoText.
        return at != indices.end() && *at == qint64(c.value) ? texts[size_t(at - indices.begin())] : kNoText;
    };
    sort();
    // Every cell is checked before any is changed, so on failure no cell is altered and the
    // message names the first missing cell in row order.
    for (const Cell &c : cells_)
        if (kind(c) == SharedText && textOf(c) == kNoText)
            return missingSharedText(rowOf(c), columnOf(c), QString::number(qint64(c.value)));
    for (Cell &c : cells_)
        if (kind(c) == SharedText) c = Cell{(c.key & ~quint64((1u << kKindBits) - 1)) | Text, textOf(c)};
    return {};
}

}  // namespace xlsx
