#pragma once

#include "core/globals.h"
#include "platform/serial/serialport.h"

#include <QList>

// Waits of the card reader, in ms. The defaults are the working values;
// tests shorten them (process-wide, set before a reader starts).
struct TCardReaderTimings {
    int BusyPause = 500;     // busy state shown before a read that follows a good poll
    int PollPause = 1000;    // after every poll
    int ReadInterval = 20;   // longest silence between the bytes of a frame
    int ReadPerByte = 25;    // whole read: this per byte asked for ...
    int ReadConstant = 300;  // ... plus this
};
TCardReaderTimings &CardReaderTimings();

// The card reader on a serial line. It is never asked anything: while a card
// lies on it, it sends 8-byte frames whose bytes 3 to 6 are the card number.
// Used by one thread at a time.
class TCardReader {
public:
    TCardReader(int PortNo, int Address);
    ~TCardReader();  // closes the port
    TCardReader(const TCardReader &) = delete;
    TCardReader &operator=(const TCardReader &) = delete;

    static constexpr int FrameSize = 8;

    // Opens the port when closed (9600 8N1, DTR and RTS off); false with the
    // system's code in LastError when it stays closed.
    bool Open();
    void Close();
    bool IsOpen() const { return Port.isOpen(); }

    // One read of a frame. True when the line worked, with Cards[0] the card
    // number read, or empty when no whole frame came. False with LastError
    // set when the port could not be opened or the read failed; a failed read
    // closes the port, so the next one reopens it.
    bool ReadCard() { return ReadData(); }
    bool ReadData();

    // The card number a frame carries: bytes 3 to 6 after two zero bytes.
    static TCardNo FrameCardNo(const uint8_t *Frame);

    const int PortNo;
    const int Address;  // kept for the settings; the reader is never addressed
    int LastError = 0;
    QList<TCardNo> Cards;

private:
    SerialPort Port;
};
