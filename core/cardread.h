#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

// A card-read listener: a method (const CardNo, var Handled) of an object.
// Two listeners are equal when they name the same method of the same object.
class TCardReadEvent {
public:
    template <class T>
    TCardReadEvent(T *Object, void (T::*Method)(const QString &CardNo, bool &Handled))
        : Data(Object),
          Method(reinterpret_cast<const char *>(&Method), sizeof(Method)),
          Code([Object, Method](const QString &CardNo, bool &Handled) { (Object->*Method)(CardNo, Handled); })
    {}

    bool operator==(const TCardReadEvent &Other) const { return Data == Other.Data && Method == Other.Method; }
    void operator()(const QString &CardNo, bool &Handled) const { Code(CardNo, Handled); }

private:
    const void *Data;
    QByteArray Method;  // the member pointer's bytes, for equality
    std::function<void(const QString &, bool &)> Code;
};

// Registers a listener at the front, after removing an equal one: the
// listener registered last is called first.
void AddCardReadListener(const TCardReadEvent &Listener);
// Removes the first equal listener; nothing happens when there is none.
void RemoveCardReadListener(const TCardReadEvent &Listener);
// The registered listeners, newest first.
QList<TCardReadEvent> &CardReadListeners();
// Passes a card number the card reader announced to every listener.
void DispatchCardRead(const QString &CardNo);
