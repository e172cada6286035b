#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QTimer>

#include <cstdint>

// The automatic synchronisation timer. Its interval is 32 bits of
// milliseconds, longer than one period of a Qt timer may be; the value
// kNeverInterval (terminal/devices.h) never fires, and neither does 0.
// Switching on a timer that is already on does not restart its period;
// setting the interval of a running timer does.
class TAutoSyncTimer : public QObject {
    Q_OBJECT
public:
    explicit TAutoSyncTimer(QObject *Parent = nullptr);

    uint32_t Interval() const { return FInterval; }
    void SetInterval(uint32_t Ms);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool On);
    // A tick is due: on, with an interval that fires.
    bool Armed() const { return FTimer.isActive(); }
    // Milliseconds until the next tick; -1 when none is due.
    qint64 RemainingTime() const;

signals:
    void Timer();

private:
    void Arm();
    void Wake();

    QTimer FTimer;  // single shot, at most INT_MAX ms at a time
    QDeadlineTimer Due;
    uint32_t FInterval;
    bool FEnabled = false;
};
