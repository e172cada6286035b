// The .xls reader's peak memory, seen as a child process's peak resident
// set: for the record kinds whose cells take the most beside their bytes in
// the file (many-cell MULRK records, short shared strings each its own),
// a 32 MB workbook is read within four times its size and a constant for
// the program's libraries. Not run under a sanitizer, whose shadow memory
// and quarantine are no part of the reader.
#include "tests/support/workbookparts.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define READER_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define READER_UNDER_SANITIZER 1
#endif
#endif

namespace {

using testsupport::le16;
using testsupport::le32;
const auto record = testsupport::biffRecord;

constexpr qint64 kFileBytes = 32LL * 1024 * 1024;
constexpr long kConstantMb = 48;

// A BIFF8 workbook stream: globals with `sst`, one sheet of `cells`.
QByteArray book(const QByteArray &sst, const QByteArray &cells)
{
    const QByteArray bof = record(0x0809, le16(0x0600) + le16(0x0005) + QByteArray(12, '\0'));
    const QByteArray sheetBof = record(0x0809, le16(0x0600) + le16(0x0010) + QByteArray(12, '\0'));
    const QByteArray eof = record(0x000A, {});
    const QByteArray name = QByteArray(1, 1) + '\0' + 'S';
    const qsizetype globals = bof.size() + sst.size() + record(0x0085, le32(0) + le16(0) + name).size() + eof.size();
    return bof + sst + record(0x0085, le32(quint32(globals)) + le16(0) + name) + eof + sheetBof + cells + eof;
}

QByteArray mulrkCells(qint64 bytes)
{
    QByteArray cells;
    cells.reserve(bytes + 4096);
    for (int row = 0; cells.size() < bytes; row = (row + 1) % 65536) {
        QByteArray mulrk = le16(quint16(row)) + le16(0);
        for (int c = 0; c < 255; ++c) mulrk += le16(15) + le32(quint32(c) << 2 | 2);
        cells += record(0x00BD, mulrk + le16(254));
    }
    return book({}, cells);
}

// Texts of eight characters, each named by one LABELSST cell.
QByteArray sharedStringCells(qint64 bytes)
{
    const quint32 count = quint32(bytes / 27);
    QByteArray sst, piece = le32(count) + le32(count);
    bool first = true;
    for (quint32 i = 0; i < count; ++i) {
        const QByteArray s = le16(8) + '\0' + QByteArray::number(i).rightJustified(8, '0');
        if (piece.size() + s.size() > 8000) {
            sst += record(first ? 0x00FC : 0x003C, piece);
            first = false;
            piece.clear();
        }
        piece += s;
    }
    sst += record(first ? 0x00FC : 0x003C, piece);
    QByteArray cells;
    cells.reserve(qsizetype(count) * 14);
    for (quint32 i = 0; i < count; ++i)
        cells += record(0x00FD, le16(quint16(i / 256)) + le16(quint16(i % 256)) + le16(15) + le32(i));
    return book(sst, cells);
}

// The child's peak resident memory in MB, or -1 when it failed.
long peakOfChildReading(const QString &path)
{
    const QByteArray program = READ_WORKBOOK_CHILD, file = path.toLocal8Bit();
    const pid_t pid = fork();
    if (pid == 0) {
        execl(program.constData(), program.constData(), file.constData(), static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return usage.ru_maxrss / 1024;
}

TEST(ReaderMemory, AnXlsIsReadWithinFourTimesItsSize)
{
#ifdef READER_UNDER_SANITIZER
    GTEST_SKIP() << "the sanitizer's own memory would be counted";
#endif
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        const char *kind;
        std::function<QByteArray(qint64)> stream;
    } cases[] = {{"MULRK", mulrkCells}, {"LABELSST", sharedStringCells}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        const QString path = dir.filePath(QString::fromUtf8(c.kind) + QStringLiteral(".xls"));
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(testsupport::compoundFile({{QStringLiteral("Workbook"), c.stream(kFileBytes)}}));
        }
        const long fileMb = long(QFile(path).size() / (1024 * 1024));
        const long peak = peakOfChildReading(path);
        ASSERT_GE(peak, 0) << "the child did not read the book";
        EXPECT_LE(peak, 4 * fileMb + kConstantMb) << fileMb << " MB file";
        std::printf("%s: %ld MB file, child's peak %ld MB\n", c.kind, fileMb, peak);
    }
}

}  // namespace
