// The survey of an .xls file made before the BIFF library reads it: the
// compound file's sector chains and the workbook stream's records.
#include "platform/xlsx/compoundfile.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray file = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    const QByteArray stream = xlsx::biff::workbookStream(file, &error);
    (void)xlsx::biff::survey(stream);
    // The records alone, as a stream that needs no compound file.
    (void)xlsx::biff::survey(file);
    return 0;
}
