#include "core/cardread.h"

QList<TCardReadEvent> &CardReadListeners()
{
    static QList<TCardReadEvent> listeners;
    return listeners;
}

void AddCardReadListener(const TCardReadEvent &Listener)
{
    RemoveCardReadListener(Listener);
    CardReadListeners().prepend(Listener);
}

void RemoveCardReadListener(const TCardReadEvent &Listener)
{
    QList<TCardReadEvent> &list = CardReadListeners();
    const qsizetype i = list.indexOf(Listener);
    if (i >= 0) list.removeAt(i);
}

void DispatchCardRead(const QString &CardNo)
{
    bool handled = false;
    // A listener may register or remove listeners: each one registered when
    // the card came is called once, unless it was removed before its turn.
    const QList<TCardReadEvent> listeners = CardReadListeners();
    for (const TCardReadEvent &listener : listeners)
        if (CardReadListeners().contains(listener)) listener(CardNo, handled);
}
