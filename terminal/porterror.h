#pragma once

#include <QString>

// What a serial port's failure means to the operator: the interface
// language's sentence first, the system's own text (which speaks the
// system's language, often English) on the line beneath, as the start-up
// errors put them.
//   "COM3: порт не найден\nNo such file or directory"
QString PortErrorText(int portNo, int code);

// The same on one line, for the port's trace, whose entries are lines:
//   "COM3: порт не найден (No such file or directory)"
QString PortErrorLine(int portNo, int code);

// The interface language's sentence for a system error code of a port;
// a general one with the code for a code the program does not know.
QString PortErrorSentence(int code);
