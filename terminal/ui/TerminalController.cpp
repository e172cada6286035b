#include "terminal/ui/TerminalController.h"

#include <QMetaObject>
#include <QStringList>

TTerminalController::TTerminalController(TTerminal *Terminal) : Terminal(Terminal)
{
    ImageIndex = ImageTerminal;
    Events.OnChange = [this](TTerminal *Sender) { TerminalChange(Sender); };
    Events.OnDestroy = [this](TTerminal *Sender) { TerminalDestroy(Sender); };
    if (Terminal) Terminal->AddEvents(&Events);
}

TTerminalController::~TTerminalController()
{
    if (Terminal) Terminal->RemoveEvents(&Events);
}

void TTerminalController::TerminalChange(TTerminal *)
{
    QMetaObject::invokeMethod(
        this, [this] { Update(); }, Qt::QueuedConnection);
}

void TTerminalController::TerminalDestroy(TTerminal *) { Terminal = nullptr; }

void TTerminalController::Update()
{
    if (!Terminal) return;
    // Another desk may have written a cut list whole, or cut one, since the
    // last look: the mark is read again whenever the indicator is drawn.
    Terminal->RefreshCutLists();
    if (!Terminal->Name.isEmpty())
        Caption = Terminal->Name;
    else if (!Terminal->SerialNo.isEmpty())
        Caption = QStringLiteral("Терминал №") + Terminal->SerialNo;
    else
        Caption = QStringLiteral("Терминал ????");
    ImageIndex = ImageTerminal;
    switch (Terminal->GetState()) {
    case TTerminal::StateIdle:
        if (Terminal->HasError()) {
            State = StateError;
            // The error holds one text; every list that stands cut is named
            // beneath it, not only the first, a blank line apart: each
            // wraps over several lines of the tip.
            QStringList told{Terminal->ErrorText()};
            for (const QString &cut : Terminal->CutListTexts())
                if (!told.contains(cut)) told << cut;
            StateText = told.join(QStringLiteral("\n\n"));
        } else {
            State = StateNormal;
            StateText = QStringLiteral("Ожидание связи");
        }
        break;
    case TTerminal::StateRunning:
    case TTerminal::StateStopping:
        State = StateBusy;
        StateText = QStringLiteral("Загрузка данных");
        break;
    default:
        State = StateWarning;
        StateText = QStringLiteral("???");
        break;
    }
    TDeviceController::Update();
}
