/*
 * Helpers for workbook packages. readZip loads every part of a template through Package, and
 * writeZip writes a map of parts back with the content types first. The workbook and its
 * relationships are scanned with QXmlStreamReader to find the first sheet's part and whether dates
 * count from 1904. The shared strings and the styles are streamed into texts and a date flag for
 * each cell style. Cell references convert between text such as "BC12" and 1-based column and row
 * numbers within the sheet's bounds, and serial day numbers convert to and from QDate or QDateTime
 * counted from 1899-12-30.
 */
#include "platform/ooxml/ooxml.h"
#include "platform/ooxml/package.h"

#include "platform/base/datetime.h"
#include "platform/base/exception.h"

#include <QDir>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <cmath>

namespace xlsx::ooxml {

namespace {

constexpr int k1904Offset = 1462;  // days between the 1900 and 1904 systems

}  // namespace

QMap<QString, QByteArray> readZip(const QString &path)
{
    // Default PartLimits with the template file kind, so every part read here is held to the
    // unpacking ceilings; the map then keys the parts by name, whatever their order in the
    // archive.
    const Package package(path, {}, kTemplateFile);
    QMap<QString, QByteArray> entries;
    for (const QString &part : package.parts()) entries.insert(part, package.read(part));
    return entries;
}

void writeZip(const QString &path, const QMap<QString, QByteArray> &entries)
{
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        throw Exception(QStringLiteral("Не удалось создать файл %1").arg(QDir::toNativeSeparators(path)));
    // The content types come first, as spreadsheet programs expect.
    QStringList names = entries.keys();
    // removeAll then prepend puts the content types first wherever the map had them; when the map
    // lacks them, the contains check below skips the prepended name.
    names.removeAll(QStringLiteral("[Content_Types].xml"));
    names.prepend(QStringLiteral("[Content_Types].xml"));
    for (const QString &name : names) {
        if (!entries.contains(name)) continue;
        QuaZipFile file(&zip);
        // A short write counts as a failure just as a failed open does.
        if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(name)) ||
            file.write(entries.value(name)) != entries.value(name).size())
            throw Exception(QStringLiteral("Не удалось записать файл %1").arg(QDir::toNativeSeparators(path)));
        file.close();
    }
    zip.close();
    // The archive's closing records are written by close(), so errors there are only known after
    // it.
    if (zip.getZipError() != ZIP_OK)
        throw Exception(QStringLiteral("Не удалось записать файл %1").arg(QDir::toNativeSeparators(path)));
}

QString firstSheetPath(const QMap<QString, QByteArray> &entries, QString *sheetName)
{
    return firstSheetPath(entries.value(QStringLiteral("xl/workbook.xml")),
                          entries.value(QStringLiteral("xl/_rels/workbook.xml.rels")), sheetName);
}

// Takes the first sheet element, its name and its relationship id (matched on the local name "id",
// whatever its prefix), then finds the Relationship with that Id. A target starting with '/' is
// absolute in the package and loses the slash; any other is taken under "xl/", e.g.
// "worksheets/sheet2.xml" gives "xl/worksheets/sheet2.xml". With no sheet, no id or no matching
// relationship, the usual first-sheet path is returned.
QString firstSheetPath(const QByteArray &workbookXml, const QByteArray &workbookRels, QString *sheetName)
{
    QString relId;
    QXmlStreamReader wb(workbookXml);
    while (!wb.atEnd()) {
        if (wb.readNext() == QXmlStreamReader::StartElement && wb.name() == u"sheet") {
            if (sheetName) *sheetName = wb.attributes().value(QLatin1StringView("name")).toString();
            for (const auto &a : wb.attributes())
                if (a.name() == u"id") relId = a.value().toString();
            break;
        }
    }
    QXmlStreamReader rels(workbookRels);
    while (!relId.isEmpty() && !rels.atEnd()) {
        if (rels.readNext() == QXmlStreamReader::StartElement && rels.name() == u"Relationship" &&
            rels.attributes().value(QLatin1StringView("Id")) == relId) {
            QString target = rels.attributes().value(QLatin1StringView("Target")).toString();
            if (target.startsWith(u'/')) return target.mid(1);
            return QStringLiteral("xl/") + target;
        }
    }
    return QStringLiteral("xl/worksheets/sheet1.xml");
}

bool uses1904Dates(const QByteArray &workbookXml)
{
    QXmlStreamReader xml(workbookXml);
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"workbookPr") {
            // Only the first workbookPr counts; "1" or "true" mean 1904 dates, anything else or no
            // attribute means 1900.
            const auto v = xml.attributes().value(QLatin1StringView("date1904"));
            return v == u"1" || v == u"true";
        }
    return false;
}

QStringList sharedStrings(const QByteArray &xml)
{
    QStringList out;
    QXmlStreamReader r(xml);
    // No filter, so every text is taken; when a text is too long the list simply ends before it.
    readSharedStrings(r, nullptr, [&](qint64, QString &&text) { out << std::move(text); });
    return out;
}

// The index counts si elements from 0, and texts that are not wanted are still counted, so indices
// stay aligned with the cells. Characters are kept only inside t and outside rPh, so the runs of
// one rich text are joined and phonetic readings dropped. Counters rather than flags keep nested
// elements balanced.
qint64 readSharedStrings(QXmlStreamReader &r, const std::function<bool(qint64)> &wanted,
                         const std::function<void(qint64, QString &&)> &take)
{
    qint64 index = -1;
    QString current;
    bool keep = false;
    int phonetic = 0, inText = 0;
    while (!r.atEnd()) {
        switch (r.readNext()) {
        case QXmlStreamReader::StartElement:
            if (r.name() == u"si") {
                ++index;
                current.clear();
                keep = !wanted || wanted(index);
            } else if (r.name() == u"rPh")
                ++phonetic;
            else if (r.name() == u"t")
                ++inText;
            break;
        case QXmlStreamReader::Characters:
            // Only the texts asked for are kept, each within a cell's ceiling.
            if (keep && inText > 0 && phonetic == 0) {
                // The length is tested before appending, e.g. 32000 characters so far plus a chunk
                // of 800 makes 32800 and stops the reading at this index.
                if (current.size() + r.text().size() > kMaxCellText) return index;
                current += r.text();
            }
            break;
        case QXmlStreamReader::EndElement:
            if (r.name() == u"si") {
                if (keep) take(index, std::move(current));
                // Reset after the move so the next item starts empty, also when this one was
                // skipped.
                current = QString();
            } else if (r.name() == u"rPh")
                --phonetic;
            else if (r.name() == u"t")
                inText = qMax(0, inText - 1);
            break;
        default: break;
        }
    }
    return -1;
}

// Drops what is no date token: quoted literals, the character after '\', '_' or '*' (an escaped
// literal, a width placeholder, a fill character), and bracketed parts such as colours or
// conditions. What is left is lowercased and only its first section before ';' is judged. Any d,
// y, m, h or s left means a date or time, e.g. "[Red]dd/mm/yyyy" is judged on "dd/mm/yyyy", while
// "\"days\" 0" leaves " 0" and is no date.
bool isDateFormatCode(const QString &code)
{
    QString plain;
    bool quoted = false, bracket = false;
    for (int i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == u'"') {
            quoted = !quoted;
            continue;
        }
        if (quoted) continue;
        if (c == u'\\' || c == u'_' || c == u'*') {
            ++i;
            continue;
        }
        if (c == u'[') {
            bracket = true;
            continue;
        }
        if (c == u']') {
            bracket = false;
            continue;
        }
        if (!bracket) plain += c.toLower();
    }
    if (plain.contains(u';')) plain = plain.section(u';', 0, 0);
    if (plain == u"general") return false;
    return plain.contains(u'd') || plain.contains(u'y') || plain.contains(u'm') || plain.contains(u'h') ||
           plain.contains(u's');
}

// Each xf inside cellXfs adds one flag in order, so out[i] belongs to style index i; xf elements
// elsewhere, such as in cellStyleXfs, are ignored. A custom code is found only when its numFmt
// came earlier in the part, as the format's element order puts numFmts first. A missing numFmtId
// reads as 0.
QVector<bool> dateStyles(const QByteArray &stylesXml)
{
    QMap<int, QString> customFormats;
    QVector<bool> out;
    QXmlStreamReader r(stylesXml);
    bool inCellXfs = false;
    while (!r.atEnd()) {
        const auto token = r.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (r.name() == u"numFmt")
                customFormats.insert(r.attributes().value(QLatin1StringView("numFmtId")).toInt(),
                                     r.attributes().value(QLatin1StringView("formatCode")).toString());
            else if (r.name() == u"cellXfs")
                inCellXfs = true;
            else if (inCellXfs && r.name() == u"xf") {
                const int id = r.attributes().value(QLatin1StringView("numFmtId")).toInt();
                // A custom format with the same id overrides the built-in meaning.
                out << (customFormats.contains(id) ? isDateFormatCode(customFormats.value(id))
                                                   : isBuiltInDateFormat(id));
            }
        } else if (token == QXmlStreamReader::EndElement && r.name() == u"cellXfs") {
            inCellXfs = false;
        }
    }
    return out;
}

bool isBuiltInDateFormat(int id)
{
    return (id >= 14 && id <= 22) || (id >= 45 && id <= 47) || (id >= 27 && id <= 36) || (id >= 50 && id <= 58);
}

// Accepts optional '$' before the column and the row, one to three ASCII letters in either case,
// then decimal digits to the end. Letters count in base 26 from A=1, e.g. "BC" gives 2*26+3 = 55;
// three letters reach "ZZZ" = 18278, so kMaxColumns rejects anything past "XFD". A fourth letter
// ends the letter loop and then fails as no digit. The outputs are left untouched on failure.
bool parseCellRef(const QString &ref, int *column, int *row)
{
    int i = 0, col = 0, rw = 0;
    while (i < ref.size() && ref[i] == u'$') ++i;
    const int colStart = i;
    while (i < ref.size() && i - colStart < 3 && ref[i].unicode() < 128 && ref[i].isLetter())
        col = col * 26 + (ref[i++].toUpper().unicode() - 'A' + 1);
    if (i == colStart || col > kMaxColumns) return false;
    while (i < ref.size() && ref[i] == u'$') ++i;
    const int rowStart = i;
    // Digits past the sheet's last row stop the count before it can overflow.
    while (i < ref.size() && ref[i].unicode() < 128 && ref[i].isDigit() && rw <= kMaxRows)
        rw = rw * 10 + ref[i++].digitValue();
    // rw < 1 rejects row 0, as in "A0".
    if (i == rowStart || i != ref.size() || rw < 1 || rw > kMaxRows) return false;
    *column = col;
    *row = rw;
    return true;
}

bool parseRangeRef(const QString &ref, int *column1, int *row1, int *column2, int *row2)
{
    // A text without ':' gives an empty second half, which fails; anything after a second ':' is
    // ignored.
    return parseCellRef(ref.section(u':', 0, 0), column1, row1) && parseCellRef(ref.section(u':', 1, 1), column2, row2);
}

QString columnName(int column)
{
    QString name;
    // Subtracting 1 before each step makes Z the last digit rather than a zero, e.g. 55: (55-1)%26
    // = 2 gives C, then (55-1)/26 = 2 gives B, so "BC". Zero or a negative column gives an empty
    // name.
    for (int c = column; c > 0; c = (c - 1) / 26) name.prepend(QChar(u'A' + (c - 1) % 26));
    return name;
}

QString cellRef(int column, int row) { return columnName(column) + QString::number(row); }

QString cellTextTooLong(int column, int row)
{
    return QStringLiteral("в ячейке %1 текст длиннее %2 знаков").arg(cellRef(column, row)).arg(kMaxCellText);
}

bool isNumber(const QVariant &value)
{
    // Decided on the stored type alone, so a numeric string, a bool or any type not listed gives
    // false.
    switch (value.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Short: return true;
    default: return false;
    }
}

double toSerial(const QDateTime &moment, bool base1904)
{
    // The 1904 serial of the same moment is k1904Offset days smaller.
    return datetime::toDayCount(moment) - (base1904 ? k1904Offset : 0);
}

QVariant fromSerial(double serial, bool base1904)
{
    // Past the years spreadsheets can show (9999) a serial is no date.
    if (!std::isfinite(serial) || serial < -k1904Offset || serial > 2958466.0) return serial;
    // The serial is moved into the 1900 system, where day 0 is 1899-12-30.
    const double days = serial + (base1904 ? k1904Offset : 0);
    // Whole days give a plain QDate, so date-only cells carry no time.
    if (days == std::floor(days)) return QDate(1899, 12, 30).addDays(qint64(days));
    // The fraction of a day is rounded to milliseconds, e.g. 0.5 gives 12:00; a fraction just
    // under one day can round to 86400000 ms, which addMSecs carries into the next day.
    const qint64 ms = std::llround((days - std::floor(days)) * 86400000.0);
    return QDateTime(QDate(1899, 12, 30).addDays(qint64(std::floor(days))), QTime(0, 0)).addMSecs(ms);
}

}  // namespace xlsx::ooxml
