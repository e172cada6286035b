#pragma once

class QLineEdit;
class QString;

// Types into an editor as the operator does: what it held is replaced.
// Goes through the editing functions, which count as the operator's edits
// (key clicks cannot carry Cyrillic letters).
void TypeAsOperator(QLineEdit *edit, const QString &text);
