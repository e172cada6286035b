// The Office Open XML package: its zip directory, every part unpacked
// within the ceilings, and the small parts' readers (workbook, relations,
// styles, shared strings) on what comes out, plus cell references.
#include "platform/base/exception.h"
#include "platform/ooxml/ooxml.h"
#include "platform/ooxml/package.h"

#include <QBuffer>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    try {
        const xlsx::ooxml::Package package(&buffer, QStringLiteral("fuzz.xlsx"));
        for (const QString &part : package.parts()) {
            int column = 0, row = 0;
            (void)xlsx::ooxml::parseCellRef(part, &column, &row);
            try {
                const QByteArray content = package.read(part);
                (void)xlsx::ooxml::firstSheetPath(content, content);
                (void)xlsx::ooxml::uses1904Dates(content);
                (void)xlsx::ooxml::dateStyles(content);
                (void)xlsx::ooxml::sharedStrings(content);
            } catch (const Exception &) {}
        }
    } catch (const Exception &) {}
    int column = 0, row = 0;
    if (xlsx::ooxml::parseCellRef(QString::fromLatin1(bytes.left(32)), &column, &row))
        (void)xlsx::ooxml::cellRef(column, row);
    return 0;
}
