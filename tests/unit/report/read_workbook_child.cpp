// Reads the first sheet of the workbook named by its argument and exits:
// 0 when cells were read, 1 with the message on an error. The memory test
// runs it as a child to see the reader's own peak.
#include "platform/base/exception.h"
#include "platform/xlsx/workbook.h"

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) return 2;
    try {
        return xlsx::readFirstSheet(QString::fromLocal8Bit(argv[1])).cellCount() > 0 ? 0 : 3;
    } catch (const Exception &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
}
