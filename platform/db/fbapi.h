#pragma once

// Internal to platform/db: the client library's entry points and the
// conversion of its failures into db::Error.

#include "platform/db/error.h"

#include <firebird/Interface.h>

#include <QByteArray>
#include <QString>

namespace db::fb {

Firebird::IMaster *master();
Firebird::IUtil *util();

// The server's message for a failed status, every line of it.
Error toError(const Firebird::IStatus *status);

// A status wrapper for one call sequence; throws FbException on failure.
class Status : public Firebird::ThrowStatusWrapper {
public:
    Status();
    ~Status();
};

// Runs f, turning the client library's exception into db::Error.
template <typename F>
auto guarded(F &&f) -> decltype(f())
{
    try {
        return f();
    } catch (const Firebird::FbException &e) {
        throw toError(e.getStatus());
    }
}

// Releases a reference-counted interface and forgets it.
template <typename T>
void release(T *&ptr)
{
    if (ptr) {
        ptr->release();
        ptr = nullptr;
    }
}

}  // namespace db::fb
