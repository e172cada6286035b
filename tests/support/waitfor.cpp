/*
 * Polls the condition between event-loop turns of at most 20 ms. Deferred deletes are sent
 * explicitly because processEvents alone leaves them waiting.
 */
#include "tests/support/waitfor.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>

namespace testsupport {

bool WaitFor(const std::function<bool()> &cond, int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!cond()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

}  // namespace testsupport
