// Report templates: any bytes parsed into the template's model, which is
// written back and parsed again as the designer does.
#include "platform/base/exception.h"
#include "platform/report/templatexml.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        const report::ReportTemplate t = report::parseTemplate(bytes);
        (void)report::parseTemplate(report::serializeTemplate(t));
    } catch (const Exception &) {}
    return 0;
}
