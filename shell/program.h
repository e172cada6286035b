#pragma once

#include <QString>

#include <functional>

class TfmMain;

// The program's run from its main: the signals, the data folder, the main
// window and its loop. Shown, when given, is called once the main window is
// shown, before the main loop starts (a test's desk drives the running
// program through it). The result is the process's exit code.
int RunProgram(int argc, char *argv[], const QString &ShippedData, const std::function<void(TfmMain &)> &Shown = {});

// Names the program before anything is shown: its name for the user's data
// location, and its title, which every box carries, in Russian until the
// main window gives it in the operator's language.
void NameProgram();
