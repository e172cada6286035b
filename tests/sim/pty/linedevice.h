#pragma once

#include "tests/sim/pty/ptyline.h"

#include <QByteArray>

namespace sim {

// A simulated device that talks in lines ending with LF: each whole line the
// program sends is answered with one line. Partial input waits for the rest
// and is dropped with the line.
class LineDevice : public Device {
public:
    void received(const QByteArray &bytes, Link &link) override;
    void lineDropped() override;

protected:
    // The answer to one line, without its LF.
    virtual QByteArray answer(const QByteArray &line) = 0;

private:
    QByteArray pending_;
};

}  // namespace sim
