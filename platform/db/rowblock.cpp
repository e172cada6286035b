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
    inFlight_.reset();
    size_ = std::min(kFirstRows, most_);
}

size_t RowBlock::nextSize()
{
    const size_t wanted = size_t(size_);
    size_ = std::min(size_ * 2, most_);
    return wanted;
}

void RowBlock::take(Block &&block)
{
    rows_ = std::move(block.rows);
    next_ = 0;
    failure_ = std::move(block.failure);
    ended_ = block.ended;
}

bool RowBlock::next(Database &db, const FetchRow &fetch, QVector<QVariant> &row)
{
    try {
        if (next_ == rows_.size() && inFlight_) {
            // Throws, the block still in flight, when the operator cancels
            // the wait once more.
            fb::settle(db, fb::CallKind::Read);
            take(std::move(*std::exchange(inFlight_, nullptr)));
        }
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
            // The work owns what it touches: the operator's cancel may
            // leave it to finish after this call has failed.
            auto block = std::make_shared<Block>();
            try {
                fb::runCall(
                    db, [block, fetch, wanted = nextSize()] { read(*block, fetch, wanted, true); }, fb::CallKind::Read);
            } catch (...) {
                rows_.clear();
                next_ = 0;
                if (fb::readLeftRunning(db)) inFlight_ = std::move(block);
                throw;
            }
            take(std::move(*block));
            if (rows_.empty()) return false;
        }
    } catch (Error &e) {
        if (e.database().isEmpty()) e.setDatabase(fb::databaseName(db));
        throw;
    }
    row = std::move(rows_[next_++]);
    return true;
}

void RowBlock::readWithin(const FetchRow &fetch)
{
    Block block;
    read(block, fetch, nextSize(), false);
    take(std::move(block));
}

void RowBlock::read(Block &block, const FetchRow &fetch, size_t wanted, bool rowAsked)
{
    block.rows.reserve(wanted);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kMostMs);
    QVector<QVariant> row;
    try {
        for (;;) {
            // A row that came while the watch cancelled the call does not go
            // on the read: the cancel ends it, as it ends any call.
            if (fb::cancelBegun()) throw fb::cancelledError();
            if (block.rows.size() >= wanted || (!block.rows.empty() && std::chrono::steady_clock::now() >= until))
                return;
            if (!fb::guarded([&] { return fetch(row); })) {
                block.ended = true;
                return;
            }
            block.rows.push_back(std::move(row));
        }
    } catch (const Error &) {
        block.failure = std::current_exception();
        // The failure of the row asked for is the call's, and so is every
        // failure once the watch cancels the call.
        if ((rowAsked && block.rows.empty()) || fb::cancelBegun()) throw;
    }
}

}  // namespace db
