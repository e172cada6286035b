// The workbook reader as the card import calls it, on a whole file (.xlsx
// or .xls, told by its first bytes) or, so that the fuzzer reaches the XML
// that a zip's check values would otherwise guard, on a worksheet or a
// shared strings table wrapped into a package here. The first byte picks
// which. Only the program's own Exception may leave; a crash, a leak or
// memory past the run's limit is a finding.
#include "platform/base/exception.h"
#include "platform/xlsx/workbook.h"
#include "tests/fuzz/readers/scratchfile.h"
#include "tests/support/workbookparts.h"

#include <cstdint>

namespace {

// Cells that name the first shared strings, as a card list would.
const char *kSheetOfShared =
    R"(<worksheet><sheetData><row r="7"><c r="B7" t="s"><v>0</v></c><c r="C7" t="s"><v>1</v></c></row>)"
    R"(<row r="8"><c r="B8" t="s"><v>2</v></c><c r="C8" s="1"><v>45000.5</v></c></row></sheetData></worksheet>)";

QString package(const QByteArray &sheet, const QByteArray &strings)
{
    const QString path = scratchFile({}, QStringLiteral("wrapped.xlsx"));
    testsupport::writeOneSheetXlsx(path, sheet, strings);
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) return 0;
    const QByteArray body(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    try {
        QString path;
        switch (data[0] % 3) {
        case 0: path = scratchFile(body, QStringLiteral("book")); break;
        case 1: path = package(body, QByteArray()); break;
        default: path = package(kSheetOfShared, body); break;
        }
        const xlsx::Sheet all = xlsx::readFirstSheet(path);
        for (int r = 1; r <= 12; ++r)
            for (int c = 1; c <= 4; ++c) (void)xlsx::cellText(all.cell(r, c));
        (void)all.rowCount();
        const xlsx::Sheet cards = xlsx::readFirstSheet(path, {2, 3});
        (void)cards.formulaWithoutValue(7, 2);
    } catch (const Exception &) {}
    return 0;
}
