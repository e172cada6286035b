/*
 * Lays out a report template over its row sources as a resumable state machine. step walks the
 * phases Begin, BlockStart, Rows and Summary, and only rowsStep spends the row budget, so a caller
 * can stop and resume between rows. Bands reach the page in three ways: place checks for room and
 * breaks the page, hold and releaseHeld keep captions with the band after them, and put expands
 * the texts, fits them and moves y_ down. startPage and finishPage frame each page, repeat its
 * headers and hand it to the store. Totals are kept per group level, block, page and report;
 * addToTotals fills them and resolve reads them.
 */
#include "platform/report/layout.h"

#include "platform/base/exception.h"
#include "platform/report/pagestore.h"
#include "platform/report/textexpr.h"

#include <QDateTime>

#include <algorithm>
#include <map>

namespace report {

Layout::Layout(const ReportTemplate &t, QHash<QString, RowSource *> sources, VariableFn variables, PageStore &store)
    : t_(t), sources_(std::move(sources)), variables_(std::move(variables)), store_(store)
{
    // Each summed name is listed once, and its position here is its index in every Totals.
    for (const Reference &r : allReferences(t))
        if (r.kind == Reference::Kind::Sum && !sumFields_.contains(r.name)) sumFields_ << r.name;
    for (const DataBlock &b : t.blocks) {
        RowSource *src = sources_.value(b.dataSet);
        if (!src) continue;
        const qint64 n = b.currentRowOnly ? 1 : src->sizeHint();
        // An unknown size (-1) from any block makes the whole total -1 for good. For example,
        // sizes 10 and 5 give 15, but 10 and -1 give -1; a current-row-only block counts as 1.
        rowsTotal_ = (rowsTotal_ < 0 || n < 0) ? -1 : rowsTotal_ + n;
    }
    reportTotals_.reset(sumFields_.size());
    pageTotals_.reset(sumFields_.size());
    blockTotals_.reset(sumFields_.size());
    noTotals_.reset(sumFields_.size());
    // Bands below this line would run into the page footer, which finishPage puts at a fixed
    // height from the bottom.
    bottomLimit_ = t.page.pageHeight() - t.page.marginBottom - (t.hasPageFooter ? t.pageFooter.height : 0);
}

bool Layout::step(int rowBudget)
{
    // Only rowsStep lowers the budget, so the other phases pass through in the same call.
    while (rowBudget > 0) {
        switch (phase_) {
        case Phase::Begin:
            // Data sets that no block runs over show their current row.
            for (auto it = sources_.cbegin(); it != sources_.cend(); ++it) {
                bool inBlock = false;
                for (const DataBlock &b : t_.blocks) inBlock = inBlock || b.dataSet == it.key();
                // Lets a reference such as "set.field" read that set's current row through
                // resolve.
                if (!inBlock) it.value()->selectCurrent();
            }
            startPage();
            if (t_.hasTitle) {
                put(t_.title, {nullptr, &reportTotals_});
                if (t_.hasPageHeader) put(t_.pageHeader, {nullptr, &pageTotals_});
                // The title and header count as the page top, so atPageTop stays true until
                // content follows them.
                contentTop_ = y_;
            }
            phase_ = t_.blocks.empty() ? Phase::Summary : Phase::BlockStart;
            break;
        case Phase::BlockStart:
            beginBlock();
            phase_ = Phase::Rows;
            break;
        case Phase::Rows:
            // A false return means the block's rows are exhausted; a true one means the budget ran
            // out in the middle of the block.
            if (!rowsStep(rowBudget)) {
                endBlock();
                phase_ = ++block_ < t_.blocks.size() ? Phase::BlockStart : Phase::Summary;
            }
            break;
        case Phase::Summary:
            // Captions still waiting go out before the summary so they are not lost.
            releaseHeld(0);
            if (t_.hasSummary) place(t_.summary, {nullptr, &reportTotals_});
            finishPage();
            store_.setComplete();
            phase_ = Phase::Done;
            return false;
        case Phase::Done: return false;
        }
    }
    return true;
}

void Layout::startPage()
{
    page_ = Page{t_.page.pageWidth(), t_.page.pageHeight(), {}};
    ++pageNo_;
    pageTotals_.reset(sumFields_.size());
    y_ = t_.page.marginTop;
    contentTop_ = y_;
    // The title opens the first page; the page header follows it there.
    if (pageNo_ == 1 && t_.hasTitle) return;
    if (t_.hasPageHeader) put(t_.pageHeader, {nullptr, &pageTotals_});
    // This is skipped while the block's first header is still held, because it will be put when
    // released and a second copy would be printed.
    if (inRows_ && t_.blocks[block_].hasHeader && !holdsBlockHeader())
        put(t_.blocks[block_].header, rowContext(prev_, blockTotals_));
    contentTop_ = y_;
}

void Layout::finishPage()
{
    if (t_.hasPageFooter) {
        y_ = t_.page.pageHeight() - t_.page.marginBottom - t_.pageFooter.height;
        // The row is passed only once one exists, so a footer on a page before any row gets no row
        // fields.
        put(t_.pageFooter, {prev_.valid ? &prev_ : nullptr, &pageTotals_});
    }
    store_.append(page_);
    page_.items.clear();
}

void Layout::newPage()
{
    finishPage();
    startPage();
}

void Layout::place(const Band &band, const Context &ctx)
{
    auto resolver = [this, &ctx](const Reference &r) { return resolve(r, ctx); };
    if (!conditionHolds(band.condition, resolver)) return;
    // The height with grown wrapped cells is needed first, because page breaking goes by it.
    const std::optional<Band> taller = grown(band, ctx);
    const Band &b = taller ? *taller : band;
    // Held captions are released with this band's height as what must follow them, so they go onto
    // the same page as it.
    releaseHeld(b.height);
    // At the page top the band is put even if it is too tall, which keeps a band taller than the
    // page from opening new pages forever. The 0.001 absorbs rounding in sums of millimetres.
    if (y_ + b.height > bottomLimit_ + 0.001 && !atPageTop()) newPage();
    put(b, ctx);
}

void Layout::hold(const Band &band, const Context &ctx)
{
    auto resolver = [this, &ctx](const Reference &r) { return resolve(r, ctx); };
    if (!conditionHolds(band.condition, resolver)) return;
    std::optional<Band> taller = grown(band, ctx);
    // beginBlock holds the header before inRows_ is set, so this flag marks only the block's own
    // first header and never a group header.
    const bool blockHeader = !inRows_ && &band == &t_.blocks[block_].header;
    held_.push_back({taller ? std::move(*taller) : band, ctx, blockHeader});
}

bool Layout::holdsBlockHeader() const
{
    return std::any_of(held_.cbegin(), held_.cend(), [](const Held &h) { return h.blockHeader; });
}

void Layout::releaseHeld(double following)
{
    if (held_.empty()) return;
    double need = following;
    for (const Held &h : held_) need += h.band.height;
    // The new page leaves out its repeated block header while the block's
    // own first header is still held.
    if (y_ + need > bottomLimit_ + 0.001 && !atPageTop()) newPage();
    // held_ is emptied before the puts. If the captions alone overflow a page, the later page
    // breaks then repeat the block header normally.
    const std::vector<Held> held = std::move(held_);
    held_.clear();
    for (const Held &h : held) {
        // This handles the rare case where the held captions alone do not fit on one page.
        if (y_ + h.band.height > bottomLimit_ + 0.001 && !atPageTop()) newPage();
        put(h.band, h.ctx);
    }
}

std::optional<Band> Layout::grown(const Band &band, const Context &ctx)
{
    constexpr double kEps = 0.05;
    // What each line of cells (cells of one top) needs beyond its height:
    // a band of two lines of columns grows in each.
    std::map<double, double> extraAt;
    auto resolver = [this, &ctx](const Reference &r) { return resolve(r, ctx); };
    for (const TextObject &o : band.objects) {
        // Only wrapped cells allowed two or more lines may make the band taller.
        if (!o.style.wrap || o.style.lines < 2) continue;
        PageItem item;
        item.rect = o.rect;
        item.style = o.style;
        item.text = expandText(o.text, o.style.format, resolver, &item.value);
        const double extra = fitter_.wantedHeight(item) - o.rect.height();
        if (extra > 0.001) extraAt[o.rect.top()] = std::max(extraAt[o.rect.top()], extra);
    }
    if (extraAt.empty()) return std::nullopt;
    Band b = band;
    // A cell moves down by what the lines above it grew and grows by what
    // the lines it spans grew, so the frames still meet.
    for (TextObject &o : b.objects) {
        double shift = 0, grow = 0;
        for (const auto &[top, extra] : extraAt) {
            if (top < o.rect.top() - kEps)
                shift += extra;
            else if (top < o.rect.bottom() - kEps)
                grow += extra;
        }
        o.rect.translate(0, shift);
        o.rect.setHeight(o.rect.height() + grow);
    }
    for (const auto &[top, extra] : extraAt) b.height += extra;
    return b;
}

void Layout::put(const Band &band, const Context &ctx)
{
    auto resolver = [this, &ctx](const Reference &r) { return resolve(r, ctx); };
    // The condition is checked again here because held bands and repeated headers reach put
    // without going through place.
    if (!conditionHolds(band.condition, resolver)) return;
    ++bandNo_;
    for (const TextObject &o : band.objects) {
        PageItem item;
        item.rect = o.rect.translated(t_.page.marginLeft, y_);
        item.text = expandText(o.text, o.style.format, resolver, &item.value);
        item.style = o.style;
        item.band = band.kind;
        item.bandNo = bandNo_;
        // A cell that still overflows is kept on the page with its flag set, and it is reported.
        // Only the first kMaxOverflows are listed, but all of them are counted.
        if (!fitter_.fit(item)) {
            item.overflow = true;
            if (overflowCount_++ < kMaxOverflows) overflows_.push_back({band.kind, o.text, pageNo_});
        }
        page_.items.push_back(std::move(item));
    }
    // The band's height is added even when some cells overflowed.
    y_ += band.height;
}

QVariant Layout::resolve(const Reference &ref, const Context &ctx) const
{
    if (ref.kind != Reference::Kind::Name) {
        // Without totals in the context, sums read as blank and the count reads as 0.
        const Totals &totals = ctx.totals ? *ctx.totals : noTotals_;
        if (ref.kind == Reference::Kind::Count) return totals.count;
        const int i = sumFields_.indexOf(ref.name);
        // A summed name that is not listed reads as 0, not as blank.
        if (i < 0 || i >= totals.sums.size()) return QVariant(0.0);
        // A sum that met only blanks reads as a null double, so it prints blank.
        return totals.filled[i] ? QVariant(totals.sums[i]) : QVariant(QMetaType(QMetaType::Double));
    }
    const QString &name = ref.name;
    // Fields first: a data set's "Date" is not today's date.
    if (ctx.row && ctx.row->valid) {
        auto it = fieldIndex_.constFind(name);
        // fieldIndex_ also holds lower-case names, so a reference differing only in case still
        // finds its field.
        if (it == fieldIndex_.cend()) it = fieldIndex_.constFind(name.toLower());
        if (it != fieldIndex_.cend()) return ctx.row->values.value(*it);
    }
    if (name == u"Page") return pageNo_;
    // The total is unknown while laying out, so a mark is stored and withTotalPages replaces it
    // later.
    if (name == u"TotalPages") return QString(kTotalPagesMark);
    if (name == u"Line") return blockRow_;
    if (name == u"Date") return QDate::currentDate();
    if (name == u"Now") return QDateTime::currentDateTime();
    const int dot = name.indexOf(u'.');
    if (dot > 0) {
        const QString set = name.left(dot), field = name.mid(dot + 1);
        // This reads the current block's set from the context row, which may be the previous row,
        // as with footers. Other sets answer from their selected row.
        if (inRows_ && source_ && set == t_.blocks[block_].dataSet && ctx.row) {
            const int i = fields_.indexOf(field);
            return i >= 0 && ctx.row->valid ? ctx.row->values.value(i) : QVariant();
        }
        if (RowSource *other = sources_.value(set)) return other->value(field);
    }
    return variables_(name);
}

void Layout::beginBlock()
{
    const DataBlock &b = t_.blocks[block_];
    source_ = sources_.value(b.dataSet);
    fields_ = source_ ? source_->fields() : QStringList();
    fieldIndex_.clear();
    for (int i = 0; i < fields_.size(); ++i) {
        fieldIndex_.insert(fields_[i], i);
        fieldIndex_.insert(fields_[i].toLower(), i);
    }
    sumColumns_.clear();
    // A summed name missing from this block's fields gets -1 here, and addToTotals skips it.
    for (const QString &f : sumFields_) sumColumns_ << fields_.indexOf(f);
    groupTotals_.assign(b.groups.size(), Totals{});
    for (Totals &g : groupTotals_) g.reset(sumFields_.size());
    blockTotals_.reset(sumFields_.size());
    // Both rows start invalid, so bands placed before the first row see no row fields.
    cur_ = prev_ = Row{};
    groupKeys_.clear();
    firstRow_ = true;
    blockRow_ = 0;
    // A current-row-only block selects its row in rowsStep and is never rewound.
    if (source_ && !b.currentRowOnly) source_->rewind();
    if (b.hasHeader) hold(b.header, rowContext(prev_, blockTotals_));
    inRows_ = true;
}

QString Layout::groupKey(int level, const Row &row) const
{
    // A key expression sees the row but no totals, so any sum in it reads blank.
    Context ctx{&row, nullptr};
    return expandText(t_.blocks[block_].groups[level].expression, {},
                      [this, &ctx](const Reference &r) { return resolve(r, ctx); });
}

bool Layout::rowsStep(int &budget)
{
    const DataBlock &b = t_.blocks[block_];
    if (!source_) return false;
    while (budget-- > 0) {
        // A current-row-only block yields one row at most, on the first pass.
        const bool has = b.currentRowOnly ? (firstRow_ && source_->selectCurrent()) : source_->next();
        if (!has) return false;
        cur_.values.resize(fields_.size());
        for (int i = 0; i < fields_.size(); ++i) cur_.values[i] = source_->value(fields_[i]);
        cur_.valid = true;
        ++blockRow_;

        const int levels = int(b.groups.size());
        QStringList keys;
        for (int l = 0; l < levels; ++l) keys << groupKey(l, cur_);
        int changed = 0;
        if (!firstRow_) {
            while (changed < levels && keys[changed] == groupKeys_[changed]) ++changed;
            // Footers close deepest-first and use the previous row and the totals of the group
            // that just ended, before these are reset below.
            for (int l = levels - 1; l >= changed; --l)
                if (b.groups[l].hasFooter) place(b.groups[l].footer, rowContext(prev_, groupTotals_[l]));
        }
        for (int l = changed; l < levels; ++l) {
            groupTotals_[l].reset(sumFields_.size());
            if (!b.groups[l].hasHeader) continue;
            if (b.groups[l].header.startNewPage && !atPageTop()) newPage();
            // The header is held so that it lands on the page with the row that follows it.
            hold(b.groups[l].header, rowContext(cur_, groupTotals_[l]));
        }
        groupKeys_ = keys;
        firstRow_ = false;

        // The data band sees block totals from before this row is added.
        place(b.data, rowContext(cur_, blockTotals_));
        addToTotals(cur_);
        prev_ = cur_;
        ++rowsDone_;
    }
    return true;
}

void Layout::addToTotals(const Row &row)
{
    QVector<double> add(sumColumns_.size(), 0.0);
    QVector<bool> has(sumColumns_.size(), false);
    for (int i = 0; i < sumColumns_.size(); ++i) {
        if (sumColumns_[i] < 0) continue;
        const QVariant &v = row.values[sumColumns_[i]];
        // Invalid, null and empty-string values count as blank. They add 0 and do not mark the sum
        // as filled.
        has[i] = v.isValid() && !v.isNull() && !(v.typeId() == QMetaType::QString && v.toString().isEmpty());
        if (has[i]) add[i] = v.toDouble();
    }
    auto apply = [&add, &has](Totals &t) {
        for (int i = 0; i < add.size(); ++i) {
            t.sums[i] += add[i];
            t.filled[i] = t.filled[i] || has[i];
        }
        // The count grows for every row, whether or not it had values.
        ++t.count;
    };
    for (Totals &g : groupTotals_) apply(g);
    apply(blockTotals_);
    apply(pageTotals_);
    apply(reportTotals_);
}

void Layout::endBlock()
{
    const DataBlock &b = t_.blocks[block_];
    if (!firstRow_) {
        // These footers are skipped when the block had no rows, since no group was opened.
        for (int l = int(b.groups.size()) - 1; l >= 0; --l)
            if (b.groups[l].hasFooter) place(b.groups[l].footer, rowContext(prev_, groupTotals_[l]));
    }
    // This is cleared before the block footer so that a page break for the footer does not repeat
    // the block header.
    inRows_ = false;
    if (b.hasFooter) place(b.footer, rowContext(prev_, blockTotals_));
    // A block without rows or footer: its captions stand on their own.
    releaseHeld(0);
}

}  // namespace report
