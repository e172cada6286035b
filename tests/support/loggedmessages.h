#pragma once

// What the program writes to its log (warnings and worse) while the object
// lives, passed on to the log as before. One at a time.

#include <QStringList>
#include <QtGlobal>

namespace testsupport {

class LoggedMessages {
public:
    LoggedMessages() : previous_(qInstallMessageHandler(&LoggedMessages::handle)) { current_ = this; }
    ~LoggedMessages()
    {
        qInstallMessageHandler(previous_);
        current_ = nullptr;
    }
    LoggedMessages(const LoggedMessages &) = delete;
    LoggedMessages &operator=(const LoggedMessages &) = delete;

    // One entry a message, as written.
    QStringList lines;

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (current_ && type != QtDebugMsg && type != QtInfoMsg) current_->lines << text;
        if (current_ && current_->previous_) current_->previous_(type, context, text);
    }
    static inline LoggedMessages *current_ = nullptr;
    QtMessageHandler previous_;
};

}  // namespace testsupport
