// The zip package around an .xlsx: its directory's ceiling and duplicate
// names, zip failures said in words, and rows past the sheet's end.
#include "platform/base/exception.h"
#include "platform/ooxml/package.h"
#include "platform/xlsx/workbook.h"
#include "tests/support/workbookparts.h"

#include "platform/ooxml/ooxml.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <gtest/gtest.h>

namespace {

// A zip of `entries` in this order, names repeated as given, stored (not
// squeezed) unless `deflate`.
void writeZip(const QString &path, const QList<QPair<QString, QByteArray>> &entries, bool deflate = false)
{
    QuaZip zip(path);
    ASSERT_TRUE(zip.open(QuaZip::mdCreate));
    for (const auto &[name, bytes] : entries) {
        QuaZipFile file(&zip);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly, QuaZipNewInfo(name), nullptr, 0, deflate ? Z_DEFLATED : 0,
                              deflate ? Z_DEFAULT_COMPRESSION : 0));
        ASSERT_EQ(file.write(bytes), bytes.size());
        file.close();
    }
    zip.close();
    ASSERT_EQ(zip.getZipError(), ZIP_OK);
}

// The parts of a one-sheet book around `sheetXml`.
QList<QPair<QString, QByteArray>> bookParts(const QByteArray &sheetXml)
{
    return {{QStringLiteral("[Content_Types].xml"), "<Types/>"},
            {QStringLiteral("xl/workbook.xml"),
             R"(<workbook xmlns:r="r"><sheets><sheet name="s" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
            {QStringLiteral("xl/_rels/workbook.xml.rels"),
             R"(<Relationships><Relationship Id="rId1" Target="worksheets/sheet1.xml"/></Relationships>)"},
            {QStringLiteral("xl/worksheets/sheet1.xml"), sheetXml}};
}

const QByteArray kOneCell =
    R"(<worksheet><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>первая</t></is></c></row></sheetData></worksheet>)";

// The message readFirstSheet throws, or "read: " and A1's text.
QString outcome(const QString &path)
{
    try {
        return QStringLiteral("read: ") + xlsx::readFirstSheet(path).cell(1, 1).toString();
    } catch (const Exception &e) {
        return e.message();
    }
}

class Packages : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const QString &name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

// 200,000 entries are ten times what a workbook has: refused at once with
// the ceiling said; with the ceiling raised every name is there and a part
// is found by its name.
TEST_F(Packages, TwoHundredThousandEntriesAreRefusedWithTheCeilingSaid)
{
    const QString file = path(QStringLiteral("entries.xlsx"));
    QList<QPair<QString, QByteArray>> entries = bookParts(kOneCell);
    for (int i = 0; entries.size() < 200000; ++i)
        entries.append({QStringLiteral("xl/media/image%1.png").arg(i), QByteArray()});
    writeZip(file, entries);
    EXPECT_EQ(outcome(file), QStringLiteral("Файл %1 поврежден или не является книгой Excel: в архиве больше 100000 "
                                            "частей, столько не бывает в книге\n\nzip: 200000 записей в оглавлении")
                                 .arg(file));

    xlsx::ooxml::PartLimits limits;
    limits.maxEntries = 200000;
    const xlsx::ooxml::Package package(file, limits);
    EXPECT_EQ(package.parts().size(), 200000);
    EXPECT_TRUE(package.contains(QStringLiteral("xl/media/image199995.png")));
    EXPECT_FALSE(package.contains(QStringLiteral("xl/media/image199996.png")));
    EXPECT_EQ(package.read(QStringLiteral("xl/worksheets/sheet1.xml")), kOneCell);
}

// Exactly as many entries as the ceiling read; one more is refused.
TEST_F(Packages, TheCeilingHoldsAtItsCount)
{
    const QString file = path(QStringLiteral("five.xlsx"));
    QList<QPair<QString, QByteArray>> entries = bookParts(kOneCell);
    entries.append({QStringLiteral("docProps/app.xml"), "<Properties/>"});
    writeZip(file, entries);
    xlsx::ooxml::PartLimits limits;
    limits.maxEntries = 5;
    EXPECT_EQ(xlsx::ooxml::Package(file, limits).parts().size(), 5);
    limits.maxEntries = 4;
    try {
        xlsx::ooxml::Package package(file, limits);
        ADD_FAILURE() << "read";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("в архиве больше 4 частей"))) << e.message().toStdString();
    }
}

// A part named twice (readers disagree on which copy counts) is a damaged
// file, whichever part it is; the file is left as it was.
TEST_F(Packages, APartNamedTwiceIsRefused)
{
    const QByteArray other =
        R"(<worksheet><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>вторая</t></is></c></row></sheetData></worksheet>)";
    const struct {
        const char *file;
        QString twice;
        QByteArray second;
    } cases[] = {
        {"sheet.xlsx", QStringLiteral("xl/worksheets/sheet1.xml"), other},
        {"types.xlsx", QStringLiteral("[Content_Types].xml"), "<Types/>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const QString file = path(QString::fromUtf8(c.file));
        QList<QPair<QString, QByteArray>> entries = bookParts(kOneCell);
        entries.append({c.twice, c.second});
        writeZip(file, entries);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray before = f.readAll();
        f.close();
        EXPECT_EQ(outcome(file), QStringLiteral("Файл %1 поврежден или не является книгой Excel: часть книги «%2» "
                                                "записана в архиве дважды\n\nzip: повторное имя в оглавлении, запись 5")
                                     .arg(file, c.twice));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), before);
    }
}

// A book whose part `bombPart` is a zip bomb: `head`, then 96 MB of blanks
// squeezed a thousandfold, then `tail`; the other parts as bookParts has
// them, the sheet's one cell taken from the shared texts.
void writeBombBook(const QString &path, const QString &bombPart, const QByteArray &head, const QByteArray &tail)
{
    QList<QPair<QString, QByteArray>> parts =
        bookParts(R"(<worksheet><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c></row></sheetData></worksheet>)");
    parts.append({QStringLiteral("xl/styles.xml"), "<styleSheet/>"});
    parts.append({QStringLiteral("xl/sharedStrings.xml"), "<sst><si><t>первая</t></si></sst>"});
    QuaZip zip(path);
    ASSERT_TRUE(zip.open(QuaZip::mdCreate));
    for (const auto &[name, bytes] : parts) {
        QuaZipFile file(&zip);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly, QuaZipNewInfo(name), nullptr, 0, Z_DEFLATED, 9));
        if (name != bombPart) {
            ASSERT_EQ(file.write(bytes), bytes.size());
        } else {
            const QByteArray blanks(1 << 20, ' ');
            ASSERT_EQ(file.write(head), head.size());
            for (int i = 0; i < 96; ++i) ASSERT_EQ(file.write(blanks), blanks.size());
            ASSERT_EQ(file.write(tail), tail.size());
        }
        file.close();
    }
    zip.close();
    ASSERT_EQ(zip.getZipError(), ZIP_OK);
}

// A zip bomb in any part the readers unpack (the import's reading part by
// part, the template's reading of every part whole) is refused as it
// unpacks, once little more than the ratio's grace has come out: never
// after growing to the ratio times the part's whole packed size (here
// some 20 MB). A part past the unpacked ceiling but squeezed as XML is is
// refused by that ceiling.
TEST_F(Packages, AZipBombIsRefusedBeforeItGrowsPastAFewMegabytes)
{
    const struct {
        const char *part;
        QByteArray head, tail;
    } bombs[] = {
        {"xl/workbook.xml", R"(<workbook xmlns:r="r"><sheets><sheet name="s" sheetId="1" r:id="rId1"/></sheets>)",
         "</workbook>"},
        {"xl/_rels/workbook.xml.rels", "<Relationships>",
         R"(<Relationship Id="rId1" Target="worksheets/sheet1.xml"/></Relationships>)"},
        {"xl/styles.xml", "<styleSheet>", "</styleSheet>"},
        {"xl/worksheets/sheet1.xml", "<worksheet><sheetData>",
         R"(<row r="1"><c r="A1" t="s"><v>0</v></c></row></sheetData></worksheet>)"},
        {"xl/sharedStrings.xml", "<sst><si><t>первая</t></si>", "</sst>"},
    };
    const QRegularExpression unpacked(QStringLiteral("Распаковано (\\d+) байт"));
    for (const auto &bomb : bombs) {
        SCOPED_TRACE(bomb.part);
        const QString file = path(QStringLiteral("bomb.xlsx"));
        QFile::remove(file);
        ASSERT_NO_FATAL_FAILURE(writeBombBook(file, QString::fromLatin1(bomb.part), bomb.head, bomb.tail));
        ASSERT_LT(QFileInfo(file).size(), 200 * 1024);
        for (const bool asTemplate : {false, true}) {
            SCOPED_TRACE(asTemplate ? "as a template" : "as the import's workbook");
            QString message;
            try {
                if (asTemplate)
                    xlsx::ooxml::readZip(file);
                else
                    xlsx::readFirstSheet(file);
                ADD_FAILURE() << "read";
            } catch (const Exception &e) {
                message = e.message();
            }
            EXPECT_TRUE(message.contains(
                QStringLiteral("часть книги «%1» сжата более чем в 200 раз").arg(QLatin1String(bomb.part))))
                << message.toStdString();
            EXPECT_TRUE(message.contains(QStringLiteral("(zip-бомба)"))) << message.toStdString();
            const QRegularExpressionMatch said = unpacked.match(message);
            ASSERT_TRUE(said.hasMatch()) << message.toStdString();
            EXPECT_LT(said.captured(1).toLongLong(), 4LL * 1024 * 1024) << message.toStdString();
        }
    }

    // Text that squeezes as XML does, past a ceiling lowered for the test.
    const QString file = path(QStringLiteral("large.xlsx"));
    QByteArray rows;
    for (int r = 1; rows.size() < 3 * 1024 * 1024; ++r)
        rows += QStringLiteral(R"(<row r="%1"><c r="A%1" t="inlineStr"><is><t>%2</t></is></c></row>)")
                    .arg(r)
                    .arg(QString::number(quint64(r) * 2654435761u % 1000000007u, 36))
                    .toUtf8();
    writeZip(file, bookParts("<worksheet><sheetData>" + rows + "</sheetData></worksheet>"), true);
    xlsx::ooxml::PartLimits limits;
    limits.maxUnpacked = 2 * 1024 * 1024;
    const xlsx::ooxml::Package package(file, limits);
    try {
        package.read(QStringLiteral("xl/worksheets/sheet1.xml"));
        ADD_FAILURE() << "read";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("при распаковке больше 2 МБ"))) << e.message().toStdString();
    }
}

// A damaged zip says in words what is wrong, the library's code beneath.
TEST_F(Packages, ZipFailuresAreSaidInWords)
{
    const QString good = path(QStringLiteral("good.xlsx"));
    writeZip(good, bookParts(kOneCell));
    const QString squeezed = path(QStringLiteral("squeezed.xlsx"));
    writeZip(squeezed, bookParts(kOneCell + QByteArray(4000, ' ')), true);
    QFile g(good), s(squeezed);
    ASSERT_TRUE(g.open(QIODevice::ReadOnly) && s.open(QIODevice::ReadOnly));
    const QByteArray stored = g.readAll(), deflated = s.readAll();
    const qsizetype text = stored.indexOf(QByteArray("первая"));
    ASSERT_GT(text, 0);
    // The second entry of the directory loses its signature.
    QByteArray badDirectory = stored;
    const qsizetype second = stored.indexOf("PK\x01\x02", stored.indexOf("PK\x01\x02") + 4);
    ASSERT_GT(second, 0);
    badDirectory[second + 3] = '\x09';
    QByteArray badCheck = stored;
    badCheck[text] = char(badCheck[text] ^ 0x01);
    // The deflated sheet's stream starts after its local header and name.
    const QByteArray sheetName = "xl/worksheets/sheet1.xml";
    const qsizetype sheetData = deflated.indexOf(sheetName) + sheetName.size();
    ASSERT_GT(sheetData, sheetName.size());
    QByteArray badDeflate = deflated;
    for (qsizetype k = sheetData; k < sheetData + 12; ++k) badDeflate[k] = char(0xFF);
    const struct {
        const char *file;
        QByteArray content;
        QString cause, technical;
    } cases[] = {
        {"cut.xlsx", stored.left(stored.size() - 30),
         QStringLiteral("это не архив zip, или он оборван: нет его оглавления"),
         QStringLiteral("zip: -1000 (UNZ_OPENERROR)")},
        {"directory.xlsx", badDirectory, QStringLiteral("оглавление архива zip испорчено"),
         QStringLiteral("zip: -103 (UNZ_BADZIPFILE)")},
        {"check.xlsx", badCheck,
         QStringLiteral("часть книги «xl/worksheets/sheet1.xml» повреждена: контрольная сумма не совпадает, данные "
                        "испорчены"),
         QStringLiteral("zip: -105 (UNZ_CRCERROR)")},
        {"deflate.xlsx", badDeflate,
         QStringLiteral("часть книги «xl/worksheets/sheet1.xml» повреждена: сжатые данные испорчены"),
         QStringLiteral("zip: -3 (Z_DATA_ERROR)")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const QString file = path(QString::fromUtf8(c.file));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.content);
        f.close();
        EXPECT_EQ(outcome(file).toStdString(),
                  QStringLiteral("Файл %1 поврежден или не является книгой Excel: %2\n\n%3")
                      .arg(file, c.cause, c.technical)
                      .toStdString());
    }
    EXPECT_EQ(outcome(good), u"read: первая");
}

// Rows without numbers count on from the row before; rows that hold
// nothing may run past the sheet's last row, as some writers pad a sheet.
// A cell put past it names its row and says why it has that number.
TEST_F(Packages, EmptyRowsPastTheSheetsEndRead)
{
    constexpr int kEmptyRows = 1100000;
    QByteArray rows;
    rows.reserve(kEmptyRows * 6);
    for (int i = 0; i < kEmptyRows; ++i) rows += "<row/>";
    const QByteArray head = R"(<worksheet><sheetData><row r="1"><c t="inlineStr"><is><t>первая</t></is></c></row>)";
    const QByteArray tail = "</sheetData></worksheet>";
    const QByteArray lateCell = R"(<row><c t="inlineStr"><is><t>поздняя</t></is></c></row>)";
    const struct {
        const char *file;
        QByteArray sheet;
        QString says;
    } cases[] = {
        {"padded.xlsx", head + rows + tail, QStringLiteral("read: первая")},
        {"late.xlsx", head + rows + lateCell + tail,
         QStringLiteral("поврежден или не является книгой Excel: ячейка без адреса в строке 1100002 (у строк нет "
                        "номеров в файле, номер отсчитан по порядку) вне листа (строки 1–1048576, столбцы A–XFD)")},
        {"numbered.xlsx", head + R"(<row r="1048577"/>)" + tail,
         QStringLiteral("поврежден или не является книгой Excel: строка «1048577» вне листа")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const QString file = path(QString::fromUtf8(c.file));
        writeZip(file, bookParts(c.sheet));
        EXPECT_TRUE(outcome(file).contains(c.says)) << outcome(file).toStdString();
    }
}

}  // namespace
