#include "platform/xlsx/compoundfile.h"

#include <QBuffer>
#include <QtEndian>

#include <vector>

namespace xlsx::biff {

namespace {

constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kMaxRegularSector = 0xFFFFFFFA;
constexpr quint32 kNoEntry = 0xFFFFFFFF;
constexpr int kHeaderDifat = 109;
constexpr quint32 kMiniStreamCutoff = 4096;
constexpr int kMiniSectorSize = 64;
constexpr int kDirEntrySize = 128;
constexpr quint8 kStreamEntry = 2, kRootEntry = 5;

quint16 u16(const char *at) { return qFromLittleEndian<quint16>(at); }
quint32 u32(const char *at) { return qFromLittleEndian<quint32>(at); }

class CompoundFile {
public:
    explicit CompoundFile(QIODevice *file) : file_(file), size_(file->size()) {}

    QByteArray workbook()
    {
        if (!readHeader()) return {};
        std::vector<quint32> dirSectors;
        if (!chain(u32(header_ + 0x30), quint64(sectorCount_), &dirSectors)) return {};
        QByteArray directory;
        if (!read(dirSectors, qint64(dirSectors.size()) * sectorSize_, &directory)) return {};
        const quint32 entries = quint32(directory.size() / kDirEntrySize);
        const auto entry = [&](quint32 id) { return directory.constData() + qsizetype(id) * kDirEntrySize; };

        // The root's children hang in a tree of left and right siblings;
        // what that tree does not reach was deleted and names nothing. A
        // root entry damaged beyond reading leaves only the directory's
        // order: its streams are then taken as they stand, and a locked
        // book is told by its package where no workbook stream is there.
        const bool rooted = entries > 0 && quint8(entry(0)[0x42]) == kRootEntry;
        std::vector<quint32> streams;
        if (rooted) {
            std::vector<bool> seen(entries);
            std::vector<quint32> toVisit{u32(entry(0) + 0x4C)};
            while (!toVisit.empty()) {
                const quint32 id = toVisit.back();
                toVisit.pop_back();
                if (id == kNoEntry || id >= entries || seen[id]) continue;
                seen[id] = true;
                toVisit.push_back(u32(entry(id) + 0x44));
                toVisit.push_back(u32(entry(id) + 0x48));
                streams.push_back(id);
            }
        } else {
            for (quint32 id = 0; id < entries; ++id) streams.push_back(id);
        }
        qint64 workbookId = -1;
        bool workbookIsBook = false, package = false;
        for (const quint32 id : streams) {
            const char *e = entry(id);
            if (quint8(e[0x42]) != kStreamEntry) continue;
            const quint16 nameBytes = qMin<quint16>(u16(e + 0x40), 64);
            const QString name = QString::fromUtf16(reinterpret_cast<const char16_t *>(e), qMax(0, nameBytes / 2 - 1));
            // An encrypted Open XML book is a compound file too, with its
            // package in this stream and no workbook stream.
            if (name == u"EncryptedPackage") package = true;
            // A book saved for both Excel 5 and 97 holds both streams; the
            // later format's is read.
            if (name.compare(u"Workbook", Qt::CaseInsensitive) == 0 && (workbookId < 0 || workbookIsBook)) {
                workbookId = id;
                workbookIsBook = false;
            } else if (name.compare(u"Book", Qt::CaseInsensitive) == 0 && workbookId < 0) {
                workbookId = id;
                workbookIsBook = true;
            }
        }
        encryptedPackage = package && (rooted || workbookId < 0);
        if (encryptedPackage) return {};
        if (workbookId < 0) {
            fail(QStringLiteral("нет потока книги"));
            return {};
        }
        const char *e = entry(quint32(workbookId));
        const quint32 start = u32(e + 0x74);
        // Version 3 files keep garbage in the size's high half.
        const quint64 size = sectorSize_ == 512 ? u32(e + 0x78) : qFromLittleEndian<quint64>(e + 0x78);
        if (size > quint64(size_)) {
            fail(QStringLiteral("поток книги длиннее файла"));
            return {};
        }
        QByteArray stream;
        if (size >= kMiniStreamCutoff) {
            std::vector<quint32> sectors;
            const quint64 needed = (size + quint64(sectorSize_) - 1) / quint64(sectorSize_);
            if (!chain(start, needed, &sectors)) return {};
            if (sectors.size() < needed) {
                fail(QStringLiteral("поток книги короче заявленного"));
                return {};
            }
            if (!read(sectors, qint64(size), &stream)) return {};
        } else if (!rooted) {
            fail(QStringLiteral("нет корневого каталога, а в нем малых секторов потока книги"));
            return {};
        } else if (!miniStream(entry(0), start, quint32(size), &stream))
            return {};
        return stream;
    }

    QString error;
    bool encryptedPackage = false;

private:
    bool readHeader()
    {
        if (size_ < 512 || !readAt(0, header_, 512)) return fail(QStringLiteral("короче заголовка"));
        const quint16 shift = u16(header_ + 0x1E);
        if (shift != 9 && shift != 12) return fail(QStringLiteral("размер сектора 2^%1").arg(shift));
        sectorSize_ = 1 << shift;
        sectorCount_ = qMax<qint64>(0, (size_ - sectorSize_ + sectorSize_ - 1) / sectorSize_);
        // Each FAT sector names sectors of the file: no more of them than
        // the file could need.
        const quint32 fatSectors = u32(header_ + 0x2C);
        if (fatSectors > quint64(sectorCount_)) return fail(QStringLiteral("секторов таблицы больше, чем в файле"));
        std::vector<quint32> fatList;
        for (int i = 0; i < kHeaderDifat && fatList.size() < fatSectors; ++i)
            fatList.push_back(u32(header_ + 0x4C + 4 * i));
        quint32 difat = u32(header_ + 0x44);
        const int perDifat = sectorSize_ / 4 - 1;
        std::vector<char> sector(static_cast<size_t>(sectorSize_));
        for (qint64 steps = 0; fatList.size() < fatSectors; ++steps) {
            if (difat > kMaxRegularSector || steps > sectorCount_ || !sectorInFile(difat) ||
                !readAt(offset(difat), sector.data(), sectorSize_))
                return fail(QStringLiteral("цепочка DIFAT оборвана"));
            for (int i = 0; i < perDifat && fatList.size() < fatSectors; ++i)
                fatList.push_back(u32(sector.data() + 4 * i));
            difat = u32(sector.data() + 4 * perDifat);
        }
        fat_.reserve(fatList.size() * size_t(sectorSize_ / 4));
        for (const quint32 s : fatList) {
            if (!sectorInFile(s) || !readAt(offset(s), sector.data(), sectorSize_))
                return fail(QStringLiteral("сектор таблицы вне файла"));
            for (int i = 0; i < sectorSize_ / 4; ++i) fat_.push_back(u32(sector.data() + 4 * i));
        }
        return true;
    }

    // The sectors of a chain, at most `most` of them; false when it leaves
    // the file or loops before its end or that count.
    bool chain(quint32 start, quint64 most, std::vector<quint32> *out)
    {
        for (quint32 s = start; s != kEndOfChain && out->size() < most; s = fat_[s]) {
            if (s >= fat_.size() || !sectorInFile(s) || out->size() >= quint64(sectorCount_))
                return fail(QStringLiteral("цепочка секторов оборвана или замкнута"));
            out->push_back(s);
        }
        return true;
    }

    // `bytes` bytes from the start of a chain, read in runs of adjacent
    // sectors into an array allocated once at its size.
    bool read(const std::vector<quint32> &sectors, qint64 bytes, QByteArray *out)
    {
        out->resize(qsizetype(bytes));
        qint64 done = 0;
        for (size_t i = 0; done < bytes;) {
            size_t j = i + 1;
            while (j < sectors.size() && sectors[j] == sectors[j - 1] + 1 && qint64(j - i) * sectorSize_ < bytes - done)
                ++j;
            const qint64 n = qMin<qint64>(qint64(j - i) * sectorSize_, bytes - done);
            if (!readAt(offset(sectors[i]), out->data() + done, n)) return fail(QStringLiteral("сектор вне файла"));
            done += n;
            i = j;
        }
        return true;
    }

    // A small stream lives in 64-byte sectors of the mini stream (the root
    // entry's chain), chained by the mini FAT (a chain of its own); only
    // the sectors the stream takes are read.
    bool miniStream(const char *root, quint32 start, quint32 size, QByteArray *out)
    {
        const quint64 rootSize = sectorSize_ == 512 ? u32(root + 0x78) : qFromLittleEndian<quint64>(root + 0x78);
        std::vector<quint32> rootSectors, miniFatSectors;
        if (!chain(u32(root + 0x74), quint64(sectorCount_), &rootSectors) ||
            !chain(u32(header_ + 0x3C), quint64(sectorCount_), &miniFatSectors))
            return false;
        const quint64 miniBytes = qMin<quint64>(rootSize, quint64(rootSectors.size()) * sectorSize_);
        const quint32 miniFatEntries =
            quint32(qMin<quint64>(miniFatSectors.size() * quint64(sectorSize_ / 4), kNoEntry));
        const quint32 needed = (size + kMiniSectorSize - 1) / kMiniSectorSize;
        out->resize(qsizetype(needed) * kMiniSectorSize);
        quint32 s = start;
        for (quint32 i = 0; i < needed; ++i) {
            if (s >= miniFatEntries || (quint64(s) + 1) * kMiniSectorSize > miniBytes ||
                !readChainAt(rootSectors, qint64(s) * kMiniSectorSize, out->data() + qsizetype(i) * kMiniSectorSize,
                             kMiniSectorSize))
                return fail(QStringLiteral("цепочка малых секторов оборвана или замкнута"));
            char next[4];
            if (!readChainAt(miniFatSectors, qint64(s) * 4, next, 4))
                return fail(QStringLiteral("цепочка малых секторов оборвана или замкнута"));
            s = u32(next);
        }
        out->truncate(qsizetype(size));
        return true;
    }

    // Bytes at a place of a chain, within one of its sectors (64 and 4
    // divide the sector size).
    bool readChainAt(const std::vector<quint32> &sectors, qint64 at, char *out, int n)
    {
        const quint64 index = quint64(at) / quint64(sectorSize_);
        return index < sectors.size() && readAt(offset(sectors[index]) + at % sectorSize_, out, n);
    }

    bool readAt(qint64 at, char *out, qint64 n) { return file_->seek(at) && file_->read(out, n) == n; }

    bool fail(const QString &why)
    {
        error = why;
        return false;
    }
    qint64 offset(quint32 sector) const { return (qint64(sector) + 1) * sectorSize_; }
    bool sectorInFile(quint32 sector) const
    {
        return sector <= kMaxRegularSector && offset(sector) + sectorSize_ <= size_;
    }

    QIODevice *file_;
    qint64 size_;
    char header_[512] = {};
    int sectorSize_ = 512;
    qint64 sectorCount_ = 0;
    std::vector<quint32> fat_;
};

}  // namespace

WorkbookStream workbookStream(QIODevice *file)
{
    CompoundFile cf(file);
    WorkbookStream out;
    out.records = cf.workbook();
    out.error = cf.error;
    out.encryptedPackage = cf.encryptedPackage;
    return out;
}

WorkbookStream workbookStream(const QByteArray &file)
{
    QBuffer buffer;
    buffer.setData(file);
    buffer.open(QIODevice::ReadOnly);
    return workbookStream(&buffer);
}

}  // namespace xlsx::biff
