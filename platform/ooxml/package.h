#pragma once

// The zip package of an Office Open XML file, read part by part. A package
// comes from outside (the operator's workbook), so nothing it claims is
// trusted: each part is unpacked only when asked for, and its unpacking
// stops at a ceiling on its size and on how far it was squeezed (a part
// that unpacks to a thousand times its packed size is a zip bomb, not a
// workbook). Its directory is walked once, each name kept in a hash, up
// to a ceiling on the number of entries; a name given twice makes the
// package ambiguous (readers disagree on which copy counts), so it is
// refused as damaged.

#include "platform/base/readfile.h"

#include <QIODevice>
#include <QString>
#include <QStringList>

#include <QSet>

#include <memory>

class QuaZip;

namespace xlsx::ooxml {

struct PartLimits {
    // A worksheet of a million rows of a few columns stays well below it.
    qint64 maxUnpacked = 128LL * 1024 * 1024;
    // XML squeezes ten- to thirtyfold; past this a part is refused,
    // judged as it unpacks on the packed bytes taken so far...
    qint64 maxRatio = 200;
    // ...once it has grown beyond this, so tiny parts are never judged; a
    // bomb is refused with little more than this unpacked.
    qint64 ratioGrace = 1024 * 1024;
    // A workbook has a handful of parts per sheet, drawing and image; a
    // book of a thousand sheets with pictures stays near ten thousand.
    // Ten times that (and past the 65,535 an archive holds without its
    // 64-bit extension) is no workbook, and bounds the directory's walk,
    // the names kept and the time the window waits to well under a second.
    qsizetype maxEntries = 100000;
};

// The files a package is read from: the workbook an operator imports (a
// million rows squeeze into a few dozen megabytes), and the site profile's
// workbook templates, which are kilobytes.
inline constexpr readfile::Kind kWorkbookFile{128LL * 1024 * 1024, u"книга Excel для импорта"};
inline constexpr readfile::Kind kTemplateFile{16LL * 1024 * 1024, u"шаблон книги"};

class Package {
public:
    // The file at `path`, opened as `kind` by the program's one opener.
    // Throws Exception "Не удалось открыть файл ...: <cause>" for a missing
    // file or one that is no regular file or too large, and "Файл ...
    // поврежден или не является книгой Excel" when the bytes are no readable
    // zip archive, hold a part name twice or more entries than the ceiling.
    explicit Package(const QString &path, PartLimits limits = {}, const readfile::Kind &kind = kWorkbookFile);
    // An open device, which the package then owns; `shownName` names the
    // package in messages (the file's path).
    Package(std::unique_ptr<QIODevice> device, QString shownName, PartLimits limits = {});
    // A device the caller keeps.
    Package(QIODevice *device, QString shownName, PartLimits limits = {});
    ~Package();
    Package(const Package &) = delete;
    Package &operator=(const Package &) = delete;

    const QString &shownName() const { return shownName_; }
    bool contains(const QString &part) const;
    const QStringList &parts() const { return parts_; }

    // The part's bytes; an absent part gives an empty array. Throws
    // Exception naming the file, the part and the cause when the part is
    // damaged or passes a ceiling.
    QByteArray read(const QString &part) const;

    // The part as a stream, for parts read piece by piece (the worksheet,
    // the shared strings). Only one part can be open at a time. A read
    // past a ceiling or of damaged data fails; `check` then throws the
    // message that says why (call it after the reading ends, error or not).
    class Stream;
    std::unique_ptr<Stream> open(const QString &part) const;

private:
    void init();

    QString shownName_;
    PartLimits limits_;
    qint64 packageSize_ = 0;
    std::unique_ptr<QIODevice> device_;  // when the package owns it; goes after the zip
    std::unique_ptr<QuaZip> zip_;
    QStringList parts_;
    QSet<QString> names_;
};

class Package::Stream : public QIODevice {
public:
    ~Stream() override;
    // Throws the reason the stream stopped early; nothing when it did not.
    void check() const;
    qint64 unpacked() const { return unpacked_; }
    bool isSequential() const override { return true; }
    // A stream's end is where the part ends, not where the bytes read so
    // far end (the XML reader stops at atEnd()).
    bool atEnd() const override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    friend class Package;
    struct Private;
    explicit Stream(std::unique_ptr<Private> p);
    QString partDamaged(int zipError) const;
    std::unique_ptr<Private> d_;
    qint64 unpacked_ = 0;
};

// The file at `path` opened as `kind`; throws "Не удалось открыть файл
// ...: <cause>" when it is missing or refused.
std::unique_ptr<QIODevice> openPackageFile(const QString &path, const readfile::Kind &kind,
                                           const std::atomic<bool> *cancel = nullptr);

// Messages of a workbook that cannot be read, naming the file.
QString damagedMessage(const QString &shownName, const QString &cause = {}, const QString &technical = {});

// A zip library's error code in words ("контрольная сумма не совпадает")
// and as the technical line beneath ("zip: -105 (UNZ_CRCERROR)").
QString zipErrorWords(int code);
QString zipErrorTechnical(int code);

}  // namespace xlsx::ooxml
