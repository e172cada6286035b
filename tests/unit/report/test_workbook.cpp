// Workbook template fill and workbook reading, read back with openpyxl and
// checked against LibreOffice's own files.
#include "platform/base/exception.h"
#include "platform/ooxml/ooxml.h"
#include "tests/support/scripteddialogs.h"
#include "platform/report/listrows.h"
#include "platform/xlsx/sheetprint.h"
#include "platform/xlsx/templatefill.h"
#include "platform/xlsx/workbook.h"
#include "tools.h"
#include "tests/support/filemode.h"
#include "tests/support/workbookparts.h"

#include <QCryptographicHash>
#include <QDomDocument>
#include <QRegularExpression>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The SHA-256 of a file's bytes. Comparing it before and after a call shows that the file was left
// untouched. An unreadable file gives an empty array, so two missing files compare equal.
QByteArray hashOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
                                       : QByteArray();
}

// Each test gets a fresh fixture: a new temporary directory, filled by make_workbooks.py with the
// sample books the tests open by name. The directory is removed with the fixture.
class Workbooks : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An ASSERT in SetUp stops the test before its body runs, so no test reads from a
        // directory that failed to be made or filled.
        ASSERT_TRUE(dir.isValid());
        const ToolResult r = runPythonScript(QStringLiteral("make_workbooks.py"), {dir.path()});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    }
    QString path(const QString &name) const { return dir.filePath(name); }
    // The sample sheet as LibreOffice saves it as .xls (BIFF8); empty, with
    // the failure said, when it could not.
    QByteArray sourceAsXls() const
    {
        // LibreOffice writes into a "lo" subdirectory. Its log is kept only to be shown in the
        // failure message.
        QString log;
        const QString xls = sofficeConvert(path(QStringLiteral("source.xlsx")), QStringLiteral("xls"),
                                           path(QStringLiteral("lo")), &log);
        QFile file(xls);
        if (xls.isEmpty() || !file.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << "LibreOffice made no .xls: " << log.toStdString();
            return {};
        }
        return file.readAll();
    }

    // Eleven fuel titles, fuel0 to fuel10. Only fuel1 has a name; the rest hold a single space.
    static xlsx::Parameters cardParameters()
    {
        xlsx::Parameters p{{"now", QDateTime(QDate(2026, 4, 5), QTime(6, 7, 8))},
                           {"filter", "Владелец: Ромашка; Статус: активна"}};
        for (int i = 0; i <= 10; ++i)
            p.append({QStringLiteral("fuel%1").arg(i), i == 1 ? QStringLiteral("АИ-95") : QStringLiteral(" ")});
        return p;
    }

    QTemporaryDir dir;
};

// Reads a little-endian 16-bit word, low byte first. Each byte goes through quint8 so that a char
// above 0x7F is not sign-extended into the high bits.
quint16 wordAt(const QByteArray &b, qsizetype at) { return quint16(quint8(b[at])) | quint16(quint8(b[at + 1])) << 8; }
// The inverse of wordAt: writes the low byte, then the high byte.
void putWord(QByteArray &b, qsizetype at, quint16 v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}

// A BIFF workbook as Excel leaves it when a password is set: a FILEPASS
// record (RC4) right after the globals' BOF, and every later record's
// contents scrambled, headers in clear. The records between BOF and
// WRITEACCESS make room for it, so the compound file keeps its size.
QByteArray encryptedCopy(QByteArray xls)
{
    // The search runs over the whole compound file, so it finds the first BOF, which is the
    // globals' one.
    const qsizetype bof = xls.indexOf(QByteArray("\x09\x08\x10\x00\x00\x06\x05\x00", 8));
    if (bof < 0) return {};
    // at is the first byte after the BOF, past its 4-byte header and 16-byte body. room grows
    // record by record from there, through the WRITEACCESS record inclusive, or to the last whole
    // record if there is none.
    qsizetype at = bof + 4 + 16, room = 0;
    for (qsizetype r = at; r + 4 <= xls.size(); r += 4 + wordAt(xls, r + 2)) {
        room = r + 4 + wordAt(xls, r + 2) - at;
        if (wordAt(xls, r) == 0x005C) break;  // WRITEACCESS
    }
    constexpr int kFilePass = 54;
    // Space is needed for the FILEPASS record (a 4-byte header plus 54 bytes) and one more 4-byte
    // header. If there is less, no copy is made.
    if (room < 4 + kFilePass + 4) return {};
    putWord(xls, at, 0x002F);
    putWord(xls, at + 2, kFilePass);
    putWord(xls, at + 4, 1);  // RC4
    // The rest of the FILEPASS body is filler that depends only on the byte's position.
    for (int i = 6; i < 4 + kFilePass; ++i) xls[at + i] = char(0x5A ^ i);
    // A WRITEACCESS header follows the FILEPASS. Its length, room - 8 - 54, takes up every byte
    // left in room. For room = 100, that is 4 + 54 + 4 + 38 = 100, so no byte after it moves.
    putWord(xls, at + 4 + kFilePass, 0x005C);
    putWord(xls, at + 6 + kFilePass, quint16(room - 8 - kFilePass));
    unsigned key = 0x9E3779B9;
    // Scrambling starts at the first record after room, so the FILEPASS and the new WRITEACCESS
    // stay readable.
    for (qsizetype r = at + room; r + 4 <= xls.size(); r += 4 + wordAt(xls, r + 2)) {
        const quint16 t = wordAt(xls, r), n = wordAt(xls, r + 2);
        // A zero type with a zero length, or a record running past the end of the buffer, ends the
        // walk. This keeps the loop inside the stream's records.
        if ((t == 0 && n == 0) || r + 4 + n > xls.size()) break;
        // Records of types 0x0809 and 0x0085 are left in clear.
        if (t == 0x0809 || t == 0x0085) continue;
        for (qsizetype k = r + 4; k < r + 4 + n; ++k) {
            key = key * 1103515245u + 12345u;
            // The XOR mask is 1 + (key >> 16) % 255, which always lies in 1..255. So every byte of
            // a record body changes, and none is XORed with zero.
            xls[k] = char(xls[k] ^ char(1 + (key >> 16) % 255));
        }
    }
    return xls;
}

// Looks up a cell in the openpyxl dump and returns its "type" field. value() below returns its
// "value" field. A missing cell gives an empty object, so both yield an empty result.
QString type(const QList<QJsonObject> &cells, const QString &ref)
{
    return cellOf(cells, ref).value("type").toString();
}
QJsonValue value(const QList<QJsonObject> &cells, const QString &ref) { return cellOf(cells, ref).value("value"); }

}  // namespace

TEST_F(Workbooks, FillRepeatsTheMarkerRowAndMovesWhatIsBelow)
{
    // The three rows mix the cases the fill must type: a datetime and a bare date, a zero and a
    // negative number, null values, and text that looks like a formula.
    report::ListRows rows({"CardNo", "Owner", "Rest", "Issued"},
                          {{"0012", "ООО \"Ромашка\"", 120.5, QDateTime(QDate(2026, 3, 1), QTime(10, 30))},
                           {"0013", "=HYPERLINK(\"http://x\")", 0.0, QDate(2026, 3, 2)},
                           {"0014", QVariant(), -3.25, QVariant()}});
    const QString out = path(QStringLiteral("cards_out.xlsx"));
    const QByteArray before = hashOf(path(QStringLiteral("template.xlsx")));
    xlsx::fillTemplate(path(QStringLiteral("template.xlsx")), rows, cardParameters(), out);
    // The fill writes only to out. The template's bytes are the same afterwards.
    EXPECT_EQ(hashOf(path(QStringLiteral("template.xlsx"))), before);

    const auto cells = dumpWorkbook(out);
    ASSERT_FALSE(cells.isEmpty());
    // The header rows take their values from the parameters. A1 shows "now" without seconds, while
    // D2 keeps it as a real datetime.
    EXPECT_EQ(value(cells, "A1").toString(), u"Карты на 05.04.2026 06:07");
    EXPECT_EQ(value(cells, "A2").toString(), u"Владелец: Ромашка; Статус: активна");
    EXPECT_EQ(type(cells, "D2"), u"datetime");
    EXPECT_EQ(value(cells, "D2").toString(), u"2026-04-05T06:07:08");
    EXPECT_EQ(value(cells, "C3").toString(), u"АИ-95");
    // Data rows, typed; operator text never becomes a formula.
    EXPECT_EQ(value(cells, "A4").toString(), u"0012");
    EXPECT_EQ(type(cells, "A4"), u"str");
    EXPECT_EQ(type(cells, "C4"), u"float");
    EXPECT_DOUBLE_EQ(value(cells, "C4").toDouble(), 120.5);
    EXPECT_EQ(type(cells, "D4"), u"datetime");
    EXPECT_EQ(value(cells, "D4").toString(), u"2026-03-01T10:30:00");
    EXPECT_EQ(value(cells, "B5").toString(), u"=HYPERLINK(\"http://x\")");
    EXPECT_EQ(cellOf(cells, "B5").value("format").toString(), u"General");
    EXPECT_EQ(type(cells, "B5"), u"str");
    // A bare QDate is written as a datetime at midnight.
    EXPECT_EQ(value(cells, "D5").toString(), u"2026-03-02T00:00:00");
    EXPECT_DOUBLE_EQ(value(cells, "C6").toDouble(), -3.25);
    // A null QVariant writes no cell at all, not an empty string.
    EXPECT_TRUE(cellOf(cells, "B6").isEmpty());
    // Formulas of the marker row follow each copy; those below move down.
    EXPECT_EQ(value(cells, "E4").toString(), u"=C4*2");
    EXPECT_EQ(value(cells, "E6").toString(), u"=C6*2");
    // With three rows the totals land on row 8. With no rows they stay on row 6, as the empty-fill
    // test shows. So each row beyond the first pushes what is below the marker row down by one.
    EXPECT_EQ(value(cells, "A8").toString(), u"Итого");
    // The sum's range grows to cover every copied row, C4:C6.
    EXPECT_EQ(value(cells, "C8").toString(), u"=SUM(C4:C6)");
    EXPECT_EQ(value(cells, "A9").toString(), u"Подпись ответственного");
    bool merged = false;
    // The merge below the table moves down with its row.
    for (const QJsonObject &c : cells) merged = merged || c.value("merged").toString() == u"A9:D9";
    EXPECT_TRUE(merged);
}

// A fuel column whose title names a blank parameter is left out of the
// sheet, not hidden: the columns to its right move left with their widths,
// and the references, sums and merged cells follow them.
TEST_F(Workbooks, FillLeavesOutTheColumnsOfBlankTitles)
{
    report::ListRows rows({"CardNo", "f1", "f2", "f3"},
                          {{"0012", 10.5, QVariant(), 3.0}, {"0013", 1.0, QVariant(), 2.0}});
    // " " counts as a blank title, so the f2 column is dropped while A-92 and ДТ stay.
    xlsx::Parameters params{{"now", QDate(2026, 4, 5)}, {"fuel1", "А-92"}, {"fuel2", " "}, {"fuel3", "ДТ"}};
    const QString out = path(QStringLiteral("fuels_out.xlsx"));
    xlsx::fillTemplate(path(QStringLiteral("fuels.xlsx")), rows, params, out);
    const auto cells = dumpWorkbook(out);
    ASSERT_FALSE(cells.isEmpty());
    QStringList titles;
    for (const char *ref : {"A3", "B3", "C3", "D3", "E3"}) titles << value(cells, ref).toString();
    // The column after the dropped one takes its place, and E3, which held nothing after the move,
    // is empty.
    EXPECT_EQ(titles, QStringList({"Номер", "А-92", "ДТ", "Всего", ""}));
    EXPECT_DOUBLE_EQ(value(cells, "C4").toDouble(), 3.0);
    EXPECT_EQ(value(cells, "D4").toString(), u"=SUM(B4:C4)");
    EXPECT_EQ(value(cells, "D5").toString(), u"=SUM(B5:C5)");
    // The totals row's sums keep their own column letters after the shift.
    EXPECT_EQ(value(cells, "B7").toString(), u"=SUM(B4:B5)");
    EXPECT_EQ(value(cells, "C7").toString(), u"=SUM(C4:C5)");
    EXPECT_EQ(value(cells, "D7").toString(), u"=SUM(D4:D5)");
    // A reference to the column left out has nothing to name.
    EXPECT_EQ(value(cells, "E7").toString(), u"=#REF!+C7");
    QStringList merged, hidden;
    for (const QJsonObject &c : cells) {
        if (c.contains("merged")) merged << c.value("merged").toString();
        if (c.contains("hidden")) hidden << c.value("hidden").toString();
    }
    merged.sort();
    // Sorted so the comparison does not depend on the order of the dump.
    EXPECT_EQ(merged, QStringList({"A1:D1", "C8:D8"}));
    // No column is hidden; the dropped one is gone from the sheet.
    EXPECT_EQ(hidden, QStringList());
    const QString sheet =
        QString::fromUtf8(xlsx::ooxml::readZip(out).value(QStringLiteral("xl/worksheets/sheet1.xml")));
    QStringList widths;
    for (auto it = QRegularExpression(QStringLiteral("<col [^>]*>")).globalMatch(sheet); it.hasNext();) {
        const QString col = it.next().captured();
        const auto attribute = [&col](const char *name) {
            // The \b keeps a name from matching the tail of a longer attribute name. The capture
            // is the quoted value.
            return QRegularExpression(QStringLiteral(R"x(\b%1="([^"]*)")x").arg(QLatin1String(name)))
                .match(col)
                .captured(1);
        };
        // Each col element becomes "min-max=width", so both the span and the width are compared.
        widths << attribute("min") + u'-' + attribute("max") + u'=' + attribute("width");
    }
    EXPECT_EQ(widths, QStringList({"1-1=10", "2-2=11", "3-3=13", "4-4=14", "5-5=15"})) << sheet.toStdString();
    // The merged signature keeps its text though its first column went.
    EXPECT_EQ(value(cells, "C8").toString(), u"Подпись");
}

TEST_F(Workbooks, FillWithoutRowsEmptiesTheMarkerRow)
{
    // No data rows at all.
    report::ListRows rows({"CardNo", "Owner", "Rest", "Issued"}, {});
    const QString out = path(QStringLiteral("empty_out.xlsx"));
    xlsx::fillTemplate(path(QStringLiteral("template.xlsx")), rows, cardParameters(), out);
    const auto cells = dumpWorkbook(out);
    // The marker row stays in place but empty, so nothing below it moves. The total sums the
    // single empty row, C4:C4.
    EXPECT_TRUE(cellOf(cells, "A4").isEmpty());
    EXPECT_EQ(value(cells, "A6").toString(), u"Итого");
    EXPECT_EQ(value(cells, "C6").toString(), u"=SUM(C4:C4)");
}

TEST_F(Workbooks, ExportGoesToTheFileChosenOwnerOnlyAndIsNamed)
{
    // ScriptedDialogs answers the save dialog with the queued names, in order.
    report::ListRows rows({"CardNo", "Owner", "Rest", "Issued"}, {{"1", "Иванов", 1.0, QDate(2026, 1, 1)}});
    ScriptedDialogs dialogs;
    dialogs.fileNames.push_back(path(QStringLiteral("книга")));
    const QString out = xlsx::exportWorkbook(path(QStringLiteral("template.xlsx")), rows, cardParameters());
    // The chosen name had no extension, so .xlsx is added to it.
    EXPECT_EQ(out, path(QStringLiteral("книга.xlsx")));
    // The dialog offered the user's documents folder and a name after the template.
    ASSERT_EQ(dialogs.offeredSaveNames.size(), 1);
    const QFileInfo offered(dialogs.offeredSaveNames[0]);
    EXPECT_EQ(offered.absolutePath(),
              QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).absolutePath());
    EXPECT_TRUE(offered.fileName().startsWith(QStringLiteral("template_"))) << offered.fileName().toStdString();
    EXPECT_TRUE(offered.fileName().endsWith(QStringLiteral(".xlsx")));
    EXPECT_EQ(dialogs.openedDocuments, QStringList{out});
    // The saved file is opened once, and the user is told its full path.
    EXPECT_EQ(dialogs.messageTexts(), QStringList{QStringLiteral("Файл сохранен:\n") + out});
    EXPECT_EQ(value(dumpWorkbook(out), "B4").toString(), u"Иванов");
    // 0600: read and write for the owner only.
    EXPECT_EQ(FileMode(out), 0600);
    // Nothing is left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".tmp")), QStringList());
    // A cancelled dialog writes nothing.
    EXPECT_EQ(xlsx::exportWorkbook(path(QStringLiteral("template.xlsx")), rows, cardParameters()), QString());
    EXPECT_EQ(dialogs.openedDocuments.size(), 1);
    // Never over the template; a missing template is an error.
    EXPECT_THROW(
        xlsx::fillTemplate(path(QStringLiteral("template.xlsx")), rows, {}, path(QStringLiteral("template.xlsx"))),
        Exception);
    // The user picks the template itself as the target. The export must refuse it and leave the
    // template's bytes as they were.
    dialogs.fileNames.push_back(path(QStringLiteral("template.xlsx")));
    const QByteArray before = hashOf(path(QStringLiteral("template.xlsx")));
    EXPECT_THROW(xlsx::exportWorkbook(path(QStringLiteral("template.xlsx")), rows, {}), Exception);
    EXPECT_EQ(hashOf(path(QStringLiteral("template.xlsx"))), before);
    // With no name queued, the call still throws because the template is missing, and nothing is
    // opened.
    dialogs.fileNames.clear();
    EXPECT_THROW(xlsx::exportWorkbook(path(QStringLiteral("nothing.xlsx")), rows, {}), Exception);
    EXPECT_EQ(dialogs.openedDocuments.size(), 1);
}

// A link planted where the export goes is replaced, never written through:
// the file it points at stays as it was.
TEST_F(Workbooks, ExportNeverWritesThroughALink)
{
    // The link target is a plain file with known contents, so any write through the link would
    // show.
    report::ListRows rows({"CardNo", "Owner", "Rest", "Issued"}, {{"1", "Иванов", 1.0, QDate(2026, 1, 1)}});
    const QString victim = path(QStringLiteral("victim.txt"));
    {
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("untouched");
    }
    const QString planted = path(QStringLiteral("export.xlsx"));
    // planted sits exactly where the dialog will save.
    ASSERT_TRUE(QFile::link(victim, planted));
    ScriptedDialogs dialogs;
    dialogs.fileNames.push_back(planted);
    EXPECT_EQ(xlsx::exportWorkbook(path(QStringLiteral("template.xlsx")), rows, cardParameters()), planted);
    QFile f(victim);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("untouched"));
    // The export replaced the link with a regular file, which holds the data and has owner-only
    // mode.
    EXPECT_FALSE(QFileInfo(planted).isSymLink());
    EXPECT_EQ(value(dumpWorkbook(planted), "B4").toString(), u"Иванов");
    EXPECT_EQ(FileMode(planted), 0600);
}

TEST_F(Workbooks, ReaderTakesTheFirstSheetWithTypedCells)
{
    const QByteArray before = hashOf(path(QStringLiteral("source.xlsx")));
    // Reading leaves the source file's bytes unchanged.
    const xlsx::Sheet sheet = xlsx::readFirstSheet(path(QStringLiteral("source.xlsx")));
    EXPECT_EQ(hashOf(path(QStringLiteral("source.xlsx"))), before);
    EXPECT_EQ(sheet.name, u"Карты");
    // Row and column numbers count from 1. rowCount() is 12 even though row 11 is empty, because
    // row 12 still holds a cell.
    EXPECT_EQ(sheet.rowCount(), 12);
    EXPECT_EQ(sheet.cell(1, 1), QVariant(QStringLiteral("Импорт карт")));
    EXPECT_EQ(sheet.cell(7, 2), QVariant(QStringLiteral("0012-AB")));
    EXPECT_EQ(sheet.cell(7, 3), QVariant(QStringLiteral("ООО \"Ромашка\"")));
    EXPECT_EQ(sheet.cell(8, 2), QVariant(123456789.0));
    // cellText prints 123456789.0 as a whole number, with no fraction or exponent.
    EXPECT_EQ(xlsx::cellText(sheet.cell(8, 2)), u"123456789");
    EXPECT_EQ(sheet.cell(8, 3), QVariant(12.75));
    EXPECT_EQ(sheet.cell(9, 2), QVariant(QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53))));
    EXPECT_EQ(sheet.cell(9, 3), QVariant(QDate(2026, 1, 2)));
    EXPECT_EQ(sheet.cell(10, 2), QVariant(true));
    EXPECT_FALSE(sheet.cell(10, 3).isValid());
    EXPECT_FALSE(sheet.cell(11, 1).isValid());
    EXPECT_EQ(sheet.cell(12, 4), QVariant(QStringLiteral("после пропуска")));
    // A cell far outside the sheet is invalid; reading it does not throw.
    EXPECT_FALSE(sheet.cell(99, 99).isValid());

    const xlsx::Sheet inlineSheet = xlsx::readFirstSheet(path(QStringLiteral("inline.xlsx")));
    // Inline strings are read too. A string made of several runs comes back as one joined text.
    EXPECT_EQ(inlineSheet.cell(1, 1), QVariant(QStringLiteral("строка в ячейке")));
    EXPECT_EQ(inlineSheet.cell(1, 2), QVariant(QStringLiteral("из частей")));
    EXPECT_EQ(inlineSheet.cell(2, 1), QVariant(-3.5));
    EXPECT_FALSE(inlineSheet.cell(2, 2).isValid());
    // For a formula cell the reader gives its stored result, here a text.
    EXPECT_EQ(inlineSheet.cell(2, 3), QVariant(QStringLiteral("формула")));
}

TEST_F(Workbooks, WorkbooksSavedByLibreOfficeReadTheSame)
{
    // The same source book, saved by LibreOffice once as .xls and once as .xlsx, must read as the
    // same typed cells as the original.
    for (const QString &format : {QStringLiteral("xls"), QStringLiteral("xlsx")}) {
        SCOPED_TRACE(format.toStdString());
        const QString outDir = path(QStringLiteral("lo_") + format);
        QDir().mkpath(outDir);
        QString log;
        const QString file = sofficeConvert(path(QStringLiteral("source.xlsx")), format, outDir, &log);
        ASSERT_FALSE(file.isEmpty()) << log.toStdString();
        const xlsx::Sheet sheet = xlsx::readFirstSheet(file);
        EXPECT_EQ(sheet.cell(7, 2), QVariant(QStringLiteral("0012-AB")));
        EXPECT_EQ(sheet.cell(7, 3), QVariant(QStringLiteral("ООО \"Ромашка\"")));
        EXPECT_EQ(sheet.cell(8, 2), QVariant(123456789.0));
        EXPECT_EQ(sheet.cell(8, 3), QVariant(12.75));
        EXPECT_EQ(sheet.cell(9, 2), QVariant(QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53))));
        EXPECT_EQ(sheet.cell(9, 3), QVariant(QDate(2026, 1, 2)));
        EXPECT_EQ(sheet.cell(10, 2), QVariant(true));
        EXPECT_FALSE(sheet.cell(10, 3).isValid());
        EXPECT_EQ(sheet.cell(12, 4), QVariant(QStringLiteral("после пропуска")));
        // Column 5 of row 1 is empty in both saved forms.
        EXPECT_FALSE(sheet.cell(1, 5).isValid());
    }
}

// A password-protected .xls is told from a damaged one, and neither is
// touched by the reading.
TEST_F(Workbooks, ProtectedAndDamagedWorkbooksEachHaveTheirMessage)
{
    // The .xls made by LibreOffice is the base for all three damaged copies.
    const QByteArray whole = sourceAsXls();
    ASSERT_FALSE(whole.isEmpty());
    const QByteArray locked = encryptedCopy(whole);
    ASSERT_FALSE(locked.isEmpty());
    // Same size, because encryptedCopy only rewrites bytes in place.
    ASSERT_EQ(locked.size(), whole.size());
    QByteArray scrambled = whole;
    // From offset 1536 on, every byte is XORed, which leaves the bytes before that offset as they
    // were.
    for (qsizetype k = 1536; k < scrambled.size(); ++k) scrambled[k] = char(scrambled[k] ^ 0x5A);
    const struct {
        const char *name;
        QByteArray content;
        const char *message;
    } cases[] = {
        {"locked.xls", locked, "защищена паролем"},
        {"halved.xls", whole.left(whole.size() / 2), "поврежден или не является книгой Excel"},
        {"scrambled.xls", scrambled, "поврежден или не является книгой Excel"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QString::fromUtf8(c.name));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.content);
        f.close();
        const QByteArray before = hashOf(file);
        try {
            xlsx::readFirstSheet(file);
            ADD_FAILURE() << "no error";
        } catch (const Exception &e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message))) << e.message().toStdString();
            // A damaged file's message must not mention a password, so the two kinds of failure
            // stay apart.
            EXPECT_FALSE(c.message != std::string_view("защищена паролем") &&
                         e.message().contains(QStringLiteral("паролем")));
        }
        // A failed read leaves the file's bytes unchanged too.
        EXPECT_EQ(hashOf(file), before);
    }
}

TEST_F(Workbooks, BadFilesGiveAClearError)
{
    QFile source(path(QStringLiteral("source.xlsx")));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray whole = source.readAll();
    // An encrypted Open XML book: a compound file with the encryption's
    // description and the scrambled package, and no workbook stream.
    const QByteArray encrypted = testsupport::compoundFile(
        {{QStringLiteral("EncryptionInfo"), QByteArray("\x04\x00\x04\x00\x40\x00\x00\x00", 8)},
         {QStringLiteral("EncryptedPackage"), QByteArray(6000, '\x5A')}});
    struct Case {
        QString name;
        QByteArray content;
        QString message;
    };
    const Case cases[] = {
        {"truncated.xlsx", whole.left(whole.size() / 2), "поврежден или не является книгой Excel"},
        {"text.xlsx", "Номер;Владелец\n1;Иванов\n", "поврежден или не является книгой Excel"},
        {"empty.xls", QByteArray(), "поврежден или не является книгой Excel"},
        {"locked.xlsx", encrypted, "защищена паролем"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        QFile f(path(c.name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.content);
        f.close();
        try {
            xlsx::readFirstSheet(path(c.name));
            ADD_FAILURE() << "no error";
        } catch (const Exception &e) {
            EXPECT_TRUE(e.message().contains(c.message)) << e.message().toStdString();
            // Every message names the file it is about.
            EXPECT_TRUE(e.message().contains(c.name)) << e.message().toStdString();
        }
    }
    EXPECT_THROW(xlsx::readFirstSheet(path(QStringLiteral("missing.xlsx"))), Exception);
}

// Nothing is sized by what a file claims: .xls sheets whose DIMENSION
// records claim whole sheets (or more rows than a sheet has) are read as
// the cells they hold; a package part that unpacks squeezed like a zip bomb
// is refused; an .xls whose texts once overran the reader's buffers says
// what is wrong with it.
TEST_F(Workbooks, ClaimsSizeNothing)
{
    const QByteArray whole = sourceAsXls();
    ASSERT_FALSE(whole.isEmpty());
    // BIFF8 DIMENSION records: first row, last row + 1 (32 bits), first
    // column, last column + 1, reserved.
    const QByteArray dimension("\x00\x02\x0e\x00", 4);
    // Each match of the DIMENSION pattern is patched. After the 4-byte record header, the 32-bit
    // last-row field starts at offset 8 and is written as two words, low first; the last-column
    // word is at offset 14. For 4000000000 (0xEE6B2800) that gives 0x2800, then 0xEE6B. A copy is
    // returned only if at least one record was found.
    auto claiming = [&](quint32 rows, quint16 columns) {
        QByteArray b = whole;
        int patched = 0;
        for (qsizetype at = b.indexOf(dimension); at >= 0; at = b.indexOf(dimension, at + 1)) {
            putWord(b, at + 8, quint16(rows & 0xFFFF));
            putWord(b, at + 10, quint16(rows >> 16));
            putWord(b, at + 14, columns);
            ++patched;
        }
        return patched > 0 ? b : QByteArray();
    };
    for (const auto &[name, content] :
         {std::pair{"claims.xls", claiming(65536, 256)}, std::pair{"tall.xls", claiming(4000000000u, 60000)}}) {
        SCOPED_TRACE(name);
        ASSERT_FALSE(content.isEmpty());
        const QString file = path(QString::fromUtf8(name));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        const xlsx::Sheet sheet = xlsx::readFirstSheet(file);
        EXPECT_EQ(sheet.cell(7, 2), QVariant(QStringLiteral("0012-AB")));
        // Whatever the DIMENSION records claim, the sheet still has its 12 real rows.
        EXPECT_EQ(sheet.rowCount(), 12);
    }

    // A single inline string padded with 20 MiB of spaces. Packed, it shrinks by far more than the
    // 200-times limit named in the message the test expects.
    QByteArray sheets(20 * 1024 * 1024, ' ');
    sheets.prepend("<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>x");
    sheets.append("</t></is></c></row></sheetData></worksheet>");
    const QString squeezed = path(QStringLiteral("squeezed.xlsx"));
    testsupport::writeOneSheetXlsx(squeezed, sheets);
    const QString damagedTexts = QStringLiteral(REPORT_FIXTURES "/damaged_texts.xls");
    // Each case must throw with its own message, and that message must name the file.
    for (const auto &[file, message] :
         {std::pair{squeezed, "часть книги «xl/worksheets/sheet1.xml» сжата более чем в 200 раз"},
          std::pair{damagedTexts,
                    "поврежден или не является книгой Excel: ячейка B7 ссылается на строку «0», "
                    "которой нет"}}) {
        SCOPED_TRACE(file.toStdString());
        try {
            xlsx::readFirstSheet(file);
            ADD_FAILURE() << "no error";
        } catch (const Exception &e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(message))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(file)) << e.message().toStdString();
        }
    }
}

namespace {

// A sheet of the given columns (widths in the sheet's characters).
QDomDocument SheetOf(const QString &cols)
{
    // A minimal worksheet. Row 1 holds A1 and F1, so the used range spans six columns. The page
    // margins are already in place, so the page set-up has its neighbours in the places the format
    // orders.
    QDomDocument doc;
    doc.setContent(
        QStringLiteral(R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
                       R"(<sheetPr><outlinePr summaryBelow="1"/></sheetPr><cols>%1</cols><sheetData>)"
                       R"(<row r="1"><c r="A1"/><c r="F1"/></row></sheetData>)"
                       R"(<pageMargins left="0.75" right="0.75" top="1" bottom="1" header="0.5" footer="0.5"/>)"
                       R"(</worksheet>)")
            .arg(cols));
    return doc;
}

}  // namespace

// A narrow table fills a portrait page, fitted to its width, its title
// row (the one above the data) repeated on every printed page.
TEST_F(Workbooks, FillSetsUpThePrintedPage)
{
    report::ListRows rows({"CardNo", "Owner", "Rest", "Issued"}, {{"0012", "Ромашка", 1.5, QVariant()}});
    const QString out = path(QStringLiteral("print_out.xlsx"));
    xlsx::fillTemplate(path(QStringLiteral("template.xlsx")), rows, cardParameters(), out);
    const auto parts = xlsx::ooxml::readZip(out);
    const QString sheet = QString::fromUtf8(parts.value(QStringLiteral("xl/worksheets/sheet1.xml")));
    // The first pageSetup element, with its attributes, is checked as text.
    const QRegularExpressionMatch setup = QRegularExpression(QStringLiteral("<pageSetup [^>]*>")).match(sheet);
    ASSERT_TRUE(setup.hasMatch()) << sheet.toStdString();
    for (const char *attribute : {R"(orientation="portrait")", R"(fitToWidth="1")", R"(fitToHeight="0")"})
        EXPECT_TRUE(setup.captured().contains(QLatin1String(attribute))) << setup.captured().toStdString();
    // The page set-up comes after the margins, as the format orders them.
    EXPECT_LT(sheet.indexOf(QStringLiteral("<pageMargins")), sheet.indexOf(QStringLiteral("<pageSetup")));
    // fitToPage on the sheet's properties makes the fitToWidth and fitToHeight attributes take
    // effect.
    EXPECT_TRUE(sheet.contains(QRegularExpression(QStringLiteral(R"(<pageSetUpPr[^>]*fitToPage="1")"))));
    const QString workbook = QString::fromUtf8(parts.value(QStringLiteral("xl/workbook.xml")));
    // The attributes in either order: the document's writer keeps none.
    EXPECT_TRUE(workbook.contains(QRegularExpression(
        QStringLiteral(R"(<definedName (?=[^>]*name="_xlnm.Print_Titles")(?=[^>]*localSheetId="0")[^>]*>)"
                       R"('Выгрузка'!\$3:\$3</definedName>)"))))
        << workbook.toStdString();
    // openpyxl still reads the book and its data.
    EXPECT_EQ(value(dumpWorkbook(out), "A4").toString(), u"0012");
}

// Columns wider than a portrait page turn it; the lines a title takes
// grow with its length and shrink with its column's width.
TEST_F(Workbooks, WideSheetsTurnAndWrappedTitlesCountTheirLines)
{
    // Six visible columns of width 12, 72 in all, fit a portrait page. Six of width 20, 120 in
    // all, do not and turn the page. With four of those hidden, only 40 remain and the page stays
    // portrait.
    struct Case {
        QString cols;
        const char *orientation;
    } cases[] = {
        {QStringLiteral(R"(<col min="1" max="6" width="12" customWidth="1"/>)"), "portrait"},
        {QStringLiteral(R"(<col min="1" max="6" width="20" customWidth="1"/>)"), "landscape"},
        // Hidden columns take no room on paper.
        {QStringLiteral(R"(<col min="1" max="4" width="20" customWidth="1" hidden="1"/>)"
                        R"(<col min="5" max="6" width="20" customWidth="1"/>)"),
         "portrait"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cols.toStdString());
        QDomDocument doc = SheetOf(c.cols);
        // setUpPage works on the DOM in place, adding pageSetup and pageSetUpPr to it.
        xlsx::SheetPrint::setUpPage(doc);
        const QDomElement setup = doc.documentElement().firstChildElement(QStringLiteral("pageSetup"));
        EXPECT_EQ(setup.attribute(QStringLiteral("orientation")), QLatin1String(c.orientation));
        EXPECT_EQ(doc.documentElement()
                      .firstChildElement(QStringLiteral("sheetPr"))
                      .firstChildElement(QStringLiteral("pageSetUpPr"))
                      .attribute(QStringLiteral("fitToPage")),
                  QStringLiteral("1"));
    }
    // The styles come from a shipped template, so the title style index below refers to its
    // styles.xml.
    const auto styles = xlsx::ooxml::readZip(QStringLiteral(SOURCE_DIR "/data/perspectives/RU/default/cards.xlsx"))
                            .value(QStringLiteral("xl/styles.xml"));
    xlsx::SheetPrint print(styles);
    const int title = 4;  // the bold, wrapping title style of the shipped templates
    const QString name = QStringLiteral("Заправлено, л А-98 Премиум Евро-5");
    // The arguments are the text, the style index and the column width. A short word fits in one
    // line, and an explicit line break makes two lines in a wide enough column.
    EXPECT_EQ(print.linesOf(QStringLiteral("Карта"), title, 13), 1);
    EXPECT_EQ(print.linesOf(QStringLiteral("Карта\nОрганизация"), title, 28), 2);
    EXPECT_GE(print.linesOf(name, title, 13), 3);
    EXPECT_EQ(print.linesOf(name, title, 80), 1);
    // A wider column needs fewer lines for the same title.
    EXPECT_LT(print.linesOf(name, title, 25), print.linesOf(name, title, 13));
    // Three lines of the title style need more than three times 13 in height, and the height grows
    // with the number of lines.
    EXPECT_GT(print.rowHeightFor(title, 3), 3 * 13.0);
    EXPECT_GT(print.rowHeightFor(title, 3), print.rowHeightFor(title, 2));
}
