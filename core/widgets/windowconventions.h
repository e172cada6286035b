#pragma once

class QObject;
class QWidget;

// What every window of the program keeps to, whichever form made it:
// dialogs carry a title and a close box but neither minimise nor maximise,
// are at least as wide as their title needs, and a date-time field leaves
// on Tab (Shift+Tab) like any other field instead of walking its parts
// (the arrows and the mouse still reach them); context menus show the
// shortcuts of their actions. Installed once on the
// application; the program's main and the window tests install it.
void InstallWindowConventions();

// The width a window's title needs in the title bar, with the program's
// name the desktop adds after it and the frame's buttons.
int TitleWidth(const QWidget *window);
