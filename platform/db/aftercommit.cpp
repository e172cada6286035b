/*
 * Turns a failure that follows a committed write into an Error whose text says first what stands
 * and then what failed. The cause's codes and database are kept, so checks on those still work.
 */
#include "platform/db/aftercommit.h"

namespace db {

namespace {

// Only a db::Error carries codes; any other exception gives an empty list.
QList<long> codesOf(const std::exception &e)
{
    const auto *error = dynamic_cast<const Error *>(&e);
    return error ? error->codes() : QList<long>();
}

QString shownTextOf(const std::exception &e)
{
    if (const auto *own = dynamic_cast<const Exception *>(&e)) return own->shownText();
    return QString::fromUtf8(e.what());
}

}  // namespace

// Done "Запись сохранена" and Failed "список не обновлён" give the head "Запись сохранена, но
// список не обновлён."
AfterCommitError::AfterCommitError(const QString &Done, const QString &Failed, const std::exception &Cause)
    : Error(Done + QStringLiteral(", но ") + Failed + QStringLiteral(".\n\n") + QString::fromUtf8(Cause.what()),
            codesOf(Cause)),
      head_(Done + QStringLiteral(", но ") + Failed + QLatin1Char('.')),
      cause_(shownTextOf(Cause))
{
    if (const auto *error = dynamic_cast<const Error *>(&Cause)) setDatabase(error->database());
}

QString AfterCommitError::shownText() const { return head_ + QStringLiteral("\n\n") + cause_; }

void afterCommit(const QString &Done, const QString &Failed, const std::function<void()> &Step)
{
    try {
        Step();
    } catch (const AfterCommitError &) {
        throw;
    } catch (const std::exception &e) {
        throw AfterCommitError(Done, Failed, e);
    }
}

}  // namespace db
