#include "platform/xlsx/workbook.h"

#include "platform/base/exception.h"
#include "platform/ooxml/ooxml.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <freexl.h>

#include <cmath>

namespace xlsx {

namespace {

QString shown(const QString &path) { return QDir::toNativeSeparators(path); }

[[noreturn]] void damaged(const QString &path)
{
    throw Exception(QStringLiteral("Файл %1 поврежден или не является книгой Excel").arg(shown(path)));
}

[[noreturn]] void protectedFile(const QString &path)
{
    throw Exception(QStringLiteral("Книга %1 защищена паролем: снимите пароль и сохраните книгу").arg(shown(path)));
}

quint16 word(const QByteArray &b, qsizetype at) { return quint16(quint8(b[at])) | quint16(quint8(b[at + 1])) << 8; }

// Whether a BIFF workbook is encrypted: its globals' BOF record is followed
// by a FILEPASS record. The records' headers stay readable in an encrypted
// workbook, only their contents are scrambled, so the two headers are found
// in the compound file's bytes as they stand.
bool biffFilePass(const QByteArray &all)
{
    constexpr quint16 kBof = 0x0809, kFilePass = 0x002F, kGlobals = 0x0005;
    for (qsizetype at = all.indexOf("\x09\x08"); at >= 0 && at + 12 <= all.size();
         at = all.indexOf("\x09\x08", at + 1)) {
        const quint16 length = word(all, at + 2);
        if (word(all, at) != kBof || (length != 8 && length != 16)) continue;
        const quint16 version = word(all, at + 4), kind = word(all, at + 6);
        if ((version != 0x0500 && version != 0x0600) || kind != kGlobals) continue;
        const qsizetype next = at + 4 + length;
        return next + 2 <= all.size() && word(all, next) == kFilePass;
    }
    return false;
}

Sheet readXlsx(const QString &path)
{
    const auto entries = ooxml::readZip(path);
    if (!entries.contains(QStringLiteral("xl/workbook.xml"))) damaged(path);
    Sheet sheet;
    const QString sheetPath = ooxml::firstSheetPath(entries, &sheet.name);
    if (!entries.contains(sheetPath)) damaged(path);
    const bool base1904 = ooxml::uses1904Dates(entries.value(QStringLiteral("xl/workbook.xml")));
    const QStringList strings = ooxml::sharedStrings(entries.value(QStringLiteral("xl/sharedStrings.xml")));
    const QVector<bool> dates = ooxml::dateStyles(entries.value(QStringLiteral("xl/styles.xml")));

    QXmlStreamReader xml(entries.value(sheetPath));
    int row = 0, nextColumn = 1;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (xml.name() == u"row") {
            const int r = xml.attributes().value(QLatin1StringView("r")).toInt();
            row = r > 0 ? r : row + 1;
            nextColumn = 1;
            continue;
        }
        if (xml.name() != u"c") continue;
        int column = nextColumn, refRow = row;
        const QString ref = xml.attributes().value(QLatin1StringView("r")).toString();
        if (!ref.isEmpty() && !ooxml::parseCellRef(ref, &column, &refRow)) damaged(path);
        if (!ref.isEmpty()) row = refRow;
        nextColumn = column + 1;
        const QString type = xml.attributes().value(QLatin1StringView("t")).toString();
        const int style = xml.attributes().value(QLatin1StringView("s")).toInt();
        QString v, inlineText;
        bool hasInline = false;
        while (xml.readNextStartElement()) {
            if (xml.name() == u"v")
                v = xml.readElementText();
            else if (xml.name() == u"is") {
                hasInline = true;
                while (xml.readNextStartElement()) {
                    if (xml.name() == u"t")
                        inlineText += xml.readElementText();
                    else if (xml.name() == u"r") {
                        while (xml.readNextStartElement()) {
                            if (xml.name() == u"t")
                                inlineText += xml.readElementText();
                            else
                                xml.skipCurrentElement();
                        }
                    } else
                        xml.skipCurrentElement();
                }
            } else
                xml.skipCurrentElement();
        }
        QVariant value;
        if (type == u"inlineStr") {
            if (hasInline) value = inlineText;
        } else if (type == u"s") {
            bool ok = false;
            const int index = v.toInt(&ok);
            if (!ok || index < 0 || index >= strings.size()) damaged(path);
            value = strings[index];
        } else if (type == u"str" || type == u"e") {
            value = v;
        } else if (type == u"b") {
            value = v == u"1";
        } else if (type == u"d") {
            value = QDateTime::fromString(v, Qt::ISODateWithMs);
        } else if (!v.isEmpty()) {
            bool ok = false;
            const double number = v.toDouble(&ok);
            if (!ok) damaged(path);
            value = style >= 0 && style < dates.size() && dates[style] ? ooxml::fromSerial(number, base1904)
                                                                       : QVariant(number);
        }
        if (value.isValid()) sheet.set(row, column, value);
    }
    if (xml.hasError()) damaged(path);
    return sheet;
}

Sheet readXls(const QString &path)
{
    const void *handle = nullptr;
    const QByteArray name = QFile::encodeName(path);
    const int opened = freexl_open(name.constData(), &handle);
    // An encrypted workbook may open "without error" and give no handle.
    if (opened != FREEXL_OK || !handle) {
        if (handle) freexl_close(handle);
        damaged(path);
    }
    struct Closer {
        const void *h;
        ~Closer() { freexl_close(h); }
    } closer{handle};
    unsigned int password = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &password) == FREEXL_OK && password == FREEXL_BIFF_OBFUSCATED)
        protectedFile(path);
    if (freexl_select_active_worksheet(handle, 0) != FREEXL_OK) damaged(path);
    Sheet sheet;
    const char *sheetName = nullptr;
    if (freexl_get_worksheet_name(handle, 0, &sheetName) == FREEXL_OK && sheetName)
        sheet.name = QString::fromUtf8(sheetName);
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK) damaged(path);
    for (unsigned int r = 0; r < rows; ++r)
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue cell;
            if (freexl_get_cell_value(handle, r, c, &cell) != FREEXL_OK) damaged(path);
            QVariant value;
            switch (cell.type) {
            case FREEXL_CELL_INT: value = double(cell.value.int_value); break;
            case FREEXL_CELL_DOUBLE: value = cell.value.double_value; break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT: value = QString::fromUtf8(cell.value.text_value); break;
            case FREEXL_CELL_DATE:
                value = QDate::fromString(QString::fromLatin1(cell.value.text_value), Qt::ISODate);
                break;
            case FREEXL_CELL_DATETIME:
                value = QDateTime::fromString(QString::fromLatin1(cell.value.text_value),
                                              QStringLiteral("yyyy-MM-dd hh:mm:ss"));
                break;
            case FREEXL_CELL_TIME:
                value = QTime::fromString(QString::fromLatin1(cell.value.text_value), Qt::ISODate);
                break;
            default: break;
            }
            if (value.isValid()) sheet.set(int(r) + 1, int(c) + 1, value);
        }
    return sheet;
}

}  // namespace

QVariant Sheet::cell(int row, int column) const
{
    if (row < 1 || row > int(rows.size())) return {};
    const auto &r = rows[row - 1];
    return column >= 1 && column <= int(r.size()) ? r[column - 1] : QVariant();
}

void Sheet::set(int row, int column, const QVariant &value)
{
    if (int(rows.size()) < row) rows.resize(row);
    auto &r = rows[row - 1];
    if (int(r.size()) < column) r.resize(column);
    r[column - 1] = value;
}

Sheet readFirstSheet(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Не удалось открыть файл %1: %2").arg(shown(path), file.errorString()));
    const QByteArray head = file.read(8);
    if (head.startsWith("PK\x03\x04")) {
        file.close();
        return readXlsx(path);
    }
    if (head.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) {
        // A compound file holds either a BIFF workbook or an encrypted
        // Open XML one, which carries its package in "EncryptedPackage".
        const QByteArray all = head + file.readAll();
        file.close();
        static const QByteArray encrypted(reinterpret_cast<const char *>(u"EncryptedPackage"), 32);
        if (all.contains(encrypted) || biffFilePass(all)) protectedFile(path);
        return readXls(path);
    }
    damaged(path);
}

QString cellText(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Double: {
        const double d = value.toDouble();
        if (d == std::floor(d) && std::fabs(d) < 1e15) return QString::number(qint64(d));
        return QString::number(d, 'g', 15);
    }
    case QMetaType::QDate: return value.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::QDateTime: return value.toDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    case QMetaType::Bool: return value.toBool() ? QStringLiteral("ИСТИНА") : QStringLiteral("ЛОЖЬ");
    default: return value.toString();
    }
}

}  // namespace xlsx
