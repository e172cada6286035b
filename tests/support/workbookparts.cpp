/*
 * Builds workbook bytes by hand: little-endian fields, BIFF records, compound files, and .xlsx
 * parts zipped by xlsx::ooxml::writeZip. compoundFile first pads the streams and sizes the FAT and
 * DIFAT. It then numbers the sectors in the order they are written, and only then builds the
 * directory and header that point at them.
 */
#include "tests/support/workbookparts.h"

#include "platform/ooxml/ooxml.h"

#include <QMap>
#include <QtEndian>

#include <cstring>
#include <vector>

namespace testsupport {

QByteArray le16(quint16 value)
{
    QByteArray b(2, '\0');
    qToLittleEndian(value, b.data());
    return b;
}

QByteArray le32(quint32 value)
{
    QByteArray b(4, '\0');
    qToLittleEndian(value, b.data());
    return b;
}

// The double's bit pattern is copied into an integer, so the eight bytes are its IEEE value in
// little-endian order.
QByteArray le64(double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    QByteArray b(8, '\0');
    qToLittleEndian(bits, b.data());
    return b;
}

QByteArray biffRecord(quint16 type, const QByteArray &data) { return le16(type) + le16(quint16(data.size())) + data; }

QByteArray compoundFile(const QList<QPair<QString, QByteArray>> &streams,
                        const QList<QPair<QString, QByteArray>> &unlinked)
{
    constexpr int kSector = 512, kPerSector = kSector / 4, kHeaderDifat = 109;
    constexpr quint32 kFree = 0xFFFFFFFF, kEnd = 0xFFFFFFFE, kFatSector = 0xFFFFFFFD, kDifatSector = 0xFFFFFFFC;
    const QList<QPair<QString, QByteArray>> all = streams + unlinked;
    QList<QByteArray> bodies;
    for (const auto &s : all) {
        // Each body is padded to 4096 bytes and then rounded up to whole sectors; 5000 bytes
        // becomes 5120, which is ten sectors.
        QByteArray body = s.second.size() < 4096 ? s.second + QByteArray(4096 - s.second.size(), '\0') : s.second;
        body += QByteArray((kSector - body.size() % kSector) % kSector, '\0');
        bodies << body;
    }
    // Sectors: the FAT, the DIFAT that lists the FAT sectors past the
    // header's 109, the directory (four entries a sector), the streams.
    const int dirSectors = int(all.size() + 1 + 3) / 4;
    qint64 dataSectors = 0;
    for (const QByteArray &b : bodies) dataSectors += b.size() / kSector;
    int fatSectors = 1, difatSectors = 0;
    // The FAT grows until it has one entry per sector, its own and the DIFAT's included. One
    // 100-byte stream needs 8 data sectors, 1 directory sector and 1 FAT sector; one FAT sector's
    // 128 entries cover those 10.
    for (;;) {
        // Each DIFAT sector lists 127 FAT sectors and chains to the next in its last slot. For 110
        // FAT sectors, (1 + 126) / 127 = 1.
        difatSectors = fatSectors > kHeaderDifat ? (fatSectors - kHeaderDifat + kPerSector - 2) / (kPerSector - 1) : 0;
        if (qint64(fatSectors) * kPerSector >= fatSectors + difatSectors + dirSectors + dataSectors) break;
        ++fatSectors;
    }

    // Sectors are numbered in file order: the FAT sectors from 0, then the DIFAT, the directory
    // and the streams, just as out is assembled.
    std::vector<quint32> fat(size_t(fatSectors) * kPerSector, kFree);
    quint32 next = 0;
    auto chain = [&](qint64 count) {
        const quint32 first = next;
        for (qint64 i = 0; i < count; ++i, ++next) fat[next] = i + 1 < count ? next + 1 : kEnd;
        return first;
    };
    for (int i = 0; i < fatSectors; ++i) fat[next++] = kFatSector;
    const quint32 difatStart = next;
    for (int i = 0; i < difatSectors; ++i) fat[next++] = kDifatSector;
    const quint32 dirStart = chain(dirSectors);
    std::vector<quint32> starts;
    for (const QByteArray &b : bodies) starts.push_back(chain(b.size() / kSector));

    auto entry = [&](const QString &name, quint8 type, quint32 child, quint32 right, quint32 start, quint32 size) {
        QByteArray e(128, '\0');
        for (qsizetype i = 0; i < name.size(); ++i) e.replace(2 * i, 2, le16(name[i].unicode()));
        e.replace(0x40, 2, le16(quint16(2 * (name.size() + 1))));
        e[0x42] = char(type);
        e[0x43] = 1;  // black
        e.replace(0x44, 4, le32(kFree));
        e.replace(0x48, 4, le32(right));
        e.replace(0x4C, 4, le32(child));
        e.replace(0x74, 4, le32(start));
        e.replace(0x78, 4, le32(size));
        return e;
    };
    // The root's child is the first stream; each stream's right sibling
    // is the next one. The unlinked ones are in the directory, in no tree.
    QByteArray directory = entry(QStringLiteral("Root Entry"), 5, streams.isEmpty() ? kFree : 1, kFree, kEnd, 0);
    // Stream i sits at directory index i + 1. Linked streams point to i + 2 as their right
    // sibling; the last linked stream and the unlinked ones point to none.
    for (qsizetype i = 0; i < all.size(); ++i)
        directory += entry(all[i].first, 2, kFree, i + 1 < streams.size() ? quint32(i + 2) : kFree, starts[size_t(i)],
                           quint32(bodies[i].size()));
    directory += QByteArray(dirSectors * kSector - directory.size(), '\0');

    // The header holds the version 3 layout with sector shifts 9 and 6 (512- and 64-byte sectors),
    // the FAT count, the directory start, a 4096-byte mini-stream cutoff, no mini FAT, and the
    // DIFAT chain.
    QByteArray header = QByteArray::fromHex("d0cf11e0a1b11ae1") + QByteArray(16, '\0') + le16(0x3E) + le16(3) +
                        le16(0xFFFE) + le16(9) + le16(6) + QByteArray(6, '\0') + le32(0) + le32(quint32(fatSectors)) +
                        le32(dirStart) + le32(0) + le32(4096) + le32(kEnd) + le32(0) +
                        le32(difatSectors > 0 ? difatStart : kEnd) + le32(quint32(difatSectors));
    // FAT sectors come first in the file, so their sector numbers equal their FAT indices.
    for (int i = 0; i < kHeaderDifat; ++i) header += le32(i < fatSectors ? quint32(i) : kFree);
    QByteArray difat;
    for (int d = 0; d < difatSectors; ++d) {
        for (int i = 0; i < kPerSector - 1; ++i) {
            const int fatIndex = kHeaderDifat + d * (kPerSector - 1) + i;
            difat += le32(fatIndex < fatSectors ? quint32(fatIndex) : kFree);
        }
        difat += le32(d + 1 < difatSectors ? difatStart + quint32(d) + 1 : kEnd);
    }
    QByteArray out;
    out.reserve(header.size() + qsizetype(fat.size()) * 4 + difat.size() + directory.size() + dataSectors * kSector);
    out += header;
    for (const quint32 f : fat) out += le32(f);
    out += difat + directory;
    for (const QByteArray &b : bodies) out += b;
    return out;
}

void writeOneSheetXlsx(const QString &path, const QByteArray &sheetXml, const QByteArray &sharedStringsXml)
{
    QMap<QString, QByteArray> parts{
        {QStringLiteral("[Content_Types].xml"), "<Types/>"},
        {QStringLiteral("xl/workbook.xml"),
         R"(<workbook xmlns:r="r"><sheets><sheet name="s" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
        {QStringLiteral("xl/_rels/workbook.xml.rels"),
         R"(<Relationships><Relationship Id="rId1" Target="worksheets/sheet1.xml"/></Relationships>)"},
        {QStringLiteral("xl/worksheets/sheet1.xml"), sheetXml}};
    // A null array leaves the part out, while an empty non-null one writes an empty part.
    if (!sharedStringsXml.isNull()) parts.insert(QStringLiteral("xl/sharedStrings.xml"), sharedStringsXml);
    xlsx::ooxml::writeZip(path, parts);
}

// Inline strings need no shared-strings part. The escaping covers XML's special characters, and
// preserve keeps outer blanks. A row whose texts are all empty is still written, as an empty
// element.
QByteArray textSheetXml(const QList<QStringList> &rows, int firstRow, int firstColumn)
{
    QByteArray xml = "<worksheet><sheetData>";
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const int row = firstRow + int(i);
        xml += "<row r=\"" + QByteArray::number(row) + "\">";
        for (qsizetype c = 0; c < rows[i].size(); ++c) {
            const QString &text = rows[i][c];
            if (text.isEmpty()) continue;
            xml += "<c r=\"" + xlsx::ooxml::cellRef(firstColumn + int(c), row).toLatin1() +
                   "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">" + text.toHtmlEscaped().toUtf8() +
                   "</t></is></c>";
        }
        xml += "</row>";
    }
    return xml + "</sheetData></worksheet>";
}

}  // namespace testsupport
