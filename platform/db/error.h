#pragma once

#include "platform/base/exception.h"

#include <QList>

namespace db {

// A failure reported by the database server or client library. The message
// is the server's own text (every line of its status vector); the codes let
// callers tell a lock conflict or a unique-key violation from other errors.
class Error : public Exception {
public:
    explicit Error(QString message, QList<long> codes = {}) : Exception(std::move(message)), codes_(std::move(codes)) {}

    // The error codes of the status vector, outermost first.
    const QList<long> &codes() const noexcept { return codes_; }
    bool hasCode(long code) const noexcept { return codes_.contains(code); }

    // A conflict with another transaction that holds the row (lock time-out,
    // update conflict, deadlock).
    bool isLockConflict() const noexcept;
    // The database the failing call went to ("host:path" or a file), set by
    // the layer as the failure leaves it.
    const QString &database() const noexcept { return database_; }
    void setDatabase(const QString &database) { database_ = database; }
    // The engine's own text (English) under a Russian head that names the
    // database; a text of the program's own (Russian) as it stands.
    QString shownText() const override;

    // A call cancelled before its end: by the operator in the box that
    // shows a wait for the server, or by the program's end.
    bool isCancelled() const noexcept;

private:
    QList<long> codes_;
    QString database_;
};

}  // namespace db
