#include "tests/support/workbookparts.h"

#include "platform/ooxml/ooxml.h"

#include <QMap>
#include <QtEndian>

#include <cstring>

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

QByteArray le64(double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    QByteArray b(8, '\0');
    qToLittleEndian(bits, b.data());
    return b;
}

QByteArray biffRecord(quint16 type, const QByteArray &data) { return le16(type) + le16(quint16(data.size())) + data; }

void writeOneSheetXlsx(const QString &path, const QByteArray &sheetXml, const QByteArray &sharedStringsXml)
{
    QMap<QString, QByteArray> parts{
        {QStringLiteral("[Content_Types].xml"), "<Types/>"},
        {QStringLiteral("xl/workbook.xml"),
         R"(<workbook xmlns:r="r"><sheets><sheet name="s" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
        {QStringLiteral("xl/_rels/workbook.xml.rels"),
         R"(<Relationships><Relationship Id="rId1" Target="worksheets/sheet1.xml"/></Relationships>)"},
        {QStringLiteral("xl/worksheets/sheet1.xml"), sheetXml}};
    if (!sharedStringsXml.isNull()) parts.insert(QStringLiteral("xl/sharedStrings.xml"), sharedStringsXml);
    xlsx::ooxml::writeZip(path, parts);
}

}  // namespace testsupport
