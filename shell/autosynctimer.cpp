#include "shell/autosynctimer.h"

#include "terminal/setup/devices.h"

#include <algorithm>
#include <climits>

TAutoSyncTimer::TAutoSyncTimer(QObject *Parent) : QObject(Parent), FInterval(kNeverInterval)
{
    FTimer.setSingleShot(true);
    FTimer.setTimerType(Qt::PreciseTimer);
    connect(&FTimer, &QTimer::timeout, this, &TAutoSyncTimer::Wake);
}

void TAutoSyncTimer::SetInterval(uint32_t Ms)
{
    FInterval = Ms;
    Arm();
}

void TAutoSyncTimer::SetEnabled(bool On)
{
    if (On == FEnabled) return;
    FEnabled = On;
    Arm();
}

qint64 TAutoSyncTimer::RemainingTime() const { return Armed() ? Due.remainingTime() : -1; }

void TAutoSyncTimer::Arm()
{
    FTimer.stop();
    // An interval of 0 would fire whenever the event loop is idle.
    if (!FEnabled || FInterval == 0 || FInterval == kNeverInterval) return;
    Due = QDeadlineTimer(qint64(FInterval), Qt::PreciseTimer);
    FTimer.start(int(std::min<qint64>(Due.remainingTime(), INT_MAX)));
}

void TAutoSyncTimer::Wake()
{
    const qint64 left = Due.remainingTime();
    if (left > 0) {
        FTimer.start(int(std::min<qint64>(left, INT_MAX)));
        return;
    }
    // The next period starts now; a handler that switches the timer off
    // stops it again.
    Arm();
    emit Timer();
}
