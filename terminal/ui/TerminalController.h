#pragma once

#include "terminal/ui/devicemanager.h"
#include "terminal/terminal.h"

// The status-bar indicator of one terminal, fed by the terminal's change and
// destroy events. A change only schedules a refresh: the state is read when
// the refresh runs, after the events queued before it.
class TTerminalController : public TDeviceController {
    Q_OBJECT
public:
    explicit TTerminalController(TTerminal *Terminal);
    // Detaches the listener when the terminal is still there.
    ~TTerminalController() override;

    void Update() override;

    TTerminal *Terminal;  // none once the terminal is destroyed
    TTerminalEvents Events;

private:
    void TerminalChange(TTerminal *Sender);
    void TerminalDestroy(TTerminal *Sender);
};
