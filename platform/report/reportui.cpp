// The engine's windows: preview and designer.
#include "platform/dialogs/dialogs.h"
#include "platform/report/designer.h"
#include "platform/report/preview.h"
#include "platform/report/report.h"

namespace report {

void Report::showPreview(QWidget *parent)
{
    // Both windows are locals handed to Dialogs().exec, so each lives only until that call
    // returns.
    PreviewDialog dialog(start(), allowEdit_, parent);
    Dialogs().exec(dialog);
}

void Report::design(QWidget *parent)
{
    // The designer takes the report itself by reference, not what start() returns.
    DesignerDialog dialog(*this, parent);
    Dialogs().exec(dialog);
}

}  // namespace report
