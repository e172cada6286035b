// The .xls reader below the file: the compound file's sector chains, then
// the workbook stream's records, given whole or as the stream alone, so
// that the fuzzer reaches the records without building sector tables.
#include "platform/xlsx/biff.h"
#include "platform/xlsx/compoundfile.h"

#include <cstdint>

namespace {

void readCells(const QByteArray &stream)
{
    try {
        const xlsx::Sheet sheet = xlsx::biff::firstSheet(stream);
        for (int r = 1; r <= 12; ++r)
            for (int c = 1; c <= 4; ++c) (void)xlsx::cellText(sheet.cell(r, c));
        (void)xlsx::biff::firstSheet(stream, {2, 3}).rowCount();
    } catch (const xlsx::biff::Fault &) {}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray file = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const xlsx::biff::WorkbookStream stream = xlsx::biff::workbookStream(file);
    if (stream.error.isEmpty()) readCells(stream.records);
    readCells(file);
    return 0;
}
