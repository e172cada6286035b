#pragma once

#include <QVariant>

class QComboBox;
class QLineEdit;
class QPushButton;

// What the inventory and transfer dialogs share.

// The volume typed (either decimal separator), invalid when it is no number.
QVariant TypedVolume(const QLineEdit *edit);
// A chosen entry and a volume above 0.
bool StorageInputComplete(const QComboBox *fuel, const QLineEdit *volume);
// The key of a list's chosen entry, invalid for none.
QVariant ChosenKey(const QComboBox *combo);
