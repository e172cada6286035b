#include "platform/xlsx/biff.h"

#include "platform/ooxml/ooxml.h"
#include "platform/xlsx/sharedtexts.h"

#include <QHash>
#include <QMap>
#include <QStringDecoder>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <optional>
#include <vector>

namespace xlsx::biff {

namespace {

enum RecordType : quint16 {
    kFormula = 0x0006,
    kEof = 0x000A,
    kDateMode = 0x0022,
    kFilePass = 0x002F,
    kContinue = 0x003C,
    kCodePage = 0x0042,
    kBoundSheet = 0x0085,
    kMulRk = 0x00BD,
    kRString = 0x00D6,
    kXf = 0x00E0,
    kSst = 0x00FC,
    kLabelSst = 0x00FD,
    kNumber = 0x0203,
    kLabel = 0x0204,
    kBoolErr = 0x0205,
    kString = 0x0207,
    kArray = 0x0221,
    kTable = 0x0236,
    kRk = 0x027E,
    kFormat = 0x041E,
    kSharedFormula = 0x04BC,
    kBof = 0x0809,
};
constexpr quint16 kBiff5 = 0x0500, kBiff8 = 0x0600, kGlobals = 0x0005, kWorksheet = 0x0010;
constexpr int kMaxRecord = 8224;
constexpr int kMaxRows = 65536, kMaxColumns = 256;

QString hex(quint16 v) { return QStringLiteral("0x%1").arg(v, 4, 16, QLatin1Char('0')); }

quint16 u16(QByteArrayView b, qsizetype at) { return qFromLittleEndian<quint16>(b.data() + at); }
quint32 u32(QByteArrayView b, qsizetype at) { return qFromLittleEndian<quint32>(b.data() + at); }
double f64(QByteArrayView b, qsizetype at)
{
    const quint64 bits = qFromLittleEndian<quint64>(b.data() + at);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

[[noreturn]] void damaged(const QString &cause, const QString &technical = {}) { throw Fault{false, cause, technical}; }

[[noreturn]] void unreadable(const QString &technical)
{
    damaged(QStringLiteral("записи книги .xls не читаются"), technical);
}

[[noreturn]] void shortRecord(quint16 type)
{
    unreadable(QStringLiteral("запись %1 короче своих данных").arg(hex(type)));
}

// The record at `at` of the stream: false at the stream's end, where only
// the zeros that fill the stream's last sector may follow the last record.
bool recordAt(QByteArrayView stream, qsizetype at, quint16 *type, QByteArrayView *data)
{
    if (at >= stream.size()) return false;
    const bool fits = at + 4 <= stream.size() && at + 4 + u16(stream, at + 2) <= stream.size();
    if (!fits) {
        if (std::all_of(stream.cbegin() + at, stream.cend(), [](char c) { return c == 0; })) return false;
        unreadable(QStringLiteral("запись %1 выходит за конец потока")
                       .arg(at + 2 <= stream.size() ? hex(u16(stream, at)) : QStringLiteral("?")));
    }
    *type = u16(stream, at);
    const quint16 length = u16(stream, at + 2);
    if (length > kMaxRecord) unreadable(QStringLiteral("запись %1 длиной %2 байт").arg(hex(*type)).arg(length));
    *data = stream.sliced(at + 4, length);
    return true;
}

// The data of one record, and of the CONTINUE records that carry it on
// when it is given with its stream, read as one run of bytes; reading past
// the last of them is a damaged record. The CONTINUE records are found as
// the reading reaches them, so that nothing is kept per record.
class Cursor {
public:
    // The record's data alone.
    Cursor(quint16 type, QByteArrayView data) : type_(type), piece_(data) {}
    // `data` lies in `stream`; the CONTINUE records right after it go on.
    Cursor(quint16 type, QByteArrayView stream, QByteArrayView data)
        : type_(type), stream_(stream), piece_(data), next_(data.data() - stream.data() + data.size())
    {}

    quint8 u8()
    {
        if (!next()) shortRecord(type_);
        return quint8(piece_[at_++]);
    }
    quint16 u16()
    {
        const quint16 low = u8();
        return quint16(low | u8() << 8);
    }
    quint32 u32()
    {
        const quint32 low = u16();
        return low | quint32(u16()) << 16;
    }
    void skip(qint64 bytes)
    {
        while (bytes > 0) {
            if (!next()) shortRecord(type_);
            const qsizetype n = qsizetype(qMin<qint64>(bytes, left()));
            at_ += n;
            bytes -= n;
        }
    }
    QByteArray bytes(qsizetype count)
    {
        QByteArray out;
        while (out.size() < count) {
            if (!next()) shortRecord(type_);
            const qsizetype n = qMin(count - out.size(), left());
            out.append(piece_.data() + at_, n);
            at_ += n;
        }
        return out;
    }

    // `count` characters of a BIFF8 text, one byte each (Latin-1) or two
    // (UTF-16) as its option byte said. Where a record ends amid them they
    // go on in the next CONTINUE record after an option byte of its own.
    // Only walked over, giving a null string, unless `keep`.
    QString chars(quint32 count, bool wide, bool keep)
    {
        QString text;
        if (keep) text.reserve(count);
        while (count > 0) {
            if (left() <= 0) {
                if (!nextPiece()) shortRecord(type_);
                wide = u8() & 0x01;
                continue;
            }
            const int width = wide ? 2 : 1;
            const quint32 here = quint32(qMin<qsizetype>(left() / width, count));
            if (here == 0) shortRecord(type_);  // half a character before the record's end
            if (keep) append(&text, piece_.data() + at_, here, wide);
            at_ += qsizetype(here) * width;
            count -= here;
        }
        return keep && text.isNull() ? QLatin1String("") : text;
    }

private:
    static void append(QString *text, const char *data, quint32 count, bool wide)
    {
        if (!wide) {
            text->append(QLatin1StringView(data, count));
            return;
        }
        const qsizetype from = text->size();
        text->resize(from + count);
        for (quint32 i = 0; i < count; ++i) (*text)[from + i] = QChar(qFromLittleEndian<quint16>(data + 2 * i));
    }
    qsizetype left() const { return piece_.size() - at_; }
    // Moves on to the CONTINUE record after the current piece, if any.
    bool nextPiece()
    {
        quint16 type;
        QByteArrayView data;
        if (stream_.isNull() || next_ + 4 > stream_.size() || xlsx::biff::u16(stream_, next_) != kContinue ||
            !recordAt(stream_, next_, &type, &data))
            return false;
        piece_ = data;
        at_ = 0;
        next_ += 4 + data.size();
        return true;
    }
    // Steps over used-up pieces; false when nothing is left.
    bool next()
    {
        while (left() <= 0)
            if (!nextPiece()) return false;
        return true;
    }

    quint16 type_;
    QByteArrayView stream_;
    QByteArrayView piece_;
    qsizetype next_ = 0;  // where the record after the current piece starts
    qsizetype at_ = 0;
};

// The records of the stream from a position on, each within the stream.
class Records {
public:
    Records(const QByteArray &stream, qsizetype at) : stream_(stream), at_(at) {}

    // False at the stream's end.
    bool next(quint16 *type, QByteArrayView *data)
    {
        if (!recordAt(stream_, at_, type, data)) return false;
        at_ += 4 + data->size();
        return true;
    }

private:
    const QByteArray &stream_;
    qsizetype at_;
};

// The code page's name for the decoder of BIFF5's one-byte texts.
QByteArray codePageName(quint16 page)
{
    switch (page) {
    case 367: return "US-ASCII";
    case 874: return "windows-874";
    case 932: return "Shift_JIS";
    case 936: return "GBK";
    case 949: return "windows-949";
    case 950: return "Big5";
    case 1200:  // a Unicode book's one-byte texts are Latin-1
    case 21010: return "ISO-8859-1";
    case 10000:
    case 32768: return "macintosh";
    case 10007: return "x-mac-cyrillic";
    case 32769: return "windows-1252";
    default: break;
    }
    if (page >= 1250 && page <= 1258) return "windows-" + QByteArray::number(page);
    static const quint16 oem[] = {437, 720, 737, 775, 850, 852, 855, 857, 858, 860, 861, 862, 863, 864, 865, 866, 869};
    if (std::find(std::begin(oem), std::end(oem), page) != std::end(oem)) return "IBM" + QByteArray::number(page);
    return {};
}

QString errorText(quint8 code)
{
    switch (code) {
    case 0x00: return QStringLiteral("#NULL!");
    case 0x07: return QStringLiteral("#DIV/0!");
    case 0x0F: return QStringLiteral("#VALUE!");
    case 0x17: return QStringLiteral("#REF!");
    case 0x1D: return QStringLiteral("#NAME?");
    case 0x24: return QStringLiteral("#NUM!");
    case 0x2A: return QStringLiteral("#N/A");
    default: return QStringLiteral("#ERR%1").arg(code);
    }
}

// An RK value: a 30-bit integer or the high 30 bits of a double, either
// possibly in hundredths.
double rkNumber(quint32 rk)
{
    double d;
    if (rk & 0x02) {
        d = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&d, &bits, sizeof d);
    }
    return rk & 0x01 ? d / 100 : d;
}

class Reader {
public:
    Reader(const QByteArray &stream, const QList<int> &columns) : stream_(stream), columns_(columns) {}

    Sheet read()
    {
        const qsizetype sheetAt = readGlobals();
        readSheet(sheetAt);
        resolveSharedStrings();
        return std::move(sheet_);
    }

private:
    // A text formula waiting for its STRING record; 0-based, as records count.
    struct Pending {
        int row, column;
    };

    // The workbook's globals up to their EOF: code page, date system,
    // formats, the first worksheet's place and the shared strings. Returns
    // where the first worksheet starts.
    qsizetype readGlobals()
    {
        Records records(stream_, 0);
        quint16 type;
        QByteArrayView data;
        if (!records.next(&type, &data) || type != kBof || data.size() < 4)
            unreadable(QStringLiteral("книга не начинается записью BOF"));
        const quint16 version = u16(data, 0);
        if ((version != kBiff5 && version != kBiff8) || u16(data, 2) != kGlobals)
            unreadable(QStringLiteral("версия BIFF %1 не читается").arg(hex(version)));
        biff8_ = version == kBiff8;
        if (!biff8_) useCodePage(1252);
        qsizetype sheetAt = -1;
        for (;;) {
            if (!records.next(&type, &data)) unreadable(QStringLiteral("общая часть книги обрывается без записи EOF"));
            if (type == kEof) break;
            switch (type) {
            case kFilePass: throw Fault{true, {}, {}};
            case kCodePage:
                if (data.size() < 2) shortRecord(type);
                if (!biff8_) useCodePage(u16(data, 0));
                break;
            case kDateMode: base1904_ = data.size() >= 2 && u16(data, 0) == 1; break;
            case kFormat: {
                Cursor c(type, data);
                const quint16 id = c.u16();
                formats_.insert(id, text(c, biff8_ ? 2 : 1));
                break;
            }
            case kXf:
                if (data.size() < 4) shortRecord(type);
                xfFormats_.push_back(u16(data, 2));
                break;
            case kBoundSheet: {
                Cursor c(type, data);
                const quint32 at = c.u32();
                c.u8();  // visibility: a hidden first sheet is still the first
                if (c.u8() == 0 && sheetAt < 0) {
                    sheetAt = at;
                    sheet_.name = text(c, 1);
                }
                break;
            }
            case kSst: sst_ = data; break;
            default: break;
            }
        }
        if (sheetAt < 0) damaged(QStringLiteral("в книге нет листа"));
        return sheetAt;
    }

    void readSheet(qsizetype at)
    {
        if (at >= stream_.size()) unreadable(QStringLiteral("лист начинается за концом потока"));
        Records records(stream_, at);
        quint16 type;
        QByteArrayView data;
        if (!records.next(&type, &data) || type != kBof || data.size() < 4 || u16(data, 2) != kWorksheet)
            unreadable(QStringLiteral("на месте первого листа нет записи BOF листа"));
        // Charts and other parts a sheet embeds come as BOF…EOF of their own.
        for (int depth = 1; depth > 0;) {
            if (!records.next(&type, &data)) unreadable(QStringLiteral("лист обрывается без записи EOF"));
            if (pending_ && type != kString && type != kSharedFormula && type != kArray && type != kTable &&
                type != kContinue) {
                sheet_.setFormulaWithoutValue(pending_->row + 1, pending_->column + 1);
                pending_.reset();
            }
            if (type == kBof)
                ++depth;
            else if (type == kEof)
                --depth;
            else if (depth == 1)
                readCell(type, data);
        }
    }

    void readCell(quint16 type, QByteArrayView data)
    {
        switch (type) {
        case kNumber:
            if (data.size() < 14) shortRecord(type);
            if (keep(data)) number(u16(data, 0), u16(data, 2), u16(data, 4), f64(data, 6));
            break;
        case kRk:
            if (data.size() < 10) shortRecord(type);
            if (keep(data)) number(u16(data, 0), u16(data, 2), u16(data, 4), rkNumber(u32(data, 6)));
            break;
        case kMulRk: {
            if (data.size() < 6 || (data.size() - 6) % 6 != 0) shortRecord(type);
            const int row = u16(data, 0), first = u16(data, 2);
            for (qsizetype i = 0; i < (data.size() - 6) / 6; ++i) {
                const int column = first + int(i);
                checkInside(row, column);
                if (wanted(column)) number(row, column, u16(data, 4 + 6 * i), rkNumber(u32(data, 6 + 6 * i)));
            }
            break;
        }
        case kLabelSst:
            if (data.size() < 10) shortRecord(type);
            if (keep(data)) sheet_.setSharedText(u16(data, 0) + 1, u16(data, 2) + 1, u32(data, 6));
            break;
        case kLabel:
        case kRString: {
            if (data.size() < 6) shortRecord(type);
            if (!keep(data)) break;
            Cursor c(type, data);
            c.skip(6);
            put(u16(data, 0), u16(data, 2), text(c, 2));
            break;
        }
        case kBoolErr:
            if (data.size() < 8) shortRecord(type);
            if (keep(data))
                put(u16(data, 0), u16(data, 2),
                    data[7] ? QVariant(errorText(quint8(data[6]))) : QVariant(data[6] != 0));
            break;
        case kFormula:
            if (data.size() < 20) shortRecord(type);
            if (keep(data)) formula(data);
            break;
        case kString:
            if (pending_) {
                Cursor c(type, stream_, data);
                put(pending_->row, pending_->column, text(c, 2));
                pending_.reset();
            }
            break;
        default: break;
        }
    }

    // A formula's stored result: a number in the eight bytes, or, where
    // their last two are 0xFFFF, a kind in the first: a text in the STRING
    // record that follows, a Boolean, an error or an empty text.
    void formula(QByteArrayView data)
    {
        const int row = u16(data, 0), column = u16(data, 2);
        if (u16(data, 12) != 0xFFFF) {
            number(row, column, u16(data, 4), f64(data, 6));
            return;
        }
        switch (quint8(data[6])) {
        case 0: pending_ = Pending{row, column}; break;
        case 1: put(row, column, QVariant(data[8] != 0)); break;
        case 2: put(row, column, errorText(quint8(data[8]))); break;
        case 3: put(row, column, QLatin1String("")); break;
        default: sheet_.setFormulaWithoutValue(row + 1, column + 1); break;
        }
    }

    // Whether the cell the record names is one to keep; one outside the
    // sheet is a damaged file.
    bool keep(QByteArrayView data) const
    {
        const int row = u16(data, 0), column = u16(data, 2);
        checkInside(row, column);
        return wanted(column);
    }
    // Rows cannot pass the sheet's 65536: the record has 16 bits for them.
    static void checkInside(int row, int column)
    {
        if (column >= kMaxColumns)
            damaged(QStringLiteral("ячейка «%1» вне листа (строки 1–%2, столбцы A–%3)")
                        .arg(ooxml::cellRef(column + 1, row + 1))
                        .arg(kMaxRows)
                        .arg(ooxml::columnName(kMaxColumns)));
    }
    bool wanted(int column) const { return columns_.isEmpty() || columns_.contains(column + 1); }

    void number(int row, int column, quint16 xf, double value)
    {
        if (!std::isfinite(value))
            damaged(QStringLiteral("в ячейке %1 не число").arg(ooxml::cellRef(column + 1, row + 1)));
        put(row, column, isDate(xf) ? ooxml::fromSerial(value, base1904_) : QVariant(value));
    }
    // 0-based, as records count.
    void put(int row, int column, const QVariant &value)
    {
        if (value.userType() == QMetaType::QString && value.toString().size() > ooxml::kMaxCellText)
            damaged(ooxml::cellTextTooLong(column + 1, row + 1));
        sheet_.set(row + 1, column + 1, value);
    }

    bool isDate(quint16 xf) const
    {
        if (xf >= xfFormats_.size()) return false;
        const int format = xfFormats_[xf];
        const auto custom = formats_.constFind(format);
        return custom != formats_.constEnd() ? ooxml::isDateFormatCode(*custom) : ooxml::isBuiltInDateFormat(format);
    }

    // A text whose character count takes `lengthBytes` (1 or 2): BIFF8's
    // option byte and characters, or BIFF5's bytes in the book's code page.
    QString text(Cursor &c, int lengthBytes)
    {
        const quint32 count = lengthBytes == 1 ? c.u8() : c.u16();
        if (!biff8_) {
            decoder_.resetState();
            const QString t = decoder_.decode(c.bytes(count));
            return t.isNull() ? QLatin1String("") : t;
        }
        return c.chars(count, c.u8() & 0x01, true);
    }

    void useCodePage(quint16 page)
    {
        const QByteArray name = codePageName(page);
        decoder_ = QStringDecoder(name.isEmpty() ? "" : name.constData());
        if (name.isEmpty() || !decoder_.isValid())
            unreadable(QStringLiteral("кодовая страница %1 не поддерживается").arg(page));
    }

    // Only the shared strings some kept cell names are decoded and kept
    // (once each, however many cells name them); the rest are walked over.
    void resolveSharedStrings()
    {
        const std::vector<qint64> wanted = sheet_.sharedTextIndices();
        if (wanted.empty()) return;
        std::vector<quint64> texts(wanted.size(), Sheet::kNoText);
        if (!sst_.isNull()) {
            Cursor c(kSst, stream_, sst_);
            c.u32();  // how often strings are used in the book
            const quint32 unique = c.u32();
            size_t w = 0;
            for (quint32 i = 0; i < unique && w < wanted.size(); ++i) {
                const quint16 count = c.u16();
                const quint8 flags = c.u8();
                const quint16 runs = flags & 0x08 ? c.u16() : 0;
                const quint32 phonetic = flags & 0x04 ? c.u32() : 0;
                const bool keep = wanted[w] == i;
                if (keep && count > ooxml::kMaxCellText) damaged(sharedTextTooLong(i));
                const QString t = c.chars(count, flags & 0x01, keep);
                c.skip(qint64(runs) * 4 + phonetic);
                if (keep) texts[w++] = sheet_.keepText(t);
            }
        }
        const QString missing = sheet_.resolveSharedTexts(wanted, texts);
        if (!missing.isEmpty()) damaged(missing);
    }

    const QByteArray &stream_;
    const QList<int> columns_;
    bool biff8_ = true;
    bool base1904_ = false;
    QStringDecoder decoder_;
    QHash<int, QString> formats_;
    std::vector<quint16> xfFormats_;
    QByteArrayView sst_;  // the shared strings' record, within the stream
    std::optional<Pending> pending_;
    Sheet sheet_;
};

}  // namespace

Sheet firstSheet(const QByteArray &stream, const QList<int> &columns) { return Reader(stream, columns).read(); }

}  // namespace xlsx::biff
