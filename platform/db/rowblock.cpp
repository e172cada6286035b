#include "platform/db/rowblock.h"

#include "platform/db/fbapi.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace db {

RowBlock::RowBlock(int mostRows) : most_(std::max(1, mostRows)), size_(std::min(kFirstRows, most_)) {}

void RowBlock::clear()
{
    rows_.clear();
    next_ = 0;
    failure_ = nullptr;
    ended_ = false;
    size_ = std::min(kFirstRows, most_);
}

bool RowBlock::next(Database &db, const FetchRow &fetch, QVector<QVariant> &row)
{
    if (next_ == rows_.size()) {
        if (failure_) {
            rows_.clear();
            next_ = 0;
            fb::rethrowLater(db, std::exchange(failure_, nullptr));
        }
        if (ended_) return false;
        if (!fb::watchesCalls(db)) {
            ended_ = !fb::call(db, [&] { return fetch(row); });
            return !ended_;
        }
        try {
            fb::runCall(db, [&] { read(fetch, true); });
        } catch (...) {
            rows_.clear();
            throw;
        }
        if (rows_.empty()) return false;
    }
    row = std::move(rows_[next_++]);
    return true;
}

void RowBlock::readWithin(const FetchRow &fetch) { read(fetch, false); }

void RowBlock::read(const FetchRow &fetch, bool rowAsked)
{
    rows_.clear();
    next_ = 0;
    const size_t wanted = size_t(size_);
    size_ = std::min(size_ * 2, most_);
    rows_.reserve(wanted);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kMostMs);
    QVector<QVariant> row;
    for (;;) {
        // A row that came while the watch cancelled the call does not go on
        // the read: the cancel ends it, as it ends any call.
        if (fb::cancelBegun()) throw fb::cancelledError();
        if (rows_.size() >= wanted || (!rows_.empty() && std::chrono::steady_clock::now() >= until)) return;
        bool got = false;
        try {
            got = fb::guarded([&] { return fetch(row); });
        } catch (const Error &) {
            // The failure of the row asked for is the call's, and so is
            // every failure once the watch cancels the call.
            if ((rowAsked && rows_.empty()) || fb::cancelBegun()) throw;
            failure_ = std::current_exception();
            return;
        }
        if (!got) {
            ended_ = true;
            return;
        }
        rows_.push_back(std::move(row));
    }
}

}  // namespace db
