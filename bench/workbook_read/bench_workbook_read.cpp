// The card import's reading of a workbook: the workbook stream of a full
// .xls sheet (65,536 rows, the format's limit; the compound file around it
// is left out) and an .xlsx file of as many rows, each row a card number
// in column B, an owner in column C and figures in six more columns, read
// as the import reads them (columns B and C). Each format is read three
// times; the best time counts. The peak resident memory of the process is
// printed at the end.

#include "platform/ooxml/ooxml.h"
#include "platform/xlsx/biff.h"
#include "platform/xlsx/workbook.h"
#include "tests/support/workbookparts.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr int kRows = 65536;
constexpr int kRounds = 3;

QString cardNo(int i) { return QStringLiteral("%1").arg(i, 8, 16, QLatin1Char('0')).toUpper(); }
QString owner(int i) { return QStringLiteral("Владелец %1").arg(i); }

using testsupport::le16;
using testsupport::le32;
const auto record = testsupport::biffRecord;

QByteArray wide(const QString &text)
{
    QByteArray b = le16(quint16(text.size())) + '\x01';
    for (const QChar c : text) b += le16(c.unicode());
    return b;
}

// A BIFF8 workbook stream: the texts in a shared strings table carried on
// in CONTINUE records as Excel writes them, the figures as RK values.
QByteArray xlsStream()
{
    QList<QByteArray> strings;
    for (int i = 0; i < kRows; ++i) strings << wide(cardNo(i)) << wide(owner(i));
    QByteArray sst = record(0x00FC, le32(quint32(strings.size())) + le32(quint32(strings.size())));
    QByteArray piece;
    for (const QByteArray &s : strings) {
        if (piece.size() + s.size() > 8000) {
            sst += record(0x003C, piece);
            piece.clear();
        }
        piece += s;
    }
    sst += record(0x003C, piece);
    QByteArray cells;
    for (int r = 0; r < kRows; ++r) {
        const QByteArray head = le16(quint16(r));
        cells += record(0x00FD, head + le16(1) + le16(15) + le32(quint32(2 * r)));
        cells += record(0x00FD, head + le16(2) + le16(15) + le32(quint32(2 * r + 1)));
        QByteArray mulrk = head + le16(3);
        for (int c = 3; c < 9; ++c) mulrk += le16(15) + le32(quint32((r * 10 + c) << 2 | 2));
        cells += record(0x00BD, mulrk + le16(8));
    }
    const QByteArray bof = record(0x0809, le16(0x0600) + le16(0x0005) + QByteArray(12, '\0'));
    const QByteArray sheetBof = record(0x0809, le16(0x0600) + le16(0x0010) + QByteArray(12, '\0'));
    const QByteArray eof = record(0x000A, {});
    const QByteArray name = QByteArray(1, 1) + '\0' + 'S';
    const qsizetype globals = bof.size() + sst.size() + record(0x0085, le32(0) + le16(0) + name).size() + eof.size();
    return bof + sst + record(0x0085, le32(quint32(globals)) + le16(0) + name) + eof + sheetBof + cells + eof;
}

QString xlsxFile(const QString &dir)
{
    QByteArray sheet = "<worksheet><sheetData>";
    for (int r = 1; r <= kRows; ++r) {
        sheet += QStringLiteral(
                     "<row r=\"%1\"><c r=\"B%1\" t=\"inlineStr\"><is><t>%2</t></is></c>"
                     "<c r=\"C%1\" t=\"inlineStr\"><is><t>%3</t></is></c>")
                     .arg(r)
                     .arg(cardNo(r), owner(r))
                     .toUtf8();
        for (int c = 4; c <= 9; ++c)
            sheet +=
                QStringLiteral("<c r=\"%1\"><v>%2</v></c>").arg(xlsx::ooxml::cellRef(c, r)).arg(r * 10 + c).toUtf8();
        sheet += "</row>";
    }
    sheet += "</sheetData></worksheet>";
    const QString path = dir + QStringLiteral("/cards.xlsx");
    testsupport::writeOneSheetXlsx(path, sheet);
    return path;
}

void measure(const char *what, const std::function<xlsx::Sheet()> &read)
{
    qint64 best = -1;
    xlsx::Sheet sheet;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        sheet = read();
        const qint64 ms = timer.elapsed();
        best = best < 0 ? ms : std::min(best, ms);
    }
    const bool right = sheet.rowCount() == kRows && sheet.cellCount() == 2 * qsizetype(kRows);
    std::printf("%-6s %d rows, columns B and C: %lld ms%s\n", what, kRows, best, right ? "" : " (WRONG CELLS)");
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QByteArray stream = xlsStream();
    measure(".xls", [&] { return xlsx::biff::firstSheet(stream, {2, 3}); });
    QTemporaryDir dir;
    const QString xlsx = xlsxFile(dir.path());
    measure(".xlsx", [&] { return xlsx::readFirstSheet(xlsx, {2, 3}); });
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak resident memory: %ld MB\n", usage.ru_maxrss / 1024);
    return 0;
}
