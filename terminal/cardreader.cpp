#include "terminal/cardreader.h"

#include <QElapsedTimer>

#include <algorithm>

TCardReaderTimings &CardReaderTimings()
{
    static TCardReaderTimings timings;
    return timings;
}

TCardReader::TCardReader(int PortNo, int Address) : PortNo(PortNo), Address(Address) {}

TCardReader::~TCardReader() { Close(); }

bool TCardReader::Open()
{
    if (Port.isOpen()) return true;
    int code = Port.open(SerialPort::devicePath(PortNo, AppDataDir() + QStringLiteral("config.ini")));
    if (code == 0) {
        code = Port.apply(TSerialSettings{});  // 9600 8N1, no flow control, DTR and RTS off
        if (code != 0) Port.close();
    }
    if (code != 0) {
        LastError = code;
        return false;
    }
    return true;
}

void TCardReader::Close() { Port.close(); }

TCardNo TCardReader::FrameCardNo(const uint8_t *Frame)
{
    uint8_t number[6] = {0, 0, Frame[3], Frame[4], Frame[5], Frame[6]};
    return BytesToCardNo(number, 6, false);
}

bool TCardReader::ReadData()
{
    if (!Open()) return false;
    const TCardReaderTimings &t = CardReaderTimings();
    uint8_t frame[FrameSize];
    int got = 0;
    QElapsedTimer clock;
    clock.start();
    const qint64 total = qint64(t.ReadPerByte) * FrameSize + t.ReadConstant;
    while (got < FrameSize) {
        const qint64 left = total - clock.elapsed();
        if (left <= 0) break;
        // Before the first byte only the whole read's limit counts.
        const int wait = int(got == 0 ? left : std::min<qint64>(left, t.ReadInterval));
        const int n = Port.readSome(reinterpret_cast<char *>(frame) + got, FrameSize - got, wait);
        if (n < 0) {
            Port.close();
            LastError = -n;
            return false;
        }
        if (n == 0) break;
        got += n;
    }
    if (got < FrameSize) {
        Cards = {TCardNo()};  // a part of a frame is no card; its bytes are gone with the read
        return true;
    }
    Cards = {FrameCardNo(frame)};
    // Frames that piled up while nobody read are old news.
    Port.purgeInput();
    return true;
}
