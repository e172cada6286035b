/*
 * Checks that each dictionary and import action of the main window opens a dialog with the
 * expected object name. A handler queued before the trigger records that name and rejects the
 * dialog, and the test also checks that no message box appeared.
 */
#include "shell/UfmMain.h"
#include "tests/gui/mainwin/mainwinfixture.h"

#include <QAction>
#include <QDialog>

namespace {

using DictionaryActions = MainWinTest;

// Each action of the main window opens its window, modally.
TEST_F(DictionaryActions, OpenTheirWindows)
{
    WriteData("devices.xml", "<devices/>");
    TfmMain &w = Start();
    const std::pair<QAction *, const char *> cases[] = {{w.acViewAuto, "fmTblViewAuto"},
                                                        {w.acViewOrganization, "fmTblViewOrganization"},
                                                        {w.acFuelPriceByOrg, "fmTblFuelPriceByOrg"},
                                                        {w.acFuelStorage, "fmTblViewStorage"},
                                                        {w.acImport, "fmImport"}};
    for (const auto &[action, name] : cases) {
        SCOPED_TRACE(name);
        QString shown;
        // Queued before the trigger; the empty-list check after it shows that this dialog used up
        // the handler, so a missing dialog leaves it queued and fails.
        dialogs_.handlers.push_back([&](QDialog &d) {
            shown = d.objectName();
            d.reject();
        });
        action->trigger();
        EXPECT_EQ(shown, QString::fromUtf8(name));
        EXPECT_TRUE(dialogs_.handlers.empty());
    }
    EXPECT_TRUE(dialogs_.messages.empty()) << dialogs_.messageTexts().join(QLatin1Char('\n')).toStdString();
}

}  // namespace
