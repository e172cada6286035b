#pragma once

#include "platform/db/error.h"

#include <exception>
#include <functional>

namespace db {

// A failure of what follows a committed write (reading the row or the list
// back): the write stands. The box says so first, so that the operator does
// not take the record for lost and enter it a second time.
class AfterCommitError : public Error {
public:
    // Done: what stands ("Запись сохранена"); Failed: what did not come
    // after it; Cause: the failure itself, whose text follows.
    AfterCommitError(const QString &Done, const QString &Failed, const std::exception &Cause);
    QString shownText() const override;

private:
    QString head_;
    QString cause_;
};

// Runs Step, which follows a committed write; its failure leaves as
// AfterCommitError (one that already is one leaves as it is).
void afterCommit(const QString &Done, const QString &Failed, const std::function<void()> &Step);

}  // namespace db
