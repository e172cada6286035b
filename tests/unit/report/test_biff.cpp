// The .xls records read by hand-made workbook streams: every kind of cell
// record of BIFF8 and BIFF5, texts carried on in CONTINUE records, and
// damaged streams, each with its cause.
#include "platform/base/exception.h"
#include "platform/xlsx/biff.h"
#include "platform/xlsx/workbook.h"
#include "tests/support/workbookparts.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using testsupport::le16;
using testsupport::le32;
using testsupport::le64;
const auto record = testsupport::biffRecord;

// BIFF8 characters after their option byte: one byte each when every
// character is Latin-1, else UTF-16.
QByteArray chars8(const QString &text)
{
    bool wide = false;
    for (const QChar c : text) wide |= c.unicode() > 0xFF;
    if (!wide) return QByteArray(1, '\0') + text.toLatin1();
    QByteArray b(1, '\1');
    for (const QChar c : text) b += le16(c.unicode());
    return b;
}
QByteArray text8(const QString &text) { return le16(quint16(text.size())) + chars8(text); }

QByteArray cellHead(int row, int column, int xf = 15)
{
    return le16(quint16(row)) + le16(quint16(column)) + le16(quint16(xf));
}
QByteArray number(int row, int column, double v, int xf = 15)
{
    return record(0x0203, cellHead(row, column, xf) + le64(v));
}
QByteArray rk(int row, int column, quint32 v) { return record(0x027E, cellHead(row, column) + le32(v)); }
QByteArray label8(int row, int column, const QString &t) { return record(0x0204, cellHead(row, column) + text8(t)); }
QByteArray labelSst(int row, int column, quint32 index) { return record(0x00FD, cellHead(row, column) + le32(index)); }
// A formula's result bytes and a formula of one token (a reference) after them.
QByteArray formula(int row, int column, const QByteArray &result, int xf = 15)
{
    return record(0x0006, cellHead(row, column, xf) + result + le16(0) + le32(0) + le16(3) + "\x44\x00\x00");
}
QByteArray special(quint8 kind, quint8 value)
{
    return QByteArray(1, char(kind)) + '\0' + char(value) + QByteArray(3, '\0') + "\xFF\xFF";
}

QByteArray bof(quint16 version, quint16 kind)
{
    return record(0x0809, le16(version) + le16(kind) + QByteArray(version == 0x0600 ? 12 : 4, '\0'));
}

// A workbook stream: the globals (BOF, `globals`, one BOUNDSHEET per sheet,
// EOF), then each sheet's BOF, records and EOF. BIFF5 names its sheets in
// code page 1251 here.
QByteArray stream(quint16 version, const QByteArray &globals, const QList<QPair<QString, QByteArray>> &sheets)
{
    auto boundSheet = [&](quint32 at, const QString &name) {
        const QByteArray chars =
            version == 0x0600 ? chars8(name) : QByteArray(QStringEncoder("windows-1251").encode(name));
        return record(0x0085, le32(at) + le16(0) + char(name.size()) + chars);
    };
    qsizetype globalsSize = bof(version, 0x0005).size() + globals.size() + record(0x000A, {}).size();
    for (const auto &s : sheets) globalsSize += boundSheet(0, s.first).size();
    QByteArray out = bof(version, 0x0005) + globals, bodies;
    for (const auto &s : sheets) {
        out += boundSheet(quint32(globalsSize + bodies.size()), s.first);
        bodies += bof(version, 0x0010) + s.second + record(0x000A, {});
    }
    return out + record(0x000A, {}) + bodies;
}
QByteArray book8(const QByteArray &globals, const QByteArray &cells)
{
    return stream(0x0600, globals, {{QStringLiteral("Sheet1"), cells}});
}

// Sixteen default cell formats, then a date (built-in format 14) at 16 and
// a custom date and time format (164) at 17.
QByteArray formats8()
{
    QByteArray xfs;
    for (int i = 0; i < 16; ++i) xfs += record(0x00E0, le16(0) + le16(0) + QByteArray(16, '\0'));
    return record(0x041E, le16(164) + text8(QStringLiteral("dd.mm.yyyy hh:mm"))) + xfs +
           record(0x00E0, le16(0) + le16(14) + QByteArray(16, '\0')) +
           record(0x00E0, le16(0) + le16(164) + QByteArray(16, '\0'));
}

QString faultOf(const QByteArray &s, const QList<int> &columns = {})
{
    try {
        xlsx::biff::firstSheet(s, columns);
    } catch (const xlsx::biff::Fault &f) {
        return f.encrypted ? QStringLiteral("encrypted") : f.cause + QStringLiteral(" | ") + f.technical;
    }
    return QStringLiteral("read");
}

TEST(BiffRecords, EveryCellRecordOfBiff8GivesItsValue)
{
    // Shared strings: the second text starts in the SST record with one
    // byte per character and goes on in a CONTINUE record in UTF-16.
    const QString owner = QStringLiteral("Ivanov Ivan — ИП «Иванов»");
    const qsizetype split = 7;
    const QByteArray sst = record(0x00FC, le32(3) + le32(3) + text8(QStringLiteral("0012-AB")) +
                                              le16(quint16(owner.size())) + chars8(owner.left(split))) +
                           record(0x003C, chars8(owner.mid(split)) + text8(QStringLiteral("третий")));
    // A formula's text result carried on in a CONTINUE record, one byte a
    // character there.
    const QString longResult = QString(300, u'ж') + QString(200, u'z');
    const QByteArray string = record(0x0207, le16(quint16(longResult.size())) + chars8(longResult.left(300))) +
                              record(0x003C, chars8(longResult.mid(300)));
    // A chart the sheet embeds: its cells are not the sheet's.
    const QByteArray chart = bof(0x0600, 0x0020) + number(0, 0, 99) + record(0x000A, {});
    const QByteArray cells =
        labelSst(6, 1, 0) + labelSst(6, 2, 1) + number(7, 1, 123456789) + rk(7, 2, (1275u << 2) | 3) +
        rk(8, 1, (quint32(-42) << 2) | 2) + rk(8, 2, quint32(qFromLittleEndian<quint64>(le64(2.5).constData()) >> 32)) +
        record(0x00BD, le16(9) + le16(1) + le16(15) + le32((7u << 2) | 2) + le16(15) + le32((8u << 2) | 2) + le16(2)) +
        record(0x0205, cellHead(10, 1) + QByteArray("\x01\x00", 2)) +
        record(0x0205, cellHead(10, 2) + QByteArray("\x07\x01", 2)) + formula(11, 1, le64(0.5)) +
        formula(11, 2, special(1, 1)) + formula(11, 3, special(2, 0x2A)) + formula(12, 1, special(3, 0)) +
        formula(12, 2, special(0, 0)) + string + formula(12, 3, special(0, 0)) + number(13, 1, 46095, 16) +
        number(13, 2, 46095.3925, 17) + chart + label8(14, 1, QStringLiteral("Водитель №1")) + labelSst(14, 2, 2);
    const QByteArray globals = record(0x0042, le16(1200)) + formats8() + sst;
    const xlsx::Sheet sheet = xlsx::biff::firstSheet(
        stream(0x0600, globals, {{QStringLiteral("Карты"), cells}, {QStringLiteral("Второй"), number(0, 0, 1)}}));
    EXPECT_EQ(sheet.name, u"Карты");
    const struct {
        int row, column;
        QVariant value;
    } expected[] = {
        {7, 2, QStringLiteral("0012-AB")},
        {7, 3, owner},
        {8, 2, 123456789.0},
        {8, 3, 12.75},
        {9, 2, -42.0},
        {9, 3, 2.5},
        {10, 2, 7.0},
        {10, 3, 8.0},
        {11, 2, true},
        {11, 3, QStringLiteral("#DIV/0!")},
        {12, 2, 0.5},
        {12, 3, true},
        {12, 4, QStringLiteral("#N/A")},
        {13, 2, QString()},
        {13, 3, longResult},
        {14, 2, QDate(2026, 3, 14)},
        {14, 3, QDateTime(QDate(2026, 3, 14), QTime(9, 25, 12))},
        {15, 2, QStringLiteral("Водитель №1")},
        {15, 3, QStringLiteral("третий")},
    };
    for (const auto &e : expected) {
        SCOPED_TRACE(testing::Message() << e.row << ':' << e.column);
        EXPECT_EQ(sheet.cell(e.row, e.column), e.value);
    }
    // A text formula whose STRING record never came has no value to give.
    EXPECT_TRUE(sheet.formulaWithoutValue(13, 4));
    EXPECT_FALSE(sheet.cell(13, 4).isValid());
    EXPECT_FALSE(sheet.cell(1, 1).isValid());  // the chart's cell
    EXPECT_EQ(sheet.rowCount(), 15);

    // Only the columns asked for are kept.
    const xlsx::Sheet two = xlsx::biff::firstSheet(stream(0x0600, globals, {{QStringLiteral("Карты"), cells}}), {2});
    EXPECT_EQ(two.cell(7, 2), QVariant(QStringLiteral("0012-AB")));
    EXPECT_FALSE(two.cell(7, 3).isValid());
    EXPECT_EQ(two.cellCount(), 9);
}

TEST(BiffRecords, Biff5TextsComeInTheBooksCodePage)
{
    const QByteArray owner = QStringEncoder("windows-1251").encode(QStringLiteral("Иванов"));
    const QByteArray cells = record(0x0204, cellHead(6, 2) + le16(quint16(owner.size())) + owner) + number(6, 1, 5);
    QByteArray globals =
        record(0x0042, le16(1251)) + record(0x0022, le16(1)) + record(0x041E, le16(164) + char(10) + "dd.mm.yyyy");
    for (int i = 0; i < 16; ++i) globals += record(0x00E0, le16(0) + le16(164) + QByteArray(12, '\0'));
    const QByteArray s = stream(0x0500, globals, {{QStringLiteral("Накладная"), cells}});
    const xlsx::Sheet sheet = xlsx::biff::firstSheet(s);
    EXPECT_EQ(sheet.name, u"Накладная");
    EXPECT_EQ(sheet.cell(7, 3), QVariant(QStringLiteral("Иванов")));
    // The 1904 date system: day 5 is 1904-01-06.
    EXPECT_EQ(sheet.cell(7, 2), QVariant(QDate(1904, 1, 6)));

    QByteArray johab = s;
    johab.replace(record(0x0042, le16(1251)), record(0x0042, le16(1361)));
    EXPECT_EQ(faultOf(johab), u"записи книги .xls не читаются | кодовая страница 1361 не поддерживается");
}

TEST(BiffRecords, DamagedStreamsSayTheirCause)
{
    const QByteArray unreadable = "записи книги .xls не читаются | ";
    const QByteArray good = book8({}, number(0, 0, 1));
    const QString tooLongText(40000, u'я');
    const struct {
        const char *name;
        QByteArray stream;
        QString says;
    } cases[] = {
        {"no BOF", record(0x0203, QByteArray(14, '\0')) + good, unreadable + "книга не начинается записью BOF"},
        {"BIFF4", stream(0x0400, {}, {}), unreadable + "версия BIFF 0x0400 не читается"},
        {"cut in a record", good.left(good.size() - 9), unreadable + "запись 0x0203 выходит за конец потока"},
        {"cut after a record", good.left(good.size() - 4), unreadable + "лист обрывается без записи EOF"},
        {"cut in the globals", good.left(30), unreadable + "запись 0x0085 выходит за конец потока"},
        {"record past BIFF's length", book8(record(0x0203, QByteArray(9000, '\1')), {}),
         unreadable + "запись 0x0203 длиной 9000 байт"},
        {"encrypted", book8(record(0x002F, QByteArray(54, '\5')), number(0, 0, 1)), "encrypted"},
        {"no worksheet", stream(0x0600, {}, {}), "в книге нет листа | "},
        {"column past IV", book8({}, number(4, 256, 1)), "ячейка «IW5» вне листа (строки 1–65536, столбцы A–IV) | "},
        {"column past IV in a MULRK",
         book8({}, record(0x00BD, le16(0) + le16(255) + le16(15) + le32(2) + le16(15) + le32(2) + le16(256))),
         "ячейка «IW1» вне листа (строки 1–65536, столбцы A–IV) | "},
        {"shared string that is not there", book8(record(0x00FC, le32(1) + le32(1) + text8("a")), labelSst(6, 1, 5)),
         "ячейка B7 ссылается на строку «5», которой нет | "},
        {"shared string longer than its records",
         book8(record(0x00FC, le32(1) + le32(1) + le16(50) + chars8("abc")), labelSst(6, 1, 0)),
         unreadable + "запись 0x00fc короче своих данных"},
        {"label longer than its record", book8({}, record(0x0204, cellHead(0, 0) + le16(60000) + chars8("abc"))),
         unreadable + "запись 0x0204 короче своих данных"},
        {"text past a cell's ceiling",
         book8(
             {}, formula(1, 1, special(0, 0)) +
                     [&] {
                         QByteArray r =
                             record(0x0207, le16(quint16(tooLongText.size())) + chars8(tooLongText.left(4000)));
                         for (int at = 4000; at < tooLongText.size(); at += 4000)
                             r += record(0x003C, chars8(tooLongText.mid(at, 4000)));
                         return r;
                     }()),
         "в ячейке B2 текст длиннее 32767 знаков | "},
        {"not a number", book8({}, number(0, 1, std::numeric_limits<double>::quiet_NaN())), "в ячейке B1 не число | "},
        {"MULRK of a broken length", book8({}, record(0x00BD, le16(0) + le16(0) + le16(15) + le32(2) + le16(0) + "x")),
         unreadable + "запись 0x00bd короче своих данных"},
        {"sheet offset past the stream",
         [&] {
             QByteArray s = good;
             s.replace(s.indexOf(QByteArray::fromHex("85000e00")) + 4, 4, le32(1u << 30));
             return s;
         }(),
         unreadable + "лист начинается за концом потока"},
        {"sheet offset not at a sheet",
         [&] {
             QByteArray s = good;
             s.replace(s.indexOf(QByteArray::fromHex("85000e00")) + 4, 4, le32(0));
             return s;
         }(),
         unreadable + "на месте первого листа нет записи BOF листа"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(faultOf(c.stream), c.says);
    }
    // The zeros that fill the stream's last sector are no record.
    EXPECT_EQ(faultOf(good + QByteArray(300, '\0')), u"read");
}

// Through the file: a BIFF8 book in its "Workbook" stream whose cell holds
// the name an encrypted Open XML book gives its package is read, not taken
// for a locked book; so is one whose directory keeps a deleted
// "EncryptedPackage" entry that no tree links. A BIFF5 book in its "Book"
// stream reads the same; a book saved for both versions gives its BIFF8
// stream; a stream past the 109 FAT sectors the header lists (7 MB) is
// followed through the DIFAT.
TEST(BiffRecords, CompoundFilesGiveTheirWorkbookStream)
{
    QTemporaryDir dir;
    const QString text = QStringLiteral("EncryptedPackage №1");
    const QByteArray biff8 = book8({}, label8(6, 1, text));
    const QByteArray biff5 = stream(0x0500, record(0x0042, le16(1251)),
                                    {{QStringLiteral("Лист"), record(0x0204, cellHead(6, 1) + le16(1) + "7")}});
    using Streams = QList<QPair<QString, QByteArray>>;
    const QString workbook = QStringLiteral("Workbook"), book = QStringLiteral("Book");
    const struct {
        const char *file;
        Streams linked, unlinked;
        QString cell;
    } cases[] = {
        {"book8.xls", {{workbook, biff8}}, {}, text},
        {"book5.xls", {{book, biff5}}, {}, QStringLiteral("7")},
        {"stale.xls",
         {{workbook, biff8}},
         {{QStringLiteral("EncryptedPackage"), QByteArray(6000, '\x5A')},
          {QStringLiteral("EncryptionInfo"), QByteArray("\x04\x00\x04\x00\x40\x00\x00\x00", 8)}},
         text},
        {"both.xls", {{book, biff5}, {workbook, biff8}}, {}, text},
        {"difat.xls", {{workbook, biff8 + QByteArray(8 * 1024 * 1024, '\0')}}, {}, text},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = dir.filePath(QString::fromUtf8(c.file));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(testsupport::compoundFile(c.linked, c.unlinked));
        f.close();
        EXPECT_EQ(xlsx::readFirstSheet(path, {2}).cell(7, 2), QVariant(c.cell));
    }
    // The deleted entries linked in, the book is a locked one.
    const QString locked = dir.filePath(QStringLiteral("locked.xls"));
    QFile f(locked);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(testsupport::compoundFile({{QStringLiteral("EncryptedPackage"), QByteArray(6000, '\x5A')}}));
    f.close();
    try {
        xlsx::readFirstSheet(locked);
        ADD_FAILURE() << "read";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("защищена паролем"))) << e.message().toStdString();
    }
}

}  // namespace
