#include "platform/xlsx/compoundfile.h"

#include <QtEndian>

#include <algorithm>
#include <iterator>
#include <vector>

namespace xlsx::biff {

namespace {

constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kMaxRegularSector = 0xFFFFFFFA;
constexpr int kHeaderDifat = 109;
constexpr quint32 kMiniStreamCutoff = 4096;
constexpr int kMiniSectorSize = 64;
constexpr int kDirEntrySize = 128;

quint16 u16(const QByteArray &b, qsizetype at) { return qFromLittleEndian<quint16>(b.constData() + at); }
quint32 u32(const QByteArray &b, qsizetype at) { return qFromLittleEndian<quint32>(b.constData() + at); }

class CompoundFile {
public:
    explicit CompoundFile(const QByteArray &file) : file_(file) {}

    bool readHeader()
    {
        if (file_.size() < 512) return fail(QStringLiteral("короче заголовка"));
        const quint16 shift = u16(file_, 0x1E);
        if (shift != 9 && shift != 12) return fail(QStringLiteral("размер сектора 2^%1").arg(shift));
        sectorSize_ = 1 << shift;
        sectorCount_ = (file_.size() - sectorSize_ + sectorSize_ - 1) / sectorSize_;
        // Each FAT sector names sectors of the file: no more of them than
        // the file could need.
        const quint32 fatSectors = u32(file_, 0x2C);
        if (fatSectors > quint64(sectorCount_)) return fail(QStringLiteral("секторов таблицы больше, чем в файле"));
        std::vector<quint32> fatList;
        for (int i = 0; i < kHeaderDifat && fatList.size() < fatSectors; ++i)
            fatList.push_back(u32(file_, 0x4C + 4 * i));
        quint32 difat = u32(file_, 0x44);
        const int perDifat = sectorSize_ / 4 - 1;
        for (qint64 steps = 0; fatList.size() < fatSectors; ++steps) {
            if (difat > kMaxRegularSector || steps > sectorCount_ || !sectorInFile(difat))
                return fail(QStringLiteral("цепочка DIFAT оборвана"));
            const qsizetype at = offset(difat);
            for (int i = 0; i < perDifat && fatList.size() < fatSectors; ++i) fatList.push_back(u32(file_, at + 4 * i));
            difat = u32(file_, at + 4 * perDifat);
        }
        fat_.reserve(fatList.size() * size_t(sectorSize_ / 4));
        for (const quint32 s : fatList) {
            if (!sectorInFile(s)) return fail(QStringLiteral("сектор таблицы вне файла"));
            for (int i = 0; i < sectorSize_ / 4; ++i) fat_.push_back(u32(file_, offset(s) + 4 * i));
        }
        return true;
    }

    // The sectors of a chain joined; false when it leaves the file or loops.
    bool chain(quint32 start, QByteArray *out)
    {
        for (quint32 s = start; s != kEndOfChain; s = fat_[s]) {
            if (s >= fat_.size() || !sectorInFile(s) || out->size() > file_.size())
                return fail(QStringLiteral("цепочка секторов оборвана или замкнута"));
            out->append(file_.constData() + offset(s), sectorSize_);
        }
        return true;
    }

    bool miniChain(quint32 start, const QByteArray &miniStream, const QByteArray &miniFat, QByteArray *out)
    {
        const quint32 count = quint32(miniFat.size() / 4);
        for (quint32 s = start; s != kEndOfChain; s = u32(miniFat, 4 * qsizetype(s))) {
            if (s >= count || qsizetype(s + 1) * kMiniSectorSize > miniStream.size() || out->size() > file_.size())
                return fail(QStringLiteral("цепочка малых секторов оборвана или замкнута"));
            out->append(miniStream.constData() + qsizetype(s) * kMiniSectorSize, kMiniSectorSize);
        }
        return true;
    }

    QByteArray workbook()
    {
        if (!readHeader()) return {};
        QByteArray directory;
        if (!chain(u32(file_, 0x30), &directory)) return {};
        qint64 rootStart = -1, rootSize = 0;
        for (qsizetype at = 0; at + kDirEntrySize <= directory.size(); at += kDirEntrySize) {
            const quint8 type = quint8(directory[at + 0x42]);
            const quint16 nameBytes = qMin<quint16>(u16(directory, at + 0x40), 64);
            const QString name = QString::fromUtf16(reinterpret_cast<const char16_t *>(directory.constData() + at),
                                                    qMax(0, nameBytes / 2 - 1));
            const quint32 start = u32(directory, at + 0x74);
            // Version 3 files keep garbage in the size's high half.
            const quint64 size = sectorSize_ == 512 ? u32(directory, at + 0x78)
                                                    : qFromLittleEndian<quint64>(directory.constData() + at + 0x78);
            if (type == 5 && rootStart < 0) {
                rootStart = start;
                rootSize = qint64(size);
            }
            if (type != 2 || (name.compare(u"Workbook", Qt::CaseInsensitive) != 0 &&
                              name.compare(u"Book", Qt::CaseInsensitive) != 0))
                continue;
            if (size > quint64(file_.size())) {
                fail(QStringLiteral("поток книги длиннее файла"));
                return {};
            }
            QByteArray stream;
            if (size >= kMiniStreamCutoff) {
                if (!chain(start, &stream)) return {};
            } else {
                QByteArray miniStream, miniFat;
                if (rootStart < 0 || !chain(quint32(rootStart), &miniStream) || !chain(u32(file_, 0x3C), &miniFat))
                    return {};
                miniStream.truncate(qMin<qint64>(miniStream.size(), rootSize));
                if (!miniChain(start, miniStream, miniFat, &stream)) return {};
            }
            if (quint64(stream.size()) < size) {
                fail(QStringLiteral("поток книги короче заявленного"));
                return {};
            }
            stream.truncate(qsizetype(size));
            return stream;
        }
        fail(QStringLiteral("нет потока книги"));
        return {};
    }

    QString error;

private:
    bool fail(const QString &why)
    {
        error = why;
        return false;
    }
    qsizetype offset(quint32 sector) const { return (qsizetype(sector) + 1) * sectorSize_; }
    bool sectorInFile(quint32 sector) const
    {
        return sector <= kMaxRegularSector && offset(sector) + sectorSize_ <= file_.size();
    }

    const QByteArray &file_;
    int sectorSize_ = 512;
    qint64 sectorCount_ = 0;
    std::vector<quint32> fat_;
};

}  // namespace

QByteArray workbookStream(const QByteArray &file, QString *error)
{
    CompoundFile cf(file);
    QByteArray stream = cf.workbook();
    if (error) *error = cf.error;
    return stream;
}

namespace {

constexpr quint16 kBof = 0x0809, kFilePass = 0x002F, kDimension = 0x0200, kCodePage = 0x0042, kBoundSheet = 0x0085,
                  kLabel = 0x0204, kString = 0x0207, kFormat = 0x041E, kSst = 0x00FC, kContinue = 0x003C;
constexpr int kMaxRecord = 8224;

bool knownCodePage(quint16 page)
{
    static const quint16 pages[] = {367,  437,  720,  737,  775,  850,  852,  855,  857,   858,   860,   861,   862,
                                    863,  864,  865,  866,  869,  874,  932,  936,  949,   950,   1200,  1250,  1251,
                                    1252, 1253, 1254, 1255, 1256, 1257, 1258, 1361, 10000, 10007, 21010, 32768, 32769};
    return std::find(std::begin(pages), std::end(pages), page) != std::end(pages);
}

// The shared strings of BIFF8: each text's characters and its extra runs
// may go on in CONTINUE records (a text's characters then start again
// with an option byte). Every text the record claims must be there.
bool sharedStringsFit(const std::vector<QByteArrayView> &pieces)
{
    if (pieces.empty() || pieces[0].size() < 8) return false;
    size_t piece = 0;
    qsizetype at = 8;
    const quint32 count = qFromLittleEndian<quint32>(pieces[0].data() + 4);
    auto left = [&] { return pieces[piece].size() - at; };
    // Moves to the next piece when this one is used up.
    auto next = [&]() -> bool {
        while (left() <= 0) {
            if (++piece >= pieces.size()) return false;
            at = 0;
        }
        return true;
    };
    auto take = [&](qsizetype bytes) -> bool {  // bytes that may span pieces
        while (bytes > 0) {
            if (!next()) return false;
            const qsizetype n = qMin(bytes, left());
            at += n;
            bytes -= n;
        }
        return true;
    };
    auto readU16 = [&](quint32 *v) -> bool {
        if (!next() || left() < 2) return false;
        *v = qFromLittleEndian<quint16>(pieces[piece].data() + at);
        at += 2;
        return true;
    };
    for (quint32 i = 0; i < count; ++i) {
        quint32 chars = 0, runs = 0, ext = 0;
        if (!readU16(&chars) || !next() || left() < 1) return false;
        quint8 flags = quint8(pieces[piece][at++]);
        if (flags & 0x08 && !readU16(&runs)) return false;
        if (flags & 0x04) {
            if (!next() || left() < 4) return false;
            ext = qFromLittleEndian<quint32>(pieces[piece].data() + at);
            at += 4;
        }
        while (chars > 0) {
            if (left() <= 0) {
                // Characters go on in the next piece after a new option byte.
                if (++piece >= pieces.size() || pieces[piece].size() < 1) return false;
                flags = quint8(pieces[piece][0]);
                at = 1;
                continue;
            }
            const int width = flags & 0x01 ? 2 : 1;
            const quint32 here = quint32(qMin<qsizetype>(left() / width, chars));
            if (here == 0) return false;
            at += qsizetype(here) * width;
            chars -= here;
        }
        if (!take(qsizetype(runs) * 4) || !take(qsizetype(ext))) return false;
    }
    return true;
}

}  // namespace

Survey survey(const QByteArray &stream)
{
    Survey s;
    auto malformed = [&](const QString &why) {
        if (s.malformed.isEmpty()) s.malformed = why;
        return s;
    };
    if (stream.size() < 12 || u16(stream, 0) != kBof || u16(stream, 2) < 8)
        return malformed(QStringLiteral("книга не начинается записью BOF"));
    const quint16 version = u16(stream, 4);
    if ((version != 0x0500 && version != 0x0600) || u16(stream, 6) != 0x0005)
        return malformed(QStringLiteral("версия BIFF %1 не читается").arg(version, 4, 16, QLatin1Char('0')));
    const bool biff8 = version == 0x0600;
    for (qsizetype at = 0, index = 0; at + 4 <= stream.size(); ++index) {
        const quint16 type = u16(stream, at), length = u16(stream, at + 2);
        const qsizetype data = at + 4;
        if (data + length > stream.size()) {
            // Only the zeros that fill the stream's last sector may follow.
            if (stream.mid(at).count('\0') != stream.size() - at)
                return malformed(
                    QStringLiteral("запись 0x%1 выходит за конец потока").arg(type, 4, 16, QLatin1Char('0')));
            break;
        }
        if (length > kMaxRecord)
            return malformed(
                QStringLiteral("запись 0x%1 длиной %2 байт").arg(type, 4, 16, QLatin1Char('0')).arg(length));
        const auto byte = [&](qsizetype offset) { return quint8(stream[data + offset]); };
        const auto fits = [&](qsizetype header, qsizetype chars, bool wide) {
            return header <= length && header + chars * (wide ? 2 : 1) <= length;
        };
        // An encrypted workbook keeps its record headers readable.
        if (index == 1 && type == kFilePass) s.filePass = true;
        if (s.filePass) {
            at = data + length;
            continue;
        }
        bool ok = true;
        switch (type) {
        case kDimension: {
            qint64 rows = 0, columns = 0;
            if (length >= 14) {  // BIFF8: 32-bit rows
                rows = u32(stream, data + 4);
                columns = u16(stream, data + 10);
            } else if (length >= 10) {
                rows = u16(stream, data + 2);
                columns = u16(stream, data + 6);
            }
            if (rows > 65536 || columns > 256) s.outsideSheet = true;
            s.claimedCells += rows * columns;
            break;
        }
        case kCodePage:
            if (length < 2 || !knownCodePage(u16(stream, data)))
                return malformed(QStringLiteral("кодовая страница %1").arg(length < 2 ? 0 : u16(stream, data)));
            break;
        case kBoundSheet:
            ok = biff8 ? length >= 8 && fits(8, byte(6), byte(7) & 1) : length >= 7 && fits(7, byte(6), false);
            break;
        case kLabel:
            ok = biff8 ? length >= 9 && fits(9, u16(stream, data + 6), byte(8) & 1)
                       : length >= 8 && fits(8, u16(stream, data + 6), false);
            break;
        case kFormat:
            ok = biff8 ? length >= 5 && fits(5, u16(stream, data + 2), byte(4) & 1)
                       : length >= 3 && fits(3, byte(2), false);
            break;
        case kString: {
            // A long result goes on in CONTINUE records.
            const bool continued = data + length + 4 <= stream.size() && u16(stream, data + length) == kContinue;
            ok = continued || (biff8 ? length >= 3 && fits(3, u16(stream, data), byte(2) & 1)
                                     : length >= 2 && fits(2, u16(stream, data), false));
            break;
        }
        case kSst: {
            if (!biff8) break;
            std::vector<QByteArrayView> pieces{QByteArrayView(stream.constData() + data, length)};
            for (qsizetype c = data + length; c + 4 <= stream.size() && u16(stream, c) == kContinue;) {
                const quint16 l = u16(stream, c + 2);
                if (c + 4 + l > stream.size()) break;
                pieces.emplace_back(stream.constData() + c + 4, l);
                c += 4 + l;
            }
            ok = sharedStringsFit(pieces);
            break;
        }
        default: break;
        }
        if (!ok)
            return malformed(
                QStringLiteral("текст записи 0x%1 не помещается в нее").arg(type, 4, 16, QLatin1Char('0')));
        at = data + length;
    }
    return s;
}

}  // namespace xlsx::biff
