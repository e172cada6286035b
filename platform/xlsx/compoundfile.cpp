#include "platform/xlsx/compoundfile.h"

#include <QtEndian>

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
            // An encrypted Open XML book is a compound file too, with its
            // package in this stream and no workbook stream.
            if (type == 2 && name == u"EncryptedPackage") encryptedPackage = true;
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
    bool encryptedPackage = false;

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

WorkbookStream workbookStream(const QByteArray &file)
{
    CompoundFile cf(file);
    WorkbookStream out;
    out.records = cf.workbook();
    out.error = cf.error;
    out.encryptedPackage = cf.encryptedPackage;
    return out;
}

}  // namespace xlsx::biff
