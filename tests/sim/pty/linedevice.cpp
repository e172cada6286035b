/*
 * Buffers the program's bytes, answers each line once its LF arrives, and forgets the unfinished
 * tail when the line is cut.
 */
#include "tests/sim/pty/linedevice.h"

namespace sim {

void LineDevice::received(const QByteArray &bytes, Link &link)
{
    pending_ += bytes;
    qsizetype end;
    while ((end = pending_.indexOf('\n')) >= 0) {
        const QByteArray line = pending_.left(end);
        pending_.remove(0, end + 1);
        link.send(answer(line) + '\n');
    }
}

void LineDevice::lineDropped() { pending_.clear(); }

}  // namespace sim
