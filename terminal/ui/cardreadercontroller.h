#pragma once

#include "terminal/cardreader.h"
#include "terminal/ui/devicemanager.h"

#include <QMutex>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

class TCardReaderController;
class XmlElement;

// Texts of the reader's error codes: lines "code=text" from section
// [message] of cardreader.msg in the data folder, loaded by the first
// indicator made (a missing file leaves the list empty, and so does one
// that cannot be read, with a warning). Main thread.
QStringList &CardReaderMessages();
// The text stored for Code; empty when there is none.
QString CardReaderMessageText(int Code);

// Polls the reader: a read about every second and a half, every newly
// presented card announced once through the indicator's CardRead.
class TCardReaderThread : public QThread {
public:
    enum : int { StatusStarting = -1, StatusReading = -2 };

    explicit TCardReaderThread(TCardReaderController *Controller);  // starts at once
    ~TCardReaderThread() override;                                  // stops and waits

    // Asks the loop to end; a read under way still finishes.
    void Stop();

    // Status: StatusStarting until the first good poll, StatusReading while a
    // read after a good poll is under way, 0 after a good poll, else the
    // system's code of the failed poll. PortOpen: whether the port was open
    // after that poll.
    void GetStatus(int &Status, bool &PortOpen);
    TCardNo GetLastCard();
    // Polls finished so far; lets a caller wait for whole polls.
    int PollCount() const { return Polls.load(); }

protected:
    void run() override;

private:
    bool Pause(int Ms);  // false when asked to stop
    void PostRefresh();
    void PostCard(const TCardNo &Card);

    TCardReaderController *const Controller;
    QMutex Lock;  // guards Status, PortOpen and LastCard
    int Status = StatusStarting;
    bool PortOpen = false;
    TCardNo LastCard;

    std::mutex StopMutex;
    std::condition_variable StopWake;
    bool Stopping = false;
    std::atomic<int> Polls{0};
};

// The card reader's indicator; it owns the reader and its polling thread.
// The device set-up makes it from the "cardreader" element, connects CardRead
// to the main window's card-read dispatch and adds it to the device manager;
// freeing the manager stops the thread and closes the port.
class TCardReaderController : public TDeviceController {
    Q_OBJECT
public:
    // Config: the "cardreader" element of the device settings. "conn" is
    // "COM<n>" (characters 4 to 6 the number; anything else throws the
    // conversion error), "adr" the address (default -1).
    explicit TCardReaderController(const XmlElement *Config);
    ~TCardReaderController() override;  // stops the thread, then closes the port

    void Update() override;

    std::unique_ptr<TCardReader> Reader;
    std::unique_ptr<TCardReaderThread> Thread;
    // Why the texts of the codes are missing when cardreader.msg is there
    // but could not be read (also in the log); empty otherwise.
    QString TextsWarning;

signals:
    // A card newly presented, in the main thread.
    void CardRead(const QString &CardNo);
};
