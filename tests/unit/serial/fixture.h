#pragma once

#include "core/globals.h"
#include "tests/sim/pty/ptyline.h"

#include <QByteArray>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <mutex>

namespace serialtest {

// A device whose answer to each chunk the test decides.
class Scripted : public sim::Device {
public:
    using Handler = std::function<void(const QByteArray &, sim::Link &)>;
    explicit Scripted(Handler h = {}) : handler_(std::move(h)) {}
    void received(const QByteArray &bytes, sim::Link &link) override
    {
        {
            std::lock_guard l(mutex_);
            got_ += bytes;
        }
        if (handler_) handler_(bytes, link);
    }
    QByteArray got() const
    {
        std::lock_guard l(mutex_);
        return got_;
    }

private:
    Handler handler_;
    mutable std::mutex mutex_;
    QByteArray got_;
};

// A data folder of its own with config.ini mapping ports to pseudo-terminals.
class DataDir {
public:
    DataDir() { SetAppDataDir(dir_.path() + QLatin1Char('/')); }
    QString path(const QString &name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
};

// Waits (bounded) until cond holds; for waits that only bound a failure.
inline bool waitFor(const std::function<bool()> &cond, int ms = 10000)
{
    for (int i = 0; i < ms / 5; ++i) {
        if (cond()) return true;
        QThread::msleep(5);
    }
    return cond();
}

}  // namespace serialtest
