/*
 * Reads the first worksheet of a workbook into a Sheet, choosing the reader by the file's first
 * bytes: readXlsx streams the package's sheet XML, and readXls hands the compound file's workbook
 * stream to the BIFF reader. Failures in either reader leave through damaged or protectedFile,
 * which throw Exception with a message naming the file. readXlsx fills the sheet in two passes.
 * Cells are stored as they come, and a shared-string cell only notes its index, which is resolved
 * afterwards by one streaming read of the shared strings part that keeps just the texts asked for.
 * cellText turns a read value into the text the import compares.
 */
#include "platform/xlsx/workbook.h"

#include "platform/base/exception.h"
#include "platform/ooxml/ooxml.h"
#include "platform/ooxml/package.h"
#include "platform/xlsx/biff.h"
#include "platform/xlsx/compoundfile.h"
#include "platform/xlsx/sharedtexts.h"

#include <QDir>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>

namespace xlsx {

namespace {

// Paths in messages are shown with the platform's own separators.
QString shown(const QString &path) { return QDir::toNativeSeparators(path); }

[[noreturn]] void damaged(const QString &path, const QString &cause = {}, const QString &technical = {})
{
    throw Exception(ooxml::damagedMessage(path, cause, technical));
}

[[noreturn]] void protectedFile(const QString &path)
{
    throw Exception(QStringLiteral("Книга %1 защищена паролем: снимите пароль и сохраните книгу").arg(shown(path)));
}

QString refText(const QString &ref)
{
    // A reference is shown as it stands, but never at any length.
    return ref.size() > 24 ? ref.left(24) + QStringLiteral("…") : ref;
}

// The limits named in the message are the same constants the reference checks in readXlsx compare
// against.
QString outsideSheet(const QString &what)
{
    return QStringLiteral("%1 вне листа (строки 1–%2, столбцы A–%3)")
        .arg(what)
        .arg(ooxml::kMaxRows)
        .arg(ooxml::columnName(ooxml::kMaxColumns));
}

// Text of an element up to its end, or a null string past the ceiling of
// a cell (the rest of the element is then left unread).
QString boundedText(QXmlStreamReader &xml)
{
    QString text;
    // depth starts at 1 for the element already opened. Nested elements raise it, and only text
    // directly inside the element is collected, so the loop ends on the element's own end tag.
    for (int depth = 1; depth > 0 && !xml.atEnd();) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement: ++depth; break;
        case QXmlStreamReader::EndElement: --depth; break;
        case QXmlStreamReader::Characters:
            if (depth == 1) {
                // The check comes before appending, so the text never grows past kMaxCellText;
                // callers test the null return.
                if (text.size() + xml.text().size() > ooxml::kMaxCellText) return QString();
                text += xml.text();
            }
            break;
        default: break;
        }
    }
    // An element with no text leaves text null, so it becomes an empty non-null string and null
    // keeps meaning only that the text is too long.
    return text.isNull() ? QLatin1String("") : text;
}

Sheet readXlsx(const QString &path, std::unique_ptr<QIODevice> file, const QList<int> &columns)
{
    // The package takes ownership of the device. The workbook part must exist before anything else
    // is read.
    const ooxml::Package package(std::move(file), path);
    const QString workbookPart = QStringLiteral("xl/workbook.xml");
    if (!package.contains(workbookPart)) damaged(path, QStringLiteral("нет части книги «%1»").arg(workbookPart));
    const QByteArray workbookXml = package.read(workbookPart);
    Sheet sheet;
    // firstSheetPath finds the first sheet through the workbook relationships and also stores its
    // name into sheet.name.
    const QString sheetPath =
        ooxml::firstSheetPath(workbookXml, package.read(QStringLiteral("xl/_rels/workbook.xml.rels")), &sheet.name);
    if (!package.contains(sheetPath)) damaged(path, QStringLiteral("нет листа «%1»").arg(sheetPath));
    // The date system and the styles flagged as dates are needed below to turn serial numbers into
    // dates.
    const bool base1904 = ooxml::uses1904Dates(workbookXml);
    const QVector<bool> dates = ooxml::dateStyles(package.read(QStringLiteral("xl/styles.xml")));

    const auto stream = package.open(sheetPath);
    QXmlStreamReader xml(stream.get());
    // This is evaluated only on failure, so the line and error text are those at that moment.
    auto technical = [&] {
        return QStringLiteral("%1, строка %2: %3").arg(sheetPath).arg(xml.lineNumber()).arg(xml.errorString());
    };
    // row and nextColumn carry the position from one element to the next: a cell without an r
    // attribute takes the next column of the current row.
    qint64 row = 0;
    int nextColumn = 1;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (xml.name() == u"row") {
            // A row without its number follows the one before. Rows that
            // hold nothing may run past the sheet's end (as some writers
            // pad a sheet); only a cell put there is outside it.
            const QStringView r = xml.attributes().value(QLatin1StringView("r"));
            bool ok = true;
            // For example, a row without r after row 7 becomes row 8. Such a counted number is not
            // bounded here; it is checked only once a cell lands in it.
            row = r.isEmpty() ? row + 1 : r.toLongLong(&ok);
            if (!r.isEmpty() && (!ok || row < 1 || row > ooxml::kMaxRows))
                damaged(path, outsideSheet(QStringLiteral("строка «%1»").arg(refText(r.toString()))));
            nextColumn = 1;
            continue;
        }
        if (xml.name() != u"c") continue;
        // refRow starts as the current row, so a cell without r stays in it. A cell with r moves
        // row to its own row, and later unnumbered rows count on from there.
        int column = nextColumn, refRow = int(row);
        const QString ref = xml.attributes().value(QLatin1StringView("r")).toString();
        if (!ref.isEmpty()) {
            if (!ooxml::parseCellRef(ref, &column, &refRow))
                damaged(path, outsideSheet(QStringLiteral("ячейка «%1»").arg(refText(ref))));
            row = refRow;
        }
        // Unaddressed cells can pass the last column, because nextColumn grows by one per cell,
        // and counted rows can pass kMaxRows. Both cases are caught here with their own messages.
        if (row < 1 || column > ooxml::kMaxColumns) damaged(path, outsideSheet(QStringLiteral("ячейка без адреса")));
        if (row > ooxml::kMaxRows)
            damaged(path, outsideSheet(QStringLiteral("ячейка без адреса в строке %1 (у строк нет номеров в файле, "
                                                      "номер отсчитан по порядку)")
                                           .arg(row)));
        nextColumn = column + 1;
        // A column that is not asked for is skipped whole. nextColumn has already advanced, so the
        // following unaddressed cells keep their place.
        if (!columns.isEmpty() && !columns.contains(column)) {
            xml.skipCurrentElement();
            continue;
        }
        const QString type = xml.attributes().value(QLatin1StringView("t")).toString();
        // A missing s attribute gives style 0.
        const int style = xml.attributes().value(QLatin1StringView("s")).toInt();
        QString v, inlineText;
        bool hasValue = false, hasInline = false, hasFormula = false;
        // Among the cell's children, v holds the stored value, f marks a formula whose text is not
        // kept, and is holds inline text whose t runs are joined. Anything else is skipped.
        while (xml.readNextStartElement()) {
            if (xml.name() == u"v") {
                hasValue = true;
                v = boundedText(xml);
                if (v.isNull()) damaged(path, ooxml::cellTextTooLong(column, int(row)));
            } else if (xml.name() == u"f") {
                hasFormula = true;
                xml.skipCurrentElement();
            } else if (xml.name() == u"is") {
                hasInline = true;
                while (xml.readNextStartElement()) {
                    const auto addText = [&] {
                        const QString t = boundedText(xml);
                        if (t.isNull()) damaged(path, ooxml::cellTextTooLong(column, int(row)));
                        inlineText += t;
                    };
                    if (xml.name() == u"t")
                        addText();
                    else if (xml.name() == u"r") {
                        while (xml.readNextStartElement()) {
                            if (xml.name() == u"t")
                                addText();
                            else
                                xml.skipCurrentElement();
                        }
                    } else
                        xml.skipCurrentElement();
                    // The joined runs are checked as well, since each run alone may fit.
                    if (inlineText.size() > ooxml::kMaxCellText)
                        damaged(path, ooxml::cellTextTooLong(column, int(row)));
                }
            } else
                xml.skipCurrentElement();
        }
        // A reader error ends the loop; it is reported after the stream has been checked.
        if (xml.hasError()) break;
        QVariant value;
        // The value follows the type t. inlineStr is inline text and s is a shared index resolved
        // later. str and e are kept as text, b is true only for "1" and d is an ISO date-time. Any
        // other type is a number when v is not empty.
        if (type == u"inlineStr") {
            if (hasInline) value = inlineText;
        } else if (type == u"s") {
            bool ok = false;
            const qint64 index = v.toLongLong(&ok);
            // A negative or non-numeric shared index is reported as a missing shared text.
            if (!ok || index < 0) damaged(path, missingSharedText(int(row), column, refText(v)));
            sheet.setSharedText(int(row), column, index);
        } else if (type == u"str" || type == u"e") {
            value = v;
        } else if (type == u"b") {
            value = v == u"1";
        } else if (type == u"d") {
            value = QDateTime::fromString(v, Qt::ISODateWithMs);
        } else if (!v.isEmpty()) {
            bool ok = false;
            const double number = v.toDouble(&ok);
            if (!ok || !std::isfinite(number))
                damaged(path,
                        QStringLiteral("в ячейке %1 не число «%2»").arg(ooxml::cellRef(column, int(row)), refText(v)));
            // A number whose style is flagged in dates becomes a date in the workbook's date
            // system; a style index outside the table leaves it a number.
            value = style >= 0 && style < dates.size() && dates[style] ? ooxml::fromSerial(number, base1904)
                                                                       : QVariant(number);
        }
        // A formula cell with neither a cached value nor inline text is recorded apart from an
        // empty cell.
        if (value.isValid())
            sheet.set(int(row), column, value);
        else if (hasFormula && !hasValue && !hasInline)
            sheet.setFormulaWithoutValue(int(row), column);
    }
    stream->check();
    if (xml.hasError()) damaged(path, QStringLiteral("лист не читается"), technical());

    // Only the indices of kept cells are read. Both the filter and the slot lookup use binary
    // search over this list, so it must be sorted and free of repeats.
    const std::vector<qint64> wanted = sheet.sharedTextIndices();
    if (!wanted.empty()) {
        const QString part = QStringLiteral("xl/sharedStrings.xml");
        if (!package.contains(part)) damaged(path, QStringLiteral("нет части книги «%1»").arg(part));
        // Each slot starts as kNoText. A slot still holding it after the read is an index the part
        // did not contain, which resolveSharedTexts reports.
        std::vector<quint64> texts(wanted.size(), Sheet::kNoText);
        const auto strings = package.open(part);
        QXmlStreamReader sst(strings.get());
        // readSharedStrings returns the index of a text over the cell limit, or a negative value
        // when there is none.
        const qint64 longText = ooxml::readSharedStrings(
            sst, [&](qint64 i) { return std::binary_search(wanted.begin(), wanted.end(), i); },
            [&](qint64 i, QString &&text) {
                texts[size_t(std::lower_bound(wanted.begin(), wanted.end(), i) - wanted.begin())] =
                    sheet.keepText(text);
            });
        strings->check();
        if (longText >= 0) damaged(path, sharedTextTooLong(longText));
        if (sst.hasError())
            damaged(path, QStringLiteral("общие строки не читаются"),
                    QStringLiteral("%1, строка %2: %3").arg(part).arg(sst.lineNumber()).arg(sst.errorString()));
        const QString missing = sheet.resolveSharedTexts(wanted, texts);
        if (!missing.isEmpty()) damaged(path, missing);
    }
    return sheet;
}

Sheet readXls(const QString &path, std::unique_ptr<QIODevice> file, const QList<int> &columns)
{
    // The workbook stream is extracted first and the file is released at once. An encrypted
    // package means a password-protected workbook.
    const biff::WorkbookStream stream = biff::workbookStream(file.get());
    file.reset();
    if (stream.encryptedPackage) protectedFile(path);
    if (!stream.error.isEmpty()) damaged(path, QStringLiteral("составной файл не читается"), stream.error);
    // BIFF faults are turned into the same kinds of messages as on the .xlsx path; fault.encrypted
    // also means a password.
    try {
        return biff::firstSheet(stream.records, columns);
    } catch (const biff::Fault &fault) {
        if (fault.encrypted) protectedFile(path);
        damaged(path, fault.cause, fault.technical);
    }
}

}  // namespace

Sheet readFirstSheet(const QString &path, const QList<int> &columns, const std::atomic<bool> *cancel)
{
    std::unique_ptr<QIODevice> file = ooxml::openPackageFile(path, ooxml::kWorkbookFile, cancel);
    // Eight bytes decide the format: the zip signature goes to readXlsx after rewinding, and the
    // compound-file signature goes to readXls.
    const QByteArray head = file->read(8);
    if (head.startsWith("PK\x03\x04")) {
        file->seek(0);
        return readXlsx(path, std::move(file), columns);
    }
    // An .xls's workbook stream is read whole, sector by sector: the
    // opener's bound of a workbook (kWorkbookFile) keeps it within memory.
    if (head.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) return readXls(path, std::move(file), columns);
    // A read the cancel stopped is no damage to speak of.
    if (cancel && cancel->load()) throw Exception(file->errorString());
    // Anything else, including a file shorter than the signature, is reported as a damaged
    // workbook.
    damaged(path);
}

QString cellText(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Double: {
        const double d = value.toDouble();
        // A whole number below 1e15 is printed without decimals, so 42.0 gives "42". Other values
        // get up to 15 significant digits, so 0.1 stays "0.1".
        if (d == std::floor(d) && std::fabs(d) < 1e15) return QString::number(qint64(d));
        return QString::number(d, 'g', 15);
    }
    case QMetaType::QDate: return value.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::QDateTime: return value.toDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    // Booleans become the Russian words for true and false; other types use QVariant's own
    // conversion to text.
    case QMetaType::Bool: return value.toBool() ? QStringLiteral("ИСТИНА") : QStringLiteral("ЛОЖЬ");
    default: return value.toString();
    }
}

}  // namespace xlsx
