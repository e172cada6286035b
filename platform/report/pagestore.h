#pragma once

#include "platform/report/page.h"

#include <QTemporaryFile>
#include <QVector>

#include <optional>

namespace report {

// The built pages of one run. Pages go to a temporary file as they are
// laid out and are read back one at a time, so a report of any length
// keeps only the page on screen in memory.
class PageStore {
public:
    PageStore();
    PageStore(const PageStore &) = delete;
    PageStore &operator=(const PageStore &) = delete;

    void append(const Page &page);
    // Puts an edited page in place of page `index`.
    void replace(int index, const Page &page);
    int count() const { return int(offsets_.size()); }
    Page page(int index) const;

    // Set once the last page is laid out; until then count() grows.
    bool complete() const { return complete_; }
    void setComplete() { complete_ = true; }

private:
    qint64 write(const Page &page);

    mutable QTemporaryFile file_;
    QVector<qint64> offsets_;
    bool complete_ = false;
    mutable std::optional<std::pair<int, Page>> cached_;
};

}  // namespace report
