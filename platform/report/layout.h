#pragma once

#include "platform/report/fitting.h"
#include "platform/report/page.h"
#include "platform/report/rowsource.h"
#include "platform/report/template.h"

#include <QHash>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

namespace report {

class PageStore;

// Lays out a template over its data sets, page after page, into a page
// store. It runs in steps so that a preview can show the first pages and
// stay responsive while the rest is laid out; memory does not grow with
// the number of rows (only the current and previous row are kept).
class Layout {
public:
    // Answers a name that no data set field matches (stored variables and
    // the program's hook).
    using VariableFn = std::function<QVariant(const QString &name)>;

    Layout(const ReportTemplate &t, QHash<QString, RowSource *> sources, VariableFn variables, PageStore &store);

    // Lays out at most `rowBudget` more rows; false once the last page is in
    // the store.
    bool step(int rowBudget);
    void run()
    {
        while (step(1000)) {}
    }

    qint64 rowsDone() const { return rowsDone_; }
    // Rows to lay out, -1 when a data set does not know its size.
    qint64 rowsTotal() const { return rowsTotal_; }

    // Values that did not fit their cells even at the smallest font allowed
    // (the first kMaxOverflows of them), and how many there were in all.
    static constexpr int kMaxOverflows = 1000;
    const std::vector<Overflow> &overflows() const { return overflows_; }
    qint64 overflowCount() const { return overflowCount_; }

private:
    struct Totals {
        QVector<double> sums;
        // Whether a sum has met a value at all: a sum of blanks is blank, as
        // the cells above it are (SQL's SUM of nulls), not 0.
        QVector<bool> filled;
        qint64 count = 0;
        void reset(int n)
        {
            sums.fill(0, n);
            filled.fill(false, n);
            count = 0;
        }
    };
    struct Row {
        QVector<QVariant> values;
        bool valid = false;
    };
    struct Context {
        const Row *row = nullptr;
        const Totals *totals = nullptr;
    };

    void startPage();
    void finishPage();
    void newPage();
    bool atPageTop() const { return y_ <= contentTop_ + 0.001; }
    void place(const Band &band, const Context &ctx);
    // A caption (a block's or a group's header) waits for the band that
    // follows it and goes on the page that band goes on: a page never ends
    // with a title and captions whose rows are on the next one.
    void hold(const Band &band, const Context &ctx);
    // Puts the held captions where they and `following` mm after them fit.
    void releaseHeld(double following);
    bool holdsBlockHeader() const;
    // The band made taller for the wrapped texts that may grow it, when
    // one needs more lines than it holds.
    std::optional<Band> grown(const Band &band, const Context &ctx);
    void put(const Band &band, const Context &ctx);
    QVariant resolve(const struct Reference &ref, const Context &ctx) const;
    Context rowContext(const Row &row, const Totals &totals) const { return {&row, &totals}; }

    void beginBlock();
    bool rowsStep(int &budget);
    void endBlock();
    QString groupKey(int level, const Row &row) const;
    void addToTotals(const Row &row);

    const ReportTemplate &t_;
    QHash<QString, RowSource *> sources_;
    VariableFn variables_;
    PageStore &store_;

    enum class Phase { Begin, BlockStart, Rows, Summary, Done } phase_ = Phase::Begin;
    size_t block_ = 0;
    RowSource *source_ = nullptr;
    QStringList fields_;
    QHash<QString, int> fieldIndex_;  // exact names and lower-case names
    Row cur_, prev_;
    QStringList groupKeys_;
    bool inRows_ = false;
    bool firstRow_ = true;

    QStringList sumFields_;
    QVector<int> sumColumns_;  // index in fields_ of each sum field, -1 when the block lacks it
    std::vector<Totals> groupTotals_;
    Totals blockTotals_, pageTotals_, reportTotals_;
    Totals noTotals_;

    Page page_;
    int pageNo_ = 0;
    int bandNo_ = 0;  // bands placed so far
    double y_ = 0, contentTop_ = 0, bottomLimit_ = 0;
    qint64 rowsDone_ = 0, rowsTotal_ = 0, blockRow_ = 0;

    struct Held {
        Band band;
        Context ctx;
        bool blockHeader = false;
    };
    std::vector<Held> held_;

    TextFitter fitter_;
    std::vector<Overflow> overflows_;
    qint64 overflowCount_ = 0;
};

}  // namespace report
