#pragma once

#include <QString>

#include <exception>

// The one exception type of the program: failures travel as exceptions that
// carry a message meant for the operator (Russian for the program's own
// texts, the server's own text for database errors).
class Exception : public std::exception {
public:
    explicit Exception(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}

    const QString &message() const noexcept { return message_; }
    const char *what() const noexcept override { return utf8_.constData(); }
    // What the operator's box shows: the message, unless the kind of
    // failure has more to say around it.
    virtual QString shownText() const { return message_; }

private:
    QString message_;
    QByteArray utf8_;
};
