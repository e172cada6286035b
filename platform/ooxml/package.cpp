/*
 * Reads an Office Open XML zip package through QuaZip: the constructor opens the archive and walks
 * its directory once, and parts are then read through a Stream. Package::open puts the package's
 * one QuaZip on a part and wraps a QuaZipFile for it in a Stream. Stream::readData counts the
 * unpacked bytes against the packed bytes taken so far; when a ceiling is passed or the data is
 * damaged it stores a message and fails the read instead of throwing, and check() throws that
 * message afterwards. Package::read drains a stream into memory. The zip library's error codes
 * become Russian messages with a technical line beneath.
 */
#include "platform/ooxml/package.h"

#include "platform/base/exception.h"

#include <QDir>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

namespace xlsx::ooxml {

namespace {

// Integer division rounds down, e.g. 1.5 MiB shows as "1".
QString megabytes(qint64 bytes) { return QString::number(bytes / (1024 * 1024)); }

// The constant's name for the technical line; nullptr for other codes, which then show the number
// alone.
const char *zipErrorName(int code)
{
    switch (code) {
    case UNZ_OPENERROR: return "UNZ_OPENERROR";
    case UNZ_ERRNO: return "UNZ_ERRNO";
    case UNZ_END_OF_LIST_OF_FILE: return "UNZ_END_OF_LIST_OF_FILE";
    case UNZ_PARAMERROR: return "UNZ_PARAMERROR";
    case UNZ_BADZIPFILE: return "UNZ_BADZIPFILE";
    case UNZ_INTERNALERROR: return "UNZ_INTERNALERROR";
    case UNZ_CRCERROR: return "UNZ_CRCERROR";
    case Z_STREAM_ERROR: return "Z_STREAM_ERROR";
    case Z_DATA_ERROR: return "Z_DATA_ERROR";
    case Z_MEM_ERROR: return "Z_MEM_ERROR";
    case Z_BUF_ERROR: return "Z_BUF_ERROR";
    default: return nullptr;
    }
}

}  // namespace

// Codes not listed, such as UNZ_PARAMERROR or UNZ_INTERNALERROR, get the general wording.
QString zipErrorWords(int code)
{
    switch (code) {
    case UNZ_ERRNO: return QStringLiteral("файл не читается с диска");
    case UNZ_END_OF_LIST_OF_FILE: return QStringLiteral("в архиве нет такой части");
    case UNZ_OPENERROR: return QStringLiteral("это не архив zip, или он оборван: нет его оглавления");
    case UNZ_BADZIPFILE: return QStringLiteral("оглавление архива zip испорчено");
    case UNZ_CRCERROR: return QStringLiteral("контрольная сумма не совпадает, данные испорчены");
    case Z_DATA_ERROR: return QStringLiteral("сжатые данные испорчены");
    case Z_BUF_ERROR: return QStringLiteral("сжатые данные оборваны");
    case Z_MEM_ERROR: return QStringLiteral("не хватило памяти для распаковки");
    default: return QStringLiteral("архив zip не читается");
    }
}

QString zipErrorTechnical(int code)
{
    const char *name = zipErrorName(code);
    return name ? QStringLiteral("zip: %1 (%2)").arg(code).arg(QLatin1StringView(name))
                : QStringLiteral("zip: %1").arg(code);
}

// The cause follows after a colon and the technical line after a blank line; an empty one is left
// out.
QString damagedMessage(const QString &shownName, const QString &cause, const QString &technical)
{
    QString text =
        QStringLiteral("Файл %1 поврежден или не является книгой Excel").arg(QDir::toNativeSeparators(shownName));
    if (!cause.isEmpty()) text += QStringLiteral(": ") + cause;
    if (!technical.isEmpty()) text += QStringLiteral("\n\n") + technical;
    return text;
}

// packed is the part's packed size as clamped by open(); limits is a copy of the package's.
struct Package::Stream::Private {
    QuaZipFile file;
    QString shownName, part;
    PartLimits limits;
    qint64 packed = 0;
    // Where the part's squeezed bytes start in the file: what the unpacking
    // has taken of them so far is how far the zip library has read past it.
    quint64 dataStart = 0;
    QString refusal;  // why the stream stopped early
    bool ended = false;
};

std::unique_ptr<QIODevice> openPackageFile(const QString &path, const readfile::Kind &kind,
                                           const std::atomic<bool> *cancel)
{
    // An Exception from readfile::open keeps its message as the cause, prefixed with the path; a
    // null device is reported as a missing file.
    const auto refused = [&path](const QString &cause) {
        return Exception(QStringLiteral("Не удалось открыть файл %1: %2").arg(QDir::toNativeSeparators(path), cause));
    };
    std::unique_ptr<QIODevice> device;
    try {
        device = readfile::open(path, kind, cancel);
    } catch (const Exception &e) {
        throw refused(e.message());
    }
    if (!device) throw refused(QStringLiteral("Файла нет."));
    return device;
}

Package::Package(const QString &path, PartLimits limits, const readfile::Kind &kind)
    : Package(openPackageFile(path, kind), path, limits)
{}

// Members initialise in declaration order: packageSize_ reads the parameter's size before device_
// takes it, and zip_ is built on device_ after the move, so reordering these members would break
// the constructor.
Package::Package(std::unique_ptr<QIODevice> device, QString shownName, PartLimits limits)
    : shownName_(std::move(shownName)),
      limits_(limits),
      packageSize_(device->size()),
      device_(std::move(device)),
      zip_(std::make_unique<QuaZip>(device_.get()))
{
    init();
}

// The caller keeps the device alive for the package's whole life; device_ stays null.
Package::Package(QIODevice *device, QString shownName, PartLimits limits)
    : shownName_(std::move(shownName)),
      limits_(limits),
      packageSize_(device->size()),
      zip_(std::make_unique<QuaZip>(device))
{
    init();
}

Package::~Package()
{
    // Streams from open() hold a pointer to zip_, so they must be gone before the package is.
    if (zip_->isOpen()) zip_->close();
}

// Opens the archive for unzipping, refuses a directory claiming more than maxEntries entries, then
// walks it once, keeping the names in order in parts_ and in names_ for lookup. A duplicate name
// is refused with its record number counted from 1.
void Package::init()
{
    const auto zipFailure = [this](int code) {
        return Exception(damagedMessage(shownName_, zipErrorWords(code), zipErrorTechnical(code)));
    };
    if (!zip_->open(QuaZip::mdUnzip)) throw zipFailure(zip_->getZipError());
    const auto tooMany = [this](const QString &technical) {
        return Exception(damagedMessage(
            shownName_, QStringLiteral("в архиве больше %1 частей, столько не бывает в книге").arg(limits_.maxEntries),
            technical));
    };
    // The count the archive's end record claims is refused before any walk;
    // the walk itself stops at the ceiling, whatever was claimed.
    if (zip_->getEntriesCount() > limits_.maxEntries)
        throw tooMany(QStringLiteral("zip: %1 записей в оглавлении").arg(zip_->getEntriesCount()));
    // The directory is as large as the file makes it: its names are kept,
    // never the parts.
    for (bool more = zip_->goToFirstFile(); more; more = zip_->goToNextFile()) {
        // Tested before adding, so no more than maxEntries names are kept even when the end record
        // claimed fewer.
        if (parts_.size() >= limits_.maxEntries)
            throw tooMany(QStringLiteral("zip: в оглавлении больше %1 записей").arg(limits_.maxEntries));
        QString name = zip_->getCurrentFileName();
        if (names_.contains(name))
            throw Exception(
                damagedMessage(shownName_, QStringLiteral("часть книги «%1» записана в архиве дважды").arg(name),
                               QStringLiteral("zip: повторное имя в оглавлении, запись %1").arg(parts_.size() + 1)));
        names_.insert(name);
        parts_ << std::move(name);
    }
    // A normal walk ends with UNZ_END_OF_LIST_OF_FILE; any other error means the directory broke
    // off.
    if (zip_->getZipError() != UNZ_OK && zip_->getZipError() != UNZ_END_OF_LIST_OF_FILE)
        throw zipFailure(zip_->getZipError());
}

bool Package::contains(const QString &part) const { return names_.contains(part); }

std::unique_ptr<Package::Stream> Package::open(const QString &part) const
{
    auto p = std::make_unique<Stream::Private>();
    p->shownName = shownName_;
    p->part = part;
    p->limits = limits_;
    // Names are matched with exact case, and the package's one QuaZip is moved to this part, which
    // is why a second open takes the first stream's place.
    if (!zip_->setCurrentFile(part, QuaZip::csSensitive))
        throw Exception(damagedMessage(shownName_, QStringLiteral("нет части книги «%1»").arg(part)));
    p->file.setZip(zip_.get());
    if (!p->file.open(QIODevice::ReadOnly))
        throw Exception(damagedMessage(
            shownName_,
            QStringLiteral("часть книги «%1» не распаковывается: %2").arg(part, zipErrorWords(p->file.getZipError())),
            zipErrorTechnical(p->file.getZipError())));
    // The directory's packed size may lie; the part cannot have more
    // packed bytes than the whole file.
    p->packed = qMax<qint64>(1, qMin<qint64>(p->file.csize(), packageSize_ > 0 ? packageSize_ : p->file.csize()));
    // Taken right after opening, before any byte is unpacked.
    p->dataStart = unzGetCurrentFileZStreamPos64(zip_->getUnzFile());
    std::unique_ptr<Stream> stream(new Stream(std::move(p)));
    // Only the QIODevice layer is opened here; its reads go through readData to the QuaZipFile.
    stream->QIODevice::open(QIODevice::ReadOnly);
    return stream;
}

QByteArray Package::read(const QString &part) const
{
    // An absent part returns empty without moving the zip.
    if (!contains(part)) return {};
    const auto stream = open(part);
    QByteArray bytes;
    char chunk[64 * 1024];
    for (;;) {
        const qint64 got = stream->read(chunk, sizeof chunk);
        // 0 is the part's end and -1 a refusal or damage; both stop, and check() then throws in
        // the second case.
        if (got <= 0) break;
        bytes.append(chunk, got);
    }
    stream->check();
    return bytes;
}

Package::Stream::Stream(std::unique_ptr<Private> p) : d_(std::move(p)) {}

Package::Stream::~Stream()
{
    if (d_->file.isOpen()) d_->file.close();
}

qint64 Package::Stream::readData(char *data, qint64 maxSize)
{
    // Once a refusal is stored, every later read fails.
    if (!d_->refusal.isEmpty()) return -1;
    if (d_->ended || maxSize <= 0) return 0;
    const qint64 got = d_->file.read(data, maxSize);
    if (got < 0) {
        d_->refusal = partDamaged(d_->file.getZipError());
        return -1;
    }
    // Closing the QuaZipFile is where its check value is compared, so a mismatch shows up as an
    // error on the last read.
    if (got == 0) {
        // The check value is compared when the part is closed.
        d_->ended = true;
        d_->file.close();
        if (d_->file.getZipError() != UNZ_OK) d_->refusal = partDamaged(d_->file.getZipError());
        return d_->refusal.isEmpty() ? 0 : -1;
    }
    unpacked_ += got;
    const PartLimits &l = d_->limits;
    // The squeeze is judged on the packed bytes taken so far, not on the
    // part's whole packed size: a bomb is then refused once it has unpacked
    // a little past the grace, never after growing to the ratio times its
    // whole size.
    const qint64 taken = qint64(unzGetCurrentFileZStreamPos64(d_->file.getZip()->getUnzFile()) - d_->dataStart);
    // At least 1, so the ratio never divides by zero, and never more packed bytes than the part
    // has.
    const qint64 packedSoFar = qBound<qint64>(1, taken, d_->packed);
    const QString shown = QDir::toNativeSeparators(d_->shownName);
    // The size ceiling is tested first, so its message wins when both ceilings are passed.
    if (unpacked_ > l.maxUnpacked)
        d_->refusal = QStringLiteral(
                          "Файл %1 не прочитан: часть книги «%2» при распаковке больше %3 МБ.\n\n"
                          "Распаковано %4 байт из %5 сжатых.")
                          .arg(shown, d_->part, megabytes(l.maxUnpacked))
                          .arg(unpacked_)
                          .arg(d_->packed);
    else if (unpacked_ > l.ratioGrace && unpacked_ / packedSoFar > l.maxRatio)
        d_->refusal = QStringLiteral(
                          "Файл %1 не прочитан: часть книги «%2» сжата более чем в %3 раз, "
                          "так сжимаются только поддельные файлы (zip-бомба).\n\n"
                          "Распаковано %4 байт из %5 сжатых.")
                          .arg(shown, d_->part)
                          .arg(l.maxRatio)
                          .arg(unpacked_)
                          .arg(packedSoFar);
    // The bytes of the read that passed a ceiling are not handed on; -1 marks the failure.
    return d_->refusal.isEmpty() ? got : -1;
}

QString Package::Stream::partDamaged(int code) const
{
    return damagedMessage(d_->shownName,
                          QStringLiteral("часть книги «%1» повреждена: %2").arg(d_->part, zipErrorWords(code)),
                          zipErrorTechnical(code));
}

// The base test only looks at bytes already buffered; requiring the end of the part or a refusal
// keeps the XML reader asking for more until the part really ends.
bool Package::Stream::atEnd() const { return QIODevice::atEnd() && (d_->ended || !d_->refusal.isEmpty()); }

void Package::Stream::check() const
{
    if (!d_->refusal.isEmpty()) throw Exception(d_->refusal);
}

}  // namespace xlsx::ooxml
