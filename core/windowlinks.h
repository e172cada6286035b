#pragma once

// The links between the program's windows: how a page opens the card
// window or a sale document, hands its rows to printing and export, and
// what the synchronisation window needs of the main window. They live in
// the main window's services (core/mainservices.h), which the main window
// fills when it is made; tests fill what they exercise. An empty link is
// an action that is not available.
//
// The windows at either end sit in higher layers; only their names pass
// through here, never their headers.

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

namespace db {
class DataSet;
}
class QWidget;
class TTerminal;
struct TPageOutput;

// The sale documents the fuel issue page opens for its current row.
enum class TSaleDocument { Consignment, Invoice, DeliveryNote };

// What the synchronisation window needs of the main window. The main window
// fills it at start-up and empties it before it is destroyed; an empty
// member is skipped. The main window itself calls TfmTermSync::Execute(false)
// from its synchronisation action (after checking right 2) and from its
// close refusal while fmTermSync is set, and Execute(true) from its timer.
struct TTermSyncHost {
    // Parent and centre of the window.
    QPointer<QWidget> Owner;
    // The terminals of the device set-up, in their order.
    std::function<QList<TTerminal *>()> Terminals;
    // The automatic synchronisation timer: switched off by every Execute and
    // on again when the window is destroyed, so its period counts from the
    // end of the previous run. Switching on a running timer must not restart
    // its period.
    std::function<void(bool On)> SetAutoSyncTimer;
    // The data refresh after a window that was (or became) manual.
    std::function<void()> RefreshData;
    // Called last when the window goes: fmTermSync is null again and no
    // worker uses a terminal any more, so work held back while the window
    // existed (recreating the devices) may go ahead.
    std::function<void()> WindowDestroyed;
};

struct TWindowLinks {
    // Opens the card window on a card (an empty number: a new card). The
    // cards page does nothing without it.
    std::function<void(const QString &CardNo, QWidget *Owner)> ShowCard;
    // Opens a sale document of the page's current row (the delivery note
    // also on an empty page); the page refuses with an error without it.
    std::function<void(TSaleDocument Document, db::DataSet &Rows, QWidget *Owner)> OpenSaleDocument;
    // A page's print through the report engine (or its designer) and its
    // workbook export; a page refuses with an error without them.
    std::function<void(const TPageOutput &)> PrintPage;
    std::function<void(const TPageOutput &)> ExportPage;
    TTermSyncHost TermSync;
};
