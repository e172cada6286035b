// The workbook reader's bounds on hostile sizes.
//
// Zip directories: packages of 25,000 to 200,000 empty entries, each opened
// three times (the best time counts) with the entries' ceiling raised past
// them, so that the walk itself is timed (it should grow in step with the
// entries), and once with the ceiling as shipped (refused at once past it).
//
// .xls memory: for each kind of cell record a workbook of about 126 MB
// (the reader takes up to 128 MB) of that record alone is written, and read
// by a child process (this program with --read) as the card import reads a
// sheet (every column); the child's peak resident memory is printed beside
// the file's size. The reader must stay within four times the file plus
// a constant; a line past that is marked.
//
// Zip bombs: a book of about 400 KB whose styles, or whose sheet, unpacks
// to 400 MB of blanks, read by a child process as the import reads it: the
// refusal must come before the child grows past the constant (it once
// reached 219 MB).
//
// Usage: bench_workbook_bounds [--zip] [--xls] [--bomb] [megabytes]; all by
// default.

#include "platform/base/exception.h"
#include "platform/ooxml/package.h"
#include "platform/xlsx/workbook.h"
#include "tests/support/workbookparts.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

using testsupport::le16;
using testsupport::le32;
using testsupport::le64;
const auto record = testsupport::biffRecord;

// The constant the reader may take beyond four times the file: the
// program's own libraries and the reader's fixed buffers.
constexpr long kConstantMb = 48;

QString zipOf(const QString &dir, int entries)
{
    const QString path = dir + QStringLiteral("/entries_%1.xlsx").arg(entries);
    QuaZip zip(path);
    zip.open(QuaZip::mdCreate);
    for (int i = 0; i < entries; ++i) {
        QuaZipFile file(&zip);
        file.open(QIODevice::WriteOnly, QuaZipNewInfo(QStringLiteral("xl/media/image%1.png").arg(i)), nullptr, 0, 0);
        file.close();
    }
    zip.close();
    return path;
}

void benchZip()
{
    QTemporaryDir dir;
    for (const int entries : {25000, 50000, 100000, 200000}) {
        const QString path = zipOf(dir.path(), entries);
        qint64 best = -1;
        qsizetype parts = 0;
        for (int round = 0; round < 3; ++round) {
            QElapsedTimer timer;
            timer.start();
            xlsx::ooxml::PartLimits limits;
            limits.maxEntries = 1000000;
            const xlsx::ooxml::Package package(path, limits);
            parts = package.parts().size();
            best = best < 0 ? timer.elapsed() : std::min(best, timer.elapsed());
        }
        QElapsedTimer timer;
        timer.start();
        QString outcome;
        try {
            const xlsx::ooxml::Package package(path);
            outcome = QStringLiteral("read");
        } catch (const Exception &) {
            outcome = QStringLiteral("refused");
        }
        std::printf("zip %6d entries: walked in %lld ms (%lld parts); shipped ceiling: %s in %lld ms\n", entries, best,
                    qint64(parts), qPrintable(outcome), timer.elapsed());
    }
}

QByteArray wide(const QString &text)
{
    QByteArray b = le16(quint16(text.size())) + '\x01';
    for (const QChar c : text) b += le16(c.unicode());
    return b;
}

// A BIFF8 workbook stream around `cells` (records of one sheet), with the
// shared strings table `sst` (records) in the globals.
QByteArray book(const QByteArray &sst, const QByteArray &cells)
{
    const QByteArray bof = record(0x0809, le16(0x0600) + le16(0x0005) + QByteArray(12, '\0'));
    const QByteArray sheetBof = record(0x0809, le16(0x0600) + le16(0x0010) + QByteArray(12, '\0'));
    const QByteArray eof = record(0x000A, {});
    const QByteArray name = QByteArray(1, 1) + '\0' + 'S';
    const qsizetype globals = bof.size() + sst.size() + record(0x0085, le32(0) + le16(0) + name).size() + eof.size();
    QByteArray out;
    out.reserve(globals + sheetBof.size() + cells.size() + eof.size());
    out += bof + sst + record(0x0085, le32(quint32(globals)) + le16(0) + name) + eof + sheetBof;
    out += cells;
    out += eof;
    return out;
}

// Cells walk the sheet row by row, 256 columns to a row, and start over at
// A1 once the sheet's 16.7 million cells are used (the later cell wins).
struct Places {
    int row = 0, column = 0;
    void next()
    {
        if (++column == 256) {
            column = 0;
            row = (row + 1) % 65536;
        }
    }
    QByteArray head(int xf = 15) const { return le16(quint16(row)) + le16(quint16(column)) + le16(quint16(xf)); }
};

// A shared strings table of `count` texts "sNNNNNNN", carried on in
// CONTINUE records.
QByteArray sstOf(quint32 count)
{
    QByteArray sst = le32(count) + le32(count);
    QByteArray out;
    bool first = true;
    for (quint32 i = 0; i < count; ++i) {
        const QByteArray s = le16(8) + '\0' + QByteArray::number(i % 10000000).rightJustified(8, '0');
        if (sst.size() + s.size() > 8000) {
            out += record(first ? 0x00FC : 0x003C, sst);
            first = false;
            sst.clear();
        }
        sst += s;
    }
    out += record(first ? 0x00FC : 0x003C, sst);
    return out;
}

struct Kind {
    const char *name;
    std::function<QByteArray(qint64 bytes)> stream;
};

QByteArray repeat(qint64 bytes, const std::function<QByteArray(Places &)> &one)
{
    QByteArray cells;
    cells.reserve(bytes + 16384);
    Places at;
    while (cells.size() < bytes) {
        cells += one(at);
        at.next();
    }
    return cells;
}

const Kind kKinds[] = {
    {"LABELSST, each text its own",
     [](qint64 bytes) {
         // 14 bytes a cell and 13 a text in the table.
         const quint32 count = quint32(bytes / 27);
         const QByteArray sst = sstOf(count);
         quint32 i = 0;
         return book(
             sst, repeat(bytes - sst.size(), [&](Places &p) { return record(0x00FD, p.head() + le32(i++ % count)); }));
     }},
    {"LABELSST, ten texts",
     [](qint64 bytes) {
         quint32 i = 0;
         return book(sstOf(10), repeat(bytes, [&](Places &p) { return record(0x00FD, p.head() + le32(i++ % 10)); }));
     }},
    {"LABEL, one Latin-1 character",
     [](qint64 bytes) {
         return book({}, repeat(bytes, [](Places &p) { return record(0x0204, p.head() + le16(1) + '\0' + 'x'); }));
     }},
    {"LABEL, eight Cyrillic characters",
     [](qint64 bytes) {
         const QByteArray text = wide(QStringLiteral("Владелец"));
         return book({}, repeat(bytes, [&](Places &p) { return record(0x0204, p.head() + text); }));
     }},
    {"RK",
     [](qint64 bytes) {
         return book({}, repeat(bytes, [](Places &p) { return record(0x027E, p.head() + le32(7 << 2 | 2)); }));
     }},
    {"NUMBER",
     [](qint64 bytes) {
         return book({}, repeat(bytes, [](Places &p) { return record(0x0203, p.head() + le64(1.5)); }));
     }},
    {"MULRK, 255 cells a record",
     [](qint64 bytes) {
         QByteArray cells;
         cells.reserve(bytes + 4096);
         for (int row = 0; cells.size() < bytes; row = (row + 1) % 65536) {
             QByteArray mulrk = le16(quint16(row)) + le16(0);
             for (int c = 0; c < 255; ++c) mulrk += le16(15) + le32(quint32(c) << 2 | 2);
             cells += record(0x00BD, mulrk + le16(254));
         }
         return book({}, cells);
     }},
    {"FORMULA with its text in STRING",
     [](qint64 bytes) {
         const QByteArray result = QByteArray(1, '\0') + QByteArray(5, '\0') + "\xFF\xFF";
         return book({}, repeat(bytes, [&](Places &p) {
                         return record(0x0006, p.head() + result + le16(0) + le32(0) + le16(3) + "\x44\x00\x00") +
                                record(0x0207, le16(1) + '\0' + 'y');
                     }));
     }},
    {"BOOLERR",
     [](qint64 bytes) {
         return book({}, repeat(bytes, [](Places &p) { return record(0x0205, p.head() + '\1' + '\0'); }));
     }},
};

// The child's peak resident memory reading the book, or -1 when its read
// did not end as `refused` says (refused: with the reader's refusal).
long childPeakMb(const QString &path, bool refused = false)
{
    const QByteArray self = QCoreApplication::applicationFilePath().toLocal8Bit();
    const QByteArray file = path.toLocal8Bit();
    const pid_t pid = fork();
    if (pid == 0) {
        execl(self.constData(), self.constData(), "--read", file.constData(), static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != (refused ? 1 : 0)) return -1;
    return usage.ru_maxrss / 1024;
}

bool benchBomb()
{
    QTemporaryDir dir;
    bool within = true;
    const QByteArray sheet =
        R"(<worksheet><sheetData><row r="7"><c r="B7" t="inlineStr"><is><t>A1</t></is></c></row></sheetData></worksheet>)";
    for (const char *bombPart : {"xl/styles.xml", "xl/worksheets/sheet1.xml"}) {
        const QString path = dir.filePath(QStringLiteral("bomb.xlsx"));
        QFile::remove(path);
        {
            QuaZip zip(path);
            if (!zip.open(QuaZip::mdCreate)) return false;
            const QList<QPair<QString, QByteArray>> parts = {
                {QStringLiteral("xl/workbook.xml"),
                 R"(<workbook xmlns:r="r"><sheets><sheet name="s" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
                {QStringLiteral("xl/_rels/workbook.xml.rels"),
                 R"(<Relationships><Relationship Id="rId1" Target="worksheets/sheet1.xml"/></Relationships>)"},
                {QStringLiteral("xl/styles.xml"), "<styleSheet/>"},
                {QStringLiteral("xl/worksheets/sheet1.xml"), sheet}};
            const QByteArray blanks(1 << 20, ' ');
            for (const auto &[name, bytes] : parts) {
                QuaZipFile file(&zip);
                if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(name), nullptr, 0, Z_DEFLATED, 9)) return false;
                if (name == QLatin1String(bombPart))
                    for (int i = 0; i < 400; ++i) file.write(blanks);
                file.write(bytes);
                file.close();
            }
            zip.close();
        }
        const long peak = childPeakMb(path, true);
        const bool ok = peak >= 0 && peak <= kConstantMb;
        within = within && ok;
        std::printf("zip bomb in %-26s %6lld KB file, peak %5ld MB%s\n", bombPart, QFile(path).size() / 1024, peak,
                    peak < 0 ? " (NOT REFUSED)"
                    : ok     ? ""
                             : " (OVER THE CONSTANT)");
        std::fflush(stdout);
    }
    return within;
}

bool benchXls(qint64 megabytes)
{
    QTemporaryDir dir;
    bool within = true;
    for (const Kind &kind : kKinds) {
        const QString path = dir.filePath(QStringLiteral("cells.xls"));
        {
            const QByteArray stream = kind.stream(megabytes * 1024 * 1024 - 600 * 1024);
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly)) return false;
            f.write(testsupport::compoundFile({{QStringLiteral("Workbook"), stream}}));
        }
        const double fileMb = double(QFile(path).size()) / (1024 * 1024);
        const long peak = childPeakMb(path);
        const bool ok = peak >= 0 && peak <= long(4 * fileMb) + kConstantMb;
        within = within && ok;
        std::printf(".xls %-34s %6.1f MB file, peak %5ld MB = %.2f x file%s\n", kind.name, fileMb, peak,
                    double(peak) / fileMb,
                    peak < 0 ? " (READ FAILED)"
                    : ok     ? ""
                             : " (OVER 4 x FILE + CONSTANT)");
        std::fflush(stdout);
        QFile::remove(path);
    }
    return within;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && QByteArray(argv[1]) == "--read") {
        try {
            const xlsx::Sheet sheet = xlsx::readFirstSheet(QString::fromLocal8Bit(argv[2]));
            return sheet.cellCount() > 0 ? 0 : 2;
        } catch (const Exception &e) {
            std::fprintf(stderr, "%s\n", qPrintable(e.message()));
            return 1;
        }
    }
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    qint64 megabytes = 126;
    for (const QString &a : args)
        if (a.toLongLong() > 0) megabytes = a.toLongLong();
    const bool any = args.contains(QStringLiteral("--zip")) || args.contains(QStringLiteral("--xls")) ||
                     args.contains(QStringLiteral("--bomb"));
    const auto asked = [&](const char *what) { return !any || args.contains(QLatin1String(what)); };
    if (asked("--zip")) benchZip();
    const bool bombs = !asked("--bomb") || benchBomb();
    return (asked("--xls") && !benchXls(megabytes)) || !bombs ? 1 : 0;
}
